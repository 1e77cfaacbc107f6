// The overlay picture: decoded by content and drawn centred over a rendered
// drawing at its own size.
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

// Draws Overlay over Picture at its own size, its top-left corner at
// ((W - w) / 2, (H - h) / 2) in floating point, sampled with the cubic
// Mitchell-Netravali filter (B = C = 1/3), blended source-over, clipped at
// the picture's edges.
void DrawOverlayCentered(RasterPicture& picture, const RasterPicture& overlay);

// The cubic filter's weight at distance X (B = C = 1/3).
double MitchellWeight(double x);
