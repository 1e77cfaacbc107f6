#include "near_colours.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <queue>
#include <vector>

#include "svg_writer.h"

namespace vtracer {
namespace {

using Rgb = std::array<double, 3>;

// A pixel of the picture laid on white, in whole levels, as a viewer shows it.
Rgb onWhite(const std::uint8_t* p) {
  const double a = p[3] / 255.0;
  Rgb w;
  for (int c = 0; c < 3; ++c) w[c] = std::round(p[c] * a + 255 * (1 - a));
  return w;
}

// The 8-bit alpha a layer of this colour is drawn with (its written opacity).
int drawnAlpha(const Colour& c) {
  return static_cast<int>(std::lround(opacityThousandths(c.alpha, true) * 255 / 1000.0));
}

// One channel of a layer in level v at 8-bit alpha a, as a renderer draws it and it
// is then seen on white: premultiplied to whole levels, stored unpremultiplied in
// whole levels, laid on white.
double drawnOnWhite(double v, int a) {
  if (a >= 255) return v;
  if (a <= 0) return 255;
  const double premultiplied = std::round(v * a / 255);
  const double stored = std::min(255.0, std::round(premultiplied * 255 / a));
  return std::round(stored * a / 255 + 255 - a);
}

// The squared error allowed over the whole picture at this PSNR.
double allowedError(const Image& img, double psnr) {
  return 255.0 * 255.0 / std::pow(10.0, psnr / 10) * 3 * static_cast<double>(img.width) * img.height;
}

double psnrOf(double error, const Image& img) {
  if (error <= 0) return 99.0;
  const double mse = error / (3.0 * img.width * img.height);
  return std::min(99.0, 10 * std::log10(255.0 * 255.0 / mse));
}

// Labels drawn in one colour at one alpha. With w its pixels as seen on white, drawing
// them in level v costs, per channel, n D^2 - 2 D sum w (D: v drawn on white), plus
// sum |w|^2 for all channels.
struct Group {
  double n = 0;
  Rgb sum{}, colour{};
  double sumSquares = 0;
  int alpha = 255;
  double channelError(int c, double v) const {
    const double d = drawnOnWhite(v, alpha);
    return n * d * d - 2 * d * sum[c];
  }
  double error() const {
    double e = sumSquares;
    for (int c = 0; c < 3; ++c) e += channelError(c, colour[c]);
    return std::max(0.0, e);
  }
};

// The colour drawn for merged pixels: per channel, the level whose drawing on white
// comes nearest to them.
Rgb bestColour(const Group& g) {
  Rgb best{};
  for (int c = 0; c < 3; ++c) {
    const double mean = g.sum[c] / g.n;
    const double guess = std::round(g.alpha >= 255 ? mean : (mean - 255 + g.alpha) * 255 / g.alpha);
    double bestError = 0;
    for (double v = std::max(0.0, guess - 3); v <= std::min(255.0, guess + 3); v += 1) {
      const double e = g.channelError(c, v);
      if (v == std::max(0.0, guess - 3) || e < bestError) best[c] = v, bestError = e;
    }
  }
  return best;
}

Group merged(const Group& a, const Group& b) {
  Group g = a;
  g.n += b.n;
  for (int k = 0; k < 3; ++k) g.sum[k] += b.sum[k];
  g.sumSquares += b.sumSquares;
  g.colour = bestColour(g);
  return g;
}

// What the renderer's rounding adds at a half-transparent pixel drawn exactly
// (squared levels, the three channels together; measured with librsvg and
// ImageMagick on the evaluation corpus's sprites: 0.9 to 1.5).
constexpr double kTranslucentRounding = 1.5;

// Candidates each label is compared with first: its nearest labels in colour.
constexpr std::size_t kNeighbours = 12;

}  // namespace

double mergeNearColours(LabelMap& m, const Image& img, double minPsnr) {
  const std::size_t k = m.colours.size();
  std::vector<Group> groups(k);
  for (std::size_t l = 0; l < k; ++l) {
    const Colour& c = m.colours[l];
    groups[l].alpha = drawnAlpha(c);
    groups[l].colour = {static_cast<double>(c.r), static_cast<double>(c.g), static_cast<double>(c.b)};
  }
  // What the labels cost as they are: empty pixels drawn white, and each group's.
  double error = 0;
  for (std::size_t i = 0, n = m.label.size(); i < n; ++i) {
    const Rgb want = onWhite(img.rgba.data() + i * 4);
    const std::int32_t l = m.label[i];
    if (l < 0) {
      for (int c = 0; c < 3; ++c) error += (255 - want[c]) * (255 - want[c]);
      continue;
    }
    Group& g = groups[static_cast<std::size_t>(l)];
    g.n += 1;
    if (g.alpha < 255) error += kTranslucentRounding;
    for (int c = 0; c < 3; ++c) {
      g.sum[c] += want[c];
      g.sumSquares += want[c] * want[c];
    }
  }
  for (const Group& g : groups) error += g.error();
  const double allowed = allowedError(img, minPsnr);
  if (k < 2 || error >= allowed) return psnrOf(error, img);

  // Candidate pairs: each label with its nearest labels drawn at the same alpha.
  auto cost = [&](std::size_t a, std::size_t b) {
    return merged(groups[a], groups[b]).error() - groups[a].error() - groups[b].error();
  };
  std::vector<std::vector<std::size_t>> near(k);
  std::map<int, std::vector<std::size_t>> byOpacity;
  for (std::size_t l = 0; l < k; ++l)
    if (groups[l].n > 0) byOpacity[groups[l].alpha].push_back(l);
  for (auto& [key, members] : byOpacity)
    for (std::size_t a : members) {
      std::vector<std::pair<double, std::size_t>> d;
      d.reserve(members.size());
      for (std::size_t b : members) {
        if (b == a) continue;
        double dist = 0;
        for (int c = 0; c < 3; ++c)
          dist += (groups[a].colour[c] - groups[b].colour[c]) * (groups[a].colour[c] - groups[b].colour[c]);
        d.emplace_back(dist, b);
      }
      const std::size_t keep = std::min(kNeighbours, d.size());
      std::partial_sort(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(keep), d.end());
      for (std::size_t j = 0; j < keep; ++j) near[a].push_back(d[j].second);
    }

  // Cheapest first; an entry made before either side changed is costed again.
  struct Pair {
    double cost;
    std::size_t a, b;
    unsigned versionA, versionB;
    bool operator>(const Pair& o) const { return cost > o.cost; }
  };
  std::priority_queue<Pair, std::vector<Pair>, std::greater<>> heap;
  std::vector<unsigned> version(k, 0);
  std::vector<std::size_t> into(k);
  for (std::size_t l = 0; l < k; ++l) into[l] = l;
  std::vector<bool> alive(k);
  for (std::size_t l = 0; l < k; ++l) alive[l] = groups[l].n > 0;
  for (std::size_t a = 0; a < k; ++a)
    for (std::size_t b : near[a])
      if (a < b || std::find(near[b].begin(), near[b].end(), a) == near[b].end()) heap.push({cost(a, b), a, b, 0, 0});
  while (!heap.empty()) {
    const Pair p = heap.top();
    heap.pop();
    if (!alive[p.a] || !alive[p.b]) continue;
    if (p.versionA != version[p.a] || p.versionB != version[p.b]) {
      heap.push({cost(p.a, p.b), p.a, p.b, version[p.a], version[p.b]});
      continue;
    }
    if (error + p.cost > allowed) break;
    error += p.cost;
    groups[p.a] = merged(groups[p.a], groups[p.b]);
    alive[p.b] = false;
    into[p.b] = p.a;
    ++version[p.a];
    // The merged label's candidates: both sides' (still there), nearest first.
    std::vector<std::size_t> both = near[p.a];
    both.insert(both.end(), near[p.b].begin(), near[p.b].end());
    std::sort(both.begin(), both.end());
    both.erase(std::unique(both.begin(), both.end()), both.end());
    std::vector<std::pair<double, std::size_t>> costed;
    for (std::size_t c : both)
      if (c != p.a && alive[c]) costed.emplace_back(cost(p.a, c), c);
    const std::size_t keep = std::min(2 * kNeighbours, costed.size());
    std::partial_sort(costed.begin(), costed.begin() + static_cast<std::ptrdiff_t>(keep), costed.end());
    near[p.a].clear();
    for (std::size_t j = 0; j < keep; ++j) {
      near[p.a].push_back(costed[j].second);
      heap.push({costed[j].first, p.a, costed[j].second, version[p.a], version[costed[j].second]});
    }
    std::vector<std::size_t>().swap(near[p.b]);
  }

  // Labels renumbered in their first order, each in its group's colour.
  std::vector<std::int32_t> renumber(k, kEmpty);
  std::vector<Colour> colours;
  for (std::size_t l = 0; l < k; ++l) {
    if (!alive[l]) continue;
    renumber[l] = static_cast<std::int32_t>(colours.size());
    Colour c = m.colours[l];
    c.r = static_cast<std::uint8_t>(groups[l].colour[0]);
    c.g = static_cast<std::uint8_t>(groups[l].colour[1]);
    c.b = static_cast<std::uint8_t>(groups[l].colour[2]);
    colours.push_back(c);
  }
  for (std::size_t l = 0; l < k; ++l) {
    std::size_t r = l;
    while (into[r] != r) r = into[r];
    renumber[l] = renumber[r];
  }
  for (std::int32_t& l : m.label)
    if (l >= 0) l = renumber[static_cast<std::size_t>(l)];
  m.colours = std::move(colours);
  return psnrOf(error, img);
}

}  // namespace vtracer
