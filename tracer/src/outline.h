// Outlines of one layer's pixels: along pixel edges, or fitted by potrace.
#pragma once

#include <cstdint>
#include <vector>

#include "options.h"
#include "svg_writer.h"

namespace vtracer {

// A binary mask over a window of the picture: on[y * w + x] for picture pixel (x0 + x, y0 + y).
struct Mask {
  int x0 = 0, y0 = 0, w = 0, h = 0;
  std::vector<std::uint8_t> on;
};

// Closed outlines along the pixel edges, holes included (even-odd fill).
void outlinePixels(const Mask& mask, PathData& out);

// potrace's outlines: straight segments (Polygon) or curves with corners (Spline).
void outlineFitted(const Mask& mask, CurveMode mode, const TraceSettings& s, PathData& out);

}  // namespace vtracer
