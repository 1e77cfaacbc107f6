// AVIF pictures through libavif (AV1 by the codec libavif finds: libaom here).
#pragma once

#include "raster/svg_render.h"

#include <QByteArray>
#include <QString>

// Encoder speed, 0 (slowest, smallest) .. 10 (fastest): bench/RESULTS.md.
struct AvifSettings {
  int speed = 6;
};

// Lossy AVIF at Quality 0..100 (as WEBP takes it; colour and alpha alike,
// full range 4:4:4), or Lossless (identity matrix, every pixel exact). Alpha kept.
bool EncodeAvif(const RasterPicture& pic, int quality, bool lossless, QByteArray& out, QString* error,
                AvifSettings settings = {});

// Decodes an AVIF file's first picture into a premultiplied picture. A
// picture of more than MaxPixels pixels is refused before it is decoded.
bool DecodeAvif(const QByteArray& bytes, RasterPicture& out, QString* error, qint64 maxPixels = 1LL << 28);

// The bytes start an AVIF file (an ISO box "ftyp" of brand avif or avis).
bool LooksLikeAvif(const QByteArray& head);
