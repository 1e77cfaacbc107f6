#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numeric>
#include <queue>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "flood_fill.h"
#include "labels.h"

namespace vtracer {
namespace {

// Weight of alpha (0..1) against CIELAB units in the clustering distance.
constexpr float kAlphaWeight = 60.0f;

std::size_t pixelCount(const Image& img) { return static_cast<std::size_t>(img.width) * img.height; }

// sRGB to CIELAB (D65), L 0..100, through a table of the linear values.
struct LabConverter {
  float linear[256];
  LabConverter() {
    for (int i = 0; i < 256; ++i) {
      const double c = i / 255.0;
      linear[i] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
  }
  static float f(float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f; }
  void operator()(const std::uint8_t* p, float* lab) const {
    const float r = linear[p[0]], g = linear[p[1]], b = linear[p[2]];
    const float x = (0.4124564f * r + 0.3575761f * g + 0.1804375f * b) / 0.95047f;
    const float y = 0.2126729f * r + 0.7151522f * g + 0.0721750f * b;
    const float z = (0.0193339f * r + 0.1191920f * g + 0.9503041f * b) / 1.08883f;
    const float fx = f(x), fy = f(y), fz = f(z);
    lab[0] = 116.0f * fy - 16.0f;
    lab[1] = 500.0f * (fx - fy);
    lab[2] = 200.0f * (fy - fz);
  }
};

const LabConverter& labConverter() {
  static const LabConverter converter;
  return converter;
}

// A colour in the clustering's space: CIELAB and weighted alpha.
using Feature = std::array<float, 4>;

// CIELAB of the given pixels, plus weighted alpha, one per pixel.
std::vector<Feature> features(const Image& img, const std::vector<std::size_t>& idx) {
  const LabConverter& toLab = labConverter();
  std::vector<Feature> f(idx.size());
  for (std::size_t k = 0; k < idx.size(); ++k) {
    const std::uint8_t* p = img.rgba.data() + idx[k] * 4;
    toLab(p, f[k].data());
    f[k][3] = kAlphaWeight * p[3] / 255.0f;
  }
  return f;
}

float dist2(const float* a, const float* b) {
  const float d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2], d3 = a[3] - b[3];
  return d0 * d0 + d1 * d1 + d2 * d2 + d3 * d3;
}
float dist2(const Feature& a, const Feature& b) { return dist2(a.data(), b.data()); }

// A small multiply-with-carry generator: the same draws on every machine, so the same
// picture always gives the same drawing.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed ? seed : 0xffffffffu) {}
  std::uint32_t next() {
    state_ = static_cast<std::uint64_t>(static_cast<std::uint32_t>(state_)) * 4164903690u + (state_ >> 32);
    return static_cast<std::uint32_t>(state_);
  }
  // 0 <= result < n.
  std::size_t below(std::size_t n) { return next() % n; }
  // 0 <= result < 1, from two draws.
  double unit() {
    const std::uint64_t high = next();
    return static_cast<double>(high << 32 | next()) * 0x1p-64;
  }

 private:
  std::uint64_t state_;
};

}  // namespace

int otsuThreshold(const std::vector<double>& hist) {
  double total = 0, sum = 0;
  for (int i = 0; i < 256; ++i) total += hist[i], sum += i * hist[i];
  if (total <= 0) return 128;
  double wB = 0, sumB = 0, best = -1;
  int level = 128;
  for (int t = 0; t < 255; ++t) {
    wB += hist[t];
    sumB += t * hist[t];
    double wF = total - wB;
    if (wB <= 0 || wF <= 0) continue;
    double mB = sumB / wB, mF = (sum - sumB) / wF;
    double between = wB * wF * (mB - mF) * (mB - mF);
    if (between > best) best = between, level = t;
  }
  if (best <= 0) return 128;  // a single shade: split at mid-grey
  return level;
}

namespace {

// Luminance (Rec. 709 weights) of the picture laid on white, so a transparent area
// counts as paper and a half-transparent black as grey.
std::uint8_t luminanceOnWhite(const std::uint8_t* p) {
  double lum = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
  double a = p[3] / 255.0;
  double v = a * lum + (1 - a) * 255.0;
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

}  // namespace

LabelMap clusterBlackWhite(const Image& img, const TraceSettings& s, const Image* fine) {
  int t = s.threshold;
  if (t < 0) {
    std::vector<double> hist(256, 0.0);
    for (std::size_t i = 0, n = pixelCount(img); i < n; ++i) hist[luminanceOnWhite(img.rgba.data() + i * 4)] += 1;
    t = otsuThreshold(hist);
    // Enlarged, an edge lies where the interpolated level is halfway between ink and
    // paper; Otsu's level of a clean drawing sits at the ink's edge instead.
    if (fine) {
      double dark = 0, darkCount = 0, light = 0, lightCount = 0;
      for (int i = 0; i < 256; ++i) {
        if (i <= t)
          dark += i * hist[i], darkCount += hist[i];
        else
          light += i * hist[i], lightCount += hist[i];
      }
      if (darkCount > 0 && lightCount > 0)
        t = static_cast<int>(std::floor((dark / darkCount + light / lightCount) / 2));
    }
  }
  const Image& target = fine ? *fine : img;
  const std::size_t n = pixelCount(target);
  LabelMap m{target.width, target.height, std::vector<std::int32_t>(n, kEmpty), {Colour{0, 0, 0, 1.0f}}};
  for (std::size_t i = 0; i < n; ++i)
    if (luminanceOnWhite(target.rgba.data() + i * 4) <= t) m.label[i] = 0;
  return m;
}

namespace {

// ---- colour clustering, step by step ----

// Every pixel that is not (nearly) clear takes part: a large half-transparent area,
// like a shadow or a tinted glass, becomes a cluster of its own (drawn with its
// opacity), while a faint anti-aliased rim is nearer to "clear" than to any colour
// and stays empty (see assignNearestCentres). The steps below go through the
// pixels rather than keep lists of them: a list costs eight bytes a pixel.
bool visibleAt(const Image& img, std::size_t i) { return img.rgba[i * 4 + 3] >= kAlphaVisible; }

// Few distinct colours (pixel art, flat logos): every colour is its own label, exactly.
// Returns false, with every label empty again, when there are more than maxColors.
// firstPixel: a pixel of each colour, in label order.
bool labelExactColours(const Image& img, int maxColors, LabelMap& m, std::vector<std::size_t>& firstPixel) {
  std::unordered_map<std::uint32_t, std::int32_t> exact;
  for (std::size_t i = 0, n = pixelCount(img); i < n; ++i) {
    if (!visibleAt(img, i)) continue;
    std::uint32_t key;
    std::memcpy(&key, img.rgba.data() + i * 4, 4);
    auto it = exact.find(key);
    if (it == exact.end()) {
      if (static_cast<int>(exact.size()) >= maxColors) {
        std::fill(m.label.begin(), m.label.end(), kEmpty);
        return false;
      }
      it = exact.emplace(key, static_cast<std::int32_t>(exact.size())).first;
      firstPixel.push_back(i);
    }
    m.label[i] = it->second;
  }
  m.colours.resize(exact.size());  // colours are filled in by recolour()
  return true;
}

// A visible pixel equal to its four neighbours within 6 levels per channel.
bool flatAt(const Image& img, std::size_t i) {
  const int w = img.width, h = img.height;
  auto close = [&](std::size_t j) {
    const std::uint8_t *p = img.rgba.data() + i * 4, *q = img.rgba.data() + j * 4;
    for (int c = 0; c < 4; ++c)
      if (std::abs(p[c] - q[c]) > 6) return false;
    return true;
  };
  const int x = static_cast<int>(i % w), y = static_cast<int>(i / w);
  return (x == 0 || close(i - 1)) && (x + 1 == w || close(i + 1)) && (y == 0 || close(i - w)) &&
         (y + 1 == h || close(i + w));
}

// At least 100 and at most sampleSize of the pool's pixels (those `inPool` takes, in
// picture order, poolSize of them), drawn with a fixed seed (the whole pool when it
// is that small).
template <typename InPool>
std::vector<std::size_t> samplePixels(const Image& img, InPool&& inPool, std::size_t poolSize, int sampleSize) {
  const std::size_t size = std::min<std::size_t>(poolSize, static_cast<std::size_t>(std::max(sampleSize, 100)));
  std::vector<std::size_t> sampleIdx(size);
  // The draws are ranks in the pool; one pass through the picture turns them into pixels.
  std::vector<std::pair<std::size_t, std::size_t>> wanted(size);  // (rank, place in the sample)
  Random rng(0x5eed);
  for (std::size_t k = 0; k < size; ++k) wanted[k] = {poolSize == size ? k : rng.below(poolSize), k};
  std::sort(wanted.begin(), wanted.end());
  std::size_t rank = 0, next = 0;
  for (std::size_t i = 0, n = pixelCount(img); i < n && next < size; ++i) {
    if (!inPool(i)) continue;
    while (next < size && wanted[next].first == rank) sampleIdx[wanted[next++].second] = i;
    ++rank;
  }
  return sampleIdx;
}

// The colour counts k-means tries, fewest first.
std::vector<int> candidateColourCounts(const TraceSettings& s) {
  std::vector<int> counts;
  if (s.fixedColors > 0)
    counts.push_back(s.fixedColors);
  else
    for (int k : {2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 32, 40, 48, 64, 96, 128, 192, 256})
      if (k <= s.maxColors) counts.push_back(k);
  if (s.fixedColors <= 0 && (counts.empty() || counts.back() < s.maxColors)) counts.push_back(s.maxColors);
  return counts;
}

// k-means++ seeding: the first centre drawn at random, each next one the best (least
// total squared distance) of three candidates drawn in proportion to their squared
// distance from the centres so far.
std::vector<Feature> seedCentres(const std::vector<Feature>& samples, int k, Random& rng) {
  const std::size_t n = samples.size();
  constexpr int kTrials = 3;
  std::vector<Feature> centres;
  centres.push_back(samples[rng.below(n)]);
  std::vector<float> dist(n), trial(n), best(n);
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += dist[i] = dist2(samples[i], centres[0]);
  for (int c = 1; c < k; ++c) {
    double bestSum = DBL_MAX;
    std::size_t bestIndex = 0;
    for (int t = 0; t < kTrials; ++t) {
      double p = rng.unit() * sum;
      std::size_t candidate = 0;
      for (; candidate + 1 < n; ++candidate)
        if ((p -= dist[candidate]) <= 0) break;
      double s = 0;
      for (std::size_t i = 0; i < n; ++i) s += trial[i] = std::min(dist2(samples[i], samples[candidate]), dist[i]);
      if (s < bestSum) bestSum = s, bestIndex = candidate, best.swap(trial);
    }
    centres.push_back(samples[bestIndex]);
    sum = bestSum;
    dist.swap(best);
  }
  return centres;
}

// k centres of the samples (Lloyd's iterations from a k-means++ seeding, at most 20,
// until no centre moves more than 0.05), and each sample's centre.
std::vector<Feature> kmeans(const std::vector<Feature>& samples, int k, std::vector<int>& labels) {
  const std::size_t n = samples.size();
  Random rng(0x12345678);  // same picture, same drawing
  std::vector<Feature> centres = seedCentres(samples, k, rng);
  labels.assign(n, 0);
  std::vector<int> counts(static_cast<std::size_t>(k));
  const int maxIterations = k == 1 ? 2 : 20;
  for (int iteration = 0;;) {
    double maxShift = iteration == 0 ? DBL_MAX : 0.0;
    if (iteration > 0) {
      // Each centre becomes the mean of its samples.
      std::vector<Feature> sums(static_cast<std::size_t>(k), Feature{});
      std::fill(counts.begin(), counts.end(), 0);
      for (std::size_t i = 0; i < n; ++i) {
        Feature& c = sums[static_cast<std::size_t>(labels[i])];
        for (int j = 0; j < 4; ++j) c[j] += samples[i][j];
        ++counts[static_cast<std::size_t>(labels[i])];
      }
      // An empty centre takes the sample farthest from the mean of the largest cluster.
      for (std::size_t c = 0; c < sums.size(); ++c) {
        if (counts[c] != 0) continue;
        const auto largest = static_cast<std::size_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
        Feature mean;
        for (int j = 0; j < 4; ++j) mean[j] = sums[largest][j] * (1.0f / counts[largest]);
        double farthest = 0;
        std::size_t at = 0;
        for (std::size_t i = 0; i < n; ++i) {
          if (labels[i] != static_cast<int>(largest)) continue;
          const double d = dist2(samples[i], mean);
          if (farthest <= d) farthest = d, at = i;
        }
        --counts[largest], ++counts[c];
        labels[at] = static_cast<int>(c);
        for (int j = 0; j < 4; ++j) sums[largest][j] -= samples[at][j], sums[c][j] += samples[at][j];
      }
      for (std::size_t c = 0; c < sums.size(); ++c) {
        const float scale = 1.0f / counts[c];
        double shift = 0;
        for (int j = 0; j < 4; ++j) {
          const float v = sums[c][j] * scale;
          shift += static_cast<double>(v - centres[c][j]) * (v - centres[c][j]);
          centres[c][j] = v;
        }
        maxShift = std::max(maxShift, shift);
      }
    }
    if (++iteration == maxIterations || maxShift <= 0.05 * 0.05) break;
    // Each sample takes its nearest centre (the first of equals).
    for (std::size_t i = 0; i < n; ++i) {
      float bestD = FLT_MAX;
      int best = 0;
      for (int c = 0; c < k; ++c) {
        const float d = dist2(samples[i], centres[static_cast<std::size_t>(c)]);
        if (d < bestD) bestD = d, best = c;
      }
      labels[i] = best;
    }
  }
  return centres;
}

// k-means centres for the first count that represents the samples within the tolerance
// on average and keeps all but 0.5 % of them within four times the tolerance (or for
// the last count tried).
std::vector<Feature> kmeansCentres(const std::vector<Feature>& samples, const std::vector<int>& counts,
                                   double tolerance) {
  std::vector<Feature> centers;
  std::vector<double> errors(samples.size());
  std::vector<int> labels;
  for (int k : counts) {
    k = std::min<int>(k, static_cast<int>(samples.size()));
    centers = kmeans(samples, k, labels);
    double mean = 0;
    for (std::size_t r = 0; r < samples.size(); ++r) {
      errors[r] = std::sqrt(static_cast<double>(dist2(samples[r], centers[static_cast<std::size_t>(labels[r])])));
      mean += errors[r];
    }
    mean /= static_cast<double>(samples.size());
    auto nth = errors.begin() + static_cast<std::ptrdiff_t>(errors.size() * 995 / 1000);
    std::nth_element(errors.begin(), nth, errors.end());
    if (mean <= tolerance && *nth <= 4 * tolerance) break;
  }
  return centers;
}

// Every present pixel takes its nearest centre, or stays empty when "clear" is nearer.
// Pictures repeat their colours a lot (logos almost only repeat), so a direct-mapped
// cache by RGBA saves most of the conversions and searches.
void assignNearestCentres(const Image& img, const std::vector<Feature>& centers, LabelMap& m) {
  const int k = static_cast<int>(centers.size());
  m.colours.resize(static_cast<std::size_t>(k));
  constexpr std::size_t cacheSize = 1 << 16;
  std::vector<std::uint32_t> cacheKey(cacheSize, 0);
  std::vector<std::int32_t> cacheLabel(cacheSize, -1);
  const LabConverter& toLab = labConverter();
  for (std::size_t i = 0, n = pixelCount(img); i < n; ++i) {
    if (!visibleAt(img, i)) continue;
    const std::uint8_t* p = img.rgba.data() + i * 4;
    std::uint32_t key;
    std::memcpy(&key, p, 4);
    const std::size_t slot = ((key * 2654435761u) >> 16) & (cacheSize - 1);
    if (cacheLabel[slot] >= 0 && cacheKey[slot] == key) {
      m.label[i] = cacheLabel[slot];
      continue;
    }
    float v[4];
    toLab(p, v);
    v[3] = kAlphaWeight * p[3] / 255.0f;
    // "Clear" is a centre too, at distance alpha alone (its colour is undefined).
    int best = kEmpty;
    float bestD = v[3] * v[3];
    for (int c = 0; c < k; ++c) {
      const float d = dist2(v, centers[static_cast<std::size_t>(c)].data());
      if (d < bestD) bestD = d, best = c;
    }
    m.label[i] = best;
    cacheKey[slot] = key;
    cacheLabel[slot] = best;
  }
}

}  // namespace

namespace {

// The enlarged picture's labels: each of its pixels takes, of the labels of the
// picture pixels around its place (the four it is interpolated from), the one whose
// centre is nearest, or stays empty when "clear" is nearer. Choosing among those only
// keeps a blend of two colours from becoming a sliver of a third.
LabelMap assignFine(const Image& img, const LabelMap& coarse, const Image& fine, const std::vector<Feature>& centers) {
  const int w = img.width, h = img.height;
  const double fx = static_cast<double>(fine.width) / w, fy = static_cast<double>(fine.height) / h;
  LabelMap m{fine.width, fine.height, std::vector<std::int32_t>(pixelCount(fine), kEmpty), coarse.colours};
  const LabConverter& toLab = labConverter();
  for (int Y = 0; Y < fine.height; ++Y) {
    const double sy = (Y + 0.5) / fy - 0.5;
    const int y0 = std::clamp(static_cast<int>(std::floor(sy)), 0, h - 1), y1 = std::min(y0 + 1, h - 1);
    for (int X = 0; X < fine.width; ++X) {
      const double sx = (X + 0.5) / fx - 0.5;
      const int x0 = std::clamp(static_cast<int>(std::floor(sx)), 0, w - 1), x1 = std::min(x0 + 1, w - 1);
      const std::uint8_t* p = fine.pixel(X, Y);
      if (p[3] < kAlphaVisible) continue;
      float v[4];
      toLab(p, v);
      v[3] = kAlphaWeight * p[3] / 255.0f;
      std::int32_t best = kEmpty;
      float bestD = v[3] * v[3];
      for (const std::int32_t c :
           {coarse.label[static_cast<std::size_t>(y0) * w + x0], coarse.label[static_cast<std::size_t>(y0) * w + x1],
            coarse.label[static_cast<std::size_t>(y1) * w + x0], coarse.label[static_cast<std::size_t>(y1) * w + x1]}) {
        if (c < 0 || c == best) continue;
        const float d = dist2(v, centers[static_cast<std::size_t>(c)].data());
        if (d < bestD) bestD = d, best = c;
      }
      m.label[static_cast<std::size_t>(Y) * fine.width + X] = best;
    }
  }
  return m;
}

}  // namespace

LabelMap clusterColours(const Image& img, const TraceSettings& s, const Image* fine) {
  LabelMap m{img.width, img.height, std::vector<std::int32_t>(pixelCount(img), kEmpty), {}};
  std::size_t presentCount = 0;
  for (std::size_t i = 0, n = pixelCount(img); i < n; ++i) presentCount += visibleAt(img, i);
  if (presentCount == 0) {
    if (fine) m = LabelMap{fine->width, fine->height, std::vector<std::int32_t>(pixelCount(*fine), kEmpty), {}};
    return m;
  }
  const int maxColors = s.fixedColors > 0 ? s.fixedColors : s.maxColors;
  std::vector<std::size_t> firstPixel;
  if (s.exactColours && labelExactColours(img, maxColors, m, firstPixel))
    return fine ? assignFine(img, m, *fine, features(img, firstPixel)) : m;

  // k-means in CIELAB + alpha on a sample of the flat pixels: anti-aliased rims and
  // soft edges are blends of the colours around them, not colours of their own, and
  // would otherwise pull centres between the real colours. The colour count is the
  // smallest that represents the sample within the tolerance on average and keeps
  // all but 0.5 % of it within four times the tolerance (so a small but distinct
  // part, like a dark pen nib on a logo, still gets its colour).
  auto present = [&](std::size_t i) { return visibleAt(img, i); };
  auto flat = [&](std::size_t i) { return visibleAt(img, i) && flatAt(img, i); };
  std::size_t flatCount = 0;
  if (s.flatSample)
    for (std::size_t i = 0, n = pixelCount(img); i < n; ++i) flatCount += flat(i);
  const bool fromFlat = s.flatSample && flatCount >= std::max<std::size_t>(500, presentCount / 20);
  const std::vector<Feature> samples = features(img, fromFlat ? samplePixels(img, flat, flatCount, s.sampleSize)
                                                 : samplePixels(img, present, presentCount, s.sampleSize));
  const std::vector<Feature> centers = kmeansCentres(samples, candidateColourCounts(s), s.colorTolerance);
  assignNearestCentres(img, centers, m);
  return fine ? assignFine(img, m, *fine, centers) : m;
}

namespace {

// ---- watershed clustering, step by step ----

// An 8-bit picture of three channels, rows top to bottom.
struct Rgb8 {
  int width = 0, height = 0;
  std::vector<std::uint8_t> data;  // width * height * 3

  const std::uint8_t* at(std::size_t i) const { return data.data() + i * 3; }
};

std::uint8_t roundToByte(float v) { return static_cast<std::uint8_t>(std::clamp(std::lrint(v), 0L, 255L)); }

// The index of a place outside 0..n-1 mirrored back inside, the edge pixel not repeated
// (dcb|abcd|cba).
int mirrored(int i, int n) {
  if (n == 1) return 0;
  while (i < 0 || i >= n) i = i < 0 ? -i : 2 * n - 2 - i;
  return i;
}

// The 5-tap Gaussian of sigma 1 in 256ths that sum to 256 exactly: the outer taps
// rounded in turn, each carrying the rounding error of the one before, the centre
// taking the rest (14, 62, 104, 62, 14).
std::array<std::uint32_t, 5> gaussianTaps() {
  double exact[5], sum = 0;
  for (int i = 0; i < 5; ++i) sum += exact[i] = std::exp(-0.5 * (i - 2) * (i - 2));
  std::array<std::uint32_t, 5> taps{};
  double error = 0;
  std::uint32_t outer = 0;
  for (int i = 0; i < 2; ++i) {
    const double wanted = exact[i] / sum * 256 + error;
    const auto v = static_cast<std::uint32_t>(std::lround(wanted));
    error = wanted - v;
    taps[static_cast<std::size_t>(i)] = taps[static_cast<std::size_t>(4 - i)] = v;
    outer += 2 * v;
  }
  taps[2] = 256 - outer;
  return taps;
}

// The picture's colour (alpha ignored), smoothed a little so noise makes no ridges: a
// 5 x 5 Gaussian of sigma 1, by rows (kept exactly, in 256ths) then by columns, the
// edges mirrored; integer arithmetic, so every machine smooths alike.
Rgb8 smoothedRgb(const Image& img) {
  const int w = img.width, h = img.height;
  const std::array<std::uint32_t, 5> kernel = gaussianTaps();
  // Where each of the five taps around a place falls, for every place of a row or column.
  auto taps = [](int n) {
    std::vector<int> at(static_cast<std::size_t>(n) * 5);
    for (int x = 0; x < n; ++x)
      for (int i = 0; i < 5; ++i) at[static_cast<std::size_t>(x) * 5 + i] = mirrored(x + i - 2, n);
    return at;
  };
  const std::vector<int> across = taps(w), down = taps(h);
  std::vector<std::uint16_t> rows(pixelCount(img) * 3);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* line = img.pixel(0, y);
    std::uint16_t* out = rows.data() + static_cast<std::size_t>(y) * w * 3;
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        std::uint32_t v = 0;
        for (int i = 0; i < 5; ++i) v += kernel[static_cast<std::size_t>(i)] * line[across[static_cast<std::size_t>(x) * 5 + i] * 4 + c];
        out[x * 3 + c] = static_cast<std::uint16_t>(v);
      }
  }
  Rgb8 smooth{w, h, std::vector<std::uint8_t>(pixelCount(img) * 3)};
  const std::size_t stride = static_cast<std::size_t>(w) * 3;
  for (int y = 0; y < h; ++y) {
    const std::uint16_t* in[5];
    for (int i = 0; i < 5; ++i)
      in[i] = rows.data() + static_cast<std::size_t>(down[static_cast<std::size_t>(y) * 5 + i]) * stride;
    std::uint8_t* out = smooth.data.data() + static_cast<std::size_t>(y) * stride;
    for (std::size_t x = 0; x < stride; ++x) {
      std::uint32_t v = 0;
      for (int i = 0; i < 5; ++i) v += kernel[static_cast<std::size_t>(i)] * in[i][x];
      out[x] = static_cast<std::uint8_t>(std::min<std::uint32_t>((v + (1u << 15)) >> 16, 255));
    }
  }
  return smooth;
}

// CIELAB in 8 bits per channel: L scaled to 0..255, a and b offset by 128.
Rgb8 labImage(const Rgb8& rgb) {
  Rgb8 lab{rgb.width, rgb.height, std::vector<std::uint8_t>(rgb.data.size())};
  const LabConverter& toLab = labConverter();
  for (std::size_t i = 0; i < rgb.data.size(); i += 3) {
    float l[3];
    toLab(rgb.data.data() + i, l);
    lab.data[i] = roundToByte(l[0] * 2.55f);
    lab.data[i + 1] = roundToByte(l[1] + 128.0f);
    lab.data[i + 2] = roundToByte(l[2] + 128.0f);
  }
  return lab;
}

// The strongest per-channel morphological gradient of the CIELAB picture: the largest
// less the smallest value of the 3 x 3 pixels around (those inside the picture).
std::vector<std::uint8_t> colourGradient(const Rgb8& lab) {
  const int w = lab.width, h = lab.height;
  std::vector<std::uint8_t> grad(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
      for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, h - 1); ++yy)
        for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, w - 1); ++xx) {
          const std::uint8_t* p = lab.at(static_cast<std::size_t>(yy) * w + xx);
          for (int c = 0; c < 3; ++c) lo[c] = std::min(lo[c], p[c]), hi[c] = std::max(hi[c], p[c]);
        }
      grad[static_cast<std::size_t>(y) * w + x] =
          static_cast<std::uint8_t>(std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]}));
    }
  return grad;
}

// The gradient level below which a present pixel counts as flat: the lowest 40 % of
// the present pixels, at least 2. -1 when no pixel is present.
int flatGradientLevel(const Image& img, const std::vector<std::uint8_t>& grad) {
  const std::size_t n = pixelCount(img);
  std::vector<int> hist(256, 0);
  std::size_t presentCount = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (img.rgba[i * 4 + 3] >= kAlphaPresent) ++hist[grad[i]], ++presentCount;
  if (presentCount == 0) return -1;
  int level = 0;
  for (std::size_t acc = 0; level < 255; ++level) {
    acc += static_cast<std::size_t>(hist[level]);
    if (acc >= presentCount * 2 / 5) break;
  }
  return std::max(level, 2);
}

// Watershed markers: 1.. for the seeds, emptyMarker for the empty pixels, 0 elsewhere.
struct Seeds {
  std::vector<std::int32_t> markers;  // per pixel
  int emptyMarker = 0;
};

// A seed is a connected flat area of one colour band (CIELAB in steps of about 4 to
// 8 units), so a long smooth gradient gives a seed per band instead of one for all.
// Areas too small to be a seed are left to the flooding.
Seeds plantSeeds(const Image& img, const Rgb8& lab, const std::vector<std::uint8_t>& grad, int level) {
  const int w = img.width, h = img.height;
  const std::size_t n = pixelCount(img);
  auto key = [&](std::size_t i) {
    const std::uint8_t* v = lab.at(i);
    return (v[0] / 12) << 16 | (v[1] / 8) << 8 | (v[2] / 8);
  };
  std::vector<std::int32_t> seeds(n, 0);
  std::int32_t* seed = seeds.data();
  std::vector<std::uint8_t> flat(n);
  for (std::size_t i = 0; i < n; ++i) flat[i] = grad[i] <= level && img.rgba[i * 4 + 3] >= kAlphaPresent;
  const int minSeed = std::max(4, static_cast<int>(n / 40000));
  int seedCount = 1;
  std::vector<std::size_t> members, stack;
  for (std::size_t start = 0; start < n; ++start) {
    if (!flat[start] || seed[start] != 0) continue;
    const int k = key(start);
    members.clear();
    seed[start] = -1;
    FloodFill4(
        w, h, start, stack,
        [&](std::size_t j) {
          if (!flat[j] || seed[j] != 0 || key(j) != k) return false;
          seed[j] = -1;
          return true;
        },
        [&](std::size_t i) { members.push_back(i); });
    const bool keep = static_cast<int>(members.size()) >= minSeed;
    for (std::size_t i : members) seed[i] = keep ? seedCount : -2;
    seedCount += keep;
  }
  const int emptyMarker = seedCount;
  for (std::size_t i = 0; i < n; ++i) {
    if (img.rgba[i * 4 + 3] < kAlphaPresent)
      seed[i] = emptyMarker;
    else if (seed[i] < 0)
      seed[i] = 0;
  }
  return {std::move(seeds), emptyMarker};
}

// Meyer's flooding from the markers over the picture: a pixel next to a region waits
// in a queue by its colour difference (the largest per channel) from the pixel it was
// reached from, lowest first, first come first served; taken out, it joins the region
// of its marked neighbours, or becomes a ridge (-1) where two regions meet. The
// picture's outermost pixels are ridges.
void flood(const Rgb8& rgb, std::vector<std::int32_t>& marker) {
  constexpr std::int32_t kRidge = -1, kQueued = -2;
  const int w = rgb.width, h = rgb.height;
  for (int x = 0; x < w; ++x) marker[static_cast<std::size_t>(x)] = marker[static_cast<std::size_t>(h - 1) * w + x] = kRidge;
  for (int y = 0; y < h; ++y) marker[static_cast<std::size_t>(y) * w] = marker[static_cast<std::size_t>(y) * w + w - 1] = kRidge;
  auto difference = [&](std::size_t a, std::size_t b) {
    const std::uint8_t *p = rgb.at(a), *q = rgb.at(b);
    return std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])});
  };
  // One first-in first-out queue per difference: its pixels and how many were taken out.
  std::vector<std::vector<std::uint32_t>> queue(256);
  std::vector<std::size_t> taken(256, 0);
  for (int y = 1; y + 1 < h; ++y)
    for (int x = 1; x + 1 < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      std::int32_t& m = marker[i];
      if (m < 0) m = 0;
      if (m != 0) continue;
      int level = 256;
      for (const std::size_t j : {i - 1, i + 1, i - w, i + w})
        if (marker[j] > 0) level = std::min(level, difference(i, j));
      if (level == 256) continue;
      queue[static_cast<std::size_t>(level)].push_back(static_cast<std::uint32_t>(i));
      m = kQueued;
    }
  std::size_t active = 0;
  for (;;) {
    while (active < 256 && taken[active] == queue[active].size()) {
      queue[active].clear(), taken[active] = 0;
      ++active;
    }
    if (active == 256) break;
    const std::size_t i = queue[active][taken[active]++];
    std::int32_t label = 0;
    for (const std::size_t j : {i - 1, i + 1, i - w, i + w}) {
      const std::int32_t t = marker[j];
      if (t > 0) label = label == 0 || label == t ? t : kRidge;
    }
    marker[i] = label;
    if (label == kRidge) continue;
    for (const std::size_t j : {i - 1, i + 1, i - w, i + w})
      if (marker[j] == 0) {
        const int level = difference(i, j);
        queue[static_cast<std::size_t>(level)].push_back(static_cast<std::uint32_t>(j));
        active = std::min(active, static_cast<std::size_t>(level));
        marker[j] = kQueued;
      }
  }
}

// Per pixel after flooding: its seed's number, -2 for empty (final), -1 for a ridge
// or a present pixel the empty seed flooded.
std::vector<std::int32_t> floodedRegions(const Image& img, const Seeds& seeds) {
  const std::size_t n = pixelCount(img);
  std::vector<std::int32_t> region(n, -1);
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t v = seeds.markers[i];
    if (img.rgba[i * 4 + 3] < kAlphaPresent)
      region[i] = -2;  // empty, final
    else if (v > 0 && v != seeds.emptyMarker)
      region[i] = v;
  }
  return region;
}

// Ridge pixels (and present pixels the empty seed flooded) join a neighbouring region,
// growing outwards from the regions one ring at a time.
void joinRidgesToRegions(std::vector<std::int32_t>& region, int w, int h) {
  const std::size_t n = region.size();
  std::vector<std::size_t> frontier;
  for (std::size_t i = 0; i < n; ++i)
    if (region[i] >= 0) frontier.push_back(i);
  while (!frontier.empty()) {
    std::vector<std::size_t> next;
    for (std::size_t i : frontier) {
      const int x = static_cast<int>(i % w), y = static_cast<int>(i / w);
      const std::size_t nb[4] = {x > 0 ? i - 1 : i, x + 1 < w ? i + 1 : i, y > 0 ? i - w : i, y + 1 < h ? i + w : i};
      for (std::size_t j : nb)
        if (region[j] == -1) {
          region[j] = region[i];
          next.push_back(j);
        }
    }
    frontier.swap(next);
  }
}

// Numbers the regions 0.. in the order they first appear; the rest become kEmpty.
// Returns the number of regions.
std::size_t compactRegionNumbers(std::vector<std::int32_t>& region) {
  std::unordered_map<std::int32_t, std::int32_t> remap;
  for (std::int32_t& r : region) {
    if (r < 0) {
      r = kEmpty;
      continue;
    }
    auto it = remap.emplace(r, static_cast<std::int32_t>(remap.size())).first;
    r = it->second;
  }
  return remap.size();
}

// Sum of CIELAB (in its own units) and pixel count of every region, so merged regions
// keep an exact mean.
struct RegionColours {
  std::vector<double> sum, count;

  double distance(std::int32_t a, std::int32_t b) const {
    const double* sa = &sum[static_cast<std::size_t>(a) * 3];
    const double* sb = &sum[static_cast<std::size_t>(b) * 3];
    double ca = count[static_cast<std::size_t>(a)], cb = count[static_cast<std::size_t>(b)];
    double d = 0;
    for (int c = 0; c < 3; ++c) d += (sa[c] / ca - sb[c] / cb) * (sa[c] / ca - sb[c] / cb);
    return std::sqrt(d);
  }
  void absorb(std::int32_t into, std::int32_t from) {
    for (int c = 0; c < 3; ++c)
      sum[static_cast<std::size_t>(into) * 3 + c] += sum[static_cast<std::size_t>(from) * 3 + c];
    count[static_cast<std::size_t>(into)] += count[static_cast<std::size_t>(from)];
  }
};

RegionColours regionColours(const std::vector<std::int32_t>& region, std::size_t regionCount, const Rgb8& lab) {
  RegionColours rc{std::vector<double>(regionCount * 3, 0.0), std::vector<double>(regionCount, 0.0)};
  for (std::size_t i = 0; i < region.size(); ++i) {
    if (region[i] < 0) continue;
    const std::uint8_t* v = lab.at(i);
    double* s3 = &rc.sum[static_cast<std::size_t>(region[i]) * 3];
    s3[0] += v[0] * 100.0 / 255.0, s3[1] += v[1] - 128.0, s3[2] += v[2] - 128.0;
    rc.count[static_cast<std::size_t>(region[i])] += 1;
  }
  return rc;
}

// Every pair of regions that touch (left-right or up-down), smaller number first.
std::unordered_set<std::uint64_t> touchingRegions(const std::vector<std::int32_t>& region, int w, int h) {
  std::unordered_set<std::uint64_t> edges;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      auto add = [&](std::size_t j) {
        std::int32_t a = region[i], b = region[j];
        if (a >= 0 && b >= 0 && a != b)
          edges.insert((static_cast<std::uint64_t>(std::min(a, b)) << 32) | static_cast<std::uint32_t>(std::max(a, b)));
      };
      if (x + 1 < w) add(i + 1);
      if (y + 1 < h) add(i + w);
    }
  return edges;
}

// Union-find over region numbers (path halving).
struct RegionSets {
  std::vector<std::int32_t> parent;

  explicit RegionSets(std::size_t count) : parent(count) { std::iota(parent.begin(), parent.end(), 0); }
  std::int32_t find(std::int32_t a) {
    while (parent[static_cast<std::size_t>(a)] != a)
      a = parent[static_cast<std::size_t>(a)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(a)])];
    return a;
  }
};

// Merges touching regions whose mean colours are within the tolerance, closest pair
// first; a pair whose distance grew through earlier merges goes back in the queue.
RegionSets mergeCloseRegions(RegionColours& colours, const std::unordered_set<std::uint64_t>& edges, double tolerance) {
  RegionSets sets(colours.count.size());
  using Edge = std::tuple<double, std::int32_t, std::int32_t>;
  std::priority_queue<Edge, std::vector<Edge>, std::greater<>> queue;
  for (std::uint64_t e : edges) {
    auto a = static_cast<std::int32_t>(e >> 32), b = static_cast<std::int32_t>(e & 0xffffffffu);
    queue.emplace(colours.distance(a, b), a, b);
  }
  while (!queue.empty()) {
    auto [d, a, b] = queue.top();
    queue.pop();
    if (d > tolerance) break;
    std::int32_t ra = sets.find(a), rb = sets.find(b);
    if (ra == rb) continue;
    double now = colours.distance(ra, rb);
    if (now > d + 1e-9) {
      queue.emplace(now, ra, rb);
      continue;
    }
    if (colours.count[static_cast<std::size_t>(ra)] < colours.count[static_cast<std::size_t>(rb)]) std::swap(ra, rb);
    sets.parent[static_cast<std::size_t>(rb)] = ra;
    colours.absorb(ra, rb);
  }
  return sets;
}

// One label per merged region, numbered in the order they first appear, written over
// the region numbers.
void labelMergedRegions(std::vector<std::int32_t>& region, RegionSets& sets, LabelMap& m) {
  std::unordered_map<std::int32_t, std::int32_t> finalIndex;
  for (std::size_t i = 0; i < region.size(); ++i) {
    if (region[i] < 0) {
      region[i] = kEmpty;
      continue;
    }
    auto it = finalIndex.emplace(sets.find(region[i]), static_cast<std::int32_t>(finalIndex.size())).first;
    region[i] = it->second;
  }
  m.colours.resize(finalIndex.size());  // colours are filled in by recolour()
}

}  // namespace

LabelMap clusterWatershed(const Image& img, const TraceSettings& s) {
  const int w = img.width, h = img.height;
  // The label map is made last: the picture's smoothed, CIELAB and gradient copies
  // are the peak of the tracing's memory.
  LabelMap m{w, h, {}, {}};
  const Rgb8 smooth = smoothedRgb(img);
  const Rgb8 lab = labImage(smooth);
  const std::vector<std::uint8_t> grad = colourGradient(lab);
  const int level = flatGradientLevel(img, grad);
  if (level < 0) {  // nothing present
    m.label.assign(pixelCount(img), kEmpty);
    return m;
  }
  Seeds seeds = plantSeeds(img, lab, grad, level);
  flood(smooth, seeds.markers);
  std::vector<std::int32_t> region = floodedRegions(img, seeds);
  std::vector<std::int32_t>().swap(seeds.markers);
  joinRidgesToRegions(region, w, h);
  const std::size_t regionCount = compactRegionNumbers(region);
  RegionColours colours = regionColours(region, regionCount, lab);
  RegionSets sets = mergeCloseRegions(colours, touchingRegions(region, w, h), s.mergeTolerance);
  // The merged regions' labels take the place of the region numbers.
  labelMergedRegions(region, sets, m);
  m.label.swap(region);
  // Watershed marks the picture's edge as ridge, so a picture one or two pixels wide
  // or high keeps no seed, nor does a small noisy one: colour clusters trace those
  // rather than leaving the drawing empty.
  if (m.colours.empty()) return clusterColours(img, s);
  return m;
}

}  // namespace vtracer
