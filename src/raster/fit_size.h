// How the output size follows from the drawing, besides the box of
// raster_sizes.h: one side given and the other following the drawing's
// proportions, a multiple of the drawing's own size, or its physical size at
// a resolution. And Trim, which crops the transparent margins of a rendered
// picture. Pure functions over plain values.
#pragma once

#include "raster/svg_render.h"

#include <QSize>
#include <QSizeF>
#include <QString>
#include <optional>

enum class FitMode {
  Box,     // the given width x height; the drawing is fitted inside (as always)
  Width,   // the given width; the height follows the drawing
  Height,  // the given height; the width follows the drawing
  Scale,   // the drawing's own size x Scale
  Dpi,     // the drawing's physical size at Dpi dots per inch
};

// CSS pixels an inch: an SVG length in px is 1/96 inch.
inline constexpr double kCssPixelsPerInch = 96.0;

struct FitRequest {
  FitMode mode = FitMode::Box;
  int width = 512;     // Box, Width
  int height = 512;    // Box, Height
  double scale = 1.0;  // Scale
  int dpi = 96;        // Dpi
};

// The words of the command line: "box", "width", "height", "scale", "dpi".
QString FitModeWord(FitMode mode);
std::optional<FitMode> FitModeFromWord(const QString& word);

struct FitSize {
  QSize size;     // valid when error is empty
  QString error;  // in English
};

// The output size for a drawing whose own size is Natural (Width, Height,
// Scale: in the same pixels as raster_sizes.h's intrinsic size) and whose
// physical size is CssSize in CSS pixels (Dpi). Computed sides round halves
// to the even neighbour and are at least 1. Errors: a given side below 1, a
// scale or resolution not above 0, a drawing without a size of its own when
// the mode needs one, a result beyond the renderer's limits.
FitSize ComputeFitSize(const FitRequest& request, QSizeF natural, QSizeF cssSize = {});

// The drawing's size in CSS pixels (absolute units at 96 per inch, px and
// unitless lengths as they are), else its viewBox size, else empty.
NaturalSize CssNaturalSize(const SvgDocument& doc);

// Crops Picture to the smallest rectangle holding every pixel that is not
// fully transparent. A picture with no such pixel becomes 1 x 1 transparent.
// True when anything was cut off.
bool TrimTransparentMargins(RasterPicture& picture);
