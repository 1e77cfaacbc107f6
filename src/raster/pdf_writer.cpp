/*
 * Builds a one-page PDF in memory from a premultiplied picture. The pixels are flattened onto
 * white, compressed with zlib's Flate and embedded as an image, and a content stream scales that
 * image and places it at the page's top-left corner. The five objects are appended in a fixed
 * order, so each object's number is its position in that order. The cross-reference table is built
 * from the byte offsets recorded as the objects are appended. ConvertPngToPdf decodes a PNG file
 * and then takes the same path.
 */
#include "raster/pdf_writer.h"

#include "platform/platform.h"
#include "raster/encoders.h"

#include <zlib.h>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Compresses at zlib level 6 into a buffer of compressBound bytes, then trims it to the size
// compress2 reports; an empty array comes back when zlib fails.
QByteArray Deflate(const std::vector<std::uint8_t>& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, data.data(), static_cast<uLong>(data.size()), 6) != Z_OK)
    return {};
  out.truncate(static_cast<qsizetype>(size));
  return out;
}

}  // namespace

QSize PdfPageSize(PdfPage page, int pictureWidth, int pictureHeight, int dpi) {
  switch (page) {
    case PdfPage::Letter:
      return {kLetterWidthPt, kLetterHeightPt};
    case PdfPage::Picture:
      // The small subtraction stops floating-point error from rounding up a result that should be
      // exact, such as 1000 pixels at 300 dpi giving 240 points rather than 241.
      if (dpi > 0)
        return {static_cast<int>(std::ceil(pictureWidth * 72.0 / dpi - 1e-9)),
                static_cast<int>(std::ceil(pictureHeight * 72.0 / dpi - 1e-9))};
      return {pictureWidth, pictureHeight};
    case PdfPage::A4:
      break;
  }
  return {kA4WidthPt, kA4HeightPt};
}

QByteArray MakePdfDocument(const RasterPicture& pic, PdfPage page, int dpi) {
  // The picture on an opaque white ground, as R,G,B rows top-down.
  std::vector<std::uint8_t> rgb(static_cast<size_t>(pic.width) * pic.height * 3);
  const std::uint8_t* s = pic.pixels.data();
  std::uint8_t* d = rgb.data();
  // Each premultiplied channel plus 255 minus alpha is the colour laid over white, and the B,G,R
  // source order becomes R,G,B.
  for (size_t i = 0, n = static_cast<size_t>(pic.width) * pic.height; i < n; ++i, s += 4, d += 3) {
    const std::uint8_t inv = static_cast<std::uint8_t>(255 - s[3]);
    d[0] = static_cast<std::uint8_t>(s[2] + inv);
    d[1] = static_cast<std::uint8_t>(s[1] + inv);
    d[2] = static_cast<std::uint8_t>(s[0] + inv);
  }
  const QByteArray image = Deflate(rgb);
  // Frees the uncompressed copy before the document is assembled.
  rgb = {};

  QByteArray pdf("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  std::vector<qsizetype> offsets;
  // Objects are numbered from 1 in the order they are appended, and each object's byte offset is
  // kept for the cross-reference table.
  auto object = [&](const QByteArray& body) {
    offsets.push_back(pdf.size());
    pdf += QByteArray::number(static_cast<qsizetype>(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
  };
  const QByteArray w = QByteArray::number(pic.width), h = QByteArray::number(pic.height);
  const QSize pageSize = PdfPageSize(page, pic.width, pic.height, dpi);
  // One point a pixel (72 / Dpi at a chosen resolution); a picture larger
  // than the page is scaled down to fit it (aspect kept, still at the top
  // left), never cut off.
  const double pointsPerPixel = dpi > 0 ? 72.0 / dpi : 1.0;
  // Example: a 1000 x 1200 picture at one point a pixel on A4 gets min(1, 0.595, 0.70) = 0.595, so
  // it is drawn 595 x 714 points.
  const double scale =
      std::min({pointsPerPixel, static_cast<double>(pageSize.width()) / pic.width,
                static_cast<double>(pageSize.height()) / pic.height});
  auto num = [](double v) { return QByteArray::number(std::round(v * 1e4) / 1e4, 'g', 12); };
  // The cm matrix maps the image's unit square to the drawn size. PDF's origin is the bottom-left
  // corner, so a vertical offset of page height minus drawn height puts the picture at the top:
  // 842 - 714 = 128 in the example above.
  const QByteArray contents = "q\n" + num(pic.width * scale) + " 0 0 " + num(pic.height * scale) + " 0 " +
                              num(pageSize.height() - pic.height * scale) + " cm\n/Image1 Do\nQ\n";
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(pageSize.width()) + " " +
         QByteArray::number(pageSize.height()) +
         "] /Resources << /ProcSet [/PDF /ImageC] /XObject << /Image1 5 0 R >> >> /Contents 4 0 R >>");
  object("<< /Length " + QByteArray::number(contents.size()) + " >>\nstream\n" + contents + "endstream");
  object("<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
         " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length " +
         QByteArray::number(image.size()) + " >>\nstream\n" + image + "\nendstream");
  const qsizetype xref = pdf.size();
  // Entry 0 is the free head of the list. Each following entry is a 10-digit byte offset, which
  // keeps every table line at 20 bytes.
  pdf += "xref\n0 " + QByteArray::number(static_cast<qsizetype>(offsets.size() + 1)) + "\n0000000000 65535 f \n";
  for (qsizetype off : offsets) pdf += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size " + QByteArray::number(static_cast<qsizetype>(offsets.size() + 1)) +
         " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}

PdfResult ConvertPngToPdf(const QString& PngFile, const QString& PdfFile, PdfPage page, int dpi) {
  const platform::FileBytes png = platform::ReadRegularFile(PngFile, 1LL << 31);
  if (!png.ok) return {false, QStringLiteral("cannot read %1: %2").arg(PngFile, png.error)};
  RasterPicture pic;
  QString error;
  if (!DecodePng(png.bytes, pic, &error)) return {false, PngFile + QStringLiteral(": ") + error};
  error = platform::WriteWholeFile(PdfFile, MakePdfDocument(pic, page, dpi));
  return {error.isEmpty(), error};
}
