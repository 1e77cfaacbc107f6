// The GLib headers come first: Qt's "signals" keyword macro breaks them.
#include <librsvg/rsvg.h>

#include "raster/fit_size.h"

#include "raster/raster_sizes.h"
#include "raster/resize_svg.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// An empty size with the message; callers tell failure by a non-empty error.
FitSize Fail(const QString& text) { return {{}, text}; }

// Side of a computed size: rounded halves to even, at least 1.
int Side(double value) { return std::max(1, RoundHalfEven(value)); }

}  // namespace

// Box falls through to the return after the switch, so every value, including any not listed,
// yields a word.
QString FitModeWord(FitMode mode) {
  switch (mode) {
    case FitMode::Width:
      return QStringLiteral("width");
    case FitMode::Height:
      return QStringLiteral("height");
    case FitMode::Scale:
      return QStringLiteral("scale");
    case FitMode::Dpi:
      return QStringLiteral("dpi");
    case FitMode::Box:
      break;
  }
  return QStringLiteral("box");
}

std::optional<FitMode> FitModeFromWord(const QString& word) {
  // Matching ignores case, so "DPI" and "dpi" both give FitMode::Dpi.
  for (FitMode m : {FitMode::Box, FitMode::Width, FitMode::Height, FitMode::Scale, FitMode::Dpi})
    if (FitModeWord(m).compare(word, Qt::CaseInsensitive) == 0) return m;
  return std::nullopt;
}

FitSize ComputeFitSize(const FitRequest& r, QSizeF natural, QSizeF cssSize) {
  const bool hasNatural = natural.width() > 0 && natural.height() > 0;
  const QString noSize = QStringLiteral("the drawing has no size of its own (no width, height or viewBox)");
  double w = 0, h = 0;
  switch (r.mode) {
    case FitMode::Box:
      if (r.width < 1 || r.height < 1)
        return Fail(QStringLiteral("width and height must be at least 1 (%1x%2)").arg(r.width).arg(r.height));
      w = r.width, h = r.height;
      break;
    case FitMode::Width:
      if (r.width < 1) return Fail(QStringLiteral("the width must be at least 1 (%1)").arg(r.width));
      if (!hasNatural) return Fail(noSize);
      // The height keeps the drawing's proportions: natural 200 x 100 at width 300 gives 150.
      w = r.width, h = r.width * natural.height() / natural.width();
      break;
    case FitMode::Height:
      if (r.height < 1) return Fail(QStringLiteral("the height must be at least 1 (%1)").arg(r.height));
      if (!hasNatural) return Fail(noSize);
      h = r.height, w = r.height * natural.width() / natural.height();
      break;
    case FitMode::Scale:
      // Written as !(scale > 0) so NaN fails too.
      if (!(r.scale > 0) || !std::isfinite(r.scale))
        return Fail(QStringLiteral("the scale must be above 0 (%1)").arg(r.scale));
      if (!hasNatural) return Fail(noSize);
      w = natural.width() * r.scale, h = natural.height() * r.scale;
      break;
    case FitMode::Dpi:
      if (r.dpi < 1) return Fail(QStringLiteral("the resolution must be at least 1 DPI (%1)").arg(r.dpi));
      if (!(cssSize.width() > 0 && cssSize.height() > 0)) return Fail(noSize);
      // Physical inches times the resolution: 96 x 48 CSS pixels at 300 DPI gives 300 x 150.
      w = cssSize.width() / kCssPixelsPerInch * r.dpi, h = cssSize.height() / kCssPixelsPerInch * r.dpi;
      break;
  }
  // Checked before rounding, with half a pixel of slack for values that round down to the limit.
  if (w > kMaxPictureSide + 0.5 || h > kMaxPictureSide + 0.5)
    return Fail(QStringLiteral("%1x%2 is too large: at most %3 pixels a side")
                    .arg(std::llround(std::min(w, 1e12)))
                    .arg(std::llround(std::min(h, 1e12)))
                    .arg(kMaxPictureSide));
  // Side keeps each at least 1: natural 1000 x 1 at width 10 gives a height of 0.01, made 1.
  const QSize size(Side(w), Side(h));
  // The product is taken in long long so two large sides cannot overflow int.
  if (static_cast<long long>(size.width()) * size.height() > kMaxPicturePixels)
    return Fail(QStringLiteral("%1x%2 is too large: at most %3 pixels in all")
                    .arg(size.width())
                    .arg(size.height())
                    .arg(kMaxPicturePixels));
  return {size, {}};
}

NaturalSize CssNaturalSize(const SvgDocument& doc) {
  if (!doc.handle) return {};
  RsvgHandle* h = doc.handle.get();
  gboolean hasW = FALSE, hasH = FALSE, hasViewBox = FALSE;
  RsvgLength w{}, hh{};
  RsvgRectangle vb{};
  rsvg_handle_get_intrinsic_dimensions(h, &hasW, &w, &hasH, &hh, &hasViewBox, &vb);
  // Absolute units in CSS pixels; relative ones (%, em, ex) have no size here.
  auto css = [](const RsvgLength& l) -> double {
    // Percent, em, ex and any other relative unit fall to the default and give 0.
    switch (l.unit) {
      case RSVG_UNIT_PX:
        return l.length;
      case RSVG_UNIT_IN:
        return l.length * kCssPixelsPerInch;
      case RSVG_UNIT_CM:
        return l.length * kCssPixelsPerInch / 2.54;
      case RSVG_UNIT_MM:
        return l.length * kCssPixelsPerInch / 25.4;
      case RSVG_UNIT_PT:
        return l.length * kCssPixelsPerInch / 72.0;
      case RSVG_UNIT_PC:
        return l.length * kCssPixelsPerInch / 6.0;
      default:
        return 0;
    }
  };
  // A side is taken only when the document states it.
  const NaturalSize own{hasW ? css(w) : 0, hasH ? css(hh) : 0};
  if (!own.empty()) return own;
  // Only when the stated lengths give no size does a positive viewBox supply one.
  if (hasViewBox && vb.width > 0 && vb.height > 0) return NaturalSize{vb.width, vb.height};
  return {};
}

bool TrimTransparentMargins(RasterPicture& pic) {
  if (pic.empty()) return false;
  // Top and left start past any index and bottom and right at -1, so bottom < 0 afterwards means
  // no visible pixel.
  int top = pic.height, bottom = -1, left = pic.width, right = -1;
  for (int y = 0; y < pic.height; ++y) {
    const std::uint8_t* row = pic.row(y);
    int first = -1, last = -1;
    for (int x = 0; x < pic.width; ++x)
      if (row[x * 4 + 3] != 0) {
        first = x;
        break;
      }
    if (first < 0) continue;
    // The search from the right stops at First, which is known to be visible.
    for (int x = pic.width - 1; x >= first; --x)
      if (row[x * 4 + 3] != 0) {
        last = x;
        break;
      }
    top = std::min(top, y);
    bottom = y;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  if (bottom < 0) {
    // Turning an all-transparent picture into 1 x 1 counts as a cut unless it already was 1 x 1.
    const bool cut = pic.width != 1 || pic.height != 1;
    pic.allocate(1, 1);
    return cut;
  }
  const int w = right - left + 1, h = bottom - top + 1;
  // Nothing to cut: the picture is left untouched.
  if (w == pic.width && h == pic.height) return false;
  RasterPicture cropped;
  cropped.allocate(w, h);
  for (int y = 0; y < h; ++y)
    std::memcpy(cropped.row(y), pic.row(top + y) + static_cast<size_t>(left) * 4, static_cast<size_t>(w) * 4);
  pic = std::move(cropped);
  return true;
}
