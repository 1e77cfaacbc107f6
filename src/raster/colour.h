// Opaque colours: parsed from their text, and laid under a picture.
#pragma once

#include "raster/svg_render.h"

#include <QString>
#include <optional>

// An opaque colour.
struct Rgb {
  int red = 0, green = 0, blue = 0;
};
// "#rgb", "#rrggbb" or one of the basic colour names (white, black, red,
// green, blue, yellow, cyan, magenta, gray, silver, maroon, olive, navy,
// purple, teal, lime, aqua, fuchsia, orange; any letter case). Parsed here,
// not by the GUI library, so that glyphora-cli needs no display library.
std::optional<Rgb> ParseColour(const QString& text);

// Lays the picture on an opaque colour: every pixel becomes opaque.
void LayOnBackground(RasterPicture& pic, Rgb colour);
