#include "svg_writer.h"

#include <cmath>
#include <cstdio>

namespace vtracer {

void PathData::command(char c) {
  // A repeated l, c, h or v needs no letter; m is never repeated implicitly (it would mean l).
  if (c == last_ && c != 'm' && c != 'z' && lastWasNumber_) return;
  current_ += c;
  last_ = c;
  lastWasNumber_ = false;
  lastHadDot_ = false;
}

void PathData::number(long v) {
  char buf[32];
  const bool negative = v < 0;
  const unsigned long a = static_cast<unsigned long>(negative ? -v : v);
  const unsigned long whole = a / static_cast<unsigned long>(scale_);
  const unsigned long frac = a % static_cast<unsigned long>(scale_);
  int len = 0;
  if (negative) buf[len++] = '-';
  if (whole != 0 || frac == 0)
    len += std::snprintf(buf + len, sizeof buf - static_cast<std::size_t>(len), "%lu", whole);
  const bool dot = frac != 0;
  if (dot) {
    int digits = 0, tens = 1;
    for (; tens < scale_; tens *= 10) ++digits;
    len += std::snprintf(buf + len, sizeof buf - static_cast<std::size_t>(len), ".%0*lu", digits,
                         frac * static_cast<unsigned long>(tens / scale_));
    while (buf[len - 1] == '0') --len;  // 1.50 is 1.5
  }
  // A separator only where the two numbers would otherwise run together.
  if (lastWasNumber_ && !negative && !(buf[0] == '.' && lastHadDot_)) current_ += ' ';
  current_.append(buf, static_cast<std::size_t>(len));
  lastWasNumber_ = true;
  lastHadDot_ = dot;
}

void PathData::moveTo(double x, double y) {
  flushLine();
  const long X = round(x), Y = round(y);
  command('m');
  number(X - cx_);
  number(Y - cy_);
  cx_ = sx_ = X;
  cy_ = sy_ = Y;
}

void PathData::lineTo(double x, double y) {
  const long X = round(x), Y = round(y);
  const long ex = lineOpen_ ? lx_ : cx_, ey = lineOpen_ ? ly_ : cy_;
  if (X == ex && Y == ey) return;
  // A line going on in the same direction as the one before it (on the grid) only
  // moves that one's end: potrace ends a corner's lines halfway along each side.
  if (lineOpen_) {
    const long ax = lx_ - cx_, ay = ly_ - cy_, bx = X - lx_, by = Y - ly_;
    if (ax * by == ay * bx && ax * bx + ay * by > 0) {
      lx_ = X, ly_ = Y;
      return;
    }
    flushLine();
  }
  lineOpen_ = true;
  lx_ = X, ly_ = Y;
}

void PathData::flushLine() {
  if (!lineOpen_) return;
  lineOpen_ = false;
  const long X = lx_, Y = ly_;
  if (Y == cy_) {
    command('h');
    number(X - cx_);
  } else if (X == cx_) {
    command('v');
    number(Y - cy_);
  } else {
    command('l');
    number(X - cx_);
    number(Y - cy_);
  }
  cx_ = X, cy_ = Y;
}

void PathData::curveTo(double x1, double y1, double x2, double y2, double x, double y) {
  flushLine();
  const long X = round(x), Y = round(y);
  // Handles on their own grid, as the offsets from the curve's start that are written:
  // a handle moves the curve by at most 3/8 of its own move, so it needs less
  // precision than the ends.
  auto handle = [&](double v, long from) {
    const long step = scale_ / controlScale_;
    return from + std::lround(static_cast<double>(round(v) - from) / static_cast<double>(step)) * step;
  };
  const long X1 = handle(x1, cx_), Y1 = handle(y1, cy_), X2 = handle(x2, cx_), Y2 = handle(y2, cy_);
  command('c');
  number(X1 - cx_), number(Y1 - cy_), number(X2 - cx_), number(Y2 - cy_), number(X - cx_), number(Y - cy_);
  cx_ = X, cy_ = Y;
}

void PathData::closePath() {
  // z draws the line back to the start: a last line that ends there is left out.
  if (lineOpen_ && lx_ == sx_ && ly_ == sy_) lineOpen_ = false;
  flushLine();
  command('z');
  cx_ = sx_, cy_ = sy_;
}

void PathData::endShape() {
  flushLine();
  if (current_.size() >= kPieceLimit) {
    pieces_.push_back(std::move(current_));
    current_.clear();
    // A new element starts at the origin: its first m is absolute.
    cx_ = cy_ = sx_ = sy_ = 0;
    last_ = 0;
    lastWasNumber_ = lastHadDot_ = false;
  }
}

std::vector<std::string> PathData::take() {
  flushLine();
  if (!current_.empty()) pieces_.push_back(std::move(current_));
  current_.clear();
  return std::move(pieces_);
}

std::string colourText(const Colour& c) {
  char buf[8];
  if ((c.r >> 4) == (c.r & 15) && (c.g >> 4) == (c.g & 15) && (c.b >> 4) == (c.b & 15))
    std::snprintf(buf, sizeof buf, "#%x%x%x", c.r & 15, c.g & 15, c.b & 15);
  else
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

std::string svgHeader(int width, int height, bool strokes) {
  const std::string w = std::to_string(width), h = std::to_string(height);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w +
         " " + h + "\"" + (strokes ? " fill=\"none\"" : "") + " fill-rule=\"evenodd\">\n";
}

int opacityThousandths(float alpha, bool exactAlpha) {
  if (alpha >= 0.985f) return 1000;
  const long hundredths = std::lround(static_cast<double>(alpha) * 100) * 10;
  // Hundredths are within half a level of 255 of most alphas; the rest need a third digit.
  if (!exactAlpha || std::abs(static_cast<double>(hundredths) * 0.255 - static_cast<double>(alpha) * 255) <= 0.25)
    return static_cast<int>(hundredths);
  return static_cast<int>(std::lround(static_cast<double>(alpha) * 1000));
}

std::string svgLayer(const Layer& l) {
  // Opacity written as ".5", ".05" or ".502": a layer that rounds to nothing would be
  // invisible, so it is left out.
  const int thousandths = opacityThousandths(l.colour.alpha, l.exactAlpha);
  if (thousandths <= 0) return {};
  const std::string paint = l.stroked ? "stroke" : "fill";
  std::string attrs = "<path " + paint + "=\"" + colourText(l.colour) + "\"";
  if (thousandths < 1000) {
    char digits[5] = {'.', static_cast<char>('0' + thousandths / 100), static_cast<char>('0' + thousandths / 10 % 10),
                      static_cast<char>('0' + thousandths % 10), 0};
    std::size_t len = 4;
    while (digits[len - 1] == '0') --len;  // .50 is .5
    // A stroked layer's runs never overlap, so the element's opacity is its stroke's.
    attrs += std::string(" ") + (l.stroked ? "" : "fill-") + "opacity=\"" + std::string(digits, len) + "\"";
  }
  attrs += " d=\"";
  std::size_t total = 0;
  for (const auto& d : l.pathData) total += attrs.size() + d.size() + 4;
  std::string out;
  out.reserve(total);
  for (const auto& d : l.pathData) {
    out += attrs;
    out += d;
    out += "\"/>\n";
  }
  return out;
}

std::string svgFooter() { return "</svg>\n"; }

std::string svgDocument(int width, int height, const std::vector<Layer>& layers) {
  std::string out = svgHeader(width, height);
  for (const auto& l : layers) out += svgLayer(l);
  out += svgFooter();
  return out;
}

}  // namespace vtracer
