#include "raster/overlay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

double MitchellWeight(double x) {
  constexpr double B = 1.0 / 3.0, C = 1.0 / 3.0;
  x = std::fabs(x);
  if (x < 1) return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) / 6;
  if (x < 2)
    return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x + (8 * B + 24 * C)) / 6;
  return 0;
}

namespace {

// Output pixels whose centres fall in [origin, origin + size), clipped to
// [0, limit), and the source index of each (pixel i samples source
// coordinate i - origin in texel-centre units).
struct AxisSpan {
  int first = 0, last = 0;  // output pixels [first, last)
  int tapBase = 0;          // source texel of the first tap for output pixel 0
  double w[4] = {};         // tap weights, the same for every pixel (pure translation)
};

AxisSpan MakeSpan(double origin, int size, int limit) {
  AxisSpan a;
  // Centre x + 0.5 inside [origin, origin + size)  <=>  x in [ceil(origin - 0.5), ceil(origin + size - 0.5))
  a.first = std::max(0, static_cast<int>(std::ceil(origin - 0.5)));
  a.last = std::min(limit, static_cast<int>(std::ceil(origin + size - 0.5)));
  const double t0 = -origin;  // source coordinate of output pixel 0
  const double fl = std::floor(t0);
  const double f = t0 - fl;
  a.tapBase = static_cast<int>(fl) - 1;
  a.w[0] = MitchellWeight(1 + f);
  a.w[1] = MitchellWeight(f);
  a.w[2] = MitchellWeight(1 - f);
  a.w[3] = MitchellWeight(2 - f);
  return a;
}

}  // namespace

void DrawOverlayCentered(RasterPicture& pic, const RasterPicture& ov) {
  if (pic.empty() || ov.empty()) return;
  const double left = (static_cast<double>(pic.width) - ov.width) / 2;
  const double top = (static_cast<double>(pic.height) - ov.height) / 2;
  const AxisSpan ax = MakeSpan(left, ov.width, pic.width);
  const AxisSpan ay = MakeSpan(top, ov.height, pic.height);
  if (ax.first >= ax.last || ay.first >= ay.last) return;
  const int outW = ax.last - ax.first;
  auto clampX = [&](int i) { return std::clamp(i, 0, ov.width - 1); };
  auto clampY = [&](int i) { return std::clamp(i, 0, ov.height - 1); };

  // Horizontal pass over the source rows the vertical taps will read.
  const int srcY0 = clampY(ay.tapBase + ay.first), srcY1 = clampY(ay.tapBase + ay.last - 1 + 3);
  const int rows = srcY1 - srcY0 + 1;
  std::vector<float> tmp(static_cast<size_t>(rows) * outW * 4);
  for (int sy = srcY0; sy <= srcY1; ++sy) {
    const std::uint8_t* src = ov.row(sy);
    float* d = tmp.data() + static_cast<size_t>(sy - srcY0) * outW * 4;
    for (int x = ax.first; x < ax.last; ++x, d += 4) {
      float acc[4] = {0, 0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        const std::uint8_t* s = src + clampX(ax.tapBase + x + k) * 4;
        const float wk = static_cast<float>(ax.w[k]);
        for (int c = 0; c < 4; ++c) acc[c] += wk * s[c];
      }
      std::memcpy(d, acc, sizeof acc);
    }
  }
  // Vertical pass, then source-over onto the picture.
  for (int y = ay.first; y < ay.last; ++y) {
    std::uint8_t* dst = pic.row(y) + static_cast<size_t>(ax.first) * 4;
    const float* taps[4];
    for (int k = 0; k < 4; ++k)
      taps[k] = tmp.data() + static_cast<size_t>(clampY(ay.tapBase + y + k) - srcY0) * outW * 4;
    for (int i = 0; i < outW; ++i, dst += 4) {
      float v[4] = {0, 0, 0, 0};
      for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 4; ++c) v[c] += static_cast<float>(ay.w[k]) * taps[k][i * 4 + c];
      // The filter has negative lobes: keep a valid premultiplied colour.
      const float a = std::clamp(v[3], 0.0f, 255.0f);
      int s[4];
      for (int c = 0; c < 3; ++c) s[c] = static_cast<int>(std::lround(std::clamp(v[c], 0.0f, a)));
      s[3] = static_cast<int>(std::lround(a));
      const int inv = 255 - s[3];
      for (int c = 0; c < 4; ++c) dst[c] = static_cast<std::uint8_t>(s[c] + (dst[c] * inv + 127) / 255);
    }
  }
}
