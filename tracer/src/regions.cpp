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
  // Rows are filtered in place; the row above and the row being filtered are kept
  // as they were, which is all the 3x3 window needs (a copy of the whole map would
  // cost four bytes a pixel).
  std::vector<std::int32_t> above(static_cast<std::size_t>(w)), current(static_cast<std::size_t>(w));
  for (int y = 0; y < h; ++y) {
    std::int32_t* row = m.label.data() + static_cast<std::size_t>(y) * w;
    above.swap(current);
    std::copy(row, row + w, current.begin());
    auto original = [&](int xx, int yy) -> std::int32_t {
      if (yy < y) return above[static_cast<std::size_t>(xx)];
      if (yy == y) return current[static_cast<std::size_t>(xx)];
      return m.label[static_cast<std::size_t>(yy) * w + xx];
    };
    for (int x = 0; x < w; ++x) {
      const std::int32_t own = current[static_cast<std::size_t>(x)];
      std::array<std::int32_t, 9> seen{};
      std::array<int, 9> votes{};
      int kinds = 0, ownVotes = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int xx = x + dx, yy = y + dy;
          if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
          const std::int32_t l = original(xx, yy);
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
      if (votes[best] >= 5) row[x] = seen[best];
    }
  }
}

void removeSpeckles(LabelMap& m, int maxArea) {
  if (maxArea <= 1) return;
  const int w = m.width, h = m.height;
  const std::size_t n = static_cast<std::size_t>(w) * h;

  // Connected regions (4-connected, empty areas included): a number per pixel, and
  // per region its area and first pixel (whose label is the region's). Nothing more
  // is kept per region: a noisy picture has nearly a region per pixel.
  std::vector<std::int32_t> comp(n, -1);
  std::vector<int> area;
  std::vector<std::uint32_t> firstPixel;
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
    firstPixel.push_back(static_cast<std::uint32_t>(start));
  }
  std::vector<std::size_t>().swap(stack);
  const std::size_t count = area.size();
  if (count < 2) return;
  auto labelOf = [&](std::int32_t c) { return m.label[firstPixel[static_cast<std::size_t>(c)]]; };

  // Small regions by area: they are taken smallest first, lowest number first among
  // equals, and a region that grows but stays small goes into the bucket of its new area.
  std::vector<std::vector<std::int32_t>> bucket(static_cast<std::size_t>(maxArea));
  for (std::size_t c = 0; c < count; ++c)
    if (area[c] < maxArea) bucket[static_cast<std::size_t>(area[c])].push_back(static_cast<std::int32_t>(c));

  std::vector<std::int32_t> parent(count);
  std::iota(parent.begin(), parent.end(), 0);
  auto find = [&](std::int32_t a) {
    while (parent[static_cast<std::size_t>(a)] != a)
      a = parent[static_cast<std::size_t>(a)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(a)])];
    return a;
  };
  // Border length per neighbouring label (slot 0 is empty).
  std::vector<int> length(m.colours.size() + 1, 0);
  auto slot = [](std::int32_t l) { return static_cast<std::size_t>(l + 1); };
  std::vector<std::int32_t> touched, neighbours;
  std::vector<std::uint32_t> walked, pending;
  // The pixels of a region being looked at are marked by a negative number.
  auto mark = [](std::int32_t c) { return -2 - c; };

  // Smallest first, one region at a time: a speckle joins the neighbour it shares the
  // longest border with, as that neighbour is by then. Merging one at a time (rather
  // than all at once) matters for fine patterns such as a checkerboard dither, whose
  // cells would otherwise just swap colours. Its borders are found by walking its
  // pixels, which are fewer than the speckle size.
  for (std::size_t a = 1; a < bucket.size(); ++a) {
    std::vector<std::int32_t>& queue = bucket[a];
    std::sort(queue.begin(), queue.end());
    for (std::size_t q = 0; q < queue.size(); ++q) {
      const std::int32_t s = queue[q];
      const auto su = static_cast<std::size_t>(s);
      if (parent[su] != s || area[su] != static_cast<int>(a)) continue;  // merged away, or grown since
      touched.clear();
      neighbours.clear();
      walked.clear();
      const std::uint32_t first = firstPixel[su];
      // The region's pixels: every pixel 4-connected to its first whose region is now s.
      pending.assign(1, first);
      const std::int32_t firstComp = comp[first];
      comp[first] = mark(firstComp);
      while (!pending.empty()) {
        const std::uint32_t i = pending.back();
        pending.pop_back();
        walked.push_back(i);
        const int x = static_cast<int>(i % static_cast<std::uint32_t>(w)), y = static_cast<int>(i / static_cast<std::uint32_t>(w));
        auto visit = [&](std::uint32_t j) {
          const std::int32_t c = comp[j];
          if (c < 0) return;  // ours, seen already
          const std::int32_t r = find(c);
          if (r == s) {
            comp[j] = mark(c);
            pending.push_back(j);
            return;
          }
          neighbours.push_back(r);
          const std::int32_t l = labelOf(r);
          if (length[slot(l)]++ == 0) touched.push_back(l);
        };
        if (x > 0) visit(i - 1);
        if (x + 1 < w) visit(i + 1);
        if (y > 0) visit(i - static_cast<std::uint32_t>(w));
        if (y + 1 < h) visit(i + static_cast<std::uint32_t>(w));
      }
      for (std::uint32_t i : walked) comp[i] = mark(comp[i]);
      std::int32_t best = kEmpty - 1;
      for (std::int32_t l : touched)
        if (best < kEmpty || length[slot(l)] > length[slot(best)] ||
            (length[slot(l)] == length[slot(best)] && l < best))
          best = l;
      for (std::int32_t l : touched) length[slot(l)] = 0;
      if (best < kEmpty) continue;  // the whole picture: nothing to join
      // The speckle takes that label and so joins every neighbouring region of it:
      // they become one region (a broken stroke mended by the speckle is whole again).
      // The largest of them (the lowest number among equals) stands for them all.
      std::int32_t root = -1;
      for (std::int32_t nb : neighbours)
        if (labelOf(nb) == best &&
            (root < 0 || area[static_cast<std::size_t>(nb)] > area[static_cast<std::size_t>(root)] ||
             (area[static_cast<std::size_t>(nb)] == area[static_cast<std::size_t>(root)] && nb < root)))
          root = nb;
      const auto ru = static_cast<std::size_t>(root);
      auto absorb = [&](std::int32_t c) {
        const auto cu = static_cast<std::size_t>(c);
        if (c == root || parent[cu] != c) return;
        parent[cu] = root;
        area[ru] += area[cu];
      };
      absorb(s);
      for (std::int32_t nb : neighbours)
        if (labelOf(nb) == best) absorb(nb);
      if (area[ru] < maxArea) bucket[static_cast<std::size_t>(area[ru])].push_back(root);
    }
    std::vector<std::int32_t>().swap(queue);
  }
  for (std::size_t i = 0; i < n; ++i) m.label[i] = labelOf(find(comp[i]));
}

void splitRegions(LabelMap& m) {
  const int w = m.width, h = m.height;
  const std::size_t n = static_cast<std::size_t>(w) * h;
  // Region numbers replace the labels in place; a byte per pixel tells the pixels
  // already numbered from those still holding their label.
  std::vector<std::uint8_t> done(n, 0);
  std::vector<std::size_t> stack;
  std::int32_t count = 0;
  for (std::size_t start = 0; start < n; ++start) {
    const std::int32_t l = m.label[start];
    if (l < 0 || done[start]) continue;
    const std::int32_t id = count++;
    done[start] = 1;
    m.label[start] = id;
    FloodFill4(
        w, h, start, stack,
        [&](std::size_t j) {
          if (done[j] || m.label[j] != l) return false;
          done[j] = 1;
          m.label[j] = id;
          return true;
        },
        [](std::size_t) {});
  }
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
