/*
 * Turns the size controls into the pixel sizes a batch renders. Field or list-row texts become
 * integers, and percent sides are scaled from the drawing's intrinsic size, which comes from the
 * SVG loader. OutputSizes passes each candidate's width and height through Side separately, so one
 * size can mix a pixel side with a percent side.
 */
#include "raster/raster_sizes.h"

#include "raster/svg_render.h"

#include <cmath>
#include <limits>

int RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::nearbyint(value);  // default rounding mode: to nearest, ties to even
  // std::nearbyint keeps out-of-range values as doubles, so they are clamped here before the cast.
  // NaN was returned as 0 first, because it compares false with both limits.
  if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

QSize DrawingSize(const QString& path) {
  SvgDocument doc = LoadSvgDocument(path);
  // QSize() is -1 x -1: a drawing without a size is 0 x 0.
  if (!doc.readOk || !doc.handle) return QSize(0, 0);
  const NaturalSize n = doc.naturalSize();
  return QSize(RoundHalfEven(n.width), RoundHalfEven(n.height));
}

int SizeTextToInt(const QString& text, int fallback) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok, 10);
  return ok ? v : fallback;
}

namespace {

// Pixel numbers pass through as given. A percent side is intrinsic x number / 100: 300 at 25 is
// 7500 / 100 = 75, and 25 at 50 is 12.5, which rounds to 12.
int Side(bool percent, int number, int intrinsic) {
  if (!percent) return number;
  // The product is taken in 64 bits so that large numbers cannot wrap.
  const double product = static_cast<double>(static_cast<long long>(intrinsic) * number);
  return RoundHalfEven(product / 100.0);
}

}  // namespace

QList<QSize> OutputSizes(const SizeSettings& s, QSize intrinsic) {
  QList<QPair<int, int>> candidates;
  if (s.listRows) {
    for (const auto& row : *s.listRows)
      candidates.append({SizeTextToInt(row.first, 100), SizeTextToInt(row.second, 100)});
  } else {
    candidates.append({SizeTextToInt(s.widthText, 0), SizeTextToInt(s.heightText, 0)});
  }
  QList<QSize> out;
  out.reserve(candidates.size());
  for (const auto& c : candidates)
    out.append(
        QSize(Side(s.widthPercent, c.first, intrinsic.width()), Side(s.heightPercent, c.second, intrinsic.height())));
  return out;
}

bool SizesNeedIntrinsic(const SizeSettings& s) { return s.widthPercent || s.heightPercent; }
