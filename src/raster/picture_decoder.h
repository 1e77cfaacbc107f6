// Pictures read from files: PNG, JPEG, WEBP, GIF and BMP (TIFF too for the
// Vectorize inputs), recognised by their first bytes and refused from their
// header when they would not fit the memory budget. Overlays and the
// pictures of the Vectorize list are read here.
#pragma once

#include "raster/resize_svg.h"
#include "raster/svg_render.h"

#include <QString>

// Memory an overlay takes while it is decoded and drawn, a pixel: the
// decoder's picture and ours. A larger overlay than the budget allows is
// refused from its header, before it is decoded.
inline constexpr qint64 kOverlayBytesPerPixel = 8;
// Largest overlay file read.
inline constexpr qint64 kMaxOverlayFileBytes = 256LL << 20;

struct OverlayResult {
  bool ok = false;
  bool overBudget = false;  // refused from its header: too large for the budget
  int width = 0, height = 0;
  QString error;  // why not, when !ok
};

// Reads the file's header only (PNG, JPEG, WEBP, GIF, BMP by their first
// bytes): its size, and whether it fits BudgetBytes. Nothing is decoded, so a
// caller outside the workers can check an overlay before a batch.
OverlayResult ProbeOverlayFile(const QString& path, qint64 budgetBytes);

// Decodes a PNG, JPEG (CMYK and YCCK too), WEBP, GIF (first frame) or BMP
// file, recognised by its first bytes, after the same header check.
OverlayResult DecodeOverlayFile(const QString& path, RasterPicture& out,
                                qint64 budgetBytes = kDefaultDecodeBudgetBytes);

// A picture of the Vectorize list, decoded as an overlay is, TIFF (its first
// picture) too. MinSide > 0 lets a JPEG decode at a reduced scale whose
// longer side still has MinSide pixels; Width and Height are the file's own.
OverlayResult DecodePictureFile(const QString& path, RasterPicture& out, qint64 budgetBytes, int minSide = 0);
