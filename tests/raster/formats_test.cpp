// Output the way people ask for it: sizes by one side, by scale or by DPI,
// trimmed margins, the resolution recorded in the file, and the AVIF, TIFF
// and palette PNG encoders read back by independent decoders.
#include "raster/encode_avif.h"
#include "raster/encode_png_palette.h"
#include "raster/encode_tiff.h"
#include "raster/encoders.h"
#include "raster/fit_size.h"
#include "raster/pixel_density.h"
#include "raster/resize_svg.h"
#include "raster/thumbnail_job.h"
#include "raster_fixtures.h"

#include <gtest/gtest.h>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>

using namespace rasterfix;

namespace {

// One output of the format named Format ("PNG (palette)") at Width x Height.
RasterResult RenderAs(const QString& source, const QString& overlay, const QString& target, int width, int height,
                      const QString& format, bool grayscale, const QString& title, const QString& tempFolder = {},
                      const EncodeSettings& settings = {}) {
  // FormatNamed turns the menu name into the output format; the other fields are set on the job
  // before ResizeSVGFile renders it to Target.
  OutputJob job = OneOutput(source, QSize(width, height), FormatNamed(format), tempFolder);
  job.overlayPath = overlay;
  job.grayscale = grayscale;
  job.pageTitle = title;
  job.encode = settings;
  return ResizeSVGFile(job, target);
}

// ------------------------------------------------------------- fit modes ----

struct FitRow {
  const char* name;
  QByteArray rootSize;  // the root element's width/height/viewBox attributes
  FitRequest request;
  QSize expected;         // empty: an error is expected
  const char* errorPart;  // a part of the error
};

// Defaults of 512 x 512, scale 1 and 96 DPI let each row pass only the values its mode is about.
FitRequest Fit(FitMode mode, int width = 512, int height = 512, double scale = 1.0, int dpi = 96) {
  FitRequest r;
  r.mode = mode;
  r.width = width;
  r.height = height;
  r.scale = scale;
  r.dpi = dpi;
  return r;
}

class FitSizes : public ::testing::TestWithParam<FitRow> {};

TEST_P(FitSizes, FromTheMeasuredDrawing) {
  const FitRow& row = GetParam();
  QTemporaryDir dir;
  // The root gets only the row's size attributes; the 1 x 1 rectangle gives the drawing some
  // content.
  const QString svg = Write(dir.path(), QStringLiteral("d.svg"),
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" " + row.rootSize + "><rect width=\"1\" "
                            "height=\"1\"/></svg>");
  const SvgDocument doc = LoadSvgDocument(svg);
  // Without a loaded document there are no sizes to measure, so the row stops here.
  ASSERT_TRUE(doc.handle);
  const NaturalSize n = doc.naturalSize(), css = CssNaturalSize(doc);
  // Both measures go to ComputeFitSize; the DPI rows show the result follows physical units, 50 mm
  // at 300 DPI being 590.55 pixels.
  const FitSize got = ComputeFitSize(row.request, QSizeF(n.width, n.height), QSizeF(css.width, css.height));
  if (row.expected.isEmpty()) {
    // The size is streamed so a row expected to fail shows what was computed instead.
    EXPECT_FALSE(got.error.isEmpty()) << got.size.width() << "x" << got.size.height();
    EXPECT_TRUE(got.error.contains(QLatin1String(row.errorPart))) << got.error.toStdString();
  } else {
    EXPECT_TRUE(got.error.isEmpty()) << got.error.toStdString();
    EXPECT_EQ(got.size, row.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fit, FitSizes,
    ::testing::Values(
        // The box: as always, whatever the drawing.
        FitRow{"BoxKeepsTheGivenSize", "width=\"1920\" height=\"1200\"", Fit(FitMode::Box, 128, 128), {128, 128}, ""},
        // A wallpaper 128 wide: the height follows, no transparent bars.
        FitRow{"WidthHeightFollows", "width=\"1920\" height=\"1200\"", Fit(FitMode::Width, 128), {128, 80}, ""},
        // 1920 x 128 / 1200 = 204.8.
        FitRow{"HeightWidthFollows", "width=\"1920\" height=\"1200\"", Fit(FitMode::Height, 0, 128), {205, 128}, ""},
        FitRow{"WidthFromViewBox", "viewBox=\"0 0 64 32\"", Fit(FitMode::Width, 100), {100, 50}, ""},
        FitRow{"ScaleTwice", "width=\"200\" height=\"100\"", Fit(FitMode::Scale, 0, 0, 2.0), {400, 200}, ""},
        // 45 x 0.5 = 22.5: halves to the even neighbour, as the percent sizes.
        FitRow{"ScaleHalfToEven", "width=\"45\" height=\"47\"", Fit(FitMode::Scale, 0, 0, 0.5), {22, 24}, ""},
        // Print: 50 mm at 300 DPI is 590.55 px.
        FitRow{"Dpi50mmAt300", "width=\"50mm\" height=\"25mm\"", Fit(FitMode::Dpi, 0, 0, 1, 300), {591, 295}, ""},
        FitRow{"DpiInches", "width=\"2in\" height=\"1in\"", Fit(FitMode::Dpi, 0, 0, 1, 150), {300, 150}, ""},
        // CSS pixels: 96 a inch, so 96 px at 300 DPI is 300 px.
        FitRow{"DpiCssPixels", "width=\"96\" height=\"48px\"", Fit(FitMode::Dpi, 0, 0, 1, 300), {300, 150}, ""},
        FitRow{"DpiPointsAt72", "width=\"72pt\" height=\"36pt\"", Fit(FitMode::Dpi, 0, 0, 1, 72), {72, 36}, ""},
        FitRow{"DpiViewBoxInCssPixels", "viewBox=\"0 0 192 96\"", Fit(FitMode::Dpi, 0, 0, 1, 48), {96, 48}, ""},
        FitRow{"TinyScaleIsOnePixel", "width=\"10\" height=\"10\"", Fit(FitMode::Scale, 0, 0, 0.01), {1, 1}, ""},
        FitRow{"WidthZero", "width=\"10\" height=\"10\"", Fit(FitMode::Width, 0), {}, "at least 1"},
        FitRow{"ScaleZero", "width=\"10\" height=\"10\"", Fit(FitMode::Scale, 0, 0, 0.0), {}, "above 0"},
        FitRow{"DpiZero", "width=\"10\" height=\"10\"", Fit(FitMode::Dpi, 0, 0, 1, 0), {}, "at least 1 DPI"},
        FitRow{"WidthWithoutSize", "", Fit(FitMode::Width, 100), {}, "no size of its own"},
        FitRow{"DpiWithoutSize", "width=\"50%\" height=\"50%\"", Fit(FitMode::Dpi, 0, 0, 1, 300), {},
               "no size of its own"},
        FitRow{"ScaleTooLarge", "width=\"200\" height=\"100\"", Fit(FitMode::Scale, 0, 0, 1000.0), {}, "too large"},
        FitRow{"WidthTooManyPixels", "width=\"1\" height=\"1000\"", Fit(FitMode::Width, 30000), {}, "too large"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FitWords, EveryModeHasAWordThatReadsBack) {
  for (FitMode m : {FitMode::Box, FitMode::Width, FitMode::Height, FitMode::Scale, FitMode::Dpi})
    EXPECT_EQ(FitModeFromWord(FitModeWord(m).toUpper()), m);
  EXPECT_FALSE(FitModeFromWord(QStringLiteral("stretch")));
}

// ------------------------------------------------------------------ trim ----

// 100 x 100 with a blue rectangle at (20, 30), 40 x 10, transparent around.
QByteArray MarginSvg() {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">"
         "<rect x=\"20\" y=\"30\" width=\"40\" height=\"10\" fill=\"#0000ff\"/></svg>";
}

TEST(Trim, CropsTheTransparentMarginsOfTheRendering) {
  QTemporaryDir dir;
  const QString svg = Write(dir.path(), QStringLiteral("m.svg"), MarginSvg());
  EncodeSettings settings;
  settings.trim = true;
  const QString target = dir.filePath(QStringLiteral("m.png"));
  // Rendered at twice its size: the rectangle is 80 x 20 at (40, 60).
  const RasterResult r = RenderAs(svg, {}, target, 200, 200, QStringLiteral("PNG"), false, {}, {}, settings);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  const QImage out(target);
  ASSERT_EQ(out.size(), QSize(80, 20));
  // The rectangle's doubled edges fall on whole pixels, so the four corners and the centre of the
  // crop are fully blue with no antialiased rim.
  for (const QPoint p : {QPoint(0, 0), QPoint(79, 0), QPoint(0, 19), QPoint(79, 19), QPoint(40, 10)})
    EXPECT_EQ(out.pixelColor(p), QColor(0, 0, 255)) << p.x() << "," << p.y();

  // Without trim: the whole canvas.
  ASSERT_TRUE(RenderAs(svg, {}, target, 200, 200, QStringLiteral("PNG"), false, {}).ok);
  EXPECT_EQ(QImage(target).size(), QSize(200, 200));
}

TEST(Trim, ABackgroundIsLaidAfterTheCrop) {
  QTemporaryDir dir;
  const QString svg = Write(dir.path(), QStringLiteral("m.svg"), MarginSvg());
  EncodeSettings settings;
  settings.trim = true;  // JPG lays the picture on white: the margins still go
  const QString target = dir.filePath(QStringLiteral("m.jpg"));
  // Had white been laid before the crop, no transparent margin would remain and the JPG would stay
  // 100 x 100; 40 x 10 shows the crop comes first.
  ASSERT_TRUE(RenderAs(svg, {}, target, 100, 100, QStringLiteral("JPG"), false, {}, {}, settings).ok);
  EXPECT_EQ(QImage(target).size(), QSize(40, 10));
}

TEST(Trim, PartialAlphaCountsAndNothingLeavesOnePixel) {
  RasterPicture p = Blank(5, 4);
  p.row(1)[2 * 4 + 3] = 1;  // one barely visible pixel at (2, 1)
  p.row(2)[3 * 4 + 3] = 255;
  // Alpha 1 at (2, 1) counts as drawn, so the box spans (2, 1) to (3, 2), 2 x 2, with both pixels
  // at its corners.
  EXPECT_TRUE(TrimTransparentMargins(p));
  EXPECT_EQ(p.width, 2);
  EXPECT_EQ(p.height, 2);
  EXPECT_EQ(At(p, 0, 0).a, 1);
  EXPECT_EQ(At(p, 1, 1).a, 255);
  EXPECT_FALSE(TrimTransparentMargins(p));  // nothing left to cut

  RasterPicture empty = Blank(7, 3);
  // A picture with nothing drawn is not cut to zero size: it shrinks to one transparent pixel and
  // the call reports true.
  EXPECT_TRUE(TrimTransparentMargins(empty));
  EXPECT_EQ(empty.width, 1);
  EXPECT_EQ(empty.height, 1);
  EXPECT_EQ(At(empty, 0, 0).a, 0);
}

// ----------------------------------------------------- recorded density ----

// The pHYs chunk's pixels per metre (X, Y) and unit, read from the bytes.
struct Phys {
  long x = -1, y = -1;
  int unit = -1;
};
Phys ReadPhys(const QByteArray& png) {
  const qsizetype at = png.indexOf("pHYs");
  // pHYs must come before the first IDAT; a chunk found after it, or no IDAT at all (indexOf gives
  // -1), yields the -1 defaults.
  if (at < 0 || png.indexOf("IDAT") < at) return {};
  auto be32 = [&](qsizetype i) {
    // The first byte is widened to long before the 24-bit shift so a byte of 0x80 or more does not
    // land in int's sign bit.
    return (static_cast<long>(static_cast<std::uint8_t>(png[i])) << 24) |
           (static_cast<std::uint8_t>(png[i + 1]) << 16) | (static_cast<std::uint8_t>(png[i + 2]) << 8) |
           static_cast<std::uint8_t>(png[i + 3]);
  };
  // The data follows the four-byte type: X pixels per unit at at + 4, Y at at + 8, each
  // big-endian, and the unit byte at at + 12.
  return {be32(at + 4), be32(at + 8), static_cast<std::uint8_t>(png[at + 12])};
}

// ImageMagick's reading of the file's resolution in dots per inch ("300x300").
QString IdentifyDpi(const QString& path) {
  // fx rounding prints whole dots per inch, so 11811 per metre, 299.9994 per inch, reads as 300
  // and rows compare plain strings such as 300x300.
  const auto r = testutil::Run(QStringLiteral("identify"), {QStringLiteral("-units"), QStringLiteral("PixelsPerInch"),
                                                           QStringLiteral("-format"), QStringLiteral("%[fx:round(resolution.x)]x%[fx:round(resolution.y)]"), path});
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  return QString::fromUtf8(r.out).trimmed();
}

struct DpiRow {
  const char* format;
  const char* extension;
  int dpi;          // chosen; 0: none
  const char* seen; // by identify
};
class RecordedDpi : public ::testing::TestWithParam<DpiRow> {};

TEST_P(RecordedDpi, IdentifyReadsIt) {
  const DpiRow& row = GetParam();
  QTemporaryDir dir;
  const QString svg = Write(dir.path(), QStringLiteral("d.svg"), FilledSvg("50mm", "25mm"));
  EncodeSettings settings;
  // 0 chooses no resolution; the rows then expect 96 DPI, the value the encoders record by
  // default.
  settings.dpi = row.dpi;
  const QString target = dir.filePath(QStringLiteral("d.") + QLatin1String(row.extension));
  // 591 x 295 is the drawing's 50 x 25 mm at 300 DPI, so the requested size matches the recorded
  // resolution.
  const RasterResult r =
      RenderAs(svg, {}, target, 591, 295, QLatin1String(row.format), false, {}, {}, settings);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(IdentifyDpi(target), QLatin1String(row.seen));
  // Only the PNG rows also check the raw chunk, which shows the resolution is stored in pixels per
  // metre.
  if (QLatin1String(row.extension) == QLatin1String("png")) {
    const Phys phys = ReadPhys(testutil::ReadFile(target));
    const long ppm = row.dpi == 300 ? 11811 : 3780;  // 300 / 0.0254 = 11811.02; 96 / 0.0254 = 3779.53
    EXPECT_EQ(phys.x, ppm);
    EXPECT_EQ(phys.y, ppm);
    EXPECT_EQ(phys.unit, 1);  // the metre
  }
}

INSTANTIATE_TEST_SUITE_P(Dpi, RecordedDpi,
                         ::testing::Values(DpiRow{"PNG", "png", 300, "300x300"}, DpiRow{"PNG", "png", 0, "96x96"},
                                           DpiRow{"PNG (palette)", "png", 300, "300x300"},
                                           DpiRow{"JPG", "jpg", 300, "300x300"}, DpiRow{"JPG", "jpg", 0, "96x96"},
                                           DpiRow{"TIFF", "tiff", 300, "300x300"},
                                           DpiRow{"TIFF", "tiff", 0, "96x96"}),
                         [](const auto& info) {
                           std::string n = std::string(info.param.extension) + "_" + std::to_string(info.param.dpi);
                           // Without the _palette suffix the two PNG rows at 300 DPI would share
                           // the name png_300, which gtest does not allow.
                           if (QLatin1String(info.param.format).contains(QLatin1String("palette"))) n += "_palette";
                           return n;
                         });

TEST(RecordedDpi, SetTwiceKeepsOnePhysChunk) {
  RasterPicture p = Blank(3, 3);
  QByteArray png;
  ASSERT_TRUE(EncodePng(p, png, nullptr));
  // The second call replaces the chunk written by the first rather than adding another, as the
  // count of one shows.
  ASSERT_TRUE(SetPngDensity(png, 72));
  ASSERT_TRUE(SetPngDensity(png, 300));
  EXPECT_EQ(png.count("pHYs"), 1);
  EXPECT_EQ(ReadPhys(png).x, 11811);
  QImage back;
  EXPECT_TRUE(back.loadFromData(png, "PNG"));  // CRCs and chunk order sound
  EXPECT_EQ(back.dotsPerMeterX(), 11811);
  // 0 DPI is refused, and bytes that are no PNG are refused and left as they were.
  EXPECT_FALSE(SetPngDensity(png, 0));
  QByteArray notPng("nope");
  EXPECT_FALSE(SetPngDensity(notPng, 300));
  EXPECT_EQ(notPng, QByteArray("nope"));
}

TEST(RecordedDpi, PdfPageAtTheChosenResolution) {
  QTemporaryDir dir;
  const QString svg = Write(dir.path(), QStringLiteral("d.svg"), FilledSvg("50mm", "25mm"));
  EncodeSettings settings;
  settings.dpi = 300;
  settings.page = PdfPage::Picture;
  const QString target = dir.filePath(QStringLiteral("d.pdf"));
  ASSERT_TRUE(RenderAs(svg, {}, target, 591, 295, QStringLiteral("PDF"), false, {}, dir.path(), settings).ok);
  // 591 x 72 / 300 = 141.84 points: the drawing's 50 mm (141.73 points), rounded up to whole points.
  const QByteArray pdf = testutil::ReadFile(target);
  // The height follows the same rule: 295 x 72 / 300 = 70.8 rounds up to 71 points.
  EXPECT_TRUE(pdf.contains("/MediaBox [0 0 142 71]")) << pdf.left(600).constData();
  // pdfinfo reads the page size on its own, apart from the raw text search.
  const auto info = testutil::Run(QStringLiteral("pdfinfo"), {target});
  EXPECT_TRUE(info.out.contains("142 x 71 pts")) << info.out.constData();

  // On A4 the picture keeps its physical size too; without a DPI, one point a pixel.
  settings.page = PdfPage::A4;
  ASSERT_TRUE(RenderAs(svg, {}, target, 591, 295, QStringLiteral("PDF"), false, {}, dir.path(), settings).ok);
  // The image keeps 141.84 x 70.8 points and sits at the top of A4: 842 - 70.8 = 771.2.
  EXPECT_TRUE(testutil::ReadFile(target).contains("141.84 0 0 70.8 0 771.2 cm"));
  settings.dpi = 0;
  ASSERT_TRUE(RenderAs(svg, {}, target, 591, 295, QStringLiteral("PDF"), false, {}, dir.path(), settings).ok);
  // Without a DPI the image is 591 x 295 points, at 842 - 295 = 547.
  EXPECT_TRUE(testutil::ReadFile(target).contains("591 0 0 295 0 547 cm"));
}

// ------------------------------------------------------------- encoders ----

// 64 x 64: a colour gradient in a half-transparent circle, an opaque bar,
// transparent corners: colours, edges and partial alpha.
QByteArray ColourfulSvg() {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
         "<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#ff4000\"/>"
         "<stop offset=\"1\" stop-color=\"#2060ff\"/></linearGradient></defs>"
         "<circle cx=\"32\" cy=\"32\" r=\"28\" fill=\"url(#g)\" fill-opacity=\"0.7\"/>"
         "<rect x=\"8\" y=\"28\" width=\"48\" height=\"8\" fill=\"#10a030\"/></svg>";
}

// A decoded picture as premultiplied A,R,G,B for comparison.
QImage Premultiplied(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32_Premultiplied); }

struct Difference {
  double mean = 0;  // over every channel of every pixel, 0..255
  int max = 0;
};
Difference Compare(const QImage& a, const QImage& b) {
  Difference d;
  EXPECT_EQ(a.size(), b.size());
  // A size mismatch is recorded as a failure and returns the worst difference, so the callers'
  // limits fail as well.
  if (a.size() != b.size()) return {255, 255};
  // Both sides go to premultiplied form, so the colour under a fully transparent pixel never
  // counts as a difference.
  const QImage pa = Premultiplied(a), pb = Premultiplied(b);
  double sum = 0;
  for (int y = 0; y < pa.height(); ++y) {
    const auto* ra = reinterpret_cast<const std::uint8_t*>(pa.constScanLine(y));
    const auto* rb = reinterpret_cast<const std::uint8_t*>(pb.constScanLine(y));
    // ARGB32 has four bytes a pixel, so each row holds width x 4 channel values.
    for (int i = 0; i < pa.width() * 4; ++i) {
      const int diff = std::abs(ra[i] - rb[i]);
      sum += diff;
      d.max = std::max(d.max, diff);
    }
  }
  // For 64 x 64 the mean divides by 16384 values.
  d.mean = sum / (pa.width() * pa.height() * 4.0);
  return d;
}

// The drawing rendered as a full-colour PNG: the reference.
QImage Reference(const QString& svg, const QString& dir) {
  const QString png = dir + QStringLiteral("/reference.png");
  // Rendered with default settings at 64 x 64, the size every comparison below uses.
  EXPECT_TRUE(RenderAs(svg, {}, png, 64, 64, QStringLiteral("PNG"), false, {}).ok);
  return QImage(png);
}

TEST(Avif, AvifdecReadsBackTheRenderingWithinTolerance) {
  QTemporaryDir dir;
  const QString svg = Write(dir.path(), QStringLiteral("c.svg"), ColourfulSvg());
  const QImage reference = Reference(svg, dir.path());
  struct Case {
    bool lossless;
    int quality;
    double meanLimit;
    int maxLimit;
  };
  // Lossy quality 80 may differ by a mean of 3 and at most 80 per channel; lossless may differ by
  // 1 at most.
  for (const Case c : {Case{false, 80, 3.0, 80}, Case{true, 80, 0.0, 1}}) {
    SCOPED_TRACE(c.lossless ? "lossless" : "quality 80");
    EncodeSettings settings;
    settings.quality = c.quality;
    settings.lossless = c.lossless;
    // Both cases write the same file names, each overwriting the last.
    const QString avif = dir.filePath(QStringLiteral("c.avif"));
    const RasterResult r = RenderAs(svg, {}, avif, 64, 64, QStringLiteral("AVIF"), false, {}, {}, settings);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QString png = dir.filePath(QStringLiteral("avifdec.png"));
    const auto dec = testutil::Run(QStringLiteral("avifdec"), {avif, png});
    ASSERT_EQ(dec.exitCode, 0) << dec.out.constData() << dec.err.constData();
    const QImage back(png);
    // An alpha channel in avifdec's output shows the AVIF carried transparency.
    ASSERT_TRUE(back.hasAlphaChannel());
    const Difference d = Compare(reference, back);
    // The 0.25 added to the mean leaves the lossless case a little room above 0.
    EXPECT_LE(d.mean, c.meanLimit + 0.25);
    EXPECT_LE(d.max, c.maxLimit);
    // Transparent corners stay transparent.
    EXPECT_EQ(qAlpha(back.pixel(0, 0)), 0);

    // The engine's own decoder (the preview's) agrees with avifdec.
    RasterPicture mine;
    QString error;
    ASSERT_TRUE(DecodeAvif(testutil::ReadFile(avif), mine, &error)) << error.toStdString();
    // The QImage wraps mine's buffer without copying it, as premultiplied B, G, R, A rows of width
    // x 4 bytes.
    const QImage mineImage(mine.pixels.data(), mine.width, mine.height, mine.width * 4,
                           QImage::Format_ARGB32_Premultiplied);
    EXPECT_LE(Compare(back, mineImage).max, 1);
  }
}

TEST(Avif, LowerQualityIsSmaller) {
  QTemporaryDir dir;
  const QString svg = Write(dir.path(), QStringLiteral("c.svg"), ColourfulSvg());
  qint64 sizes[2] = {0, 0};
  int i = 0;
  // sizes[0] holds quality 95, sizes[1] quality 30.
  for (int quality : {95, 30}) {
    EncodeSettings settings;
    settings.quality = quality;
    const QString avif = dir.filePath(QStringLiteral("q%1.avif").arg(quality));
    ASSERT_TRUE(RenderAs(svg, {}, avif, 64, 64, QStringLiteral("AVIF"), false, {}, {}, settings).ok);
    sizes[i++] = QFileInfo(avif).size();
  }
  EXPECT_LT(sizes[1], sizes[0]);
}

TEST(Avif, GarbageIsAClearError) {
  RasterPicture p;
  QString error;
  // The length 20 is given because the literal starts with zero bytes, where the pointer-only
  // constructor would stop.
  EXPECT_FALSE(DecodeAvif(QByteArray("\0\0\0\x18" "ftypavif nonsense", 20), p, &error));
  // The message must start with the fixed phrase; whatever follows it is not checked.
  EXPECT_TRUE(error.startsWith(QLatin1String("not a readable AVIF file"))) << error.toStdString();
}

TEST(Tiff, TiffinfoAndImageMagickReadBackTheRendering) {
  QTemporaryDir dir;
  const QString svg = Write(dir.path(), QStringLiteral("c.svg"), ColourfulSvg());
  const QImage reference = Reference(svg, dir.path());
  const QString tiff = dir.filePath(QStringLiteral("c.tiff"));
  EncodeSettings settings;
  // The 300 DPI chosen here is checked in tiffinfo's Resolution line.
  settings.dpi = 300;
  ASSERT_TRUE(RenderAs(svg, {}, tiff, 64, 64, QStringLiteral("TIFF"), false, {}, {}, settings).ok);
  const auto info = testutil::Run(QStringLiteral("tiffinfo"), {tiff});
  ASSERT_EQ(info.exitCode, 0) << info.err.constData();
  const QString text = QString::fromUtf8(info.out);
  EXPECT_TRUE(text.contains(QLatin1String("Image Width: 64 Image Length: 64"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QLatin1String("Resolution: 300, 300 pixels/inch"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QLatin1String("Compression Scheme: AdobeDeflate"))) << text.toStdString();
  // Unassociated alpha marks the stored colours as straight, not premultiplied.
  EXPECT_TRUE(text.contains(QLatin1String("Extra Samples: 1<unassoc-alpha>"))) << text.toStdString();
  const QString png = dir.filePath(QStringLiteral("magick.png"));
  // ImageMagick's convert turns the TIFF into a PNG that Qt then reads for comparison.
  const auto conv = testutil::Run(QStringLiteral("convert"), {tiff, png});
  ASSERT_EQ(conv.exitCode, 0) << conv.err.constData();
  // Lossless but for straight colours of faint pixels.
  const Difference d = Compare(reference, QImage(png));
  EXPECT_LE(d.max, 1);

  RasterPicture mine;
  QString error;
  // The engine's own TIFF decoder is held to the same tolerance of 1.
  ASSERT_TRUE(DecodeTiff(testutil::ReadFile(tiff), mine, &error)) << error.toStdString();
  const QImage mineImage(mine.pixels.data(), mine.width, mine.height, mine.width * 4,
                         QImage::Format_ARGB32_Premultiplied);
  EXPECT_LE(Compare(reference, mineImage).max, 1);
}

TEST(PalettePng, IdentifySeesAPaletteCloseToTheRendering) {
  QTemporaryDir dir;
  const QString svg = Write(dir.path(), QStringLiteral("c.svg"), ColourfulSvg());
  const QImage reference = Reference(svg, dir.path());
  const QString png = dir.filePath(QStringLiteral("c-palette.png"));
  EncodeSettings settings;
  settings.quality = 70;
  // Quality 70 is one a palette can reach here, which the empty notice confirms.
  const RasterResult r = RenderAs(svg, {}, png, 64, 64, QStringLiteral("PNG (palette)"), false, {}, {}, settings);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_TRUE(r.notice.isEmpty()) << r.notice.toStdString();
  const auto id = testutil::Run(QStringLiteral("identify"),
                                {QStringLiteral("-format"), QStringLiteral("%[png:IHDR.color-type-orig] %[type]"), png});
  ASSERT_EQ(id.exitCode, 0) << id.err.constData();
  EXPECT_TRUE(id.out.startsWith("3 PaletteAlpha")) << id.out.constData();  // indexed colour with alpha
  // A palette of at most 256 colours cannot follow the gradient exactly, so a mean difference of
  // up to 4 is allowed.
  const Difference d = Compare(reference, QImage(png));
  EXPECT_LE(d.mean, 4.0);
  EXPECT_EQ(qAlpha(QImage(png).pixel(0, 0)), 0);
  // Smaller than full colour once the pixels outweigh the palette's own
  // bytes (up to 1 KiB): at 256 x 256.
  const QString full = dir.filePath(QStringLiteral("big.png")), palette = dir.filePath(QStringLiteral("big-palette.png"));
  ASSERT_TRUE(RenderAs(svg, {}, full, 256, 256, QStringLiteral("PNG"), false, {}).ok);
  ASSERT_TRUE(RenderAs(svg, {}, palette, 256, 256, QStringLiteral("PNG (palette)"), false, {}, {}, settings).ok);
  // The palette file must be under half the full-colour size: twice its size must still be
  // smaller.
  EXPECT_LT(QFileInfo(palette).size() * 2, QFileInfo(full).size());
}

TEST(PalettePng, FewColoursTakeFewBitsAndStayExact) {
  // Four colours: indices of 2 bits, every pixel as drawn.
  RasterPicture p = Blank(5, 3);
  // Colours in B, G, R, A order: blue, green, red and fully transparent.
  const std::uint8_t colours[4][4] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {0, 0, 0, 0}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) std::memcpy(p.row(y) + x * 4, colours[(x + y) % 4], 4);
  QByteArray png;
  PalettePngOutcome outcome;
  // Quality 90 with four exact colours is within reach, so outcome.palette says a palette was
  // written.
  ASSERT_TRUE(EncodePngPalette(p, 90, png, nullptr, &outcome));
  EXPECT_TRUE(outcome.palette);
  // The bit depth is byte 24: 8 signature bytes, then the IHDR chunk's 4 length, 4 type, 4 width
  // and 4 height bytes.
  EXPECT_EQ(static_cast<int>(png[24]), 2);  // IHDR bit depth
  QImage back;
  ASSERT_TRUE(back.loadFromData(png, "PNG"));
  back = back.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const std::uint8_t* c = colours[(x + y) % 4];
      // c[2], c[1], c[0], c[3] reorders B, G, R, A into qRgba's red, green, blue, alpha; the
      // transparent colour is zero in every channel, as premultiplied form gives.
      EXPECT_EQ(back.pixel(x, y), qRgba(c[2], c[1], c[0], c[3])) << x << "," << y;
    }
}

TEST(PalettePng, UnreachableQualityFallsBackToFullColourAndSaysSo) {
  // A smooth two-way gradient has far more than 256 colours: quality 100
  // cannot be met by a palette.
  QTemporaryDir dir;
  const QString svg = Write(
      dir.path(), QStringLiteral("g.svg"),
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\"><defs>"
      "<linearGradient id=\"a\"><stop offset=\"0\" stop-color=\"#000\"/><stop offset=\"1\" stop-color=\"#f00\"/></linearGradient>"
      "<linearGradient id=\"b\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"#00f\" stop-opacity=\"0\"/>"
      "<stop offset=\"1\" stop-color=\"#0f0\"/></linearGradient></defs>"
      "<rect width=\"256\" height=\"256\" fill=\"url(#a)\"/><rect width=\"256\" height=\"256\" fill=\"url(#b)\"/></svg>");
  const QString png = dir.filePath(QStringLiteral("g.png"));
  EncodeSettings settings;
  settings.quality = 100;
  // ok stays true: the fallback is a notice, not an error.
  const RasterResult r = RenderAs(svg, {}, png, 256, 256, QStringLiteral("PNG (palette)"), false, {}, {}, settings);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_TRUE(r.notice.contains(QLatin1String("full colour"))) << r.notice.toStdString();
  const QByteArray bytes = testutil::ReadFile(png);
  // The colour type sits right after the bit depth; 6 is RGBA, where a palette would be 3.
  EXPECT_EQ(static_cast<int>(bytes[25]), 6);  // IHDR colour type: RGBA
  EXPECT_EQ(ReadPhys(bytes).x, 3780);         // still the resolution
}

TEST(Thumbnails, TheListsReadTheTiffAndPalettePngWritten) {
  QTemporaryDir dir;
  const QString svg = Write(dir.path(), QStringLiteral("c.svg"), ColourfulSvg());
  for (const char* format : {"TIFF", "PNG (palette)"}) {
    SCOPED_TRACE(format);
    // TIFF goes to a .tif name, the palette PNG to .png.
    const QString out = dir.filePath(QLatin1String(format).startsWith(QLatin1String("TIFF")) ? QStringLiteral("c.tif")
                                                                                              : QStringLiteral("c.png"));
    ASSERT_TRUE(RenderAs(svg, {}, out, 64, 64, QLatin1String(format), false, {}).ok);
    RasterPicture thumb;
    QString error;
    // The thumbnail is asked 32 wide from the 64 x 64 output; the transparent corner and the
    // opaque bar at the centre show both decoders kept alpha.
    ASSERT_TRUE(PictureThumbnail(out, 32, 1LL << 30, thumb, &error)) << error.toStdString();
    EXPECT_EQ(thumb.width, 32);
    EXPECT_EQ(At(thumb, 0, 0).a, 0);    // a transparent corner
    EXPECT_GT(At(thumb, 16, 16).a, 200);  // the bar in the middle
  }
}

// -------------------------------------------------------- command line ----

struct CliRow {
  const char* name;
  QStringList args;
  const char* drawing;  // "wallpaper", "fifty", "margins" or "sizeless"
  const char* output;   // the file written
  QSize size;           // of the picture written
};

QByteArray Drawing(const QByteArray& which) {
  if (which == "wallpaper") return FilledSvg("1920", "1200");
  if (which == "fifty") return FilledSvg("50mm", "25mm");
  if (which == "margins") return MarginSvg();
  // The sizeless drawing has neither width, height nor viewBox on its root.
  return "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"5\" height=\"5\"/></svg>";
}

// The picture's size as ImageMagick reads the file.
QSize IdentifySize(const QString& path) {
  const auto r = testutil::Run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h"), path});
  const QStringList wh = QString::fromUtf8(r.out).split(QLatin1Char(' '));
  // Any output other than two numbers gives an empty QSize, so a failed identify shows up as a
  // size mismatch.
  return wh.size() == 2 ? QSize(wh[0].toInt(), wh[1].toInt()) : QSize();
}

class CliFit : public ::testing::TestWithParam<CliRow> {};

TEST_P(CliFit, WritesThePictureAtTheAskedSize) {
  const CliRow& row = GetParam();
  QTemporaryDir dir;
  const QString svg = Write(dir.path(), QStringLiteral("d.svg"), Drawing(row.drawing));
  const QString dest = dir.filePath(QStringLiteral("out"));
  // The arguments are rasterize, --dest, the row's own options and the drawing last.
  const auto r = Cli(QStringList{QStringLiteral("rasterize"), QStringLiteral("--dest"), dest} + row.args + QStringList{svg},
                     dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.err.constData();
  // The file name is the row's output under the --dest folder.
  const QString out = dest + QLatin1Char('/') + QLatin1String(row.output);
  EXPECT_EQ(IdentifySize(out), row.size);
}

// Worked rows: height 120 gives 1920 x 120 / 1200 = 192; --size 64x1 under width fit keeps 64 and
// sets 40, and the name template makes d-64; scales 0.1 and 0.05 give 192 x 120 and 96 x 60; --dpi
// 300 alone sizes 50 x 25 mm to 591 x 295, while with width 100 the height follows at 50; scale 2
// then trim leaves the 80 x 20 rectangle.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliFit,
    ::testing::Values(
        CliRow{"FitWidth", {"--fit", "width", "--width", "128"}, "wallpaper", "d.png", {128, 80}},
        CliRow{"FitHeight", {"--fit=height", "--height=120"}, "wallpaper", "d.png", {192, 120}},
        CliRow{"FitBoxIsAsAlways", {"--fit", "box", "--width", "128", "--height", "128"}, "wallpaper", "d.png",
               {128, 128}},
        CliRow{"FitWidthEverySize", {"--fit", "width", "--size", "64x1", "--name", "{name}-{width}"}, "wallpaper",
               "d-64.png", {64, 40}},
        CliRow{"Scale", {"--scale", "0.1"}, "wallpaper", "d.png", {192, 120}},
        CliRow{"DpiAlone", {"--dpi", "300"}, "fifty", "d.png", {591, 295}},
        CliRow{"DpiWithAWidthOnlyRecords", {"--dpi", "300", "--fit", "width", "--width", "100"}, "fifty", "d.png",
               {100, 50}},
        CliRow{"TrimAfterScale", {"--scale", "2", "--trim"}, "margins", "d.png", {80, 20}},
        CliRow{"Avif", {"--format", "avif", "--width", "40", "--height", "20"}, "wallpaper", "d.avif", {40, 20}},
        CliRow{"Tiff", {"--format", "TIFF", "--dpi", "300"}, "fifty", "d.tiff", {591, 295}},
        CliRow{"PngPalette", {"--format", "png-palette", "--scale", "0.05"}, "wallpaper", "d.png", {96, 60}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliFitErrors, UsageAndDrawingsWithoutASize) {
  QTemporaryDir dir;
  const QString sizeless = Write(dir.path(), QStringLiteral("s.svg"), Drawing("sizeless"));
  const QString dest = dir.filePath(QStringLiteral("out"));
  for (const QStringList& bad : {QStringList{"--fit", "stretch"}, QStringList{"--fit", "scale"},
                                 QStringList{"--scale", "0"}, QStringList{"--scale", "2", "--fit", "width"},
                                 QStringList{"--dpi", "0"}, QStringList{"--dpi", "70000"}}) {
    const auto r = Cli(QStringList{QStringLiteral("rasterize")} + bad + QStringList{sizeless}, dir.path());
    EXPECT_EQ(r.exitCode, 2) << bad.join(' ').toStdString() << r.err.constData();
  }
  // A drawing with no size of its own cannot follow one side: that file fails, clearly.
  const auto r = Cli({QStringLiteral("rasterize"), QStringLiteral("--dest"), dest, QStringLiteral("--fit"),
                      QStringLiteral("width"), QStringLiteral("--width"), QStringLiteral("64"), sizeless},
                     dir.path());
  // Exit code 1 marks a file that failed, apart from the usage errors above, and no PNG is written
  // for it.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("no size of its own")) << r.err.constData();
  EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("/s.png")));
}

TEST(CliFitErrors, PaletteFallbackIsSaid) {
  QTemporaryDir dir;
  const QString svg = Write(
      dir.path(), QStringLiteral("g.svg"),
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\"><defs>"
      "<linearGradient id=\"a\"><stop offset=\"0\" stop-color=\"#000\"/><stop offset=\"1\" stop-color=\"#f00\"/></linearGradient>"
      "<linearGradient id=\"b\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"#00f\" stop-opacity=\"0\"/>"
      "<stop offset=\"1\" stop-color=\"#0f0\"/></linearGradient></defs>"
      "<rect width=\"128\" height=\"128\" fill=\"url(#a)\"/><rect width=\"128\" height=\"128\" fill=\"url(#b)\"/></svg>");
  const auto r = Cli({QStringLiteral("rasterize"), QStringLiteral("--dest"), dir.filePath(QStringLiteral("out")),
                      QStringLiteral("--format"), QStringLiteral("png-palette"), QStringLiteral("--quality"),
                      QStringLiteral("100"), QStringLiteral("--width"), QStringLiteral("128"), QStringLiteral("--height"),
                      QStringLiteral("128"), svg},
                     dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  // The run succeeds with exit code 0, and the fallback is reported on standard error with the
  // file name and the quality asked.
  EXPECT_TRUE(r.err.contains("g.png: no palette reaches quality 100: written in full colour")) << r.err.constData();
}

}  // namespace
