// What a picture is like: the measures the auto preset decides by.
#pragma once

#include <cstddef>
#include <string>

#include "image.h"
#include "options.h"

namespace vtracer {

struct PictureFacts {
  int width = 0, height = 0;
  int distinctColours = 0;      // exact RGBA values, counted up to kCountedColours
  double clearShare = 0;        // pixels (nearly) fully transparent
  double translucentShare = 0;  // pixels neither clear nor opaque
  double flatShare = 0;         // visible pixels equal to their four neighbours within 6 levels
  double edgeShare = 0;         // visible pixels with a strong step to a neighbour
  double blendShare = 0;        // of the edge pixels, those lying between two opposite neighbours
  double rampShare = 0;         // ... and those two neighbours flat: anti-aliasing ramps
  double meanChroma = 0;        // CIELAB chroma, averaged over the visible pixels
  int darkLevel = 0;            // luminance a tenth of the pixels at or below Otsu's threshold reach
  int lightLevel = 255;         // the commonest luminance above Otsu's threshold
  double twoToneShare = 0;      // visible pixels within 24 levels of the dark or the light level
  double darkShare = 0;         // visible pixels at or below Otsu's threshold (on white)
  double lightShare = 0;        // visible pixels within 24 levels of the light level
};

inline constexpr int kCountedColours = 4096;
// Auto's pixel art: at most this many pixels on the longer side, and not a flat drawing
// with at least this share of anti-aliasing ramps among its edge pixels (chosen on the
// tuning half of bench/eval_corpus.py: sprites 0-2 %, icons 2-27 %).
inline constexpr int kPixelArtSide = 128;
inline constexpr double kPixelArtRampShare = 0.05;

PictureFacts analysePicture(const Image& img);

// A flat anti-aliased drawing (a logo, an icon, text): at least 60 % of its visible
// pixels are flat, and at least 30 % of those with a strong step to a neighbour lie
// between the colours on either side of them.
bool isFlatDrawing(const PictureFacts& f);
// The same, measured on the picture (cheaper than analysePicture).
bool isFlatDrawing(const Image& img);

// The auto preset: the kind of picture and the settings for it, refined by the fine
// settings given on the command line.
struct AutoChoice {
  std::string kind;   // "pixel art", "black and white", "photo", "logo"
  std::string facts;  // the measures, for the log
  TraceSettings settings;
};
AutoChoice chooseAuto(const Image& img, const CommandLine& cl);

}  // namespace vtracer
