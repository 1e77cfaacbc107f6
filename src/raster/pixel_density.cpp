/*
 * Writes a resolution into PNG or JPEG bytes that are already encoded, changing them in place. A
 * PNG loses every pHYs chunk found before its first IDAT and gets one new pHYs in pixels per metre
 * right after IHDR. A JPEG has the density fields of a JFIF APP0 segment that directly follows the
 * start marker overwritten in dots per inch. Both functions leave the bytes unchanged and return
 * false for a resolution outside 1 to kMaxDpi or for a file whose opening does not match.
 */
#include "raster/pixel_density.h"

#include <zlib.h>
#include <cmath>
#include <cstdint>

namespace {

std::uint32_t GetBE32(const QByteArray& b, qsizetype at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
  return v;
}

void PutBE32(QByteArray& b, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

QByteArray PngChunk(const char type[4], const QByteArray& data) {
  QByteArray chunk;
  PutBE32(chunk, static_cast<std::uint32_t>(data.size()));
  chunk.append(type, 4);
  chunk.append(data);
  // The CRC starts from zlib's initial value and covers the type and data but not the length.
  const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(chunk.constData() + 4),
                          static_cast<uInt>(chunk.size() - 4));
  PutBE32(chunk, static_cast<std::uint32_t>(crc));
  return chunk;
}

}  // namespace

// Example: 300 dpi is 300 / 0.0254 = 11811.02, rounded to 11811.
int PixelsPerMetre(int dpi) { return static_cast<int>(std::lround(dpi / 0.0254)); }

bool SetPngDensity(QByteArray& png, int dpi) {
  if (dpi < 1 || dpi > kMaxDpi) return false;
  static const QByteArray kSignature("\x89PNG\r\n\x1a\n", 8);
  // Signature, then IHDR: 4 length + 4 type + 13 data + 4 CRC.
  constexpr qsizetype kAfterIhdr = 8 + 25;
  if (!png.startsWith(kSignature) || png.size() < kAfterIhdr || png.mid(12, 4) != "IHDR" || GetBE32(png, 8) != 13)
    return false;
  // An existing pHYs must come before the first IDAT; drop it.
  for (qsizetype at = kAfterIhdr; at + 12 <= png.size();) {
    const qsizetype length = GetBE32(png, at);
    const QByteArray type = png.mid(at + 4, 4);
    // The walk stops at the first IDAT or at a length that would run past the end. Removing a
    // chunk leaves At where it is, so the next chunk is examined at the same place.
    if (type == "IDAT" || length > png.size() - at - 12) break;
    if (type == "pHYs") {
      png.remove(at, length + 12);
      continue;
    }
    at += length + 12;
  }
  QByteArray data;
  const auto ppm = static_cast<std::uint32_t>(PixelsPerMetre(dpi));
  PutBE32(data, ppm);
  PutBE32(data, ppm);
  data.append('\x01');  // unit: the metre
  png.insert(kAfterIhdr, PngChunk("pHYs", data));
  return true;
}

bool SetJpegDensity(QByteArray& jpeg, int dpi) {
  if (dpi < 1 || dpi > kMaxDpi) return false;
  // SOI, then APP0: FF E0, length, "JFIF\0", version (2), units, X density, Y density.
  if (jpeg.size() < 20 || static_cast<std::uint8_t>(jpeg[0]) != 0xFF || static_cast<std::uint8_t>(jpeg[1]) != 0xD8 ||
      static_cast<std::uint8_t>(jpeg[2]) != 0xFF || static_cast<std::uint8_t>(jpeg[3]) != 0xE0 ||
      jpeg.mid(6, 5) != QByteArray("JFIF\0", 5))
    return false;
  // Offsets 13 to 17 hold the unit byte, then the X and Y densities as big-endian 16-bit values.
  jpeg[13] = 1;  // dots per inch
  jpeg[14] = static_cast<char>(dpi >> 8);
  jpeg[15] = static_cast<char>(dpi & 0xFF);
  jpeg[16] = static_cast<char>(dpi >> 8);
  jpeg[17] = static_cast<char>(dpi & 0xFF);
  return true;
}
