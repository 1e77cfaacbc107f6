// Encoders: exact BMP and HTML bytes, PDF checked by qpdf and poppler,
// PNG/JPEG/WEBP read back by independent decoders.
#include "raster/encoders.h"
#include "raster/html_page.h"
#include "raster/pdf_writer.h"
#include "raster/picture_decoder.h"
#include "raster/resize_svg.h"
#include "raster_fixtures.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>

using namespace rasterfix;

namespace {

// 2 x 2: top row opaque red, half-transparent green (premultiplied);
// bottom row nothing, opaque white.
RasterPicture TwoByTwo() {
  RasterPicture p = Blank(2, 2);
  // Each pixel is four bytes in B, G, R, A order, rows from the top; the second pixel's green 64
  // under alpha 128 is premultiplied and stands for straight green 128, as the PNG test below
  // checks.
  p.pixels = {0, 0, 255, 255, 0, 64, 0, 128, 0, 0, 0, 0, 255, 255, 255, 255};
  return p;
}

}  // namespace

TEST(Bmp, ExactBytes) {
  QByteArray bmp;
  ASSERT_TRUE(EncodeBmp(TwoByTwo(), bmp, nullptr));
  // The 70 bytes are the 14-byte file header, the 40-byte info header and 16 pixel bytes (2 x 2 x
  // 4). The pixels are the picture's own bytes with the rows reversed, so the premultiplied green
  // stays 0x40 and is not straightened.
  const QByteArray expected = QByteArray::fromHex(
      "424d"      // "BM"
      "46000000"  // file size 70
      "00000000"  // reserved
      "36000000"  // pixels at 54
      "28000000"  // header size 40
      "02000000"  // width
      "02000000"  // height (positive: bottom-up)
      "0100"
      "2000"      // planes, 32 bits
      "00000000"  // BI_RGB
      "10000000"  // image size 16
      "00000000"
      "00000000"
      "00000000"
      "00000000"
      "00000000"
      "ffffffff"  // bottom row first: nothing, white
      "0000ffff"
      "00400080");  // top row: red, premultiplied half green
  // Comparing the hex forms makes a failure print both byte runs readably.
  EXPECT_EQ(bmp.toHex(), expected.toHex());
}

TEST(Html, ExactPageWithoutGrayscale) {
  const QByteArray svg(100, 'a');  // one line, no line break
  const QByteArray page = MakeHtmlPage(svg, 300, 200, false, QStringLiteral("KESTRIX - Glyphora"));
  // The page ends the SVG with CR LF before encoding: 102 bytes give 34 groups of four, 136
  // characters, which break once after 76 and leave 60 on the second line.
  const QByteArray b64 = QByteArray(svg + "\r\n").toBase64();
  ASSERT_EQ(b64.size(), 136);
  // The expected page has CR LF after every line and a lone CR between the style attribute and
  // src, so any other separator fails the comparison.
  const QByteArray expected =
      "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
      "<title>KESTRIX - Glyphora</title>\r\n</head>\r\n<body>\r\n"
      "<img style=\"width:300px;height:200px\"\rsrc=\"data:image/svg+xml;base64," +
      b64.left(76) + "\r\n" + b64.mid(76) + "\">\r\n</body>\r\n</html>\r\n";
  EXPECT_EQ(page, expected);
}

TEST(Html, GrayscaleStyleAndNegativeNumbers) {
  // Width and height are printed as given, even -5 and 0, and the grayscale filters come before
  // them in the same style attribute.
  const QByteArray page = MakeHtmlPage("<svg/>", -5, 0, true, QStringLiteral("T"));
  EXPECT_TRUE(
      page.contains("<img style=\"filter:gray; -webkit-filter:grayscale(1); filter:grayscale(1); "
                    "width:-5px;height:0px\"\rsrc=\"data:image/svg+xml;base64,"));
}

TEST(Html, LineBreaksBecomeCrLfAndBase64BreaksEvery76) {
  // 57 bytes encode to exactly 76 characters, one full line that gets its CR LF; 54 bytes make 72
  // characters, and a result of 72 shows no line end follows a shorter last line.
  EXPECT_EQ(Base64Lines76(QByteArray(57, 'x')).size(), 78);  // 76 + CR LF
  EXPECT_TRUE(Base64Lines76(QByteArray(57, 'x')).endsWith("\r\n"));
  EXPECT_EQ(Base64Lines76(QByteArray(54, 'x')).size(), 72);  // no break after a short last line
  // A bare LF and a bare CR each become CR LF, and one more CR LF closes the text, as the decoded
  // bytes show.
  const QByteArray page = MakeHtmlPage("<svg>\n<g/>\r</svg>", 1, 1, false, {});
  const qsizetype at = page.indexOf("base64,") + 7;
  // The data runs from after base64, to the closing quote; fromBase64 in its default mode skips
  // the CR LF breaks inside it.
  const QByteArray b64 = page.mid(at, page.indexOf('"', at) - at);
  EXPECT_EQ(QByteArray::fromBase64(b64), QByteArray("<svg>\r\n<g/>\r\n</svg>\r\n"));
  // Text is read by the BOM / UTF-8 / Windows-1252 rule and embedded as UTF-8.
  for (const QByteArray& text :
       {QByteArray("\xEF\xBB\xBF<t>caf\xC3\xA9</t>"), QByteArray("<t>caf\xC3\xA9</t>"), QByteArray("<t>caf\xE9</t>")}) {
    // The BOM is dropped, valid UTF-8 is kept, and the lone byte E9, not valid UTF-8, is read as
    // Windows-1252 é and re-encoded as C3 A9, so all three embed the same bytes.
    const QByteArray p = MakeHtmlPage(text, 1, 1, false, {});
    const qsizetype a = p.indexOf("base64,") + 7;
    EXPECT_EQ(QByteArray::fromBase64(p.mid(a, p.indexOf('"', a) - a)), QByteArray("<t>caf\xC3\xA9</t>\r\n"));
  }
}

TEST(Png, PremultipliedAlphaIsUndoneAndQtReadsIt) {
  QByteArray png;
  ASSERT_TRUE(EncodePng(TwoByTwo(), png, nullptr));
  // ARGB32 is Qt's straight-alpha format, so the checks see straight colours whatever format the
  // decoder returned.
  QImage img = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(img.size(), QSize(2, 2));
  EXPECT_EQ(img.pixel(0, 0), qRgba(255, 0, 0, 255));
  EXPECT_EQ(img.pixel(1, 0), qRgba(0, 128, 0, 128));  // 64 * 255 / 128 = 127.5 -> 128
  EXPECT_EQ(qAlpha(img.pixel(0, 1)), 0);
  RasterPicture back;
  ASSERT_TRUE(DecodePng(png, back, nullptr));
  // Reading back premultiplies again: straight green 128 under alpha 128 gives 128 x 128 / 255 =
  // 64.25, which rounds to the original 64, so the round trip is exact.
  EXPECT_EQ(back.pixels, TwoByTwo().pixels);
}

TEST(Jpeg, TransparencyIsLaidOnWhite) {
  RasterPicture p = Blank(16, 16);  // fully transparent
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 16; ++y) p.row(y)[x * 4 + 3] = 255;  // left half opaque black
  QByteArray jpg;
  ASSERT_TRUE(EncodeJpeg(p, 80, jpg, nullptr));
  const QImage img = QImage::fromData(jpg, "JPG");
  ASSERT_EQ(img.size(), QSize(16, 16));
  // The samples sit six and seven pixels from the boundary at x = 8, where lossy blocks blur black
  // into white; the bounds leave room for that loss.
  EXPECT_GE(qGray(img.pixel(14, 8)), 245);
  EXPECT_LE(qGray(img.pixel(1, 8)), 10);
}

TEST(Webp, KeepsAlphaAndSize) {
  RasterPicture p = Blank(64, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 32; x < 64; ++x) p.row(y)[x * 4 + 2] = p.row(y)[x * 4 + 3] = 255;
  // Row 0 of the left half: antialiased edges, alpha 0, 8, ..., 248, kept exactly.
  for (int x = 0; x < 32; ++x) p.row(0)[x * 4 + 3] = static_cast<std::uint8_t>(x * 8);
  QByteArray webp;
  ASSERT_TRUE(EncodeWebp(p, 80, webp, nullptr));
  QTemporaryDir dir;
  const QString path = Write(dir.path(), QStringLiteral("x.webp"), webp);
  RasterPicture back;
  ASSERT_TRUE(DecodeOverlayFile(path, back).ok);  // libwebp's own decoder
  ASSERT_EQ(back.width, 64);
  ASSERT_EQ(back.height, 32);
  EXPECT_EQ(At(back, 5, 16).a, 0);
  EXPECT_EQ(At(back, 50, 16).a, 255);
  EXPECT_GE(At(back, 50, 16).r, 245);
  // Alpha must come back exactly even at quality 80, while red at (50, 16) is only held to at
  // least 245.
  for (int x = 0; x < 32; ++x) EXPECT_EQ(At(back, x, 0).a, x * 8) << x;
}

namespace {

QByteArray PdfFor(int w, int h, const QString& dir) {
  RasterPicture p = Blank(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* q = p.row(y) + x * 4;
      if (x < w / 2) q[0] = q[3] = 255;  // left half opaque blue, right half transparent
    }
  QByteArray png;
  // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning void.
  EXPECT_TRUE(EncodePng(p, png, nullptr));
  const QString pngPath = Write(dir, QStringLiteral("p.png"), png);
  const QString pdfPath = dir + QStringLiteral("/p.pdf");
  const PdfResult r = ConvertPngToPdf(pngPath, pdfPath);
  EXPECT_TRUE(r.ok) << r.error.toStdString();
  return testutil::ReadFile(pdfPath);
}

}  // namespace

struct PdfRow {
  int w, h;
  const char* placement;
};

class PdfPlacement : public ::testing::TestWithParam<PdfRow> {};

TEST_P(PdfPlacement, QpdfAcceptsAndPopplerShowsPictureTopLeft) {
  QTemporaryDir dir;
  const PdfRow& r = GetParam();
  const QByteArray pdf = PdfFor(r.w, r.h, dir.path());
  EXPECT_TRUE(pdf.contains(r.placement)) << r.placement;
  // The picture is a DeviceRGB image on an A4 page of 595 x 842 points, with no soft mask, so its
  // transparent half shows as the white page.
  EXPECT_TRUE(pdf.contains("/Image1 5 0 R"));
  EXPECT_TRUE(pdf.contains("/ColorSpace /DeviceRGB /BitsPerComponent 8"));
  EXPECT_TRUE(pdf.contains("/MediaBox [0 0 595 842]"));
  EXPECT_FALSE(pdf.contains("/SMask"));

  const QString pdfPath = dir.filePath(QStringLiteral("p.pdf"));
  const auto check = testutil::Run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdfPath});
  EXPECT_EQ(check.exitCode, 0) << check.out.constData() << check.err.constData();

  // At 72 DPI one pixel is one point, so the page renders as 595 x 842 pixels; -singlefile names
  // the output page.png with no page number.
  const auto ppm = testutil::Run(QStringLiteral("pdftoppm"),
                                 {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                  QStringLiteral("-singlefile"), pdfPath, dir.filePath(QStringLiteral("page"))});
  ASSERT_EQ(ppm.exitCode, 0) << ppm.err.constData();
  const QImage page(dir.filePath(QStringLiteral("page.png")));
  ASSERT_EQ(page.size(), QSize(595, 842));
  EXPECT_EQ(page.pixelColor(2, 2), QColor(0, 0, 255));  // the picture's top-left pixel
  // A picture larger than the page is scaled down to fit it, never cut off.
  const double scale = std::min({1.0, 595.0 / r.w, 842.0 / r.h});
  const int visibleH = static_cast<int>(r.h * scale);
  // Samples stay three pixels inside the edges, away from the antialiased row at a fractional
  // border such as 178.5.
  EXPECT_EQ(page.pixelColor(2, visibleH - 3), QColor(0, 0, 255));
  EXPECT_EQ(page.pixelColor(static_cast<int>(r.w * scale / 2) - 3, visibleH - 3), QColor(0, 0, 255));
  EXPECT_EQ(page.pixelColor(static_cast<int>(r.w * scale / 2) + 2, 2), QColor(255, 255, 255));  // transparent: white
  // For 300 x 1000 the picture fills the page height (visibleH = 842), so there is no empty space
  // below to check.
  if (visibleH + 3 < 842) {
    EXPECT_EQ(page.pixelColor(2, visibleH + 2), QColor(255, 255, 255));  // below: empty page
  }
}

// The matrices put the image at the top-left in PDF's bottom-up coordinates: 842 - 512 = 330, 842
// - 178.5 = 663.5, and 1000 scaled to 842 leaves 0, with width 300 x 0.842 = 252.6.
INSTANTIATE_TEST_SUITE_P(Pdf, PdfPlacement,
                         ::testing::Values(PdfRow{512, 512, "512 0 0 512 0 330 cm"},
                                           PdfRow{1000, 300, "595 0 0 178.5 0 663.5 cm"},
                                           PdfRow{300, 1000, "252.6 0 0 842 0 0 cm"}),
                         [](const auto& info) {
                           return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

TEST(Pdf, NotAPngIsAnErrorAndWritesNothing) {
  QTemporaryDir dir;
  const QString png = Write(dir.path(), QStringLiteral("x.png"), "nope");
  // The text nope is no PNG, so the call fails and no PDF file is left at the target.
  const PdfResult r = ConvertPngToPdf(png, dir.filePath(QStringLiteral("x.pdf")));
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x.pdf"))));
}

TEST(Pdf, StaleTempPngStaysAndTheVariantIsRemoved) {
  QTemporaryDir dir, temp;
  const QString stale = Write(temp.path(), QStringLiteral("temp.png"), "stale");
  const QString svg = Write(dir.path(), QStringLiteral("d.svg"), FilledSvg("10", "10"));
  const QString target = dir.filePath(QStringLiteral("d.pdf"));
  // The temporary folder already holds a temp.png; the run must leave its bytes alone and remove
  // the intermediate PNG it wrote, so that file is the only one left.
  const RasterResult r = ResizeSVGFile(OneOutput(svg, {50, 50}, OutputFormat::Pdf, temp.path()), target);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(testutil::ReadFile(stale), QByteArray("stale"));
  EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files), QStringList{QStringLiteral("temp.png")});
  EXPECT_TRUE(testutil::ReadFile(target).startsWith("%PDF-"));
}
