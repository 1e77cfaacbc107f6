// Picture encoders (PNG, JPEG, WEBP, BMP, ICO). Each returns the file's
// bytes, or false with a reason in *error.
#pragma once

#include "raster/svg_render.h"

#include <QByteArray>
#include <QString>
#include <vector>

// PNG settings, chosen by measurement (bench/RESULTS.md): rows unfiltered
// (filters made these pictures larger, not smaller), deflate by libdeflate.
struct PngSettings {
  int level = 6;  // libdeflate level, 1..12
};

bool EncodePng(const RasterPicture& pic, QByteArray& out, QString* error, PngSettings settings = {});
// Baseline JPEG, 4:2:0, Quality 1..100; no alpha: the picture is laid on white.
bool EncodeJpeg(const RasterPicture& pic, int quality, QByteArray& out, QString* error);
// WEBP settings, chosen by measurement at quality 80 (bench/RESULTS.md):
// method 2 instead of the library's 4 (no rate-distortion pass: about 2.5
// times faster), no alpha prediction filter (for drawings it found none
// worth its time), and spatial noise shaping at 60 instead of 50, which keeps
// icons at the fidelity of the library's defaults for about 4 % more bytes.
struct WebpSettings {
  int method = 2;          // 0 (fastest) .. 6
  int alphaFiltering = 0;  // 0 none, 1 fast, 2 best
  int snsStrength = 60;    // 0 .. 100
};

// Lossy WEBP at Quality (0..100) with the alpha channel kept exactly; at
// most 16383 pixels a side.
bool EncodeWebp(const RasterPicture& pic, int quality, QByteArray& out, QString* error, WebpSettings settings = {});
// Windows bitmap: 14-byte file header, 40-byte BITMAPINFOHEADER, 32 bits a
// pixel as B,G,R,A premultiplied, bottom-up rows, no colour table.
bool EncodeBmp(const RasterPicture& pic, QByteArray& out, QString* error);

// Lossless WEBP with alpha; at most 16383 pixels a side.
bool EncodeWebpLossless(const RasterPicture& pic, QByteArray& out, QString* error);

// An icon file holding every picture as one entry, in the given order: PNG
// for a side of 256, a 32-bit bitmap (straight B,G,R,A bottom-up with its
// 1-bit transparency mask) below, as icon readers expect. Sides 1..256.
inline constexpr int kMaxIcoSide = 256;
bool EncodeIco(const std::vector<RasterPicture>& pictures, QByteArray& out, QString* error);

// Decodes PNG bytes into a premultiplied picture (used for PDF pages).
bool DecodePng(const QByteArray& bytes, RasterPicture& out, QString* error);
