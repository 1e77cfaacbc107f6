// Picture encoders and the HTML page. Each returns the file's bytes, or
// false with a reason in *error.
#pragma once

#include "raster/svg_render.h"

#include <QByteArray>
#include <QString>
#include <optional>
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

// The HTML page that embeds SvgFileBytes as a Base64 data address. The SVG
// text is read by the svg_text.h rule, its lines joined with CR LF (and one
// after the last), encoded as UTF-8 and Base64 with CR LF after every 76th
// character. Title is the program's title; Grayscale adds the CSS filters.
QByteArray MakeHtmlPage(const QByteArray& svgFileBytes, int width, int height, bool grayscale, const QString& title);

// Base64 with a CR LF after every 76th output character (also the last).
QByteArray Base64Lines76(const QByteArray& bytes);

// Lossless WEBP with alpha; at most 16383 pixels a side.
bool EncodeWebpLossless(const RasterPicture& pic, QByteArray& out, QString* error);

// An icon file holding every picture as one entry, in the given order: PNG
// for a side of 256, a 32-bit bitmap (straight B,G,R,A bottom-up with its
// 1-bit transparency mask) below, as icon readers expect. Sides 1..256.
inline constexpr int kMaxIcoSide = 256;
bool EncodeIco(const std::vector<RasterPicture>& pictures, QByteArray& out, QString* error);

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

// Decodes PNG bytes into a premultiplied picture (used for PDF pages).
bool DecodePng(const QByteArray& bytes, RasterPicture& out, QString* error);
