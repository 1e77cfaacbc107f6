// Palette PNG (8 bits or fewer a pixel) through libimagequant, as pngquant
// makes them: icons at a fraction of the bytes of full colour.
#pragma once

#include "raster/svg_render.h"

#include <QByteArray>
#include <QString>

struct PalettePngOutcome {
  bool palette = false;  // false: the target was not met, the file is full colour
  int quality = 0;       // the palette's quality 0..100 as libimagequant measures it
};

// At most 256 colours (alpha included in each), chosen so that the picture
// keeps at least Quality (0..100, libimagequant's measure); dithered. When
// no palette reaches Quality, the picture is written as a full-colour PNG
// instead and Outcome says so. Indices take 1, 2, 4 or 8 bits by the
// palette's size.
bool EncodePngPalette(const RasterPicture& pic, int quality, QByteArray& out, QString* error,
                      PalettePngOutcome* outcome = nullptr);
