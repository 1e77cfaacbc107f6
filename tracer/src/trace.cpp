#include "trace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "analysis.h"
#include "flood_fill.h"
#include "labels.h"
#include "near_colours.h"
#include "outline.h"
#include "svg_writer.h"

namespace vtracer {
namespace {

// Pictures whose longer side is below this are traced enlarged (see supersampleFactor).
constexpr int kSupersampleSide = 256;
constexpr int kPrecisionScale[] = {1, 10, 100, 1000};

struct Box {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive
  void add(int x, int y) {
    if (x1 < x0) {
      x0 = x1 = x, y0 = y1 = y;
      return;
    }
    x0 = std::min(x0, x), x1 = std::max(x1, x);
    y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
};

// The pixels layer `label` paints. Cutout: exactly its own pixels. Stacked: also the
// pixels of later (smaller) layers that it encloses, and a one-pixel rim under the
// later layers it borders, so no background shows through the seam between neighbours.
// overTranslucent: also under later layers that are not opaque (they then show the
// colour beneath instead of the paper).
Mask layerMask(const LabelMap& m, std::int32_t label, const std::vector<int>& rank, const Box& box, bool stacked,
               bool overTranslucent) {
  const int W = m.width, H = m.height;
  Mask mask;
  mask.x0 = std::max(0, box.x0 - 1);
  mask.y0 = std::max(0, box.y0 - 1);
  const int xEnd = std::min(W - 1, box.x1 + 1), yEnd = std::min(H - 1, box.y1 + 1);
  mask.w = xEnd - mask.x0 + 1;
  mask.h = yEnd - mask.y0 + 1;
  const std::size_t n = static_cast<std::size_t>(mask.w) * mask.h;
  mask.on.assign(n, 0);
  auto at = [&](int x, int y) { return m.label[static_cast<std::size_t>(mask.y0 + y) * W + mask.x0 + x]; };
  for (int y = 0; y < mask.h; ++y)
    for (int x = 0; x < mask.w; ++x) mask.on[static_cast<std::size_t>(y) * mask.w + x] = at(x, y) == label;
  if (!stacked) return mask;

  const int own = rank[static_cast<std::size_t>(label)];
  auto later = [&](std::int32_t l) {
    return l >= 0 && rank[static_cast<std::size_t>(l)] > own &&
           (overTranslucent || m.colours[static_cast<std::size_t>(l)].alpha >= 1.0f);
  };

  // Outside: reached from the window's border without crossing this layer (8-connected,
  // so a diagonal gap in the outline is not taken as closed). One byte per pixel holds
  // the layer's own pixels, "outside" and "grown into".
  constexpr std::uint8_t kOwn = 1, kOutside = 2, kGrown = 4;
  std::vector<std::uint8_t>& state = mask.on;
  std::vector<std::uint32_t> stack;
  auto seed = [&](int x, int y) {
    const std::size_t i = static_cast<std::size_t>(y) * mask.w + x;
    if (!state[i]) {
      state[i] = kOutside;
      stack.push_back(static_cast<std::uint32_t>(i));
    }
  };
  for (int x = 0; x < mask.w; ++x) seed(x, 0), seed(x, mask.h - 1);
  for (int y = 0; y < mask.h; ++y) seed(0, y), seed(mask.w - 1, y);
  while (!stack.empty()) {
    const std::size_t i = stack.back();
    stack.pop_back();
    const int x = static_cast<int>(i % mask.w), y = static_cast<int>(i / mask.w);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int xx = x + dx, yy = y + dy;
        if (xx >= 0 && yy >= 0 && xx < mask.w && yy < mask.h) seed(xx, yy);
      }
  }
  std::vector<std::uint32_t>().swap(stack);
  for (int y = 0; y < mask.h; ++y)
    for (int x = 0; x < mask.w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * mask.w + x;
      if ((state[i] & kOwn) || !later(at(x, y))) continue;
      const bool enclosed = !(state[i] & kOutside);
      const bool borders = (x > 0 && (state[i - 1] & kOwn)) || (x + 1 < mask.w && (state[i + 1] & kOwn)) ||
                           (y > 0 && (state[i - mask.w] & kOwn)) || (y + 1 < mask.h && (state[i + mask.w] & kOwn));
      if (enclosed || borders) state[i] |= kGrown;
    }
  for (std::uint8_t& v : state) v = (v & (kOwn | kGrown)) ? 1 : 0;
  return mask;
}

// The pixels a stacked layer would cover if drawn first: its own and every visible
// pixel it encloses (not reachable from its window's border without crossing it,
// 8-connected as in layerMask).
std::size_t coveredArea(const LabelMap& m, std::int32_t label, const Box& box) {
  const int W = m.width, H = m.height;
  const int x0 = std::max(0, box.x0 - 1), y0 = std::max(0, box.y0 - 1);
  const int w = std::min(W - 1, box.x1 + 1) - x0 + 1, h = std::min(H - 1, box.y1 + 1) - y0 + 1;
  // The window with a ring of blocked cells around it, so the fill needs no bounds
  // checks: a cell is the layer's own (blocked), open, or reached from the border.
  enum : std::uint8_t { kBlocked, kOpen, kReached };
  const std::size_t pw = static_cast<std::size_t>(w) + 2;
  std::vector<std::uint8_t> cell(pw * (static_cast<std::size_t>(h) + 2), kBlocked);
  for (int y = 0; y < h; ++y) {
    const std::int32_t* row = &m.label[static_cast<std::size_t>(y0 + y) * W + x0];
    std::uint8_t* out = &cell[(static_cast<std::size_t>(y) + 1) * pw + 1];
    for (int x = 0; x < w; ++x) out[x] = row[x] == label ? kBlocked : kOpen;
  }
  std::vector<std::uint32_t> stack;  // fewer than 2^32 cells: pictures are limited to 100 million pixels
  auto reach = [&](std::size_t i) {
    if (cell[i] == kOpen) cell[i] = kReached, stack.push_back(static_cast<std::uint32_t>(i));
  };
  for (std::size_t x = 1; x <= static_cast<std::size_t>(w); ++x) reach(pw + x), reach(static_cast<std::size_t>(h) * pw + x);
  for (std::size_t y = 1; y <= static_cast<std::size_t>(h); ++y) reach(y * pw + 1), reach(y * pw + static_cast<std::size_t>(w));
  while (!stack.empty()) {
    const std::size_t i = stack.back();
    stack.pop_back();
    reach(i - pw - 1), reach(i - pw), reach(i - pw + 1), reach(i - 1), reach(i + 1);
    reach(i + pw - 1), reach(i + pw), reach(i + pw + 1);
  }
  std::size_t covered = 0;
  for (int y = 0; y < h; ++y) {
    const std::int32_t* row = &m.label[static_cast<std::size_t>(y0 + y) * W + x0];
    const std::uint8_t* in = &cell[(static_cast<std::size_t>(y) + 1) * pw + 1];
    for (int x = 0; x < w; ++x) covered += in[x] != kReached && row[x] >= 0;
  }
  return covered;
}

// Pixel mode, stacked: the layer's own pixels with every pixel of a later layer that
// can be reached from them through own or later pixels (4-connected, within the
// layer's window). Later layers paint over those pixels, so the picture is unchanged,
// but the outline only follows the borders with earlier layers and the empty area:
// one shape where a colour's scattered pixels lie in a patch of later colours.
Mask mergedLayerMask(const LabelMap& m, std::int32_t label, const std::vector<int>& rank, const Mask& window,
                     bool overTranslucent) {
  const int W = m.width;
  Mask mask = window;
  const int own = rank[static_cast<std::size_t>(label)];
  std::vector<std::size_t> stack;
  std::fill(mask.on.begin(), mask.on.end(), 0);
  auto at = [&](std::size_t i) {
    const int x = static_cast<int>(i % static_cast<std::size_t>(mask.w)), y = static_cast<int>(i / static_cast<std::size_t>(mask.w));
    return m.label[static_cast<std::size_t>(mask.y0 + y) * W + mask.x0 + x];
  };
  auto paintable = [&](std::int32_t l) {
    return l == label || (l >= 0 && rank[static_cast<std::size_t>(l)] > own &&
                          (overTranslucent || m.colours[static_cast<std::size_t>(l)].alpha >= 1.0f));
  };
  auto claim = [&](std::size_t j) {
    if (mask.on[j] || !paintable(at(j))) return false;
    mask.on[j] = 1;
    return true;
  };
  for (std::size_t i = 0; i < mask.on.size(); ++i)
    if (!mask.on[i] && at(i) == label) {
      mask.on[i] = 1;
      FloodFill4(mask.w, mask.h, i, stack, claim, [](std::size_t) {});
    }
  return mask;
}

// A stroked layer's attributes are longer than a filled one's: "stroke" for "fill"
// (pixel mode's document says fill="none" once; filled layers name their fill).
constexpr std::size_t kStrokeAttributeCost = 2;

// The layer's pixels as runs along rows (or columns), each a stroke one pixel wide
// along the middle of the run: the same pixels as the outlines, exactly. In stacked
// layers a run also spans the pixels of later layers between two of its own pixels,
// which those layers paint over.
void strokePixelRuns(const LabelMap& m, std::int32_t label, const std::vector<int>& rank, const Mask& window,
                     bool stacked, bool overTranslucent, bool rows, PathData& out) {
  const int W = m.width;
  const int own = rank[static_cast<std::size_t>(label)];
  auto kind = [&](int x, int y) {  // 2 own, 1 may be painted over, 0 must stay as it is
    const std::int32_t l = m.label[static_cast<std::size_t>(y) * W + x];
    if (l == label) return 2;
    return stacked && l >= 0 && rank[static_cast<std::size_t>(l)] > own &&
                   (overTranslucent || m.colours[static_cast<std::size_t>(l)].alpha >= 1.0f)
               ? 1
               : 0;
  };
  const int lines = rows ? window.h : window.w, length = rows ? window.w : window.h;
  for (int a = 0; a < lines; ++a) {
    int start = -1, last = -1;  // the open run's first and last own pixel
    auto flush = [&] {
      if (start < 0) return;
      if (rows) {
        out.moveTo(window.x0 + start, window.y0 + a + 0.5);
        out.lineTo(window.x0 + last + 1, window.y0 + a + 0.5);
      } else {
        out.moveTo(window.x0 + a + 0.5, window.y0 + start);
        out.lineTo(window.x0 + a + 0.5, window.y0 + last + 1);
      }
      out.endShape();
      start = last = -1;
    };
    for (int b = 0; b < length; ++b) {
      const int k = rows ? kind(window.x0 + b, window.y0 + a) : kind(window.x0 + a, window.y0 + b);
      if (k == 0) {
        flush();
      } else if (k == 2) {
        if (start < 0) start = b;
        last = b;
      }
    }
    flush();
  }
}

// How many times larger a picture is traced. Small flat anti-aliased drawings (icons,
// logos, text at screen size) are enlarged 3 to 8 times, to about 512 pixels on the
// longer side: the labels are then chosen from the interpolated picture, so outlines
// follow its anti-aliased edges to a fraction of a pixel instead of the pixel
// staircase, and a small circle comes out round. A picture with hard edges (pixel
// art, a square on the pixel grid) has nothing between its pixels to follow, and a
// shaded sprite's many small patches would only cost more curves. Pixel mode keeps
// the pixel grid; watershed regions are smooth already.
int supersampleFactor(const Image& img, const TraceSettings& s) {
  if (s.mode == CurveMode::Pixel || s.clustering == Clustering::Watershed) return 1;
  const int side = std::max(img.width, img.height);
  if (side >= kSupersampleSide || !isFlatDrawing(img)) return 1;
  return std::clamp((2 * kSupersampleSide + side - 1) / side, 3, 8);
}

// The picture enlarged by bicubic interpolation of premultiplied colour, so clear
// pixels lend no colour to their neighbours (bicubic: smoother outlines than
// bilinear, whose level lines kink at every pixel).
Image enlarge(const Image& img, int factor) {
  const int w = img.width, h = img.height, bigW = w * factor, bigH = h * factor;
  // Where a new pixel's four source pixels start along a side (the picture's edge
  // repeated beyond it) and their weights: Keys' cubic with a = -0.75.
  struct Taps {
    int first;
    float weight[4];
  };
  auto taps = [factor](int to) {
    std::vector<Taps> t(static_cast<std::size_t>(to));
    for (int d = 0; d < to; ++d) {
      const float at = static_cast<float>((d + 0.5) / factor - 0.5);
      const int first = static_cast<int>(std::floor(at));
      const float x = at - static_cast<float>(first);
      constexpr float a = -0.75f;
      float* k = t[static_cast<std::size_t>(d)].weight;
      k[0] = ((a * (x + 1) - 5 * a) * (x + 1) + 8 * a) * (x + 1) - 4 * a;
      k[1] = ((a + 2) * x - (a + 3)) * x * x + 1;
      k[2] = ((a + 2) * (1 - x) - (a + 3)) * (1 - x) * (1 - x) + 1;
      k[3] = 1.0f - k[0] - k[1] - k[2];
      t[static_cast<std::size_t>(d)].first = first - 1;
    }
    return t;
  };
  const std::vector<Taps> across = taps(bigW), down = taps(bigH);
  // Premultiplied, so clear pixels lend no colour; rows first, into floats.
  std::vector<float> pre(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < pre.size(); i += 4) {
    const std::uint8_t* p = img.rgba.data() + i;
    const float a = p[3] / 255.0f;
    for (int c = 0; c < 3; ++c) pre[i + c] = p[c] * a;
    pre[i + 3] = p[3];
  }
  std::vector<float> rows(static_cast<std::size_t>(bigW) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int X = 0; X < bigW; ++X) {
      const Taps& t = across[static_cast<std::size_t>(X)];
      float* o = rows.data() + (static_cast<std::size_t>(y) * bigW + X) * 4;
      for (int i = 0; i < 4; ++i) {
        const float* p = pre.data() + (static_cast<std::size_t>(y) * w + std::clamp(t.first + i, 0, w - 1)) * 4;
        for (int c = 0; c < 4; ++c) o[c] += t.weight[i] * p[c];
      }
    }
  auto toByte = [](float v) { return static_cast<std::uint8_t>(std::clamp(std::lrint(v), 0L, 255L)); };
  Image out;
  out.width = bigW, out.height = bigH;
  out.rgba.resize(static_cast<std::size_t>(bigW) * bigH * 4);
  for (int Y = 0; Y < bigH; ++Y) {
    const Taps& t = down[static_cast<std::size_t>(Y)];
    for (int X = 0; X < bigW; ++X) {
      float v[4] = {0, 0, 0, 0};
      for (int i = 0; i < 4; ++i) {
        const float* p = rows.data() + (static_cast<std::size_t>(std::clamp(t.first + i, 0, h - 1)) * bigW + X) * 4;
        for (int c = 0; c < 4; ++c) v[c] += t.weight[i] * p[c];
      }
      std::uint8_t* o = out.rgba.data() + (static_cast<std::size_t>(Y) * bigW + X) * 4;
      const float a = v[3] / 255.0f;
      for (int c = 0; c < 3; ++c) o[c] = toByte(a > 0 ? v[c] / a : 0.0f);
      o[3] = toByte(v[3]);
    }
  }
  return out;
}

std::function<void(const char*)>& stageObserver() {
  static std::function<void(const char*)> observer;
  return observer;
}

void stageDone(const char* name) {
  if (stageObserver()) stageObserver()(name);
}

}  // namespace

void observeStages(std::function<void(const char*)> observer) { stageObserver() = std::move(observer); }

void traceToSvg(const Image& img, const TraceSettings& settings, const std::function<void(const std::string&)>& write,
                int shownWidth, int shownHeight) {
  const int factor = supersampleFactor(img, settings);
  // Enlarged, the colours are those k-means learns from the flat areas: the blends
  // along anti-aliased edges are not colours of their own even when they are few.
  TraceSettings s = settings;
  if (factor > 1) s.exactColours = false;
  const Image big = factor > 1 ? enlarge(img, factor) : Image{};
  const Image& work = factor > 1 ? big : img;
  const Image* fine = factor > 1 ? &big : nullptr;
  LabelMap m;
  switch (s.clustering) {
    case Clustering::BlackWhite:
      m = clusterBlackWhite(img, s, fine);
      break;
    case Clustering::ColorCluster:
      m = clusterColours(img, s, fine);
      break;
    case Clustering::Watershed:
      m = clusterWatershed(img, s);
      break;
  }
  stageDone("clustering");
  const double pixels = static_cast<double>(img.width) * img.height;
  if (s.smoothLabels) majorityFilter(m), stageDone("majority filter");
  removeSpeckles(m, speckleArea(s, pixels) * factor * factor);
  stageDone("speckles");
  // Photos: every region its own colour. A cluster's centre is a compromise between
  // all the places it occurs; a region's own mean follows the picture's shading.
  if (s.regionColours && s.clustering != Clustering::BlackWhite) splitRegions(m), stageDone("regions");
  if (s.clustering == Clustering::BlackWhite) {
    m.colours.assign(1, Colour{0, 0, 0, 1.0f});
  } else {
    recolour(m, work, !s.regionColours, factor);
    for (auto& c : m.colours)
      if (c.alpha >= 0.985f) c.alpha = 1.0f;
  }
  // Near colours of pixel mode's colour clusters (at most the colour cap, or a pixel-art
  // sprite's exact colours); not of regions, which may be as many as the pixels.
  if (s.minPsnr > 0 && s.mode == CurveMode::Pixel && factor == 1 && s.clustering == Clustering::ColorCluster &&
      !s.regionColours)
    mergeNearColours(m, img, s.minPsnr), stageDone("near colours");

  // Larger layers first: they are drawn underneath.
  const std::size_t k = m.colours.size();
  std::vector<std::size_t> area(k, 0);
  std::vector<Box> boxes(k);
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) {
      const std::int32_t l = m.label[static_cast<std::size_t>(y) * m.width + x];
      if (l >= 0) {
        ++area[static_cast<std::size_t>(l)];
        boxes[static_cast<std::size_t>(l)].add(x, y);
      }
    }
  // Stacked logos and drawings: a layer that encloses others (the background, a disc
  // behind its emblem) goes under them by what it covers, so it is one plain shape and
  // the layers on it need no holes for it. Photos' regions, thousands of them, keep
  // the order of their own areas, and so does pixel mode (a shaded sprite's thousands
  // of colours; its merged masks already paint under what lies on them).
  std::vector<std::size_t> coverage = area;
  if (s.hierarchy == Hierarchy::Stacked && s.clustering != Clustering::BlackWhite && !s.regionColours &&
      s.mode != CurveMode::Pixel)
    for (std::size_t l = 0; l < k; ++l)
      if (area[l]) coverage[l] = coveredArea(m, static_cast<std::int32_t>(l), boxes[l]);
  std::vector<std::int32_t> order(k);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    const auto ia = static_cast<std::size_t>(a), ib = static_cast<std::size_t>(b);
    return coverage[ia] != coverage[ib] ? coverage[ia] > coverage[ib] : area[ia] > area[ib];
  });
  std::vector<int> rank(k);
  for (std::size_t i = 0; i < k; ++i) rank[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
  stageDone("colours");

  // The curve tolerance is in the picture's pixels; the enlarged outline's are smaller.
  TraceSettings fitting = s;
  fitting.curveTolerance = s.curveTolerance * factor;
  const bool stacked = s.hierarchy == Hierarchy::Stacked && s.clustering != Clustering::BlackWhite;
  // A picture traced scaled down is drawn at its own size.
  const bool scaled = shownWidth > 0 && shownHeight > 0 && (shownWidth != img.width || shownHeight != img.height);
  if (scaled) {
    char g[96];
    std::snprintf(g, sizeof g, "<g transform=\"scale(%.6g %.6g)\">\n", static_cast<double>(shownWidth) / img.width,
                  static_cast<double>(shownHeight) / img.height);
    write(svgHeader(shownWidth, shownHeight, s.mode == CurveMode::Pixel) + g);
  } else {
    write(svgHeader(img.width, img.height, s.mode == CurveMode::Pixel));
  }
  // By size: tenths in small pictures; from 256 px the ends of lines and curves on
  // half pixels (an anti-aliased edge often lies on one: a whole pixel puts it half
  // a pixel off) and the curves' handles on whole pixels.
  const bool bySize = s.precision == kPrecisionBySize;
  const bool large = std::max(img.width, img.height) >= kPrecisionHalfSide;
  const int grid = s.mode == CurveMode::Pixel ? 1
                   : bySize                   ? (large ? 2 : 10)
                                              : kPrecisionScale[std::clamp(s.precision, 0, kMaxPrecision)];
  const int handleGrid = s.mode != CurveMode::Pixel && bySize && large ? 1 : grid;
  for (std::int32_t l : order) {
    if (area[static_cast<std::size_t>(l)] == 0) continue;
    const Mask mask = layerMask(m, l, rank, boxes[static_cast<std::size_t>(l)], stacked, s.stackOverTranslucent);
    PathData data(grid, 1.0 / factor, handleGrid);
    bool stroked = false;
    if (s.mode == CurveMode::Pixel) {
      // Whichever of these paints the same pixels in the fewest characters: the outlines
      // of the layer's mask, of its merged mask, or one-pixel strokes along its rows or
      // its columns (a scattered or stippled colour costs half as much as strokes).
      outlinePixels(mask, data);
      if (stacked) {
        PathData merged(1);
        outlinePixels(mergedLayerMask(m, l, rank, mask, s.stackOverTranslucent), merged);
        if (merged.size() < data.size()) data = std::move(merged);
      }
      for (bool rows : {true, false}) {
        PathData runs(10);
        strokePixelRuns(m, l, rank, mask, stacked, s.stackOverTranslucent, rows, runs);
        if (runs.size() + kStrokeAttributeCost < data.size() + (stroked ? kStrokeAttributeCost : 0)) {
          data = std::move(runs);
          stroked = true;
        }
      }
    } else
      outlineFitted(mask, s.mode, fitting, data);
    if (data.empty()) continue;
    write(svgLayer(Layer{m.colours[static_cast<std::size_t>(l)], data.take(), stroked, s.exactOpacity}));
  }
  write(scaled ? "</g>\n" + svgFooter() : svgFooter());
  stageDone("outlines");
}

std::string traceToSvg(const Image& img, const TraceSettings& settings) {
  std::string svg;
  traceToSvg(img, settings, [&svg](const std::string& part) { svg += part; });
  return svg;
}

MemoryBudget memoryBudgetFor(const CommandLine& cl) {
  MemoryBudget budget;
  budget.bytes = static_cast<std::uint64_t>(cl.maxMemoryMb > 0 ? cl.maxMemoryMb : kDefaultMemoryBudgetMb) << 20;
  // Black and white is costlier per pixel (potrace holds every outline's points); auto
  // and the colour clusterings are checked with the colour figure.
  if (cl.clustering == Clustering::BlackWhite || (!cl.clustering && cl.preset == Preset::BlackWhite))
    budget.bytesPerPixel = kBlackWhiteBytesPerPixel;
  budget.scaleDown = cl.downscaleToBudget;
  return budget;
}

}  // namespace vtracer
