// A one-page PDF holding a picture: A4 portrait (595 x 842 points) unless
// another page is chosen, the picture registered as the image "Image1"
// (DeviceRGB, 8 bits, Flate, laid on white, no mask), drawn one point per
// pixel with its top-left corner at the page's top-left corner. A picture
// larger than an A4 or Letter page is scaled down to fit it, aspect kept.
#pragma once

#include "raster/resize_svg.h"
#include "raster/svg_render.h"

#include <QByteArray>
#include <QSize>
#include <QString>

inline constexpr int kA4WidthPt = 595;
inline constexpr int kA4HeightPt = 842;
inline constexpr int kLetterWidthPt = 612;
inline constexpr int kLetterHeightPt = 792;

// The page in points for a picture of that many pixels, at Dpi (0: one
// point a pixel; else pixels x 72 / Dpi points, rounded up).
QSize PdfPageSize(PdfPage page, int pictureWidth, int pictureHeight, int dpi = 0);

// The document's bytes for Picture (premultiplied; blended onto white),
// drawn at one point a pixel, or at its physical size for Dpi > 0.
QByteArray MakePdfDocument(const RasterPicture& picture, PdfPage page = PdfPage::A4, int dpi = 0);

struct PdfResult {
  bool ok = false;
  QString error;
};

// Reads the PNG file PngFile and writes the one-page document to PdfFile,
// replacing a file of that name. Errors come back in the result.
PdfResult ConvertPngToPdf(const QString& PngFile, const QString& PdfFile, PdfPage page = PdfPage::A4, int dpi = 0);
