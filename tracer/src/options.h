// The tracer's settings and the command line that chooses them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vtracer {

enum class Clustering { BlackWhite, ColorCluster, Watershed };
enum class Hierarchy { Cutout, Stacked };
enum class CurveMode { Pixel, Polygon, Spline };
enum class Preset { BlackWhite, Photo, Poster, Auto };

// Everything the engine needs to know; made from the command line by resolve().
struct TraceSettings {
  Clustering clustering = Clustering::ColorCluster;
  Hierarchy hierarchy = Hierarchy::Stacked;
  CurveMode mode = CurveMode::Spline;
  int maxColors = 32;                // upper bound for the colour count chosen from the picture
  double colorTolerance = 3.0;       // mean CIELAB error at which the colour count is enough
  int fixedColors = 0;               // > 0: exactly this many colour clusters
  double speckleFraction = 0;        // regions smaller than this share of the picture are merged away
  int speckleMinimum = 0;            // ... and never smaller than this many pixels
  bool smoothLabels = false;         // majority filter on the cluster map (photos)
  bool regionColours = false;        // each connected region filled with the mean of its own pixels (photos)
  bool flatSample = true;            // learn colours from flat pixels only (not from rims and fine strokes)
  int sampleSize = 6000;             // pixels k-means learns the colours from
  double mergeTolerance = 3.0;       // watershed: neighbouring regions closer than this (CIELAB) merge
  double cornerThreshold = 1.0;      // potrace alphamax for splines
  double curveTolerance = 0.2;       // potrace opttolerance
  int threshold = -1;                // bw: luminance at or below which a pixel is black; -1 = Otsu's
  int precision = 1;                 // decimals of the path coordinates (pixel mode: whole pixels); or kPrecisionBySize
  bool exactColours = true;          // a picture with no more distinct colours than the cap keeps them exactly
  bool stackOverTranslucent = true;  // stacked layers also run under half-transparent later layers
  double minPsnr = 0;                // pixel mode: near colours merge while the drawing keeps this PSNR; 0 = none
  bool exactOpacity = false;         // opacity to the thousandth where hundredths miss the 8-bit alpha
};

// The fine settings: each refines the preset's value when given.
struct FineSettings {
  std::optional<int> colors;              // --colors 2..256
  std::optional<int> speckle;             // --speckle 0..100000 (pixels)
  std::optional<double> cornerThreshold;  // --corner-threshold 0..1.34
  std::optional<double> curveTolerance;   // --curve-tolerance 0..5 (pixels)
  std::optional<int> threshold;           // --threshold 0..255
  std::optional<int> precision;           // --precision 0..3
  std::optional<double> minPsnr;          // --min-psnr 10..99 (dB)
};

// Where each fine setting's range lies; the parser and the help text use them.
inline constexpr int kMinColors = 2, kMaxColors = 256;
inline constexpr int kMaxSpeckle = 100000;
inline constexpr double kMaxCornerThreshold = 1.34;
inline constexpr double kMaxCurveTolerance = 5.0;
inline constexpr int kMaxPrecision = 3;
inline constexpr double kMinMinPsnr = 10, kMaxMinPsnr = 99;
// Precision chosen by the picture's size: from kPrecisionHalfSide pixels on the longer
// side, ends of segments on half pixels and curve handles on whole pixels; tenths below
// (a small picture's curves lie between its pixels).
inline constexpr int kPrecisionBySize = -1;
inline constexpr int kPrecisionHalfSide = 256;
inline constexpr int kMaxMaxPixels = 100'000'000;  // no picture has more (see image.h)

struct CommandLine {
  std::string input;
  std::string output;
  std::optional<Preset> preset;
  std::optional<Clustering> clustering;
  std::optional<Hierarchy> hierarchy;
  std::optional<CurveMode> mode;
  int maxMemoryMb = 0;  // --max-memory: the memory budget of this run; 0 = the default
  bool downscaleToBudget = false;  // --downscale-to-budget: a larger picture is traced scaled down
  int maxPixels = 0;  // --max-pixels: a larger picture is traced scaled down to this many (a preview); 0 = no bound
  FineSettings fine;
  bool help = false;
};

class UsageError : public std::exception {
 public:
  explicit UsageError(std::string m) : message_(std::move(m)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Parses the arguments after the program name; throws UsageError.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The preset's settings, refined by the options given with it. For the auto preset
// these are the settings without a picture; see chooseAuto() in auto.h.
TraceSettings resolve(const CommandLine& cl);
// The same without the fine settings.
TraceSettings resolvePreset(const CommandLine& cl);

// The speckle size in pixels for a picture of this many pixels.
int speckleArea(const TraceSettings& s, double pixels);

// Sets the fine settings that were given on the command line.
void applyFineSettings(const FineSettings& fine, TraceSettings& s);

std::string usageText();

}  // namespace vtracer
