// Compact SVG path data and the SVG document around it.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "labels.h"

namespace vtracer {

// Path data with relative commands and the fewest characters: coordinates are kept
// on a grid of 1/scale pixel (scale 1, 2, 10, 100 or 1000) and written as differences
// of rounded positions, so rounding never drifts along a long outline. A curve's
// handles may lie on a coarser grid of 1/controlScale pixel (a divisor of scale),
// counted from the curve's start. Coordinates given are multiplied by unit
// first (an outline traced at several times the picture's size is written at its
// size). Consecutive lines in one direction are written as one.
class PathData {
 public:
  explicit PathData(int scale, double unit = 1.0, int controlScale = 0)
      : scale_(scale), controlScale_(controlScale > 0 ? controlScale : scale), unit_(unit) {}

  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void curveTo(double x1, double y1, double x2, double y2, double x, double y);
  void closePath();
  // A point between complete shapes (an outline with its holes) where the data may
  // be split into another path element, which keeps each attribute small.
  void endShape();

  bool empty() const { return pieces_.empty() && current_.empty() && !lineOpen_; }
  // Characters written so far.
  std::size_t size() {
    flushLine();
    std::size_t n = current_.size();
    for (const auto& p : pieces_) n += p.size();
    return n;
  }
  std::vector<std::string> take();

  // Each path element stays below this many characters (librsvg refuses ~10 MB).
  static constexpr std::size_t kPieceLimit = 256 * 1024;

 private:
  long round(double v) const { return std::lround(v * unit_ * scale_); }
  void command(char c);
  void flushLine();
  void number(long v);

  int scale_;
  int controlScale_;
  double unit_;
  std::string current_;
  std::vector<std::string> pieces_;
  long cx_ = 0, cy_ = 0;  // current point, grid units
  long sx_ = 0, sy_ = 0;  // start of the open subpath
  bool lineOpen_ = false;  // a line to (lx_, ly_) not written yet: the next may extend it
  long lx_ = 0, ly_ = 0;
  char last_ = 0;         // last command letter written
  bool lastHadDot_ = false;
  bool lastWasNumber_ = false;
};

struct Layer {
  Colour colour;
  std::vector<std::string> pathData;
  // Drawn as one-pixel-wide strokes along runs of pixels instead of filled outlines.
  bool stroked = false;
  // Opacity to the thousandth where hundredths would not give the picture's 8-bit alpha.
  bool exactAlpha = false;
};

// The opacity a layer of this alpha is drawn with, in thousandths (1000: opaque, written
// without one): hundredths, or with exactAlpha a third digit where hundredths miss.
int opacityThousandths(float alpha, bool exactAlpha);

std::string colourText(const Colour& c);
std::string svgDocument(int width, int height, const std::vector<Layer>& layers);
// The same document in parts, so a large drawing can be written a layer at a time:
// the header, each layer's path elements, the end.
// strokes: some layers may be stroked; their fill is none (filled layers name theirs).
std::string svgHeader(int width, int height, bool strokes = false);
std::string svgLayer(const Layer& layer);
std::string svgFooter();

}  // namespace vtracer
