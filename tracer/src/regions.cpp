#include <algorithm>
#include <array>
#include <cmath>

#include "labels.h"

namespace vtracer {

void majorityFilter(LabelMap& m)
{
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
                    if (xx < 0 || yy < 0 || xx >= w || yy >= h)
                        continue;
                    const std::int32_t l = m.label[static_cast<std::size_t>(yy) * w + xx];
                    if (l == own)
                        ++ownVotes;
                    int k = 0;
                    while (k < kinds && seen[k] != l)
                        ++k;
                    if (k == kinds)
                        seen[kinds++] = l;
                    ++votes[k];
                }
            if (ownVotes > 2)
                continue;
            int best = 0;
            for (int k = 1; k < kinds; ++k)
                if (votes[k] > votes[best])
                    best = k;
            if (votes[best] >= 5)
                out[static_cast<std::size_t>(y) * w + x] = seen[best];
        }
    m.label.swap(out);
}

namespace {

// One pass: regions smaller than `limit` take the label of their longest-bordering neighbour.
bool mergeSmallRegions(LabelMap& m, int limit)
{
    const int w = m.width, h = m.height;
    const std::size_t n = static_cast<std::size_t>(w) * h;
    const int labels = static_cast<int>(m.colours.size()) + 1;  // slot 0 is empty
    auto slot = [](std::int32_t l) { return l + 1; };

    std::vector<std::int32_t> comp(n, -1);
    std::vector<int> area;
    std::vector<std::size_t> stack;
    for (std::size_t start = 0; start < n; ++start) {
        if (comp[start] >= 0)
            continue;
        const auto id = static_cast<std::int32_t>(area.size());
        const std::int32_t l = m.label[start];
        int a = 0;
        comp[start] = id;
        stack.push_back(start);
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            stack.pop_back();
            ++a;
            const int x = static_cast<int>(i % w), y = static_cast<int>(i / w);
            auto visit = [&](std::size_t j) {
                if (comp[j] < 0 && m.label[j] == l) {
                    comp[j] = id;
                    stack.push_back(j);
                }
            };
            if (x > 0)
                visit(i - 1);
            if (x + 1 < w)
                visit(i + 1);
            if (y > 0)
                visit(i - w);
            if (y + 1 < h)
                visit(i + w);
        }
        area.push_back(a);
    }
    std::vector<std::int32_t> smallIndex(area.size(), -1);
    std::int32_t smallCount = 0;
    for (std::size_t c = 0; c < area.size(); ++c)
        if (area[c] < limit)
            smallIndex[c] = smallCount++;
    if (smallCount == 0 || area.size() == 1)
        return false;
    std::vector<int> contact(static_cast<std::size_t>(smallCount) * labels, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            auto touch = [&](std::size_t j) {
                if (comp[i] == comp[j])
                    return;
                if (smallIndex[static_cast<std::size_t>(comp[i])] >= 0)
                    ++contact[static_cast<std::size_t>(smallIndex[static_cast<std::size_t>(comp[i])]) * labels + slot(m.label[j])];
                if (smallIndex[static_cast<std::size_t>(comp[j])] >= 0)
                    ++contact[static_cast<std::size_t>(smallIndex[static_cast<std::size_t>(comp[j])]) * labels + slot(m.label[i])];
            };
            if (x + 1 < w)
                touch(i + 1);
            if (y + 1 < h)
                touch(i + w);
        }
    std::vector<std::int32_t> target(static_cast<std::size_t>(smallCount), 0);
    bool changed = false;
    for (std::int32_t s = 0; s < smallCount; ++s) {
        const int* c = &contact[static_cast<std::size_t>(s) * labels];
        const int best = static_cast<int>(std::max_element(c, c + labels) - c);
        target[static_cast<std::size_t>(s)] = c[best] > 0 ? best - 1 : kEmpty - 2;  // -3: no neighbour
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t s = smallIndex[static_cast<std::size_t>(comp[i])];
        if (s >= 0 && target[static_cast<std::size_t>(s)] >= kEmpty && target[static_cast<std::size_t>(s)] != m.label[i]) {
            m.label[i] = target[static_cast<std::size_t>(s)];
            changed = true;
        }
    }
    return changed;
}

}  // namespace

void removeSpeckles(LabelMap& m, int maxArea)
{
    if (maxArea <= 1)
        return;
    // Growing limits: the tiniest noise dissolves first, so larger speckles are judged
    // against settled neighbours rather than against other noise.
    for (int limit = std::max(2, maxArea / 8);; limit = std::min(maxArea, limit * 2)) {
        mergeSmallRegions(m, limit);
        if (limit >= maxArea)
            break;
    }
}

void recolour(LabelMap& m, const Image& img)
{
    const int w = m.width, h = m.height;
    const std::size_t k = m.colours.size();
    std::vector<double> all(k * 5, 0.0), inner(k * 5, 0.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            const std::int32_t l = m.label[i];
            if (l < 0)
                continue;
            const bool interior = x > 0 && y > 0 && x + 1 < w && y + 1 < h && m.label[i - 1] == l &&
                                  m.label[i + 1] == l && m.label[i - w] == l && m.label[i + w] == l;
            const std::uint8_t* p = img.rgba.data() + i * 4;
            for (double* acc : {&all[static_cast<std::size_t>(l) * 5], interior ? &inner[static_cast<std::size_t>(l) * 5] : nullptr}) {
                if (!acc)
                    continue;
                acc[0] += p[0], acc[1] += p[1], acc[2] += p[2], acc[3] += p[3], acc[4] += 1;
            }
        }
    std::vector<std::int32_t> remap(k, kEmpty);
    std::vector<Colour> colours;
    for (std::size_t l = 0; l < k; ++l) {
        const double* acc = inner[l * 5 + 4] > 0 ? &inner[l * 5] : &all[l * 5];
        if (acc[4] <= 0)
            continue;
        Colour c;
        c.r = static_cast<std::uint8_t>(std::lround(acc[0] / acc[4]));
        c.g = static_cast<std::uint8_t>(std::lround(acc[1] / acc[4]));
        c.b = static_cast<std::uint8_t>(std::lround(acc[2] / acc[4]));
        c.alpha = static_cast<float>(acc[3] / acc[4] / 255.0);
        remap[l] = static_cast<std::int32_t>(colours.size());
        colours.push_back(c);
    }
    for (auto& l : m.label)
        if (l >= 0)
            l = remap[static_cast<std::size_t>(l)];
    m.colours.swap(colours);
}

}  // namespace vtracer
