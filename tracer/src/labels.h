// The label map: every pixel belongs to one colour region (a label) or is empty.
#pragma once

#include <cstdint>
#include <vector>

#include "image.h"
#include "options.h"

namespace vtracer {

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0;
  float alpha = 1.0f;  // 0..1
};

inline constexpr std::int32_t kEmpty = -1;

// A pixel with alpha below this is empty: nothing is traced there. Half coverage is
// where an anti-aliased edge of a shape really lies.
inline constexpr std::uint8_t kAlphaPresent = 128;
// Colour clustering looks at every pixel at least this opaque.
inline constexpr std::uint8_t kAlphaVisible = 8;

struct LabelMap {
  int width = 0;
  int height = 0;
  std::vector<std::int32_t> label;  // per pixel: index into colours, or kEmpty
  std::vector<Colour> colours;
};

// Black where the luminance of the picture laid on white is at or below the
// threshold (s.threshold, or Otsu's when it is -1). fine: the same picture enlarged,
// to be labelled instead (the threshold still comes from the picture itself).
LabelMap clusterBlackWhite(const Image& img, const TraceSettings& s, const Image* fine = nullptr);
// Colour clusters learnt from the picture. fine: the same picture enlarged; each of
// its pixels takes the nearest of the labels around its place in the picture, so
// outlines follow the anti-aliased edges between the pixels.
LabelMap clusterColours(const Image& img, const TraceSettings& s, const Image* fine = nullptr);
LabelMap clusterWatershed(const Image& img, const TraceSettings& s);

// Otsu's threshold of a 256-bin histogram: the level that best separates two classes.
int otsuThreshold(const std::vector<double>& histogram);

// 3x3 majority filter: a pixel whose label is rare around it takes the common one.
void majorityFilter(LabelMap& m);

// Merges every 4-connected region smaller than maxArea pixels into the neighbour it
// shares the longest border with (empty counts as a neighbour like any other).
void removeSpeckles(LabelMap& m, int maxArea);

// Gives every 4-connected region its own label, so each is filled with its own colour.
void splitRegions(LabelMap& m);

// Sets each label's colour to the mean of its pixels and drops labels left without
// pixels. interiorOnly: of its interior pixels when there are any (those whose
// neighbours `reach` pixels away share the label), so anti-aliased rims do not tint a
// flat colour; an enlarged picture's rims are `reach` times wider.
void recolour(LabelMap& m, const Image& img, bool interiorOnly, int reach = 1);

}  // namespace vtracer
