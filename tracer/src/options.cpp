/*
 * Turns the program's arguments into a CommandLine and that into the TraceSettings the engine runs
 * with. parseCommandLine checks each option and its value as it reads them and throws UsageError
 * at the first fault. Settings are then built in a fixed order: resolvePreset starts from the logo
 * defaults, lays the chosen preset over them, then the explicit clustering, hierarchy and mode,
 * then the pixel-mode changes. applyFineSettings goes last, so a fine setting given on the command
 * line wins over all of these.
 */
#include "options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace vtracer {
namespace {

template <typename T>
void setOnce(std::optional<T>& slot, T value, const std::string& name) {
  // Every option kept in an optional may be given once; a second use throws even when it repeats
  // the same value.
  if (slot) throw UsageError("the option " + name + " is given twice");
  slot = value;
}

// A whole number in [lo, hi], all of the text; anything else is a usage error.
int wholeNumber(const std::string& name, const std::string& v, int lo, int hi) {
  char* end = nullptr;
  errno = 0;
  // For empty text strtol is not called and end stays null; the condition below tests v.empty()
  // first, so *end is never read in that case.
  const long n = v.empty() ? 0 : std::strtol(v.c_str(), &end, 10);
  // strtol skips leading whitespace, so the first character is checked separately to reject " 5".
  // errno catches values past the range of long, and *end catches trailing text: "12x" stops at
  // 'x' and is refused, and "-3" with lo 0 fails n < lo.
  if (v.empty() || *end != '\0' || errno != 0 || n < lo || n > hi || std::isspace(static_cast<unsigned char>(v[0])))
    throw UsageError("the option " + name + " needs a whole number from " + std::to_string(lo) + " to " +
                     std::to_string(hi) + ", not '" + v + "'");
  return static_cast<int>(n);
}

// A decimal number in [lo, hi] ("0.5", "1"), all of the text.
double decimalNumber(const std::string& name, const std::string& v, double lo, double hi) {
  char* end = nullptr;
  errno = 0;
  const double d = v.empty() ? 0 : std::strtod(v.c_str(), &end);
  // Only digits and dots pass, which refuses signs, exponents, "nan", "inf" and spaces before
  // strtod's result is looked at. "1.2.3" passes this test, but strtod stops at the second dot, so
  // the *end test refuses it.
  const bool plain = v.find_first_not_of("0123456789.") == std::string::npos;  // no sign, exponent, nan or inf
  // The range test is written negated, so a NaN, for which every comparison is false, would also
  // be refused.
  if (v.empty() || !plain || *end != '\0' || errno != 0 || !(d >= lo && d <= hi)) {
    std::ostringstream range;
    // The stream prints the bounds in their short form ("0 to 1.34"), where std::to_string would
    // give six decimals.
    range << lo << " to " << hi;
    throw UsageError("the option " + name + " needs a number from " + range.str() + ", not '" + v + "'");
  }
  return d;
}

// The fine settings' switches, parsed into cl.fine; false for another option.
bool parseFineSetting(const std::string& a, const std::string& v, FineSettings& f) {
  // The caller has already consumed the value. Returning true tells it the option was handled
  // here, so the other branches are skipped.
  if (a == "--colors")
    setOnce(f.colors, wholeNumber(a, v, kMinColors, kMaxColors), a);
  else if (a == "--speckle")
    setOnce(f.speckle, wholeNumber(a, v, 0, kMaxSpeckle), a);
  else if (a == "--corner-threshold")
    setOnce(f.cornerThreshold, decimalNumber(a, v, 0.0, kMaxCornerThreshold), a);
  else if (a == "--curve-tolerance")
    setOnce(f.curveTolerance, decimalNumber(a, v, 0.0, kMaxCurveTolerance), a);
  else if (a == "--threshold")
    setOnce(f.threshold, wholeNumber(a, v, 0, 255), a);
  else if (a == "--precision")
    setOnce(f.precision, wholeNumber(a, v, 0, kMaxPrecision), a);
  else if (a == "--min-psnr")
    setOnce(f.minPsnr, decimalNumber(a, v, kMinMinPsnr, kMaxMinPsnr), a);
  else
    return false;
  return true;
}

}  // namespace

std::string usageText() {
  return "Usage: vtracer -i INPUT -o OUTPUT [--preset bw|photo|poster|auto]\n"
         "               [--clustering bw|color-cluster|watershed]\n"
         "               [--hierarchical cutout|stacked] [--mode pixel|polygon|spline]\n"
         "               [--max-memory MB] [--downscale-to-budget] [--max-pixels N]\n"
         "               [--colors N] [--speckle N] [--corner-threshold X]\n"
         "               [--curve-tolerance X] [--threshold N] [--precision N]\n"
         "               [--min-psnr DB]\n"
         "       vtracer --help\n"
         "\n"
         "Traces a bitmap picture (PNG, JPEG, TIFF, BMP, GIF, WEBP) into an SVG drawing.\n"
         "  -i INPUT                 the picture to trace\n"
         "  -o OUTPUT                the SVG file to write (replaced when it exists)\n"
         "  --preset bw              black and white, smooth curves\n"
         "  --preset poster          few colours, stacked layers, smooth curves\n"
         "  --preset photo           more colours, stacked layers, speckles removed\n"
         "  --preset auto            chosen per picture: pixel art pixel-exact, black-and-white\n"
         "                           pictures and scans as bw, photos as photo, logos in colour\n"
         "  --clustering bw          black-and-white tracing of the luminance\n"
         "  --clustering color-cluster  colours grouped in CIELAB\n"
         "  --clustering watershed   regions grown from the picture's gradient\n"
         "  --hierarchical stacked   layers drawn over each other, larger first\n"
         "  --hierarchical cutout    disjoint regions with holes\n"
         "  --mode pixel|polygon|spline  outlines along pixel edges, straight, or curved\n"
         "  --max-memory MB          memory budget (default 1024): a larger picture is refused\n"
         "  --downscale-to-budget    a picture larger than the budget is traced scaled down to fit\n"
         "                           (the drawing keeps the picture's size) instead of refused\n"
         "  --max-pixels N           a picture of more than N pixels is traced from a copy scaled\n"
         "                           down to at most N (the drawing keeps its size): for a quick\n"
         "                           preview; 1 to 100000000 (default: every pixel is traced)\n"
         "Fine settings (each refines the preset's value):\n"
         "  --colors N               at most N colours, 2 to 256 (default 32; poster 8, photo 24,\n"
         "                           pixel mode 64); fewer when the picture needs fewer\n"
         "  --speckle N              patches smaller than N pixels merge into their neighbours,\n"
         "                           0 to 100000 (default: 4, more in large pictures; 0 keeps all)\n"
         "  --corner-threshold X     how round corners become, 0 (all sharp) to 1.34 (all round)\n"
         "                           (default 1)\n"
         "  --curve-tolerance X      how far, in pixels, a joined curve may stray from the outline,\n"
         "                           0 to 5 (default 0.2, photo 0.4); larger gives fewer, looser curves\n"
         "  --threshold N            bw: luminance 0 to 255 at or below which a pixel is black\n"
         "                           (default: chosen from the picture's histogram)\n"
         "  --precision N            decimals of the path coordinates, 0 to 3 (default 1; without\n"
         "                           a preset half pixels from 256 px, tenths below; pixel mode\n"
         "                           always whole pixels)\n"
         "  --min-psnr DB            pixel mode: colours that differ a little merge while the drawing\n"
         "                           on white keeps a PSNR of at least DB, 10 to 99 (default: every\n"
         "                           colour kept)\n"
         "Options given with a preset refine it. Without options the settings suit logos and icons.\n"
         "Exit status: 0 written, 1 the picture could not be traced, 2 usage error.\n";
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  bool haveInput = false, haveOutput = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // --help may be repeated and does not stop the loop, so an unknown argument after it still
    // throws; only the -i/-o requirement is waived at the end.
    if (a == "--help") {
      cl.help = true;
      continue;
    }
    // This switch takes no value, so it is handled before the test for a value that follows.
    if (a == "--downscale-to-budget") {
      if (cl.downscaleToBudget) throw UsageError("the option --downscale-to-budget is given twice");
      cl.downscaleToBudget = true;
      continue;
    }
    static const char* const kFine[] = {"--colors",          "--speckle",   "--corner-threshold",
                                        "--curve-tolerance", "--threshold", "--precision",
                                        "--min-psnr"};
    bool known = a == "-i" || a == "-o" || a == "--preset" || a == "--clustering" || a == "--hierarchical" ||
                 a == "--mode" || a == "--max-memory" || a == "--max-pixels";
    for (const char* f : kFine) known = known || a == f;
    if (!known) throw UsageError("unknown argument: " + a);
    // An option that ends the list without a value is a usage error.
    if (i + 1 >= args.size()) throw UsageError("the option " + a + " needs a value");
    // The value is taken whatever it looks like: "-o -i" makes "-i" the output path rather than a
    // new option.
    const std::string& v = args[++i];
    if (parseFineSetting(a, v, cl.fine)) continue;
    if (a == "-i") {
      if (haveInput) throw UsageError("the option -i is given twice");
      if (v.empty()) throw UsageError("the input path is empty");
      cl.input = v, haveInput = true;
    } else if (a == "-o") {
      if (haveOutput) throw UsageError("the option -o is given twice");
      if (v.empty()) throw UsageError("the output path is empty");
      cl.output = v, haveOutput = true;
    } else if (a == "--max-memory") {
      if (cl.maxMemoryMb) throw UsageError("the option --max-memory is given twice");
      // Digits only, at most seven of them, so stoi never overflows an int and the budget is
      // capped at 9999999 MB. "0" fails the < 1 test.
      if (v.empty() || v.size() > 7 || v.find_first_not_of("0123456789") != std::string::npos || std::stoi(v) < 1)
        throw UsageError("--max-memory needs a whole number of megabytes, not " + v);
      cl.maxMemoryMb = std::stoi(v);
    } else if (a == "--max-pixels") {
      if (cl.maxPixels) throw UsageError("the option --max-pixels is given twice");
      // Nine digits still fit an int, so stoi is safe before the comparison with kMaxMaxPixels.
      // For example, "100000001" is refused by that comparison.
      if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos || std::stoi(v) < 1 ||
          std::stoi(v) > kMaxMaxPixels)
        throw UsageError("--max-pixels needs a whole number from 1 to 100000000, not " + v);
      cl.maxPixels = std::stoi(v);
    } else if (a == "--preset") {
      if (v == "bw")
        setOnce(cl.preset, Preset::BlackWhite, a);
      else if (v == "photo")
        setOnce(cl.preset, Preset::Photo, a);
      else if (v == "poster")
        setOnce(cl.preset, Preset::Poster, a);
      else if (v == "auto")
        setOnce(cl.preset, Preset::Auto, a);
      else
        throw UsageError("unknown preset: " + v + " (bw, photo, poster or auto)");
    } else if (a == "--clustering") {
      if (v == "bw")
        setOnce(cl.clustering, Clustering::BlackWhite, a);
      else if (v == "color-cluster")
        setOnce(cl.clustering, Clustering::ColorCluster, a);
      else if (v == "watershed")
        setOnce(cl.clustering, Clustering::Watershed, a);
      else
        throw UsageError("unknown clustering: " + v + " (bw, color-cluster or watershed)");
    } else if (a == "--hierarchical") {
      if (v == "cutout")
        setOnce(cl.hierarchy, Hierarchy::Cutout, a);
      else if (v == "stacked")
        setOnce(cl.hierarchy, Hierarchy::Stacked, a);
      else
        throw UsageError("unknown hierarchical choice: " + v + " (cutout or stacked)");
    } else {
      // Every other known option has been handled above, so only --mode reaches this branch.
      if (v == "pixel")
        setOnce(cl.mode, CurveMode::Pixel, a);
      else if (v == "polygon")
        setOnce(cl.mode, CurveMode::Polygon, a);
      else if (v == "spline")
        setOnce(cl.mode, CurveMode::Spline, a);
      else
        throw UsageError("unknown mode: " + v + " (pixel, polygon or spline)");
    }
  }
  // With --help the input and output may be missing; the caller only needs to see cl.help.
  if (cl.help) return cl;
  if (!haveInput) throw UsageError("the input picture is missing (-i INPUT)");
  if (!haveOutput) throw UsageError("the output file is missing (-o OUTPUT)");
  return cl;
}

int speckleArea(const TraceSettings& s, double pixels) {
  // For example, the default fraction 0.00002 on a 1000x1000 picture gives lround(20) = 20, above
  // the minimum 4. A 100x100 picture gives lround(0.2) = 0, so the minimum 4 applies. When
  // --speckle was given, the fraction is 0 and the result is the given minimum.
  return std::max(s.speckleMinimum, static_cast<int>(std::lround(s.speckleFraction * pixels)));
}

void applyFineSettings(const FineSettings& f, TraceSettings& s) {
  // The explicit cap also clears fixedColors, so the colour count is again chosen from the picture
  // up to the cap.
  if (f.colors) s.maxColors = *f.colors, s.fixedColors = 0;
  // The fraction is zeroed so the given size holds whatever the picture's size; --speckle 0 keeps
  // every patch.
  if (f.speckle) s.speckleMinimum = *f.speckle, s.speckleFraction = 0;
  if (f.cornerThreshold) s.cornerThreshold = *f.cornerThreshold;
  if (f.curveTolerance) s.curveTolerance = *f.curveTolerance;
  if (f.threshold) s.threshold = *f.threshold;
  if (f.precision) s.precision = *f.precision;
  if (f.minPsnr) s.minPsnr = *f.minPsnr;
}

TraceSettings resolve(const CommandLine& cl) {
  // Fine settings are applied last, so they override even the pixel-mode values set at the end of
  // resolvePreset.
  TraceSettings s = resolvePreset(cl);
  applyFineSettings(cl.fine, s);
  return s;
}

TraceSettings resolvePreset(const CommandLine& cl) {
  // The member defaults in TraceSettings apply first; the lines below replace some of them for the
  // logo case.
  TraceSettings s;  // the default: logos and icons
  s.speckleFraction = 0.00002;
  s.speckleMinimum = 4;
  // Chosen on the tuning half of the evaluation corpus's logos: colours to a closer
  // tolerance (gradients and shadows keep more steps), sharper corners, and in pictures
  // of 256 px and more the ends of segments on half pixels with curve handles on whole
  // pixels (a third smaller than tenths, and an edge between pixels stays there);
  // smaller pictures keep tenths.
  s.colorTolerance = 1.35;
  s.cornerThreshold = 0.7;
  // kPrecisionBySize is a marker (-1) rather than a count of decimals; the precision is decided
  // later from the picture's longer side.
  s.precision = kPrecisionBySize;
  // Only the named presets go back to the plain values; auto and no preset both keep the
  // logo-tuned ones.
  if (cl.preset && *cl.preset != Preset::Auto) {
    // The other presets keep their own settings.
    s.colorTolerance = 3.0;
    s.cornerThreshold = 1.0;
    s.precision = 1;
  }
  if (cl.preset) {
    switch (*cl.preset) {
      // With auto the settings stay the logo defaults here; chooseAuto settles them later once the
      // picture is known.
      case Preset::Auto:  // the picture decides; until then, the default
        break;
      case Preset::BlackWhite:
        s.clustering = Clustering::BlackWhite;
        s.hierarchy = Hierarchy::Cutout;
        s.mode = CurveMode::Spline;
        break;
      case Preset::Poster:
        s.clustering = Clustering::ColorCluster;
        s.hierarchy = Hierarchy::Stacked;
        s.mode = CurveMode::Spline;
        s.maxColors = 8;
        s.colorTolerance = 6.0;
        s.speckleFraction = 0.00005;
        break;
      case Preset::Photo:
        s.clustering = Clustering::ColorCluster;
        s.hierarchy = Hierarchy::Stacked;
        s.mode = CurveMode::Spline;
        s.maxColors = 24;
        s.colorTolerance = 4.0;
        s.speckleFraction = 0.00001;
        s.speckleMinimum = 4;
        s.smoothLabels = true;
        s.regionColours = true;
        s.flatSample = false;
        // The photo preset learns its colours from a smaller, non-flat sample of the picture, and
        // each region is filled with its own mean colour.
        s.sampleSize = 4000;
        s.curveTolerance = 0.4;
        break;
    }
  }
  // Explicit choices override whatever the preset chose, so for example --preset photo --mode
  // polygon keeps the photo colours but draws straight outlines.
  if (cl.clustering) s.clustering = *cl.clustering;
  if (cl.hierarchy) s.hierarchy = *cl.hierarchy;
  if (cl.mode) s.mode = *cl.mode;
  // Pixel outlines keep every pixel: a lone pixel in pixel art is a feature, not a speckle.
  // Pixel art also keeps more of its colours.
  if (s.mode == CurveMode::Pixel && !cl.preset) {
    s.speckleFraction = 0;
    s.speckleMinimum = 0;
    // This raises the colour cap from 32 to 64 and tightens colorTolerance to 2.0, so more of the
    // distinct shades survive clustering.
    s.maxColors = 64;
    s.colorTolerance = 2.0;
  }
  return s;
}

}  // namespace vtracer
