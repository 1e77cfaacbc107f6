#include "raster/output_formats.h"

const std::vector<OutputFormatInfo>& OutputFormats() {
  static const std::vector<OutputFormatInfo> formats = {
      {QStringLiteral("PNG"), QStringLiteral("png")},   {QStringLiteral("WEBP"), QStringLiteral("webp")},
      {QStringLiteral("JPG"), QStringLiteral("jpg")},   {QStringLiteral("BMP"), QStringLiteral("bmp")},
      {QStringLiteral("HTML"), QStringLiteral("html")}, {QStringLiteral("PDF"), QStringLiteral("pdf")},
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
