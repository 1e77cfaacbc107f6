#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <queue>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "flood_fill.h"
#include "labels.h"

namespace vtracer {
namespace {

// Weight of alpha (0..1) against CIELAB units in the clustering distance.
constexpr float kAlphaWeight = 60.0f;

std::size_t pixelCount(const Image& img) { return static_cast<std::size_t>(img.width) * img.height; }

// sRGB to CIELAB (D65), L 0..100. Our own conversion: OpenCV's builds its tables with
// software floating point on first use, which costs more than tracing a logo.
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

// CIELAB of the given pixels, plus weighted alpha, one row per pixel.
cv::Mat features(const Image& img, const std::vector<std::size_t>& idx) {
  const LabConverter& toLab = labConverter();
  cv::Mat f(static_cast<int>(idx.size()), 4, CV_32F);
  for (std::size_t k = 0; k < idx.size(); ++k) {
    float* row = f.ptr<float>(static_cast<int>(k));
    const std::uint8_t* p = img.rgba.data() + idx[k] * 4;
    toLab(p, row);
    row[3] = kAlphaWeight * p[3] / 255.0f;
  }
  return f;
}

float dist2(const float* a, const float* b) {
  float s = 0;
  for (int i = 0; i < 4; ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
  return s;
}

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
  cv::RNG rng(0x5eed);
  for (std::size_t k = 0; k < size; ++k)
    wanted[k] = {poolSize == size ? k : static_cast<std::size_t>(rng.uniform(0, static_cast<int>(poolSize))), k};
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

// k-means centres for the first count that represents the samples within the tolerance
// on average and keeps all but 0.5 % of them within four times the tolerance (or for
// the last count tried).
cv::Mat kmeansCentres(const cv::Mat& samples, const std::vector<int>& counts, double tolerance) {
  cv::Mat centers;
  std::vector<double> errors(static_cast<std::size_t>(samples.rows));
  for (int k : counts) {
    k = std::min<int>(k, samples.rows);
    cv::Mat labels;
    cv::theRNG().state = 0x12345678;  // same picture, same drawing
    cv::kmeans(samples, k, labels, cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 20, 0.05), 1,
               cv::KMEANS_PP_CENTERS, centers);
    double mean = 0;
    for (int r = 0; r < samples.rows; ++r) {
      errors[static_cast<std::size_t>(r)] =
          std::sqrt(static_cast<double>(dist2(samples.ptr<float>(r), centers.ptr<float>(labels.at<int>(r)))));
      mean += errors[static_cast<std::size_t>(r)];
    }
    mean /= samples.rows;
    auto nth = errors.begin() + static_cast<std::ptrdiff_t>(errors.size() * 995 / 1000);
    std::nth_element(errors.begin(), nth, errors.end());
    if (mean <= tolerance && *nth <= 4 * tolerance) break;
  }
  return centers;
}

// Every present pixel takes its nearest centre, or stays empty when "clear" is nearer.
// Pictures repeat their colours a lot (logos almost only repeat), so a direct-mapped
// cache by RGBA saves most of the conversions and searches.
void assignNearestCentres(const Image& img, const cv::Mat& centers, LabelMap& m) {
  const int k = centers.rows;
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
      const float d = dist2(v, centers.ptr<float>(c));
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
LabelMap assignFine(const Image& img, const LabelMap& coarse, const Image& fine, const cv::Mat& centers) {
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
        const float d = dist2(v, centers.ptr<float>(c));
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
  const cv::Mat samples = features(img, fromFlat ? samplePixels(img, flat, flatCount, s.sampleSize)
                                                 : samplePixels(img, present, presentCount, s.sampleSize));
  const cv::Mat centers = kmeansCentres(samples, candidateColourCounts(s), s.colorTolerance);
  assignNearestCentres(img, centers, m);
  return fine ? assignFine(img, m, *fine, centers) : m;
}

namespace {

// ---- watershed clustering, step by step ----

// The picture's colour (alpha ignored), smoothed a little so noise makes no ridges.
cv::Mat smoothedRgb(const Image& img) {
  const int w = img.width, h = img.height;
  const std::size_t n = pixelCount(img);
  cv::Mat rgb(h, w, CV_8UC3);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = img.rgba.data() + i * 4;
    rgb.at<cv::Vec3b>(static_cast<int>(i / w), static_cast<int>(i % w)) = cv::Vec3b(p[0], p[1], p[2]);
  }
  cv::Mat smooth;
  cv::GaussianBlur(rgb, smooth, cv::Size(5, 5), 1.0);
  return smooth;
}

// CIELAB in 8 bits per channel: L scaled to 0..255, a and b offset by 128.
cv::Mat labImage(const cv::Mat& rgb) {
  cv::Mat lab(rgb.rows, rgb.cols, CV_8UC3);
  const LabConverter& toLab = labConverter();
  for (int y = 0; y < rgb.rows; ++y)
    for (int x = 0; x < rgb.cols; ++x) {
      const cv::Vec3b v = rgb.at<cv::Vec3b>(y, x);
      const std::uint8_t px[3] = {v[0], v[1], v[2]};
      float l[3];
      toLab(px, l);
      lab.at<cv::Vec3b>(y, x) =
          cv::Vec3b(cv::saturate_cast<std::uint8_t>(l[0] * 2.55f), cv::saturate_cast<std::uint8_t>(l[1] + 128.0f),
                    cv::saturate_cast<std::uint8_t>(l[2] + 128.0f));
    }
  return lab;
}

// The strongest per-channel morphological gradient of the CIELAB picture.
cv::Mat colourGradient(const cv::Mat& lab) {
  cv::Mat grad3;
  cv::morphologyEx(lab, grad3, cv::MORPH_GRADIENT, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
  std::vector<cv::Mat> ch;
  cv::split(grad3, ch);
  cv::Mat grad = cv::max(cv::max(ch[0], ch[1]), ch[2]);
  return grad;
}

// The gradient level below which a present pixel counts as flat: the lowest 40 % of
// the present pixels, at least 2. -1 when no pixel is present.
int flatGradientLevel(const Image& img, const cv::Mat& grad) {
  const std::size_t n = pixelCount(img);
  std::vector<int> hist(256, 0);
  std::size_t presentCount = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (img.rgba[i * 4 + 3] >= kAlphaPresent) ++hist[grad.data[i]], ++presentCount;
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
  cv::Mat markers;  // CV_32S
  int emptyMarker = 0;
};

// A seed is a connected flat area of one colour band (CIELAB in steps of about 4 to
// 8 units), so a long smooth gradient gives a seed per band instead of one for all.
// Areas too small to be a seed are left to the flooding.
Seeds plantSeeds(const Image& img, const cv::Mat& lab, const cv::Mat& grad, int level) {
  const int w = img.width, h = img.height;
  const std::size_t n = pixelCount(img);
  auto key = [&](std::size_t i) {
    const cv::Vec3b v = lab.at<cv::Vec3b>(static_cast<int>(i / w), static_cast<int>(i % w));
    return (v[0] / 12) << 16 | (v[1] / 8) << 8 | (v[2] / 8);
  };
  cv::Mat seeds(h, w, CV_32S, cv::Scalar(0));
  int* seed = reinterpret_cast<int*>(seeds.data);
  std::vector<std::uint8_t> flat(n);
  for (std::size_t i = 0; i < n; ++i) flat[i] = grad.data[i] <= level && img.rgba[i * 4 + 3] >= kAlphaPresent;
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
  return {seeds, emptyMarker};
}

// Per pixel after flooding: its seed's number, -2 for empty (final), -1 for a ridge
// or a present pixel the empty seed flooded.
std::vector<std::int32_t> floodedRegions(const Image& img, const Seeds& seeds) {
  const std::size_t n = pixelCount(img);
  std::vector<std::int32_t> region(n, -1);
  for (std::size_t i = 0; i < n; ++i) {
    int v = reinterpret_cast<const int*>(seeds.markers.data)[i];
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

RegionColours regionColours(const std::vector<std::int32_t>& region, std::size_t regionCount, const cv::Mat& lab) {
  const int w = lab.cols;
  RegionColours rc{std::vector<double>(regionCount * 3, 0.0), std::vector<double>(regionCount, 0.0)};
  for (std::size_t i = 0; i < region.size(); ++i) {
    if (region[i] < 0) continue;
    const cv::Vec3b v = lab.at<cv::Vec3b>(static_cast<int>(i / w), static_cast<int>(i % w));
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
  const cv::Mat smooth = smoothedRgb(img);
  const cv::Mat lab = labImage(smooth);
  const cv::Mat grad = colourGradient(lab);
  const int level = flatGradientLevel(img, grad);
  if (level < 0) {  // nothing present
    m.label.assign(pixelCount(img), kEmpty);
    return m;
  }
  Seeds seeds = plantSeeds(img, lab, grad, level);
  cv::watershed(smooth, seeds.markers);
  std::vector<std::int32_t> region = floodedRegions(img, seeds);
  seeds.markers.release();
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
