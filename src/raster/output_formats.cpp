/*
 * One table, built on the first call to OutputFormats and kept until the program ends, gives each
 * format its list name, file extension and command-line word, and the other functions search it in
 * order. Two rows share the extension "pdf" and two share "png", so only the name and the
 * command-line word tell those rows apart. Lookups by name match letter case exactly; lookups by
 * command-line word ignore it.
 */
#include "raster/output_formats.h"

const std::vector<OutputFormatInfo>& OutputFormats() {
  static const std::vector<OutputFormatInfo> formats = {
      {OutputFormat::Png, QStringLiteral("PNG"), QStringLiteral("png"), QStringLiteral("png")},
      {OutputFormat::Webp, QStringLiteral("WEBP"), QStringLiteral("webp"), QStringLiteral("webp")},
      {OutputFormat::Jpg, QStringLiteral("JPG"), QStringLiteral("jpg"), QStringLiteral("jpg")},
      {OutputFormat::Bmp, QStringLiteral("BMP"), QStringLiteral("bmp"), QStringLiteral("bmp")},
      {OutputFormat::Html, QStringLiteral("HTML"), QStringLiteral("html"), QStringLiteral("html")},
      {OutputFormat::Pdf, QStringLiteral("PDF"), QStringLiteral("pdf"), QStringLiteral("pdf")},
      {OutputFormat::PdfVector, QStringLiteral("PDF (vector)"), QStringLiteral("pdf"), QStringLiteral("pdf-vector")},
      {OutputFormat::Ico, QStringLiteral("ICO"), QStringLiteral("ico"), QStringLiteral("ico")},
      {OutputFormat::Avif, QStringLiteral("AVIF"), QStringLiteral("avif"), QStringLiteral("avif")},
      {OutputFormat::Tiff, QStringLiteral("TIFF"), QStringLiteral("tiff"), QStringLiteral("tiff")},
      {OutputFormat::PngPalette, QStringLiteral("PNG (palette)"), QStringLiteral("png"), QStringLiteral("png-palette")},
  };
  return formats;
}

QStringList OutputFormatNames() {
  QStringList names;
  for (const OutputFormatInfo& f : OutputFormats()) names << f.name;
  return names;
}

const OutputFormatInfo& FormatInfo(OutputFormat format) {
  for (const OutputFormatInfo& f : OutputFormats())
    if (f.id == format) return f;
  // Reached only for an id that has no row; the first row, PNG, is then returned.
  return OutputFormats().front();
}

const OutputFormatInfo* FindOutputFormat(const QString& name) {
  for (const OutputFormatInfo& f : OutputFormats())
    if (f.name == name) return &f;
  return nullptr;
}

const OutputFormatInfo* FindOutputFormatByCliName(const QString& word) {
  for (const OutputFormatInfo& f : OutputFormats())
    if (f.cliName.compare(word, Qt::CaseInsensitive) == 0) return &f;
  return nullptr;
}
