// Output control: name patterns, the choice for existing files, quality and
// background, PDF pages that never crop, vector PDF and ICO; through the
// engine and through glyphora-cli run as a real process.
#include "batch/output_naming.h"
#include "raster/colour.h"
#include "raster/raster_job.h"
#include "raster/resize_svg.h"
#include "raster_fixtures.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QTemporaryDir>
#include <tuple>

using namespace rasterfix;

namespace {

// A square drawing with a coloured square in each corner (red top left, green
// top right, blue bottom left, black bottom right) on a transparent ground.
QByteArray CornersSvg(int side) {
  // q is a quarter of the side and at is where the far squares start. For a side of 40, q = 10 and
  // at = 30, so the squares cover 0–10 and 30–40, and (20,20) stays transparent.
  const QByteArray s = QByteArray::number(side), q = QByteArray::number(side / 4),
                   at = QByteArray::number(side - side / 4);
  auto rect = [&](const QByteArray& x, const QByteArray& y, const char* fill) {
    return "<rect x=\"" + x + "\" y=\"" + y + "\" width=\"" + q + "\" height=\"" + q + "\" fill=\"" + fill + "\"/>";
  };
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + s + "\" height=\"" + s + "\">" +
         rect("0", "0", "#ff0000") + rect(at, "0", "#00ff00") + rect("0", at, "#0000ff") + rect(at, at, "#000000") +
         "</svg>";
}

// Smooth colour that a lossy coder has to spend bytes on.
const QByteArray kGradientSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\"><defs><radialGradient id=\"g\">"
    "<stop offset=\"0\" stop-color=\"#f80\"/><stop offset=\"1\" stop-color=\"#08f\"/></radialGradient></defs>"
    "<circle cx=\"100\" cy=\"100\" r=\"95\" fill=\"url(#g)\"/><path d=\"M10 190 Q100 0 190 190\" stroke=\"#000\" "
    "stroke-width=\"3\" fill=\"none\"/></svg>";

// One output of one size and format, with its destination set to the target's folder. It is
// written straight to the target path by ResizeSVGFile.
RasterResult Render(const QString& svg, const QString& target, int w, int h, const QString& format,
                    const EncodeSettings& settings = {}) {
  OutputJob job = OneOutput(svg, {w, h}, FormatNamed(format), QFileInfo(target).path());
  job.encode = settings;
  return ResizeSVGFile(job, target);
}

std::uint16_t Le16(const QByteArray& b, int at) {
  // Each byte is cast to uint8 before shifting, so bytes of 0x80 and above are not sign-extended.
  // Bytes 0x01 0x02 read as 0x0201, which is 513.
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8);
}
std::uint32_t Le32(const QByteArray& b, int at) {
  // Two little-endian halves: the low 16 bits from at and the high from at + 2.
  return Le16(b, at) | static_cast<std::uint32_t>(Le16(b, at + 2)) << 16;
}

// A small ICO reader: every entry as a straight-alpha ARGB picture, checking
// the directory against the entry's own header on the way.
struct IcoEntry {
  int width = 0, height = 0;
  bool png = false;
  QImage image;
};
// Reads the 6-byte header (reserved 0, type 1 for icon, entry count), then one 16-byte directory
// entry per image. Checks are EXPECTs, so a bad file is reported but reading goes on.
std::vector<IcoEntry> ReadIco(const QByteArray& ico) {
  std::vector<IcoEntry> entries;
  EXPECT_GE(ico.size(), 6);
  EXPECT_EQ(Le16(ico, 0), 0);
  EXPECT_EQ(Le16(ico, 2), 1);
  const int count = Le16(ico, 4);
  for (int i = 0; i < count; ++i) {
    const int d = 6 + 16 * i;
    IcoEntry e;
    // A width or height byte of 0 stands for 256.
    e.width = static_cast<std::uint8_t>(ico[d]) == 0 ? 256 : static_cast<std::uint8_t>(ico[d]);
    e.height = static_cast<std::uint8_t>(ico[d + 1]) == 0 ? 256 : static_cast<std::uint8_t>(ico[d + 1]);
    // Bytes 6–7 of an entry hold the bit count, which must be 32. Bytes 8–11 give the data size
    // and 12–15 its offset in the file.
    EXPECT_EQ(Le16(ico, d + 6), 32);
    const QByteArray data = ico.mid(Le32(ico, d + 12), Le32(ico, d + 8));
    // An entry stored as PNG starts with the PNG signature; any other entry is read as a bitmap.
    e.png = data.startsWith("\x89PNG");
    if (e.png) {
      e.image = QImage::fromData(data, "PNG").convertToFormat(QImage::Format_ARGB32);
    } else {
      // The bitmap header is 40 bytes, and its height counts the colour rows and the mask rows
      // together, hence twice the entry's height.
      EXPECT_EQ(Le32(data, 0), 40u);
      EXPECT_EQ(static_cast<int>(Le32(data, 4)), e.width);
      EXPECT_EQ(static_cast<int>(Le32(data, 8)), e.height * 2);  // colour rows and mask rows
      // The mask rows are padded to 32 bits. For a 16x16 entry that is 40 + 16 * 16 * 4 + 4 * 16 =
      // 1128 bytes.
      EXPECT_EQ(data.size(), 40 + e.width * e.height * 4 + ((e.width + 31) / 32) * 4 * e.height);
      e.image = QImage(e.width, e.height, QImage::Format_ARGB32);
      for (int y = 0; y < e.height; ++y) {
        // Rows are stored bottom up, so picture row y is stored row height - 1 - y.
        const char* row = data.constData() + 40 + (e.height - 1 - y) * e.width * 4;
        const char* mask =
            data.constData() + 40 + e.width * e.height * 4 + (e.height - 1 - y) * ((e.width + 31) / 32) * 4;
        for (int x = 0; x < e.width; ++x) {
          const auto* p = reinterpret_cast<const std::uint8_t*>(row + x * 4);
          // Mask bits run from the high bit down. For x = 9 the bit is in byte 1, shifted by 6.
          const bool clear = (static_cast<std::uint8_t>(mask[x / 8]) >> (7 - x % 8)) & 1;
          // A mask bit must be set exactly where the pixel's alpha is 0.
          EXPECT_EQ(clear, p[3] == 0) << x << "," << y;
          // Stored bytes are blue, green, red, alpha.
          e.image.setPixel(x, y, qRgba(p[2], p[1], p[0], p[3]));
        }
      }
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace

// ---- name patterns ------------------------------------------------------------

TEST(NamePattern, FieldsAndRefusals) {
  NameFields f;
  f.name = QStringLiteral("logo");
  f.width = QStringLiteral("64");
  f.height = QStringLiteral("32");
  f.format = QStringLiteral("png");
  f.index = 3;
  struct Row {
    const char* pattern;
    const char* name;     // the expansion, when accepted
    const char* problem;  // a word of the refusal, when refused
  };
  // "{name}" expands to the stem without an extension. The format is added only when written as
  // "{format}" in the pattern.
  const Row rows[] = {
      {"{name}", "logo", nullptr},
      {"{name}-{width}x{height}", "logo-64x32", nullptr},
      {"{index} {name}.{format}", "3 logo.png", nullptr},
      {"icon", "icon", nullptr},
      {"{name}{nope}", nullptr, "unknown field {nope}"},
      {"{name", nullptr, "without its"},
      {"", nullptr, "empty name"},
      {"sub/{name}", "sub/logo", nullptr},
      {"{name}-{width}/..", nullptr, "\"..\" as a folder"},
  };
  for (const Row& r : rows) {
    const QString pattern = QString::fromUtf8(r.pattern);
    const QString problem = NamePatternProblem(pattern, f);
    if (r.name) {
      EXPECT_TRUE(problem.isEmpty()) << r.pattern << ": " << problem.toStdString();
      EXPECT_EQ(ExpandNamePattern(pattern, f), QString::fromUtf8(r.name)) << r.pattern;
    } else {
      EXPECT_TRUE(problem.contains(QString::fromUtf8(r.problem))) << r.pattern << ": " << problem.toStdString();
    }
  }
  // The limit counts bytes of the whole file name, extension included.
  EXPECT_TRUE(NamePatternProblem(QString(251, QLatin1Char('a')), f).isEmpty());
  // 251 letters plus ".png" make 255 bytes and pass; 252 make 256 and are refused.
  EXPECT_TRUE(NamePatternProblem(QString(252, QLatin1Char('a')), f).contains(QStringLiteral("longer")));
  // 126 * 2 = 252 bytes of name plus 4 for ".png" gives 256, over the limit, though there are only
  // 126 characters.
  EXPECT_TRUE(NamePatternProblem(QString(126, QChar(0xE9)), f).contains(QStringLiteral("longer")));  // 2 bytes each
}

TEST(CliRasterize, NamePatternNamesEverySizeAndBadPatternsStopBeforeStart) {
  QTemporaryDir dir, tmp;
  const QString svg = Write(dir.path(), QStringLiteral("logo.svg"), FilledSvg("10", "10"));
  Write(dir.path(), QStringLiteral("b.svg"), FilledSvg("10", "10"));
  const QString out = dir.filePath(QStringLiteral("out"));
  auto r =
      Cli({QStringLiteral("rasterize"), QStringLiteral("--name"), QStringLiteral("{index}-{name}-{width}x{height}"),
           QStringLiteral("--size"), QStringLiteral("16x16"), QStringLiteral("--size"), QStringLiteral("32x8"),
           QStringLiteral("--dest"), out, svg, dir.filePath(QStringLiteral("b.svg"))},
          tmp.path());
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  // {index} counts inputs from 1 and is the same for both sizes of one input.
  EXPECT_EQ(Lines(r.out),
            QStringList({out + QStringLiteral("/1-logo-16x16.png"), out + QStringLiteral("/1-logo-32x8.png"),
                         out + QStringLiteral("/2-b-16x16.png"), out + QStringLiteral("/2-b-32x8.png")}));
  EXPECT_EQ(QImage(out + QStringLiteral("/1-logo-32x8.png")).size(), QSize(32, 8));

  // Each refused pattern exits with 2 before any output is made: a folder escape, the unknown
  // field {size}, and an unclosed brace.
  for (const char* bad : {"../{name}", "{name}-{size}", "{name"}) {
    r = Cli({QStringLiteral("rasterize"), QStringLiteral("--name"), QString::fromUtf8(bad), QStringLiteral("--dest"),
             dir.filePath(QStringLiteral("bad")), svg},
            tmp.path());
    EXPECT_EQ(r.exitCode, 2) << bad;
    EXPECT_TRUE(r.err.contains("name pattern")) << r.err.constData();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("bad/logo.png"))));
  }
}

// ---- existing files -----------------------------------------------------------

TEST(CliRasterize, ExistingFilePolicies) {
  QTemporaryDir dir, tmp;
  const QString svg = Write(dir.path(), QStringLiteral("logo.svg"), FilledSvg("10", "10"));
  const QString out = dir.filePath(QStringLiteral("out"));
  QDir().mkpath(out);
  const QString old = Write(out, QStringLiteral("logo.png"), "the old file");
  auto run = [&](const QString& existing, const QString& size) {
    return Cli({QStringLiteral("rasterize"), QStringLiteral("--existing"), existing, QStringLiteral("--size"), size,
                QStringLiteral("--dest"), out, svg},
               tmp.path());
  };
  // Number (the default): a new name, the old file untouched.
  auto r = run(QStringLiteral("number"), QStringLiteral("16x16"));
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(Lines(r.out), QStringList{out + QStringLiteral("/logo (2).png")});
  EXPECT_EQ(testutil::ReadFile(old), QByteArray("the old file"));

  // Skip: nothing written, counted as skipped, no failure.
  r = run(QStringLiteral("skip"), QStringLiteral("16x16"));
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_TRUE(r.err.contains("logo.png: exists, skipped")) << r.err.constData();
  EXPECT_TRUE(r.err.contains("0 output(s) written, 1 skipped, 0 failed")) << r.err.constData();
  EXPECT_EQ(testutil::ReadFile(old), QByteArray("the old file"));

  // Replace, with a render that fails: the old file stays byte for byte.
  r = run(QStringLiteral("replace"), QStringLiteral("0x16"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(testutil::ReadFile(old), QByteArray("the old file"));

  // Replace: the same name holds the new picture; no staging file is left.
  QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner);
  r = run(QStringLiteral("replace"), QStringLiteral("16x16"));
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_EQ(Lines(r.out), QStringList{old});
  EXPECT_EQ(QImage(old).size(), QSize(16, 16));
  EXPECT_EQ(QFile::permissions(old) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
  // Hidden entries are listed too, so a leftover staging file would show here.
  QStringList left = QDir(out).entryList(QDir::Files | QDir::Hidden);
  left.sort();
  EXPECT_EQ(left, QStringList({QStringLiteral("logo (2).png"), QStringLiteral("logo.png")}));

  // Two sizes of one name in one batch never replace or skip each other.
  for (const QString& existing : {QStringLiteral("replace"), QStringLiteral("skip")}) {
    QTemporaryDir fresh;
    // Within one batch the second size of the same name is numbered even under replace or skip.
    // One output of the run never replaces or skips another.
    r = Cli({QStringLiteral("rasterize"), QStringLiteral("--existing"), existing, QStringLiteral("--size"),
             QStringLiteral("16x16"), QStringLiteral("--size"), QStringLiteral("8x8"), QStringLiteral("--dest"),
             fresh.path(), svg},
            tmp.path());
    EXPECT_EQ(Lines(r.out),
              QStringList({fresh.filePath(QStringLiteral("logo.png")), fresh.filePath(QStringLiteral("logo (2).png"))}))
        << existing.toStdString();
  }
  // "overwrite" is not one of the choices, so the run is refused with 2.
  EXPECT_EQ(run(QStringLiteral("overwrite"), QStringLiteral("16x16")).exitCode, 2);
  // No files are left in the runs' temporary folder after all these runs.
  EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Files).isEmpty());
}

TEST(CommitReplacing, ReplacesInOneRenameAndFailsWithoutHarm) {
  QTemporaryDir dir, temp;
  const QString target = Write(dir.path(), QStringLiteral("a.png"), "old");
  const QString t1 = Write(temp.path(), QStringLiteral("t1"), "new");
  // The temporary file takes the target's place in one rename, and the target then holds the new
  // bytes.
  CommitResult c = CommitReplacing(t1, target);
  EXPECT_TRUE(c.ok) << c.error.toStdString();
  EXPECT_EQ(testutil::ReadFile(target), QByteArray("new"));
  EXPECT_FALSE(QFileInfo::exists(t1));
  // A folder in the way is an error; the temporary file goes in every case.
  QDir(dir.path()).mkdir(QStringLiteral("d.png"));
  const QString t2 = Write(temp.path(), QStringLiteral("t2"), "x");
  // A folder at the target makes the commit fail, with the name in the error. The folder is kept,
  // and the temporary file is still removed.
  c = CommitReplacing(t2, dir.filePath(QStringLiteral("d.png")));
  EXPECT_FALSE(c.ok);
  EXPECT_TRUE(c.error.contains(QStringLiteral("d.png")));
  EXPECT_FALSE(QFileInfo::exists(t2));
  // Only the first target is left as a file, and no hidden staging file remains.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.png")});
}

// ---- quality and background ---------------------------------------------------

TEST(EncodeSettings, QualityChangesTheBytesTheRightWay) {
  QTemporaryDir dir;
  const QString svg = Write(dir.path(), QStringLiteral("g.svg"), kGradientSvg);
  for (const char* ext : {"jpg", "webp"}) {
    qint64 sizes[2] = {0, 0};
    int i = 0;
    for (int quality : {30, 95}) {
      const QString target = dir.filePath(QStringLiteral("q%1.%2").arg(quality).arg(QLatin1String(ext)));
      EncodeSettings s;
      s.quality = quality;
      ASSERT_TRUE(Render(svg, target, 200, 200, QString::fromLatin1(ext).toUpper(), s).ok);
      sizes[i++] = QFileInfo(target).size();
    }
    // The low-quality file times 1.5 must still be smaller than the high-quality one. For example,
    // 10000 bytes at 30 needs more than 15000 at 95.
    EXPECT_LT(sizes[0] * 3 / 2, sizes[1]) << ext << ": " << sizes[0] << " vs " << sizes[1];
  }
  // Lossless WEBP is the VP8L kind.
  EncodeSettings lossless;
  lossless.lossless = true;
  const QString webp = dir.filePath(QStringLiteral("l.webp"));
  ASSERT_TRUE(Render(svg, webp, 200, 200, QStringLiteral("WEBP"), lossless).ok);
  // Bytes 12–15 of a WEBP file are the tag of its first chunk after the 12-byte RIFF header.
  EXPECT_EQ(testutil::ReadFile(webp).mid(12, 4), QByteArray("VP8L"));
}

TEST(EncodeSettings, BackgroundColourShowsWhereTheDrawingIsTransparent) {
  QTemporaryDir dir;
  const QString svg = Write(dir.path(), QStringLiteral("c.svg"), CornersSvg(40));
  struct Row {
    const char* format;
    const char* background;
    QColor expected;  // at the transparent centre
  };
  const Row rows[] = {
      {"JPG", "", QColor(255, 255, 255)},                                        // as always
      {"JPG", "#ffff00", QColor(255, 255, 0)}, {"PNG", "", QColor(0, 0, 0, 0)},  // as always
      {"PNG", "#00ffff", QColor(0, 255, 255)}, {"BMP", "teal", QColor(0, 128, 128)},
  };
  for (const Row& r : rows) {
    const QString target = dir.filePath(QStringLiteral("o.") + QString::fromLatin1(r.format).toLower());
    EncodeSettings s;
    s.background = QString::fromLatin1(r.background);
    ASSERT_TRUE(Render(svg, target, 40, 40, QString::fromLatin1(r.format), s).ok) << r.format;
    const QImage img(target);
    ASSERT_FALSE(img.isNull()) << r.format;
    // (20,20) is in the transparent middle and (3,3) is inside the red top-left square, so the
    // corner shows the drawing itself is kept.
    const QColor centre = img.pixelColor(20, 20), corner = img.pixelColor(3, 3);
    const int near = QLatin1String(r.format) == QLatin1String("JPG") ? 40 : 1;  // JPEG keeps colour coarsely
    for (auto [got, want] : {std::pair{centre, r.expected}, std::pair{corner, QColor(255, 0, 0)}}) {
      EXPECT_NEAR(got.red(), want.red(), near) << r.format << " " << r.background;
      EXPECT_NEAR(got.green(), want.green(), near) << r.format << " " << r.background;
      EXPECT_NEAR(got.blue(), want.blue(), near) << r.format << " " << r.background;
    }
    // Only PNG keeps alpha. With no background the middle stays fully transparent, and with one it
    // is opaque.
    if (QLatin1String(r.format) == QLatin1String("PNG")) {
      EXPECT_EQ(centre.alpha(), r.expected.alpha());
    }
    QFile::remove(target);
  }
  struct ColourRow {
    const char* text;
    std::optional<Rgb> rgb;
  };
  // "#f80" doubles each digit, giving 0xff, 0x88 = 136 and 0x00. Case and surrounding spaces do
  // not matter, and names such as "White" are read. Five digits, non-hex digits and unknown names
  // are refused.
  for (const ColourRow& c : {ColourRow{"#0a0B0c", Rgb{10, 11, 12}}, ColourRow{"#f80", Rgb{255, 136, 0}},
                             ColourRow{" White ", Rgb{255, 255, 255}}, ColourRow{"#12345", std::nullopt},
                             ColourRow{"#gg0000", std::nullopt}, ColourRow{"bluish", std::nullopt}}) {
    const std::optional<Rgb> got = ParseColour(QString::fromLatin1(c.text));
    ASSERT_EQ(got.has_value(), c.rgb.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(std::tuple(got->red, got->green, got->blue), std::tuple(c.rgb->red, c.rgb->green, c.rgb->blue));
    }
  }
  EncodeSettings bad;
  bad.background = QStringLiteral("not-a-colour");
  // An unreadable background makes the render fail with a message instead of falling back to no
  // background.
  const RasterResult res = Render(svg, dir.filePath(QStringLiteral("x.png")), 40, 40, QStringLiteral("PNG"), bad);
  EXPECT_FALSE(res.ok);
  EXPECT_TRUE(res.error.contains(QStringLiteral("not a colour")));
}

TEST(EncodeSettings, TravelToTheWorkersAndOldJobsKeepTodaysOutput) {
  RasterOptions o;
  // The settings are quality, lossless, background and page, in that order. They go through JSON
  // as a job sent to a worker would.
  o.encode = EncodeSettings{30, true, QStringLiteral("#102030"), PdfPage::Picture};
  const RasterOptions back = RasterOptionsFromJson(RasterOptionsToJson(o));
  EXPECT_EQ(back.encode.quality, 30);
  EXPECT_TRUE(back.encode.lossless);
  EXPECT_EQ(back.encode.background, QStringLiteral("#102030"));
  EXPECT_EQ(back.encode.page, PdfPage::Picture);
  // A job written before these keys existed.
  const RasterOptions old = RasterOptionsFromJson(QJsonObject{{QStringLiteral("outputFormat"), QStringLiteral("JPG")}});
  EXPECT_EQ(old.encode.quality, 80);
  EXPECT_FALSE(old.encode.lossless);
  EXPECT_TRUE(old.encode.background.isEmpty());
  EXPECT_EQ(old.encode.page, PdfPage::A4);
}

// ---- PDF pages ----------------------------------------------------------------

namespace {

QString PdfInfo(const QString& pdf, const char* field) {
  // Runs pdfinfo and returns the trimmed text after the first colon of the first line starting
  // with the field. Returns an empty string when no line matches.
  const auto r = testutil::Run(QStringLiteral("pdfinfo"), {pdf});
  for (const QString& line : QString::fromUtf8(r.out).split(QLatin1Char('\n')))
    if (line.startsWith(QLatin1String(field))) return line.mid(line.indexOf(QLatin1Char(':')) + 1).trimmed();
  return {};
}

QImage PdfPage72(const QString& pdf, const QString& dir) {
  // At 72 dpi one pixel is one point, so page coordinates can be checked in points. -singlefile
  // names the output page.png with no page number.
  const auto r =
      testutil::Run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                                 QStringLiteral("-singlefile"), pdf, dir + QStringLiteral("/page")});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  return QImage(dir + QStringLiteral("/page.png"));
}

}  // namespace

TEST(PdfPages, LargePictureFitsThePageWithItsFourCorners) {
  QTemporaryDir dir;
  const QString svg = Write(dir.path(), QStringLiteral("c.svg"), CornersSvg(1000));
  struct Row {
    PdfPage page;
    const char* pageSize;
    int drawn;  // the picture's side on the page, in points
  };
  // The 1000-point picture is scaled to the page width, 595 on A4 and 612 on letter. With the
  // Picture page the page takes the picture's own size.
  for (const Row& r : {Row{PdfPage::A4, "595 x 842 pts (A4)", 595}, Row{PdfPage::Letter, "612 x 792 pts (letter)", 612},
                       Row{PdfPage::Picture, "1000 x 1000 pts", 1000}}) {
    const QString pdf = dir.filePath(QStringLiteral("c.pdf"));
    EncodeSettings s;
    s.page = r.page;
    ASSERT_TRUE(Render(svg, pdf, 1000, 1000, QStringLiteral("PDF"), s).ok);
    EXPECT_EQ(PdfInfo(pdf, "Page size"), QString::fromLatin1(r.pageSize));
    const QImage page = PdfPage72(pdf, dir.path());
    // The corner squares are a quarter of the drawn side, about 148 points on A4. So 10 points in
    // from each edge (10 and 585 there) fall inside them, and all four corners prove nothing was
    // cropped.
    const int far = r.drawn - 10;
    EXPECT_EQ(page.pixelColor(10, 10), QColor(255, 0, 0)) << r.pageSize;
    EXPECT_EQ(page.pixelColor(far, 10), QColor(0, 255, 0)) << r.pageSize;
    EXPECT_EQ(page.pixelColor(10, far), QColor(0, 0, 255)) << r.pageSize;
    EXPECT_EQ(page.pixelColor(far, far), QColor(0, 0, 0)) << r.pageSize;
    // The transparent middle shows the white of the page.
    EXPECT_EQ(page.pixelColor(r.drawn / 2, r.drawn / 2), QColor(255, 255, 255)) << r.pageSize;
    QFile::remove(pdf);
  }
}

TEST(PdfVector, NoPictureRightPageAndTextStaysText) {
  QTemporaryDir dir;
  const QString svg =
      Write(dir.path(), QStringLiteral("t.svg"),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\">"
            "<rect x=\"0\" y=\"0\" width=\"50\" height=\"50\" fill=\"#ff0000\"/>"
            "<text x=\"60\" y=\"60\" font-family=\"DejaVu Sans\" font-size=\"20\">Glyphora</text></svg>");
  const QString pdf = dir.filePath(QStringLiteral("t.pdf"));
  // A 200x100 drawing asked for at 400x200 gives a 400x200-point page. Its content is scaled by 2.
  const RasterResult res = Render(svg, pdf, 400, 200, QStringLiteral("PDF (vector)"));
  ASSERT_TRUE(res.ok) << res.error.toStdString();
  EXPECT_EQ(PdfInfo(pdf, "Page size"), QStringLiteral("400 x 200 pts"));
  const auto images = testutil::Run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
  EXPECT_EQ(images.exitCode, 0);
  // pdfimages -list prints two heading lines, so exactly two lines means the page holds no
  // picture.
  EXPECT_EQ(Lines(images.out).size(), 2) << images.out.constData();  // the two heading lines only
  const auto text = testutil::Run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  EXPECT_TRUE(text.out.contains("Glyphora")) << text.out.constData();
  const auto fonts = testutil::Run(QStringLiteral("pdffonts"), {pdf});
  EXPECT_TRUE(fonts.out.contains("DejaVu")) << fonts.out.constData();
  const QImage page = PdfPage72(pdf, dir.path());
  ASSERT_EQ(page.size(), QSize(400, 200));
  EXPECT_EQ(page.pixelColor(10, 10), QColor(255, 0, 0));  // scaled by 2: the square is 100 points

  // Grayscale is refused for vector PDF with a message naming it.
  OutputJob grayJob = OneOutput(svg, {400, 200}, OutputFormat::PdfVector, dir.path());
  grayJob.grayscale = true;
  const RasterResult gray = ResizeSVGFile(grayJob, pdf);
  EXPECT_FALSE(gray.ok);
  EXPECT_TRUE(gray.error.contains(QStringLiteral("grayscale")));
}

// ---- ICO ----------------------------------------------------------------------

TEST(Ico, EverySizeInOneFileAndEachEntryIsTheRenderedPicture) {
  QTemporaryDir dir, tmp;
  const QString svg = Write(dir.path(), QStringLiteral("c.svg"), CornersSvg(64));
  const QString out = dir.filePath(QStringLiteral("out"));
  const QList<int> sides{16, 32, 48, 256};
  QStringList args{QStringLiteral("rasterize"),
                   QStringLiteral("--format"),
                   QStringLiteral("ico"),
                   QStringLiteral("--dest"),
                   out,
                   svg};
  // One --size flag per side: 16, 32, 48 and 256.
  for (int s : sides) args << QStringLiteral("--size") << QStringLiteral("%1x%1").arg(s);
  auto r = Cli(args, tmp.path());
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  const QString ico = out + QStringLiteral("/c.ico");
  // All sizes go into the single file c.ico.
  EXPECT_EQ(Lines(r.out), QStringList{ico});

  // identify lists each entry's size in the order the entries are stored.
  const auto id =
      testutil::Run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%wx%h\\n"), ico});
  EXPECT_EQ(id.exitCode, 0) << id.err.constData();
  EXPECT_EQ(Lines(id.out), QStringList({QStringLiteral("16x16"), QStringLiteral("32x32"), QStringLiteral("48x48"),
                                        QStringLiteral("256x256")}));

  const std::vector<IcoEntry> entries = ReadIco(testutil::ReadFile(ico));
  ASSERT_EQ(entries.size(), 4u);
  for (size_t i = 0; i < entries.size(); ++i) {
    const int side = sides[static_cast<int>(i)];
    EXPECT_EQ(entries[i].width, side);
    // Only the 256 entry is stored as PNG; the smaller ones are bitmaps.
    EXPECT_EQ(entries[i].png, side == 256);
    const QString png = dir.filePath(QStringLiteral("ref.png"));
    // Each entry must match a PNG render of the same side pixel for pixel, alpha included.
    ASSERT_TRUE(Render(svg, png, side, side, QStringLiteral("PNG")).ok);
    const QImage ref = QImage(png).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(entries[i].image.size(), ref.size());
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        ASSERT_EQ(entries[i].image.pixel(x, y), ref.pixel(x, y)) << side << " at " << x << "," << y;
  }

  // Sides above 256 are refused with a message; nothing is written.
  r = Cli({QStringLiteral("rasterize"), QStringLiteral("--format"), QStringLiteral("ico"), QStringLiteral("--size"),
           QStringLiteral("300x300"), QStringLiteral("--dest"), dir.filePath(QStringLiteral("big")), svg},
          tmp.path());
  // A side of 300 is refused with exit 1, and no c.ico is made.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("1 to 256 pixels")) << r.err.constData();
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("big/c.ico"))));
}
