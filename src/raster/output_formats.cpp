#include "raster/output_formats.h"

const std::vector<OutputFormatInfo>& OutputFormats() {
  static const std::vector<OutputFormatInfo> formats = {
      {QStringLiteral("PNG"), QStringLiteral("png"), QStringLiteral("png")},
      {QStringLiteral("WEBP"), QStringLiteral("webp"), QStringLiteral("webp")},
      {QStringLiteral("JPG"), QStringLiteral("jpg"), QStringLiteral("jpg")},
      {QStringLiteral("BMP"), QStringLiteral("bmp"), QStringLiteral("bmp")},
      {QStringLiteral("HTML"), QStringLiteral("html"), QStringLiteral("html")},
      {QStringLiteral("PDF"), QStringLiteral("pdf"), QStringLiteral("pdf")},
      {QStringLiteral("PDF (vector)"), QStringLiteral("pdf"), QStringLiteral("pdf-vector")},
      {QStringLiteral("ICO"), QStringLiteral("ico"), QStringLiteral("ico")},
      {QStringLiteral("AVIF"), QStringLiteral("avif"), QStringLiteral("avif")},
      {QStringLiteral("TIFF"), QStringLiteral("tiff"), QStringLiteral("tiff")},
      {QStringLiteral("PNG (palette)"), QStringLiteral("png"), QStringLiteral("png-palette")},
  };
  return formats;
}

QStringList OutputFormatNames() {
  QStringList names;
  for (const OutputFormatInfo& f : OutputFormats()) names << f.name;
  return names;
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
