// Output size rules and the intrinsic size of a drawing.
#include "raster/raster_sizes.h"
#include "raster/svg_text.h"
#include "raster_fixtures.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using rasterfix::FilledSvg;
using rasterfix::Write;

// Ties at .5 go to the even integer, so 12.5 gives 12 but 13.5 gives 14, and -2.5 gives -2; a
// value beyond int's range, like 1e12, is expected to saturate at INT_MAX.
TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  EXPECT_EQ(RoundHalfEven(12.5), 12);
  EXPECT_EQ(RoundHalfEven(13.5), 14);
  EXPECT_EQ(RoundHalfEven(22.5), 22);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_EQ(RoundHalfEven(2.6), 3);
  EXPECT_EQ(RoundHalfEven(1e12), INT_MAX);
}

// One case for OutputSizes: each side is either a percent of the intrinsic size or plain pixels,
// chosen per side, and the result is a list of sizes.
struct SizesRow {
  const char* name;
  bool widthPercent, heightPercent;
  QString widthText, heightText;
  // When set, the list rows replace the two field texts: each pair gives one size, in order, with
  // duplicates kept. A row's empty or unparsable text counts as 100, while the field's unparsable
  // text counts as 0.
  std::optional<QList<QPair<QString, QString>>> rows;
  QSize intrinsic;
  QList<QSize> expected;
};

class OutputSizesTable : public ::testing::TestWithParam<SizesRow> {};

TEST_P(OutputSizesTable, Computes) {
  const SizesRow& r = GetParam();
  SizeSettings s;
  s.widthPercent = r.widthPercent;
  s.heightPercent = r.heightPercent;
  s.widthText = r.widthText;
  s.heightText = r.heightText;
  s.listRows = r.rows;
  EXPECT_EQ(OutputSizes(s, r.intrinsic), r.expected);
}

using Rows = QList<QPair<QString, QString>>;
INSTANTIATE_TEST_SUITE_P(
    Rules, OutputSizesTable,
    ::testing::Values(
        SizesRow{"Percent50Of45Gives22", true, true, "50", "50", std::nullopt, QSize(47, 45), {QSize(24, 22)}},
        SizesRow{"Percent33Of100", true, true, "33", "33", std::nullopt, QSize(100, 100), {QSize(33, 33)}},
        SizesRow{"Percent150", true, true, "150", "150", std::nullopt, QSize(200, 100), {QSize(300, 150)}},
        SizesRow{"PixelsIgnoreIntrinsic", false, false, "512", "512", std::nullopt, QSize(200, 100), {QSize(512, 512)}},
        SizesRow{"FieldTextNotANumberIsZero", false, false, "abc", "-", std::nullopt, QSize(1, 1), {QSize(0, 0)}},
        SizesRow{"NegativePassesThrough", false, false, "-5", "7", std::nullopt, QSize(1, 1), {QSize(-5, 7)}},
        SizesRow{"ListRowEmptyTextIs100",
                 true,
                 true,
                 "1",
                 "1",
                 Rows{{"100", "100"}, {"", "20"}},
                 QSize(200, 100),
                 {QSize(200, 100), QSize(200, 20)}},
        SizesRow{"ListKeepsOrderAndDuplicates",
                 false,
                 false,
                 "1",
                 "1",
                 Rows{{"64", "64"}, {"32", "x"}, {"64", "64"}},
                 QSize(0, 0),
                 {QSize(64, 64), QSize(32, 100), QSize(64, 64)}},
        SizesRow{"MixedUnitsPerSide", true, false, "50", "50", std::nullopt, QSize(45, 10), {QSize(22, 50)}},
        SizesRow{"PercentOfNoIntrinsicIsZero", true, true, "50", "50", std::nullopt, QSize(0, 0), {QSize(0, 0)}}),
    [](const auto& info) { return std::string(info.param.name); });

struct DimRow {
  const char* name;
  QByteArray bytes;
  int width, height;
};

class IntrinsicSizeTable : public ::testing::TestWithParam<DimRow> {};

// Each row's bytes are written to a temporary file because DrawingSize takes a path, not text.
TEST_P(IntrinsicSizeTable, Measures) {
  QTemporaryDir dir;
  const QString path = Write(dir.path(), QStringLiteral("d.svg"), GetParam().bytes);
  const QSize d = DrawingSize(path);
  EXPECT_EQ(d.width(), GetParam().width);
  EXPECT_EQ(d.height(), GetParam().height);
}

// Units convert at 90 per inch, so 2in gives 180. A percent on either side makes the viewBox
// decide both sides, so a height of 50 still gives 32. With neither a size nor a viewBox, or with
// text that is not XML, the result is 0 x 0.
INSTANTIATE_TEST_SUITE_P(
    Rules, IntrinsicSizeTable,
    ::testing::Values(
        DimRow{"PlainNumbers", FilledSvg("200", "100"), 200, 100},
        DimRow{"InchesAt90Dpi", FilledSvg("2in", "1in"), 180, 90},
        DimRow{"ViewBoxWhenNoSize", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 64 32\"/>", 64, 32},
        DimRow{"ViewBoxWhenPercent", FilledSvg("100%", "50", "red", "viewBox=\"0 0 64 32\""), 64, 32},
        DimRow{"NoSizeNoViewBox", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"9\" height=\"9\"/></svg>", 0,
               0},
        DimRow{"HalvesToEven", FilledSvg("12.5", "13.5"), 12, 14}, DimRow{"NotSvg", "this is not xml", 0, 0},
        DimRow{"Utf16LeBom", rasterfix::Utf16LeWithBom(FilledSvg("30", "20")), 30, 20},
        DimRow{"Windows1252Fallback",
               "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"10\">"
               "<title>caf\xE9 \x80</title></svg>",
               40, 10},
        DimRow{"ForeignDeclarationWithUtf8Bytes",
               "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"41\" "
               "height=\"11\"><title>caf\xC3\xA9</title></svg>",
               41, 11}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IntrinsicSize, MissingFileIsZero) {
  const QSize d = DrawingSize(QStringLiteral("/nonexistent/x.svg"));
  // 0 x 0, not the invalid QSize() of -1 x -1.
  EXPECT_EQ(d, QSize(0, 0));
}

// Decoding tries a byte order mark first, then strict UTF-8, and falls back to Windows-1252,
// reporting through the out-parameter which one matched.
TEST(SvgText, ByteOrderMarkThenUtf8ThenWindows1252) {
  TextEncoding e;
  EXPECT_EQ(DecodeSvgText("\xEF\xBB\xBF"
                          "caf\xC3\xA9",
                          &e),
            QStringLiteral("caf\u00E9"));
  EXPECT_EQ(e, TextEncoding::Utf8Bom);
  EXPECT_EQ(DecodeSvgText("caf\xC3\xA9", &e), QStringLiteral("caf\u00E9"));
  EXPECT_EQ(e, TextEncoding::Utf8);
  // In Windows-1252, bytes 0x80 and 0x9F are the euro sign and Y with diaeresis, where Latin-1
  // would give control codes.
  EXPECT_EQ(DecodeSvgText("caf\xE9 \x80\x9F", &e), QStringLiteral("caf\u00E9 \u20AC\u0178"));
  EXPECT_EQ(e, TextEncoding::Windows1252);
  // FE FF marks big-endian UTF-16: 00 41 is A and 20 AC is the euro sign.
  EXPECT_EQ(DecodeSvgText(QByteArray("\xFE\xFF\x00\x41\x20\xAC", 6), &e), QStringLiteral("A\u20AC"));
  EXPECT_EQ(e, TextEncoding::Utf16BE);
}

// A trailing line ending adds no empty line: a followed by one newline is one line, while two
// newlines give a and one empty line; an empty text gives no lines at all.
TEST(SvgText, LinesEndAtCrLfLfOrCr) {
  EXPECT_EQ(SplitTextLines(QStringLiteral("a\r\nb\nc\rd")), QStringList({"a", "b", "c", "d"}));
  EXPECT_EQ(SplitTextLines(QStringLiteral("a\n")), QStringList({"a"}));
  EXPECT_EQ(SplitTextLines(QStringLiteral("a\n\n")), QStringList({"a", ""}));
  EXPECT_TRUE(SplitTextLines(QString()).isEmpty());
}
