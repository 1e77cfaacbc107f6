// The tracer's settings and the command line that chooses them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vtracer {

enum class Clustering { BlackWhite, ColorCluster, Watershed };
enum class Hierarchy { Cutout, Stacked };
enum class CurveMode { Pixel, Polygon, Spline };
enum class Preset { BlackWhite, Photo, Poster };

// Everything the engine needs to know; made from the command line by resolve().
struct TraceSettings {
  Clustering clustering = Clustering::ColorCluster;
  Hierarchy hierarchy = Hierarchy::Stacked;
  CurveMode mode = CurveMode::Spline;
  int maxColors = 32;            // upper bound for the colour count chosen from the picture
  double colorTolerance = 3.0;   // mean CIELAB error at which the colour count is enough
  int fixedColors = 0;           // > 0: exactly this many colour clusters
  double speckleFraction = 0;    // regions smaller than this share of the picture are merged away
  int speckleMinimum = 0;        // ... and never smaller than this many pixels
  bool smoothLabels = false;     // majority filter on the cluster map (photos)
  bool regionColours = false;    // each connected region filled with the mean of its own pixels (photos)
  bool flatSample = true;        // learn colours from flat pixels only (not from rims and fine strokes)
  int sampleSize = 6000;         // pixels k-means learns the colours from
  double mergeTolerance = 3.0;   // watershed: neighbouring regions closer than this (CIELAB) merge
  double cornerThreshold = 1.0;  // potrace alphamax for splines
  double curveTolerance = 0.2;   // potrace opttolerance
};

struct CommandLine {
  std::string input;
  std::string output;
  std::optional<Preset> preset;
  std::optional<Clustering> clustering;
  std::optional<Hierarchy> hierarchy;
  std::optional<CurveMode> mode;
  int maxMemoryMb = 0;  // --max-memory: the memory budget of this run; 0 = the default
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

// The preset's settings, refined by the options given with it.
TraceSettings resolve(const CommandLine& cl);

std::string usageText();

}  // namespace vtracer
