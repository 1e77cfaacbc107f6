// A one-page PDF holding a picture: A4 portrait (595 x 842 points), the
// picture registered as the image "Image1" (DeviceRGB, 8 bits, Flate, laid
// on white, no mask), drawn one point per pixel with its top-left corner at
// the page's top-left corner (x = 0, y = 842 - height).
#pragma once

#include "raster/svg_render.h"

#include <QByteArray>
#include <QString>

inline constexpr int kA4WidthPt = 595;
inline constexpr int kA4HeightPt = 842;

// The document's bytes for Picture (premultiplied; blended onto white).
QByteArray MakePdfDocument(const RasterPicture& picture);

struct PdfResult {
  bool ok = false;
  QString error;
};

// Reads the PNG file PngFile and writes the one-page document to PdfFile,
// replacing a file of that name. Errors come back in the result.
PdfResult ConvertPngToPdf(const QString& PngFile, const QString& PdfFile);
