#include "raster/pdf_writer.h"

#include "platform/platform.h"
#include "raster/encoders.h"

#include <zlib.h>
#include <vector>

namespace {

QByteArray Deflate(const std::vector<std::uint8_t>& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, data.data(), static_cast<uLong>(data.size()), 6) != Z_OK)
    return {};
  out.truncate(static_cast<qsizetype>(size));
  return out;
}

}  // namespace

QByteArray MakePdfDocument(const RasterPicture& pic) {
  // The picture on an opaque white ground, as R,G,B rows top-down.
  std::vector<std::uint8_t> rgb(static_cast<size_t>(pic.width) * pic.height * 3);
  const std::uint8_t* s = pic.pixels.data();
  std::uint8_t* d = rgb.data();
  for (size_t i = 0, n = static_cast<size_t>(pic.width) * pic.height; i < n; ++i, s += 4, d += 3) {
    const std::uint8_t inv = static_cast<std::uint8_t>(255 - s[3]);
    d[0] = static_cast<std::uint8_t>(s[2] + inv);
    d[1] = static_cast<std::uint8_t>(s[1] + inv);
    d[2] = static_cast<std::uint8_t>(s[0] + inv);
  }
  const QByteArray image = Deflate(rgb);
  rgb = {};

  QByteArray pdf("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  std::vector<qsizetype> offsets;
  auto object = [&](const QByteArray& body) {
    offsets.push_back(pdf.size());
    pdf += QByteArray::number(static_cast<qsizetype>(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
  };
  const QByteArray w = QByteArray::number(pic.width), h = QByteArray::number(pic.height);
  const QByteArray contents =
      "q\n" + w + " 0 0 " + h + " 0 " + QByteArray::number(kA4HeightPt - pic.height) + " cm\n/Image1 Do\nQ\n";
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(kA4WidthPt) + " " +
         QByteArray::number(kA4HeightPt) +
         "] /Resources << /ProcSet [/PDF /ImageC] /XObject << /Image1 5 0 R >> >> /Contents 4 0 R >>");
  object("<< /Length " + QByteArray::number(contents.size()) + " >>\nstream\n" + contents + "endstream");
  object("<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
         " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length " +
         QByteArray::number(image.size()) + " >>\nstream\n" + image + "\nendstream");
  const qsizetype xref = pdf.size();
  pdf += "xref\n0 " + QByteArray::number(static_cast<qsizetype>(offsets.size() + 1)) + "\n0000000000 65535 f \n";
  for (qsizetype off : offsets) pdf += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size " + QByteArray::number(static_cast<qsizetype>(offsets.size() + 1)) +
         " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}

PdfResult ConvertPngToPdf(const QString& PngFile, const QString& PdfFile) {
  const platform::FileBytes png = platform::ReadRegularFile(PngFile, 1LL << 31);
  if (!png.ok) return {false, QStringLiteral("cannot read %1: %2").arg(PngFile, png.error)};
  RasterPicture pic;
  QString error;
  if (!DecodePng(png.bytes, pic, &error)) return {false, PngFile + QStringLiteral(": ") + error};
  error = platform::WriteWholeFile(PdfFile, MakePdfDocument(pic));
  return {error.isEmpty(), error};
}
