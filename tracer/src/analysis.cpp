#include "analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "labels.h"

namespace vtracer {
namespace {

// A step to a neighbour larger than this (sum over R, G, B and A) is an edge.
constexpr int kEdgeStep = 96;

int stepBetween(const std::uint8_t* p, const std::uint8_t* q) {
  return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) + std::abs(p[3] - q[3]);
}

// p lies between a and b, clearly apart from both: an anti-aliased edge pixel.
bool between(const std::uint8_t* p, const std::uint8_t* a, const std::uint8_t* b) {
  const int whole = stepBetween(a, b);
  if (whole < kEdgeStep) return false;
  const int pa = stepBetween(p, a), pb = stepBetween(p, b);
  return pa + pb <= whole + whole / 8 && std::min(pa, pb) >= whole / 8;
}

struct EdgeCounts {
  std::size_t edges = 0, blends = 0, ramps = 0;
};

// The pixel at (x, y) equals the next one away from the edge, (x + dx, y + dy), within
// 6 levels: it belongs to a flat run (the picture's border counts as one).
bool runsOn(const Image& img, int x, int y, int dx, int dy) {
  const int xx = x + dx, yy = y + dy;
  if (xx < 0 || yy < 0 || xx >= img.width || yy >= img.height) return true;
  const std::uint8_t *p = img.pixel(x, y), *q = img.pixel(xx, yy);
  for (int c = 0; c < 4; ++c)
    if (std::abs(p[c] - q[c]) > 6) return false;
  return true;
}

EdgeCounts countEdges(const Image& img) {
  EdgeCounts c;
  const int w = img.width, h = img.height;
  for (int y = 1; y + 1 < h; ++y)
    for (int x = 1; x + 1 < w; ++x) {
      const std::uint8_t* p = img.pixel(x, y);
      const std::uint8_t *l = img.pixel(x - 1, y), *r = img.pixel(x + 1, y), *u = img.pixel(x, y - 1),
                         *d = img.pixel(x, y + 1);
      if (std::max({stepBetween(l, r), stepBetween(u, d)}) < kEdgeStep) continue;
      ++c.edges;
      const bool across = between(p, l, r), down = between(p, u, d);
      if (!across && !down) continue;
      ++c.blends;
      // An anti-aliasing ramp lies between two flat runs; a shading step of pixel art
      // lies between shades.
      if ((across && runsOn(img, x - 1, y, -1, 0) && runsOn(img, x + 1, y, 1, 0)) ||
          (down && runsOn(img, x, y - 1, 0, -1) && runsOn(img, x, y + 1, 0, 1)))
        ++c.ramps;
    }
  return c;
}

// Visible pixels, and those equal to their four neighbours within 6 levels.
std::pair<std::size_t, std::size_t> countFlat(const Image& img) {
  const int w = img.width, h = img.height;
  auto close = [&](const std::uint8_t* p, const std::uint8_t* q) {
    for (int c = 0; c < 4; ++c)
      if (std::abs(p[c] - q[c]) > 6) return false;
    return true;
  };
  std::size_t visible = 0, flat = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = img.pixel(x, y);
      if (p[3] < kAlphaVisible) continue;
      ++visible;
      if ((x == 0 || close(p, p - 4)) && (x + 1 == w || close(p, p + 4)) && (y == 0 || close(p, p - 4 * w)) &&
          (y + 1 == h || close(p, p + 4 * w)))
        ++flat;
    }
  return {visible, flat};
}

}  // namespace

bool isFlatDrawing(const PictureFacts& f) { return f.flatShare >= 0.6 && f.blendShare >= 0.3; }

bool isFlatDrawing(const Image& img) {
  PictureFacts f;
  const auto [visible, flat] = countFlat(img);
  f.flatShare = visible ? static_cast<double>(flat) / visible : 0;
  if (f.flatShare < 0.6) return false;
  const EdgeCounts c = countEdges(img);
  f.blendShare = c.edges ? static_cast<double>(c.blends) / c.edges : 0;
  return isFlatDrawing(f);
}

PictureFacts analysePicture(const Image& img) {
  PictureFacts f;
  f.width = img.width, f.height = img.height;
  const std::size_t n = static_cast<std::size_t>(img.width) * img.height;
  std::unordered_set<std::uint32_t> colours;
  std::size_t clear = 0, translucent = 0;
  const auto [visible, flat] = countFlat(img);
  double chroma = 0;
  std::vector<double> hist(256, 0.0);
  std::vector<std::uint8_t> lum(n);
  const int w = img.width, h = img.height;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      const std::uint8_t* p = img.rgba.data() + i * 4;
      if (static_cast<int>(colours.size()) < kCountedColours) {
        std::uint32_t key;
        std::memcpy(&key, p, 4);
        colours.insert(key);
      }
      const double a = p[3] / 255.0;
      const double l = a * (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) + (1 - a) * 255.0;
      lum[i] = static_cast<std::uint8_t>(std::lround(std::clamp(l, 0.0, 255.0)));
      hist[lum[i]] += 1;
      if (p[3] < kAlphaVisible) {
        ++clear;
        continue;
      }
      if (p[3] < 248) ++translucent;
      // Chroma from opponent channels: enough to tell grey from colour.
      const double rg = p[0] - p[1], yb = (p[0] + p[1]) / 2.0 - p[2];
      chroma += a * std::sqrt(rg * rg + yb * yb) / 2.55;
    }
  f.distinctColours = static_cast<int>(colours.size());
  f.clearShare = static_cast<double>(clear) / n;
  f.translucentShare = static_cast<double>(translucent) / n;
  f.flatShare = visible ? static_cast<double>(flat) / visible : 0;
  f.meanChroma = visible ? chroma / visible : 0;
  const EdgeCounts e = countEdges(img);
  f.edgeShare = static_cast<double>(e.edges) / n;
  f.blendShare = e.edges ? static_cast<double>(e.blends) / e.edges : 0;
  f.rampShare = e.edges ? static_cast<double>(e.ramps) / e.edges : 0;
  // The ink: the level that a tenth of the pixels at or below Otsu's threshold reach
  // (the cores of strokes, which blur and anti-aliasing leave dark); the paper: the
  // commonest level above it.
  const int t = otsuThreshold(hist);
  double darkCount = 0;
  for (int i = 0; i <= t; ++i) darkCount += hist[i];
  int dark = 0, light = std::min(t + 1, 255);
  for (double acc = 0; dark < t; ++dark) {
    acc += hist[dark];
    if (acc >= darkCount / 10) break;
  }
  for (int i = t + 1; i < 256; ++i)
    if (hist[i] > hist[light]) light = i;
  std::size_t near = 0, below = 0, paper = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (img.rgba[i * 4 + 3] < kAlphaVisible) continue;
    near += std::abs(lum[i] - dark) <= 24 || std::abs(lum[i] - light) <= 24;
    paper += std::abs(lum[i] - light) <= 24;
    below += lum[i] <= t;
  }
  f.lightShare = visible ? static_cast<double>(paper) / visible : 0;
  f.darkLevel = dark, f.lightLevel = light;
  f.twoToneShare = visible ? static_cast<double>(near) / visible : 0;
  f.darkShare = visible ? static_cast<double>(below) / visible : 0;
  return f;
}

}  // namespace vtracer
