// The resolution recorded in an output file: PNG pHYs, JPEG JFIF density.
// Layout programs read it to place a picture at its physical size.
#pragma once

#include <QByteArray>

// Recorded when the user chose none: the CSS reference resolution.
inline constexpr int kDefaultDpi = 96;
// Largest resolution a JFIF header can hold.
inline constexpr int kMaxDpi = 65535;

// Dots per inch as pixels per metre, rounded: 300 -> 11811, 96 -> 3780.
int PixelsPerMetre(int dpi);

// Writes a pHYs chunk (pixels per metre, both axes) right after IHDR,
// replacing one already there. False when Png is not a PNG stream or Dpi is
// not 1..kMaxDpi.
bool SetPngDensity(QByteArray& png, int dpi);

// Sets the JFIF header's density to Dpi dots per inch on both axes. False
// when Jpeg does not start with a JFIF header or Dpi is not 1..kMaxDpi.
bool SetJpegDensity(QByteArray& jpeg, int dpi);
