// The overlay picture: decoded by content and drawn centred over a rendered
// drawing at its own size.
#pragma once

#include "raster/svg_render.h"

#include <QString>

// Decodes a PNG, JPEG, WEBP, GIF (first frame) or BMP file, recognised by
// its first bytes. Returns false when the file cannot be read or decoded.
bool DecodeOverlayFile(const QString& path, RasterPicture& out);

// Draws Overlay over Picture at its own size, its top-left corner at
// ((W - w) / 2, (H - h) / 2) in floating point, sampled with the cubic
// Mitchell-Netravali filter (B = C = 1/3), blended source-over, clipped at
// the picture's edges.
void DrawOverlayCentered(RasterPicture& picture, const RasterPicture& overlay);

// The cubic filter's weight at distance X (B = C = 1/3).
double MitchellWeight(double x);
