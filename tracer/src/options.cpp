#include "options.h"

namespace vtracer {
namespace {

template <typename T>
void setOnce(std::optional<T>& slot, T value, const std::string& name) {
  if (slot) throw UsageError("the option " + name + " is given twice");
  slot = value;
}

}  // namespace

std::string usageText() {
  return "Usage: vtracer -i INPUT -o OUTPUT [--preset bw|photo|poster]\n"
         "               [--clustering bw|color-cluster|watershed]\n"
         "               [--hierarchical cutout|stacked] [--mode pixel|polygon|spline]\n"
         "               [--max-memory MB]\n"
         "       vtracer --help\n"
         "\n"
         "Traces a bitmap picture (PNG, JPEG, TIFF, BMP, GIF, WEBP) into an SVG drawing.\n"
         "  -i INPUT                 the picture to trace\n"
         "  -o OUTPUT                the SVG file to write (replaced when it exists)\n"
         "  --preset bw              black and white, smooth curves\n"
         "  --preset poster          few colours, stacked layers, smooth curves\n"
         "  --preset photo           more colours, stacked layers, speckles removed\n"
         "  --clustering bw          black-and-white tracing of the luminance\n"
         "  --clustering color-cluster  colours grouped in CIELAB\n"
         "  --clustering watershed   regions grown from the picture's gradient\n"
         "  --hierarchical stacked   layers drawn over each other, larger first\n"
         "  --hierarchical cutout    disjoint regions with holes\n"
         "  --mode pixel|polygon|spline  outlines along pixel edges, straight, or curved\n"
         "  --max-memory MB          memory budget (default 1024): a larger picture is refused\n"
         "Options given with a preset refine it. Without options the settings suit logos and icons.\n"
         "Exit status: 0 written, 1 the picture could not be traced, 2 usage error.\n";
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  bool haveInput = false, haveOutput = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help") {
      cl.help = true;
      continue;
    }
    const bool known = a == "-i" || a == "-o" || a == "--preset" || a == "--clustering" || a == "--hierarchical" ||
                       a == "--mode" || a == "--max-memory";
    if (!known) throw UsageError("unknown argument: " + a);
    if (i + 1 >= args.size()) throw UsageError("the option " + a + " needs a value");
    const std::string& v = args[++i];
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
      if (v.empty() || v.size() > 7 || v.find_first_not_of("0123456789") != std::string::npos || std::stoi(v) < 1)
        throw UsageError("--max-memory needs a whole number of megabytes, not " + v);
      cl.maxMemoryMb = std::stoi(v);
    } else if (a == "--preset") {
      if (v == "bw")
        setOnce(cl.preset, Preset::BlackWhite, a);
      else if (v == "photo")
        setOnce(cl.preset, Preset::Photo, a);
      else if (v == "poster")
        setOnce(cl.preset, Preset::Poster, a);
      else
        throw UsageError("unknown preset: " + v + " (bw, photo or poster)");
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
  if (cl.help) return cl;
  if (!haveInput) throw UsageError("the input picture is missing (-i INPUT)");
  if (!haveOutput) throw UsageError("the output file is missing (-o OUTPUT)");
  return cl;
}

TraceSettings resolve(const CommandLine& cl) {
  TraceSettings s;  // the default: logos and icons
  s.speckleFraction = 0.00002;
  s.speckleMinimum = 4;
  if (cl.preset) {
    switch (*cl.preset) {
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
        s.sampleSize = 4000;
        s.curveTolerance = 0.4;
        break;
    }
  }
  if (cl.clustering) s.clustering = *cl.clustering;
  if (cl.hierarchy) s.hierarchy = *cl.hierarchy;
  if (cl.mode) s.mode = *cl.mode;
  // Pixel outlines keep every pixel: a lone pixel in pixel art is a feature, not a speckle.
  // Pixel art also keeps more of its colours.
  if (s.mode == CurveMode::Pixel && !cl.preset) {
    s.speckleFraction = 0;
    s.speckleMinimum = 0;
    s.maxColors = 64;
    s.colorTolerance = 2.0;
  }
  return s;
}

}  // namespace vtracer
