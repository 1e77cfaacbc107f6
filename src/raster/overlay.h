// The overlay picture drawn centred over a rendered drawing at its own size
// (picture_decoder.h reads it from its file).
#pragma once

#include "raster/svg_render.h"

// Draws Overlay over Picture at its own size, its top-left corner at
// ((W - w) / 2, (H - h) / 2) in floating point, sampled with the cubic
// Mitchell-Netravali filter (B = C = 1/3), blended source-over, clipped at
// the picture's edges.
void DrawOverlayCentered(RasterPicture& picture, const RasterPicture& overlay);

// The cubic filter's weight at distance X (B = C = 1/3).
double MitchellWeight(double x);
