#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <queue>

#include "flood_fill.h"
#include "labels.h"

namespace vtracer {

void majorityFilter(LabelMap& m) {
  const int w = m.width, h = m.height;
  std::vector<std::int32_t> out = m.label;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::int32_t own = m.label[static_cast<std::size_t>(y) * w + x];
      std::array<std::int32_t, 9> seen{};
      std::array<int, 9> votes{};
      int kinds = 0, ownVotes = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int xx = x + dx, yy = y + dy;
          if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
          const std::int32_t l = m.label[static_cast<std::size_t>(yy) * w + xx];
          if (l == own) ++ownVotes;
          int k = 0;
          while (k < kinds && seen[k] != l) ++k;
          if (k == kinds) seen[kinds++] = l;
          ++votes[k];
        }
      if (ownVotes > 2) continue;
      int best = 0;
      for (int k = 1; k < kinds; ++k)
        if (votes[k] > votes[best]) best = k;
      if (votes[best] >= 5) out[static_cast<std::size_t>(y) * w + x] = seen[best];
    }
  m.label.swap(out);
}

void removeSpeckles(LabelMap& m, int maxArea) {
  if (maxArea <= 1) return;
  const int w = m.width, h = m.height;
  const std::size_t n = static_cast<std::size_t>(w) * h;

  // Connected regions (4-connected, empty areas included).
  std::vector<std::int32_t> comp(n, -1);
  std::vector<int> area;
  std::vector<std::int32_t> compLabel;
  std::vector<std::size_t> stack;
  for (std::size_t start = 0; start < n; ++start) {
    if (comp[start] >= 0) continue;
    const auto id = static_cast<std::int32_t>(area.size());
    const std::int32_t l = m.label[start];
    int a = 0;
    comp[start] = id;
    FloodFill4(
        w, h, start, stack,
        [&](std::size_t j) {
          if (comp[j] >= 0 || m.label[j] != l) return false;
          comp[j] = id;
          return true;
        },
        [&](std::size_t) { ++a; });
    area.push_back(a);
    compLabel.push_back(l);
  }
  const std::size_t count = area.size();
  if (count < 2) return;

  // Borders of the small regions: one entry per pixel edge, so an entry's count is
  // the border's length.
  std::vector<std::vector<std::int32_t>> border(count);
  bool anySmall = false;
  for (std::size_t c = 0; c < count; ++c) anySmall = anySmall || area[c] < maxArea;
  if (!anySmall) return;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      auto touch = [&](std::size_t j) {
        const std::int32_t a = comp[i], b = comp[j];
        if (a == b) return;
        if (area[static_cast<std::size_t>(a)] < maxArea) border[static_cast<std::size_t>(a)].push_back(b);
        if (area[static_cast<std::size_t>(b)] < maxArea) border[static_cast<std::size_t>(b)].push_back(a);
      };
      if (x + 1 < w) touch(i + 1);
      if (y + 1 < h) touch(i + w);
    }

  // Smallest first, one region at a time: a speckle joins the neighbour it shares the
  // longest border with, as that neighbour is by then. Merging one at a time (rather
  // than all at once) matters for fine patterns such as a checkerboard dither, whose
  // cells would otherwise just swap colours.
  std::vector<std::int32_t> parent(count);
  std::iota(parent.begin(), parent.end(), 0);
  auto find = [&](std::int32_t a) {
    while (parent[static_cast<std::size_t>(a)] != a)
      a = parent[static_cast<std::size_t>(a)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(a)])];
    return a;
  };
  using Item = std::pair<int, std::int32_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
  for (std::size_t c = 0; c < count; ++c)
    if (area[c] < maxArea) queue.emplace(area[c], static_cast<std::int32_t>(c));
  // Border length per neighbouring label (slot 0 is empty).
  std::vector<int> length(m.colours.size() + 1, 0);
  auto slot = [](std::int32_t l) { return static_cast<std::size_t>(l + 1); };
  std::vector<std::int32_t> touched, neighbours;
  while (!queue.empty()) {
    const auto [a, s] = queue.top();
    queue.pop();
    const auto su = static_cast<std::size_t>(s);
    if (parent[su] != s || area[su] != a) continue;  // merged away, or queued again with its new area
    touched.clear();
    neighbours.clear();
    for (std::int32_t& nb : border[su]) {
      nb = find(nb);
      if (nb == s) continue;
      neighbours.push_back(nb);
      const std::int32_t l = compLabel[static_cast<std::size_t>(nb)];
      if (length[slot(l)]++ == 0) touched.push_back(l);
    }
    std::int32_t best = kEmpty - 1;
    for (std::int32_t l : touched)
      if (best < kEmpty || length[slot(l)] > length[slot(best)] || (length[slot(l)] == length[slot(best)] && l < best))
        best = l;
    for (std::int32_t l : touched) length[slot(l)] = 0;
    if (best < kEmpty) continue;  // the whole picture: nothing to join
    // The speckle takes that label and so joins every neighbouring region of it:
    // they become one region (a broken stroke mended by the speckle is whole again).
    std::int32_t root = -1;
    for (std::int32_t nb : neighbours)
      if (compLabel[static_cast<std::size_t>(nb)] == best &&
          (root < 0 || area[static_cast<std::size_t>(nb)] > area[static_cast<std::size_t>(root)]))
        root = nb;
    const auto ru = static_cast<std::size_t>(root);
    auto absorb = [&](std::int32_t c) {
      const auto cu = static_cast<std::size_t>(c);
      if (c == root || parent[cu] != c) return;
      parent[cu] = root;
      area[ru] += area[cu];
      if (area[ru] < maxArea) {
        if (border[ru].size() < border[cu].size()) border[ru].swap(border[cu]);
        border[ru].insert(border[ru].end(), border[cu].begin(), border[cu].end());
      }
      std::vector<std::int32_t>().swap(border[cu]);
    };
    absorb(s);
    for (std::int32_t nb : neighbours)
      if (compLabel[static_cast<std::size_t>(nb)] == best) absorb(nb);
    if (area[ru] < maxArea)
      queue.emplace(area[ru], root);
    else
      std::vector<std::int32_t>().swap(border[ru]);
  }
  for (std::size_t i = 0; i < n; ++i) m.label[i] = compLabel[static_cast<std::size_t>(find(comp[i]))];
}

void splitRegions(LabelMap& m) {
  const int w = m.width, h = m.height;
  const std::size_t n = static_cast<std::size_t>(w) * h;
  std::vector<std::int32_t> region(n, kEmpty);
  std::vector<std::size_t> stack;
  std::int32_t count = 0;
  for (std::size_t start = 0; start < n; ++start) {
    const std::int32_t l = m.label[start];
    if (l < 0 || region[start] >= 0) continue;
    const std::int32_t id = count++;
    region[start] = id;
    FloodFill4(
        w, h, start, stack,
        [&](std::size_t j) {
          if (region[j] >= 0 || m.label[j] != l) return false;
          region[j] = id;
          return true;
        },
        [](std::size_t) {});
  }
  m.label.swap(region);
  m.colours.assign(static_cast<std::size_t>(count), Colour{});
}

void recolour(LabelMap& m, const Image& img, bool interiorOnly, int reach) {
  const int w = m.width, h = m.height;
  const std::size_t k = m.colours.size();
  std::vector<double> all(k * 5, 0.0), inner(k * 5, 0.0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      const std::int32_t l = m.label[i];
      if (l < 0) continue;
      const std::size_t r = static_cast<std::size_t>(reach), rw = r * static_cast<std::size_t>(w);
      const bool interior = x >= reach && y >= reach && x + reach < w && y + reach < h && m.label[i - r] == l &&
                            m.label[i + r] == l && m.label[i - rw] == l && m.label[i + rw] == l;
      const std::uint8_t* p = img.rgba.data() + i * 4;
      for (double* acc :
           {&all[static_cast<std::size_t>(l) * 5], interior ? &inner[static_cast<std::size_t>(l) * 5] : nullptr}) {
        if (!acc) continue;
        acc[0] += p[0], acc[1] += p[1], acc[2] += p[2], acc[3] += p[3], acc[4] += 1;
      }
    }
  std::vector<std::int32_t> remap(k, kEmpty);
  std::vector<Colour> colours;
  for (std::size_t l = 0; l < k; ++l) {
    const double* acc = interiorOnly && inner[l * 5 + 4] > 0 ? &inner[l * 5] : &all[l * 5];
    if (acc[4] <= 0) continue;
    Colour c;
    c.r = static_cast<std::uint8_t>(std::lround(acc[0] / acc[4]));
    c.g = static_cast<std::uint8_t>(std::lround(acc[1] / acc[4]));
    c.b = static_cast<std::uint8_t>(std::lround(acc[2] / acc[4]));
    c.alpha = static_cast<float>(acc[3] / acc[4] / 255.0);
    remap[l] = static_cast<std::int32_t>(colours.size());
    colours.push_back(c);
  }
  for (auto& l : m.label)
    if (l >= 0) l = remap[static_cast<std::size_t>(l)];
  m.colours.swap(colours);
}

}  // namespace vtracer
