// TIFF pictures through libtiff: what print layouts take.
#pragma once

#include "raster/svg_render.h"

#include <QByteArray>
#include <QString>

// One page, 8-bit R,G,B and unassociated alpha (straight colours), deflate
// with the horizontal predictor, the resolution Dpi (1..65535) dots per inch
// recorded on both axes.
bool EncodeTiff(const RasterPicture& pic, int dpi, QByteArray& out, QString* error);

// Decodes a TIFF file's first page into a premultiplied picture; one of more
// than MaxPixels pixels is refused before its pixels are read.
bool DecodeTiff(const QByteArray& bytes, RasterPicture& out, QString* error, qint64 maxPixels = 1LL << 28);

// The bytes start a classic or big TIFF file ("II*\0", "MM\0*", "II+\0", "MM\0+").
bool LooksLikeTiff(const QByteArray& head);
