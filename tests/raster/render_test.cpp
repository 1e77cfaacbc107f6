// Fitting, grayscale and the overlay on the real renderer; ResizeSVGFile's
// results for bad sizes and bad files.
#include "batch/result_words.h"
#include "raster/encoders.h"
#include "raster/overlay.h"
#include "raster/resize_svg.h"
#include "raster/svg_render.h"
#include "raster_fixtures.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <tuple>

using namespace rasterfix;

namespace {

RasterPicture RenderFile(const QString& path, int w, int h) {
  RasterPicture p = Blank(w, h);
  RenderSvgFitted(LoadSvgDocument(path), p);
  return p;
}

// First and last row (or column) whose alpha is not 0 along a line.
std::pair<int, int> OpaqueRange(const RasterPicture& p, bool rows, int at) {
  const int n = rows ? p.height : p.width;
  int first = -1, last = -1;
  for (int i = 0; i < n; ++i) {
    const int a = rows ? At(p, at, i).a : At(p, i, at).a;
    if (a != 0) {
      if (first < 0) first = i;
      last = i;
    }
  }
  return {first, last};
}

// Share of the picture covered: the sum of alpha over 255 per pixel.
double Coverage(const RasterPicture& p) {
  double sum = 0;
  for (size_t i = 3; i < p.pixels.size(); i += 4) sum += p.pixels[i];
  return sum / (255.0 * p.width * p.height);
}

}  // namespace

struct FitRow {
  const char* name;
  QByteArray svg;
  int w, h;
  bool alongRows;  // the letterboxed axis
  int first, last;
};

class FitTable : public ::testing::TestWithParam<FitRow> {};

TEST_P(FitTable, DrawingIsFittedCentredAndClipped) {
  QTemporaryDir dir;
  const FitRow& r = GetParam();
  const RasterPicture p = RenderFile(Write(dir.path(), QStringLiteral("d.svg"), r.svg), r.w, r.h);
  const int mid = r.alongRows ? r.w / 2 : r.h / 2;
  EXPECT_EQ(OpaqueRange(p, r.alongRows, mid), std::make_pair(r.first, r.last));
  // Inside the box the colour is solid.
  const Px inside = r.alongRows ? At(p, mid, (r.first + r.last) / 2) : At(p, (r.first + r.last) / 2, mid);
  EXPECT_EQ(inside, (Px{255, 0, 0, 255}));
}

INSTANTIATE_TEST_SUITE_P(
    Renderer, FitTable,
    ::testing::Values(
        // 200 x 100 into 512 x 512: scaled by 2.56, 128 transparent rows above and below.
        FitRow{"Wide200x100Into512", FilledSvg("200", "100"), 512, 512, true, 128, 383},
        // 10 x 10 into 100 x 50: enlarged to 50 x 50, 25 transparent columns each side.
        FitRow{"Small10x10Into100x50", FilledSvg("10", "10"), 100, 50, false, 25, 74},
        // The viewBox's shape differs from the natural size: the natural size decides.
        FitRow{"ViewBoxDiffersFromSize", FilledSvg("200", "100", "#0000ff", "viewBox=\"0 0 10 10\""), 512, 512, true,
               128, 383},
        FitRow{"PreserveAspectRatioNone",
               FilledSvg("200", "100", "#0000ff", "viewBox=\"0 0 10 10\" preserveAspectRatio=\"none\""), 512, 512, true,
               128, 383},
        FitRow{"ViewBoxOnly",
               "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 64 32\"><rect width=\"64\" "
               "height=\"32\" fill=\"#0000ff\"/></svg>",
               512, 512, true, 128, 383}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Renderer, PlacementRoundsTheOriginToAWholePixelAndCoversTheDrawing) {
  struct Row {
    NaturalSize natural;
    int w, h;
    FittedPlacement want;
  };
  const Row rows[] = {
      {{1280, 1024}, 512, 512, {0.4, 0, 51, 512, 410}},  // top 51.2, bottom 460.8
      {{200, 100}, 512, 512, {2.56, 0, 128, 512, 256}},
      {{10, 10}, 100, 50, {5, 25, 0, 50, 50}},
      {{1, 1}, 3, 2, {2, 1, 0, 2, 2}},            // left 0.5 goes to 1
      {{2000, 1}, 10, 10, {0.005, 0, 5, 10, 1}},  // a hairline still gets its row
      {{0, 0}, 10, 10, {}},
  };
  for (const Row& r : rows) {
    const FittedPlacement p = PlaceFitted(r.natural, r.w, r.h);
    EXPECT_DOUBLE_EQ(p.scale, r.want.scale) << r.natural.width;
    EXPECT_EQ(std::make_tuple(p.x, p.y, p.width, p.height),
              std::make_tuple(r.want.x, r.want.y, r.want.width, r.want.height))
        << r.natural.width << "x" << r.natural.height << " into " << r.w << "x" << r.h;
  }
}

// A clip on the root element belongs to the drawing's own units: scaling the
// drawing scales the clip with it.
class RootClip : public ::testing::TestWithParam<const char*> {};

TEST_P(RootClip, CoversTheSameShareAtEverySize) {
  QTemporaryDir dir;
  const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" " + QByteArray(GetParam()) +
                         " viewBox=\"0 0 200 200\" clip-path=\"url(#star)\"><clipPath id=\"star\"><path "
                         "d=\"M100 10 L129 90 L190 90 L140 130 L160 190 L100 150 L40 190 L60 130 L10 90 L71 90 Z\"/>"
                         "</clipPath><rect width=\"200\" height=\"200\" fill=\"#008000\"/></svg>";
  const QString path = Write(dir.path(), QStringLiteral("star.svg"), svg);
  const double natural = Coverage(RenderFile(path, 200, 200));
  ASSERT_GT(natural, 0.2);
  ASSERT_LT(natural, 0.6);
  // The drawing's square takes (s * 200)^2 of the picture, and the star its share of that.
  for (const QSize size : {QSize(300, 300), QSize(64, 64), QSize(300, 450)}) {
    const double drawn = std::pow(std::min(size.width(), size.height()), 2);
    EXPECT_NEAR(Coverage(RenderFile(path, size.width(), size.height())),
                natural * drawn / (size.width() * size.height()), 0.01)
        << size.width() << "x" << size.height();
  }
  // The star's top point stays at the top centre: (100, 10) of 200 is (150, 15)
  // of 300, and 75 rows lower when 300 x 450 centres the drawing vertically.
  const RasterPicture big = RenderFile(path, 300, 300), tall = RenderFile(path, 300, 450);
  EXPECT_EQ(At(big, 150, 20).a, 255);
  EXPECT_EQ(At(big, 150, 8).a, 0);
  EXPECT_EQ(At(tall, 150, 95).a, 255);
  EXPECT_EQ(At(tall, 150, 83).a, 0);
}

INSTANTIATE_TEST_SUITE_P(Renderer, RootClip, ::testing::Values("width=\"200\" height=\"200\"", ""),
                         [](const auto& info) { return std::string(info.index == 0 ? "WithSize" : "ViewBoxOnly"); });

// A text that does not parse is a failure with the parser's reason and no
// file, in every raster format; a drawing that parses but has no size and no
// viewBox still gives the fully transparent picture.
TEST(Renderer, UnparsableDrawingFailsWithTheParsersReason) {
  QTemporaryDir dir;
  const QByteArray random("\x8f\x01\xfe<\x13svg\x00\x7f\xc3\x28\x9a", 12);
  for (const QByteArray& svg :
       {QByteArray("<svg oops"), QByteArray(), random,
        QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"9\"><rect")}) {
    for (const char* format : {"PNG", "BMP", "PDF"}) {
      const QString target = dir.filePath(QStringLiteral("out.") + QString::fromLatin1(format).toLower());
      const RasterResult r = ResizeSVGFile(OneOutput(Write(dir.path(), QStringLiteral("bad.svg"), svg), {64, 32},
                                                     FormatNamed(QLatin1String(format)), dir.path()),
                                           target);
      EXPECT_FALSE(r.ok) << svg.toHex().constData() << " " << format;
      EXPECT_TRUE(r.error.startsWith(QStringLiteral("cannot parse ") + dir.filePath(QStringLiteral("bad.svg")) +
                                     QStringLiteral(": ")))
          << r.error.toStdString();
      EXPECT_GT(r.error.size(), 20 + dir.path().size()) << "no reason given";
      // The same as a code: the path and the parser's words apart.
      EXPECT_EQ(r.failure.kind, FailureKind::NotADrawing);
      EXPECT_EQ(r.failure.path, dir.filePath(QStringLiteral("bad.svg")));
      EXPECT_FALSE(r.failure.detail.isEmpty());
      EXPECT_EQ(ResultText(r.failure), r.error);
      EXPECT_FALSE(QFileInfo::exists(target)) << format;
    }
  }
}

TEST(Renderer, SizelessDrawingGivesTransparentPicture) {
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("out.png"));
  const RasterResult r =
      ResizeSVGFile(OneOutput(Write(dir.path(), QStringLiteral("nosize.svg"),
                                    "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"9\" height=\"9\"/></svg>"),
                              {64, 32}),
                    target);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  QImage img(target);
  ASSERT_EQ(img.size(), QSize(64, 32));
  img = img.convertToFormat(QImage::Format_ARGB32);
  bool allClear = true;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) allClear &= img.pixel(x, y) == 0u;
  EXPECT_TRUE(allClear);
}

TEST(Renderer, GrayscaleRedGivesPoint213OfFull) {
  QTemporaryDir dir;
  RasterPicture p = RenderFile(Write(dir.path(), QStringLiteral("r.svg"), FilledSvg("10", "10", "#ff0000")), 8, 8);
  ApplyGrayscale(p);
  EXPECT_EQ(At(p, 4, 4), (Px{54, 54, 54, 255}));  // 0.213 * 255 = 54.3
  RasterPicture g = Blank(1, 1);
  g.pixels = {0, 255, 0, 255};  // pure green
  ApplyGrayscale(g);
  EXPECT_EQ(At(g, 0, 0), (Px{182, 182, 182, 255}));  // 0.715 * 255 = 182.3
}

TEST(Overlay, MitchellWeightsSumToOneAndHaveNegativeLobes) {
  for (double f : {0.0, 0.25, 0.5, 0.9}) {
    const double sum = MitchellWeight(1 + f) + MitchellWeight(f) + MitchellWeight(1 - f) + MitchellWeight(2 - f);
    EXPECT_NEAR(sum, 1.0, 1e-12) << f;
  }
  EXPECT_NEAR(MitchellWeight(0), 8.0 / 9.0, 1e-12);
  EXPECT_NEAR(MitchellWeight(1), 1.0 / 18.0, 1e-12);
  EXPECT_LT(MitchellWeight(1.5), 0);
  EXPECT_EQ(MitchellWeight(2), 0);
}

TEST(Overlay, OddDifferenceStandsAtHalfPixel) {
  // A 101 x 101 opaque overlay on 512 x 512: its top-left corner is 205.5.
  RasterPicture pic = Blank(512, 512);
  RasterPicture ov = Blank(101, 101);
  for (size_t i = 0; i < ov.pixels.size(); i += 4) ov.pixels[i + 2] = ov.pixels[i + 3] = 255;  // red
  DrawOverlayCentered(pic, ov);
  EXPECT_EQ(OpaqueRange(pic, false, 256), std::make_pair(205, 305));
  EXPECT_EQ(OpaqueRange(pic, true, 256), std::make_pair(205, 305));
  EXPECT_EQ(At(pic, 205, 205), (Px{0, 0, 255, 255}));

  // One opaque column (50) lands between output columns 255 and 256: both
  // get weight k(0.5) = 0.5347, so alpha 136; their neighbours get nothing
  // (the negative lobe clamps to 0).
  RasterPicture line = Blank(512, 512);
  RasterPicture col = Blank(101, 101);
  for (int y = 0; y < 101; ++y) col.row(y)[50 * 4 + 3] = col.row(y)[50 * 4 + 1] = 255;
  DrawOverlayCentered(line, col);
  EXPECT_EQ(At(line, 255, 256), (Px{0, 136, 0, 136}));
  EXPECT_EQ(At(line, 256, 256), (Px{0, 136, 0, 136}));
  EXPECT_EQ(At(line, 254, 256).a, 0);
  EXPECT_EQ(At(line, 257, 256).a, 0);
}

TEST(Overlay, LargerThanPictureShowsItsCentre) {
  RasterPicture pic = Blank(512, 512);
  RasterPicture ov = Blank(1000, 1000);
  for (int y = 0; y < 1000; ++y)
    for (int x = 0; x < 1000; ++x) ov.row(y)[x * 4 + 3] = ov.row(y)[x * 4 + (x < 500 ? 0 : 1)] = 255;
  DrawOverlayCentered(pic, ov);
  EXPECT_EQ(At(pic, 0, 0), (Px{255, 0, 0, 255}));
  EXPECT_EQ(At(pic, 511, 511), (Px{0, 255, 0, 255}));
  // The overlay's column 500 (the colour change) is at 500 - 244 = 256.
  EXPECT_EQ(At(pic, 254, 100), (Px{255, 0, 0, 255}));
  EXPECT_EQ(At(pic, 257, 100), (Px{0, 255, 0, 255}));
}

// Every overlay type decodes, keeps its colour under grayscale and lands centred;
// "cmyk.jpg" is ImageMagick's CMYK JPEG, stored as Adobe's inverted YCCK.
class OverlayFormats : public ::testing::TestWithParam<const char*> {};

TEST_P(OverlayFormats, DecodedAndDrawnAtOwnSize) {
  QTemporaryDir dir;
  const QString src = dir.filePath(QStringLiteral("ov.png"));
  QImage img(20, 20, QImage::Format_RGB32);
  img.fill(QColor(0, 0, 255));
  ASSERT_TRUE(img.save(src));
  const QString ov = dir.filePath(QStringLiteral("ov.") + QLatin1String(GetParam()));
  if (QLatin1String(GetParam()) != QLatin1String("png")) {
    const QStringList args = QLatin1String(GetParam()) == QLatin1String("cmyk.jpg")
                                 ? QStringList{src, QStringLiteral("-colorspace"), QStringLiteral("CMYK"), ov}
                                 : QStringList{src, ov};
    const auto r = testutil::Run(QStringLiteral("convert"), args);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  }
  const QString svg = Write(dir.path(), QStringLiteral("r.svg"), FilledSvg("10", "10", "#ff0000"));
  const QString target = dir.filePath(QStringLiteral("out.bmp"));
  OutputJob job = OneOutput(svg, {40, 40}, OutputFormat::Bmp);
  job.grayscale = true;
  job.overlayPath = ov;
  const RasterResult r = ResizeSVGFile(job, target);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  const QImage out(target);
  ASSERT_EQ(out.size(), QSize(40, 40));
  const QColor mid = out.pixelColor(20, 20), edge = out.pixelColor(2, 2);
  EXPECT_LE(mid.red(), 8);  // the overlay is blue (lossy formats within a few units)
  EXPECT_GE(mid.blue(), 245);
  EXPECT_EQ(edge.red(), 54);  // the drawing is grey
  EXPECT_EQ(edge.blue(), 54);
}

INSTANTIATE_TEST_SUITE_P(Types, OverlayFormats, ::testing::Values("png", "jpg", "webp", "gif", "bmp", "cmyk.jpg"));

TEST(Overlay, MissingOrUndecodableIsLeftOut) {
  QTemporaryDir dir;
  const QString svg = Write(dir.path(), QStringLiteral("r.svg"), FilledSvg("10", "10", "#ff0000"));
  const QString junk = Write(dir.path(), QStringLiteral("junk.png"), "not a picture");
  for (const QString& ov : {QString(), dir.filePath(QStringLiteral("missing.png")), junk, dir.path()}) {
    const QString target = dir.filePath(QStringLiteral("o.bmp"));
    OutputJob job = OneOutput(svg, {4, 4}, OutputFormat::Bmp);
    job.overlayPath = ov;
    ASSERT_TRUE(ResizeSVGFile(job, target).ok);
    EXPECT_EQ(QImage(target).pixelColor(2, 2), QColor(255, 0, 0));
    QFile::remove(target);
  }
}

struct BadCallRow {
  const char* name;
  int w, h;
  const char* format;
  const char* targetName;
  const char* errorPart;
  FailureKind kind;  // the failure's code
};

class ResizeErrors : public ::testing::TestWithParam<BadCallRow> {};

TEST_P(ResizeErrors, ClearErrorAndNoFile) {
  QTemporaryDir dir;
  const BadCallRow& r = GetParam();
  const QString svg = Write(dir.path(), QStringLiteral("d.svg"), FilledSvg("10", "10"));
  const QString target = dir.filePath(QLatin1String(r.targetName));
  const RasterResult res = ResizeSVGFile(OneOutput(svg, {r.w, r.h}, FormatNamed(QLatin1String(r.format))), target);
  EXPECT_FALSE(res.ok);
  EXPECT_TRUE(res.error.contains(QLatin1String(r.errorPart))) << res.error.toStdString();
  EXPECT_EQ(res.failure.kind, r.kind) << res.error.toStdString();
  EXPECT_EQ(ResultText(res.failure), res.error);
  EXPECT_FALSE(QFileInfo::exists(target));
}

INSTANTIATE_TEST_SUITE_P(
    Renderer, ResizeErrors,
    ::testing::Values(
        BadCallRow{"ZeroWidth", 0, 10, "PNG", "t.png", "0x10", FailureKind::SizeNotPositive},
        BadCallRow{"NegativeHeight", 10, -3, "BMP", "t.bmp", "10x-3", FailureKind::SizeNotPositive},
        BadCallRow{"OverCairoSide", 40000, 1, "PNG", "t.png", "too large", FailureKind::PictureTooLarge},
        BadCallRow{"OverPixelBudget", 30000, 30000, "JPG", "t.jpg", "too large", FailureKind::PictureTooLarge},
        BadCallRow{"WebpSide", 16384, 1, "WEBP", "t.webp", "WEBP", FailureKind::Message},
        BadCallRow{"WrongExtension", 10, 10, "PNG", "t.gif", "Invalid extension", FailureKind::UnknownExtension}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Renderer, UnreadableSourceIsAnError) {
  QTemporaryDir dir;
  for (const char* format : {"PNG", "HTML", "PDF"}) {
    const QString target = dir.filePath(QStringLiteral("t.") + QString::fromLatin1(format).toLower());
    const RasterResult r = ResizeSVGFile(
        OneOutput(dir.filePath(QStringLiteral("gone.svg")), {10, 10}, FormatNamed(QLatin1String(format))), target);
    EXPECT_FALSE(r.ok) << format;
    EXPECT_TRUE(r.error.contains(QLatin1String("gone.svg"))) << r.error.toStdString();
    EXPECT_EQ(r.failure.kind, FailureKind::DrawingUnreadable) << format;
    EXPECT_EQ(r.failure.path, dir.filePath(QStringLiteral("gone.svg")));
    EXPECT_FALSE(r.failure.systemError.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(target)) << format;
  }
}

// An output that cannot be made says where and the system's reason, as a code.
TEST(Renderer, UnwritableTargetIsACodeWithThePath) {
  QTemporaryDir dir;
  const QString svg = Write(dir.path(), QStringLiteral("d.svg"), FilledSvg("10", "10"));
  for (const char* format : {"PNG", "HTML", "PDF (vector)"}) {
    const QString target =
        dir.filePath(QStringLiteral("no folder/t.") + FormatInfo(FormatNamed(QLatin1String(format))).extension);
    const RasterResult r = ResizeSVGFile(OneOutput(svg, {10, 10}, FormatNamed(QLatin1String(format))), target);
    EXPECT_FALSE(r.ok) << format;
    EXPECT_EQ(r.failure.kind, FailureKind::OutputCannotCreate) << format;
    EXPECT_EQ(r.failure.path, target);
    EXPECT_EQ(r.error, QStringLiteral("cannot create %1: No such file or directory").arg(target));
  }
}

TEST(Renderer, EncoderFollowsTheTargetExtension) {
  QTemporaryDir dir;
  const QString svg = Write(dir.path(), QStringLiteral("d.svg"), FilledSvg("10", "10"));
  const QString target = dir.filePath(QStringLiteral("t.JPEG"));
  ASSERT_TRUE(ResizeSVGFile(OneOutput(svg, {16, 16}), target).ok);
  EXPECT_TRUE(testutil::ReadFile(target).startsWith("\xFF\xD8\xFF"));
}

// Pictures beside the drawing may be used; anything above its folder or on
// the network is not fetched.
TEST(Renderer, ReferencedFilesOnlyBesideTheDrawing) {
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath(QStringLiteral("art")));
  QImage green(4, 4, QImage::Format_RGB32);
  green.fill(QColor(0, 255, 0));
  ASSERT_TRUE(green.save(dir.filePath(QStringLiteral("outside.png"))));
  ASSERT_TRUE(green.save(dir.filePath(QStringLiteral("art/beside.png"))));
  auto drawWith = [&](const QByteArray& href) {
    const QString svg = Write(dir.filePath(QStringLiteral("art")), QStringLiteral("d.svg"),
                              "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                              "width=\"4\" height=\"4\"><image width=\"4\" height=\"4\" xlink:href=\"" +
                                  href + "\"/></svg>");
    return At(RenderFile(svg, 4, 4), 2, 2);
  };
  EXPECT_EQ(drawWith("beside.png"), (Px{0, 255, 0, 255}));
  EXPECT_EQ(drawWith("../outside.png").a, 0);
  EXPECT_EQ(drawWith("file://" + QFile::encodeName(dir.filePath(QStringLiteral("outside.png")))).a, 0);
  EXPECT_EQ(drawWith("http://127.0.0.1:9/x.png").a, 0);
}

// A format is named exactly as the list shows it; a name of another case
// (a hand-edited job or settings file) is no format at all.
TEST(OutputFormats, NamesAreExactAndCommandLineWordsAnyCase) {
  EXPECT_EQ(FindOutputFormat(QStringLiteral("png")), nullptr);
  EXPECT_EQ(FindOutputFormat(QStringLiteral("pdf (vector)")), nullptr);
  for (const OutputFormatInfo& f : OutputFormats()) {
    EXPECT_EQ(FindOutputFormat(f.name), &f);
    EXPECT_EQ(&FormatInfo(f.id), &f);
    EXPECT_EQ(FindOutputFormatByCliName(f.cliName.toUpper()), &f);
  }
}
