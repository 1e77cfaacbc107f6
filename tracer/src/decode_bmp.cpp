// BMP, our own reader: uncompressed 1/4/8/16/24/32 bits, bit fields, RLE4/RLE8,
// Windows and OS/2 headers.
#include "decoders.h"

#include <algorithm>
#include <string>

namespace vtracer {
namespace {

// Widens the top byte before shifting, so a byte of 0x80 or more does not shift into the sign bit
// of int.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// One channel of a 16- or 32-bit pixel, picked out by its bit mask. A channel without
// a mask reads as `absent`: no colour of its kind, or full opacity for alpha.
struct MaskChannel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  uint8_t absent = 0;
  // shift counts the zero bits below the mask and bits counts the run of ones above them, so mask
  // 0x03e0 gives shift 5 and bits 5. A zero mask returns early, because the first loop would never
  // end.
  explicit MaskChannel(uint32_t m, uint8_t absentValue) : mask(m), absent(absentValue) {
    if (!m) return;
    while (!((m >> shift) & 1u)) ++shift;
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1u)) ++bits;
  }
  uint8_t get(uint32_t v) const {
    if (!mask) return absent;
    uint32_t x = (v & mask) >> shift;
    uint32_t maxv = bits >= 32 ? 0xffffffffu : ((1u << bits) - 1);
    // Scales the field to 0..255 with rounding: for 5 bits (maxv 31), value 31 gives (7905+15)/31
    // = 255 and value 16 gives (4080+15)/31 = 132.
    return static_cast<uint8_t>((x * 255 + maxv / 2) / maxv);
  }
};

}  // namespace

// Reads the header, builds a palette for indexed depths, then either decodes run-length commands
// or walks fixed-stride rows.
Image decodeBmp(const std::vector<std::uint8_t>& b, const MemoryBudget& budget) {
  auto need = [&](std::size_t n) {
    if (b.size() < n) throw DecodeError("BMP: the file is truncated");
  };
  // The 14-byte file header plus the smallest (12-byte OS/2) info header, so offsets 10 to 25 can
  // be read.
  need(14 + 12);
  const uint32_t dataOffset = le32(&b[10]);
  const uint32_t headerSize = le32(&b[14]);
  int64_t w = 0, h = 0;
  int bpp = 0;
  uint32_t compression = 0, colorsUsed = 0;
  uint32_t rMask = 0, gMask = 0, bMask = 0, aMask = 0;
  std::size_t paletteEntry = 4;
  // The 12-byte OS/2 header has 16-bit sizes, no compression field and 3-byte palette entries.
  if (headerSize == 12) {
    w = le16(&b[18]);
    h = static_cast<int16_t>(le16(&b[20]));
    bpp = le16(&b[24]);
    paletteEntry = 3;
  } else if (headerSize >= 40 && headerSize <= 124) {
    need(14 + headerSize);
    w = static_cast<int32_t>(le32(&b[18]));
    h = static_cast<int32_t>(le32(&b[22]));
    bpp = le16(&b[28]);
    compression = le32(&b[30]);
    colorsUsed = le32(&b[46]);
    // The masks sit at offset 54. They are inside headers of 52 bytes or more, or follow a 40-byte
    // header for compression 3 or 6. Alpha needs 56 bytes or compression 6.
    if (headerSize >= 52 || compression == 3 || compression == 6) {
      std::size_t maskAt = 14 + 40;
      need(maskAt + 16);
      rMask = le32(&b[maskAt]);
      gMask = le32(&b[maskAt + 4]);
      bMask = le32(&b[maskAt + 8]);
      if (headerSize >= 56 || compression == 6) aMask = le32(&b[maskAt + 12]);
    }
  } else {
    throw DecodeError("BMP: unsupported header");
  }
  // A negative height marks top-down row order, and its magnitude is the height.
  const bool topDown = h < 0;
  if (topDown) h = -h;
  if (w <= 0 || h <= 0) throw DecodeError("BMP: invalid size");
  checkSize(static_cast<uint64_t>(w), static_cast<uint64_t>(h), budget);
  Image img = blankImage(static_cast<uint64_t>(w), static_cast<uint64_t>(h));
  // Bottom-up files store the last row first, so stored row 0 of a 10-row picture lands at y = 9.
  auto put = [&](int64_t x, int64_t row, uint8_t r, uint8_t g, uint8_t bl, uint8_t a) {
    int64_t y = topDown ? row : h - 1 - row;
    uint8_t* d = img.rgba.data() + (static_cast<std::size_t>(y) * w + x) * 4;
    d[0] = r, d[1] = g, d[2] = bl, d[3] = a;
  };

  // Palette for indexed pictures.
  std::vector<uint8_t> pal;
  if (bpp <= 8) {
    if (bpp != 1 && bpp != 4 && bpp != 8) throw DecodeError("BMP: unsupported bit depth");
    // A colorsUsed of zero means the full table, for example 16 entries at 4 bits.
    std::size_t count = colorsUsed ? colorsUsed : (1u << bpp);
    if (count > 256) throw DecodeError("BMP: invalid palette");
    // With a 40-byte header and compression 3, the 12 mask bytes come before the palette.
    std::size_t palAt = 14 + headerSize + ((compression == 3 && headerSize == 40) ? 12 : 0);
    // Some writers declare more colours than they store: the palette ends where the
    // pixel data begins, and an index past its end is black like any unused one.
    if (dataOffset >= palAt) count = std::min<std::size_t>(count, (dataOffset - palAt) / paletteEntry);
    need(palAt + count * paletteEntry);
    // Always 256 entries, so any index up to 255 reads in bounds. Entries are stored blue-first
    // and reordered to RGB.
    pal.assign(256 * 3, 0);
    for (std::size_t i = 0; i < count; ++i) {
      pal[i * 3 + 0] = b[palAt + i * paletteEntry + 2];
      pal[i * 3 + 1] = b[palAt + i * paletteEntry + 1];
      pal[i * 3 + 2] = b[palAt + i * paletteEntry + 0];
    }
  }
  if (dataOffset >= b.size()) throw DecodeError("BMP: the file is truncated");

  // Only bottom-up run-length files are accepted.
  if (compression == 1 || compression == 2) {  // RLE8 / RLE4, always bottom-up
    if ((compression == 1 && bpp != 8) || (compression == 2 && bpp != 4) || topDown)
      throw DecodeError("BMP: invalid run-length encoding");
    // Pixels that the encoding skips stay transparent.
    std::size_t p = dataOffset;
    int64_t x = 0, row = 0;
    // Draws one index at the cursor. It drops pixels past the right edge or the last row but still
    // advances x.
    auto index = [&](int i) {
      if (x < w && row < h) put(x, row, pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2], 255);
      ++x;
    };
    // Each command is two bytes. A count above zero repeats v. A zero count escapes: 0 ends the
    // line, 1 ends the picture, 2 moves the cursor, and larger values start a literal run of that
    // many indices.
    while (p + 1 < b.size() && row < h) {
      uint8_t n = b[p], v = b[p + 1];
      p += 2;
      if (n > 0) {
        // In RLE4 the nibbles alternate: n = 5, v = 0x12 gives 1, 2, 1, 2, 1.
        for (int i = 0; i < n; ++i) index(compression == 1 ? v : (i % 2 == 0 ? v >> 4 : v & 15));
      } else if (v == 0) {
        x = 0, ++row;
      } else if (v == 1) {
        break;
      } else if (v == 2) {
        // A move needs two more bytes. Without them, decoding stops with what is already drawn.
        if (p + 1 >= b.size()) break;
        x += b[p], row += b[p + 1];
        p += 2;
      } else {
        // A literal run takes one byte per index in RLE8 and one nibble in RLE4, so 5 RLE4 indices
        // use 3 bytes.
        std::size_t bytesUsed = compression == 1 ? v : (v + 1u) / 2u;
        if (p + bytesUsed > b.size()) throw DecodeError("BMP: the file is truncated");
        for (int i = 0; i < v; ++i)
          index(compression == 1 ? b[p + i] : (i % 2 == 0 ? b[p + i / 2] >> 4 : b[p + i / 2] & 15));
        // Literal runs are padded to an even length: 3 bytes advance p by 4.
        p += (bytesUsed + 1) & ~std::size_t(1);
      }
    }
    return img;
  }
  if (compression != 0 && compression != 3 && compression != 6) throw DecodeError("BMP: unsupported compression");

  // Rows are padded to 4 bytes. At 24 bits, width 3 is 72 bits, (72+31)/32 = 3 words, so the
  // stride is 12 bytes.
  const std::size_t stride = ((static_cast<std::size_t>(w) * bpp + 31) / 32) * 4;
  need(dataOffset + stride * static_cast<std::size_t>(h));
  // Without masks, 16 bits defaults to 5-5-5 and 32 bits to 8-8-8. Both have no alpha mask, so
  // alpha reads as opaque.
  if (bpp == 16 && !rMask) rMask = 0x7c00, gMask = 0x03e0, bMask = 0x001f;
  if (bpp == 32 && !rMask) rMask = 0xff0000, gMask = 0xff00, bMask = 0xff;
  MaskChannel mr(rMask, 0), mg(gMask, 0), mb(bMask, 0), ma(aMask, 255);
  bool anyAlpha = false;
  for (int64_t row = 0; row < h; ++row) {
    const uint8_t* s = b.data() + dataOffset + stride * static_cast<std::size_t>(row);
    for (int64_t x = 0; x < w; ++x) {
      if (bpp <= 8) {
        int bitPos = static_cast<int>(x * bpp);
        // Indices are packed from the most significant bit. At 4 bits, x = 3 gives bitPos 12, byte
        // 1 and shift 0, which is the low nibble.
        int i = (s[bitPos / 8] >> (8 - bpp - bitPos % 8)) & ((1 << bpp) - 1);
        put(x, row, pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2], 255);
      } else if (bpp == 24) {
        const uint8_t* q = s + x * 3;
        put(x, row, q[2], q[1], q[0], 255);
      } else if (bpp == 16 || bpp == 32) {
        uint32_t v = bpp == 16 ? le16(s + x * 2) : le32(s + x * 4);
        uint8_t a = ma.get(v);
        // Tracks whether a real alpha mask produced any non-zero alpha.
        anyAlpha = anyAlpha || (aMask && a != 0);
        put(x, row, mr.get(v), mg.get(v), mb.get(v), a);
      } else {
        throw DecodeError("BMP: unsupported bit depth");
      }
    }
  }
  // An alpha mask whose every value is zero means the writer did not use alpha.
  if (aMask && !anyAlpha)
    for (std::size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
  return img;
}

}  // namespace vtracer
