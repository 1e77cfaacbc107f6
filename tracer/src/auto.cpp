// The auto preset: a look at the picture, then the settings of the kind it is.
#include <algorithm>
#include <cstdio>

#include "analysis.h"

namespace vtracer {

namespace {
// A drawing, not a photo, however many colours: at least this share of flat pixels
// and of ramps among the edge pixels (chosen on the tuning half of the evaluation
// corpus: logos on white 15-38 % ramps at 87-97 % flat, photos 0-14 %).
constexpr double kLogoFlatShare = 0.85;
constexpr double kLogoRampShare = 0.2;
}  // namespace

AutoChoice chooseAuto(const Image& img, const CommandLine& cl) {
  const PictureFacts f = analysePicture(img);
  CommandLine as = cl;
  as.preset.reset();
  AutoChoice choice;
  const int side = std::max(f.width, f.height);
  // Black and white: grey ink on light paper. Either a clean drawing (the ink near
  // black, hardly a pixel between ink and paper but on the edges) or a scan (a noisy
  // page with hardly a flat pixel, whose blur lightens thin strokes to mid-grey; paper
  // covers most of it). Drawing black only then loses little.
  const bool clean = f.darkLevel <= 64 && f.twoToneShare >= 0.97 && f.darkShare > 0.001 && f.darkShare < 0.8;
  const bool scanned = f.flatShare < 0.3 && f.darkLevel <= 128 && f.twoToneShare >= 0.75 && f.lightShare >= 0.6 &&
                       f.darkShare > 0.001 && f.darkShare < 0.5;
  const bool bw = f.meanChroma < 10 && f.lightLevel >= 192 && (clean || scanned);
  // Pixel art: small, with hard edges on the pixel grid: not a flat drawing whose edges
  // are anti-aliasing ramps (at least 60 % flat pixels, and of the edge pixels at least
  // 5 % blends between two flat runs), which curves describe better. Shading is no
  // ramp (its steps lie between shades): a sprite keeps its pixels whatever its colour
  // count. Before black and white: a two-colour sprite in greys keeps its greys.
  const bool pixelArt = side <= kPixelArtSide && !(f.flatShare >= 0.6 && f.rampShare >= kPixelArtRampShare);
  // Photos, paintings, gradients: more colours than any clustering keeps; and grey
  // drawings with many shades, whose shading each region's own mean colour follows.
  // Not a drawing that is nearly all flat with anti-aliasing ramps on its edges: a
  // large logo with gradients and soft shadows has thousands of colours too, and its
  // flat layers with their edges placed between pixels keep it better (photos have at
  // most 14 % ramps).
  const bool flatWithRamps = f.flatShare >= kLogoFlatShare && f.rampShare >= kLogoRampShare;
  const bool photo =
      (f.distinctColours >= kCountedColours || (f.distinctColours >= 1024 && f.meanChroma < 10)) && !flatWithRamps;
  if (pixelArt) {
    choice.kind = "pixel art";
    if (!as.mode) as.mode = CurveMode::Pixel;
  } else if (bw) {
    choice.kind = "black and white";
    as.preset = Preset::BlackWhite;
  } else if (photo) {
    choice.kind = "photo";
    as.preset = Preset::Photo;
  } else {
    choice.kind = "logo";
  }
  TraceSettings s = resolvePreset(as);
  if (choice.kind == "pixel art") {
    // Every colour kept exactly (a shaded sprite has thousands) and every pixel kept; a
    // half-transparent pixel shows the paper through it, not a neighbour's colour run
    // underneath.
    s.maxColors = std::max(kMaxColors, f.width * f.height);
    s.colorTolerance = 1.0;
    s.speckleFraction = 0;
    s.speckleMinimum = 0;
    s.stackOverTranslucent = false;
    s.exactOpacity = true;
  }  // a logo: the default's settings, which are a logo's
  applyFineSettings(cl.fine, s);
  choice.settings = s;
  char facts[256];
  std::snprintf(facts, sizeof facts,
                "%dx%d, %d%s colours, flat %.0f%%, blended edges %.0f%%, ramps %.0f%%, chroma %.1f, two-tone %.0f%% at %d/%d",
                f.width, f.height, f.distinctColours, f.distinctColours >= kCountedColours ? "+" : "",
                100 * f.flatShare, 100 * f.blendShare, 100 * f.rampShare, f.meanChroma, 100 * f.twoToneShare, f.darkLevel, f.lightLevel);
  choice.facts = facts;
  return choice;
}

}  // namespace vtracer
