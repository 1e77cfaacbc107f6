/*
 * Writes a palette PNG by hand: the premultiplied BGRA picture is unpremultiplied to RGBA,
 * quantized and dithered by libimagequant, its indices packed into 1, 2, 4 or 8 bits a pixel,
 * compressed by libdeflate into a zlib stream and wrapped in IHDR, PLTE, optional tRNS, IDAT and
 * IEND chunks. When libimagequant reports the quality target unreachable, the full-colour
 * EncodePng takes over. Buffers are released as soon as their stage is done.
 */
#include "raster/encode_png_palette.h"

#include "raster/encoders.h"

#include <libdeflate.h>
#include <libimagequant.h>
#include <zlib.h>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kPaletteDeflateLevel = 12;
constexpr float kDitheringLevel = 1.0f;

void SetError(QString* error, const QString& text) {
  if (error) *error = text;
}

// Big-endian, as PNG stores lengths, sizes and CRCs.
void PutBE32(QByteArray& b, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PngChunk(QByteArray& png, const char type[4], const QByteArray& data) {
  PutBE32(png, static_cast<std::uint32_t>(data.size()));
  // The CRC covers the type and data but not the length, so it starts at the offset just after the
  // length.
  const qsizetype at = png.size();
  png.append(type, 4);
  png.append(data);
  const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(png.constData() + at),
                          static_cast<uInt>(png.size() - at));
  PutBE32(png, static_cast<std::uint32_t>(crc));
}

struct AttrDeleter {
  void operator()(liq_attr* p) const { liq_attr_destroy(p); }
};
struct ImageDeleter {
  void operator()(liq_image* p) const { liq_image_destroy(p); }
};
struct ResultDeleter {
  void operator()(liq_result* p) const { liq_result_destroy(p); }
};

}  // namespace

bool EncodePngPalette(const RasterPicture& pic, int quality, QByteArray& out, QString* error,
                      PalettePngOutcome* outcome) {
  if (pic.empty()) return SetError(error, QStringLiteral("empty picture")), false;
  PalettePngOutcome result;
  // Straight R,G,B,A, as libimagequant takes it.
  std::vector<std::uint8_t> rgba(pic.pixels.size());
  {
    const std::uint8_t* s = pic.pixels.data();
    std::uint8_t* d = rgba.data();
    for (size_t i = 0, n = pic.pixels.size() / 4; i < n; ++i, s += 4, d += 4) {
      const unsigned a = s[3];
      // Transparent pixels stay all zero because the vector starts zero-filled.
      if (a == 0) continue;  // zero already
      // Unpremultiplies with rounding and reorders to R first: alpha 128 with premultiplied red 64
      // gives (64*255+64)/128 = 128; min caps a channel that exceeds its alpha.
      d[0] = static_cast<std::uint8_t>(std::min(255u, (s[2] * 255u + a / 2) / a));
      d[1] = static_cast<std::uint8_t>(std::min(255u, (s[1] * 255u + a / 2) / a));
      d[2] = static_cast<std::uint8_t>(std::min(255u, (s[0] * 255u + a / 2) / a));
      d[3] = static_cast<std::uint8_t>(a);
    }
  }
  std::unique_ptr<liq_attr, AttrDeleter> attr(liq_attr_create());
  if (!attr) return SetError(error, QStringLiteral("palette encoder unavailable")), false;
  // The target runs from Quality up to 100; libimagequant returns LIQ_QUALITY_TOO_LOW when it
  // cannot reach the minimum.
  liq_set_quality(attr.get(), std::clamp(quality, 0, 100), 100);
  std::unique_ptr<liq_image, ImageDeleter> image(
      liq_image_create_rgba(attr.get(), rgba.data(), pic.width, pic.height, 0));
  if (!image) return SetError(error, QStringLiteral("palette encoder: the picture was refused")), false;
  liq_result* raw = nullptr;
  const liq_error quantized = liq_image_quantize(image.get(), attr.get(), &raw);
  // Owned at once, so every later return destroys it, the full-colour fallback included.
  std::unique_ptr<liq_result, ResultDeleter> res(raw);
  if (quantized == LIQ_QUALITY_TOO_LOW) {
    // No palette keeps the picture as asked: full colour says it as it is.
    if (outcome) *outcome = result;
    return EncodePng(pic, out, error);
  }
  if (quantized != LIQ_OK || !res)
    return SetError(error, QStringLiteral("palette encoder failed (error %1)").arg(static_cast<int>(quantized))), false;
  liq_set_dithering_level(res.get(), kDitheringLevel);
  std::vector<std::uint8_t> indices(static_cast<size_t>(pic.width) * pic.height);
  if (liq_write_remapped_image(res.get(), image.get(), indices.data(), indices.size()) != LIQ_OK)
    return SetError(error, QStringLiteral("palette encoder: remapping failed")), false;
  const liq_palette* palette = liq_get_palette(res.get());
  result.palette = true;
  result.quality = liq_get_remapping_quality(res.get());
  image.reset();
  rgba = {};

  const int colours = static_cast<int>(palette->count);
  // The fewest bits that index every entry: 3 colours take 2 bits, 17 take 8.
  const int bits = colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
  // Scanlines: filter byte 0, then the indices packed most significant first.
  const size_t rowBytes = (static_cast<size_t>(pic.width) * bits + 7) / 8 + 1;
  std::vector<std::uint8_t> rows(rowBytes * pic.height, 0);
  for (int y = 0; y < pic.height; ++y) {
    std::uint8_t* r = rows.data() + rowBytes * y + 1;
    const std::uint8_t* in = indices.data() + static_cast<size_t>(y) * pic.width;
    for (int x = 0; x < pic.width; ++x) {
      const int bit = x * bits;
      // The first pixel lands in the highest bits: at 2 bits x=0 shifts by 6 and x=3 by 0; the
      // zero-filled rows let bits be ORed in.
      r[bit / 8] |= static_cast<std::uint8_t>(in[x] << (8 - bits - bit % 8));
    }
  }
  indices = {};
  // The strongest level: the point of a palette is the bytes.
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(kPaletteDeflateLevel);
  if (!compressor) return SetError(error, QStringLiteral("out of memory")), false;
  QByteArray z(static_cast<qsizetype>(libdeflate_zlib_compress_bound(compressor, rows.size())), Qt::Uninitialized);
  const size_t zsize = libdeflate_zlib_compress(compressor, rows.data(), rows.size(), z.data(), static_cast<size_t>(z.size()));
  libdeflate_free_compressor(compressor);
  // libdeflate returns 0 when the output does not fit the buffer.
  if (zsize == 0) return SetError(error, QStringLiteral("PNG encoder: compression failed")), false;
  z.truncate(static_cast<qsizetype>(zsize));

  QByteArray plte, trns;
  int lastTranslucent = -1;
  for (int i = 0; i < colours; ++i) {
    const liq_color& c = palette->entries[i];
    plte.append(static_cast<char>(c.r));
    plte.append(static_cast<char>(c.g));
    plte.append(static_cast<char>(c.b));
    trns.append(static_cast<char>(c.a));
    if (c.a != 255) lastTranslucent = i;
  }
  // With every entry opaque, lastTranslucent stays -1 and trns ends up empty, so no tRNS chunk is
  // written.
  trns.truncate(lastTranslucent + 1);  // entries after the last translucent one are opaque

  out.clear();
  out.append("\x89PNG\r\n\x1a\n", 8);
  QByteArray ihdr;
  PutBE32(ihdr, static_cast<std::uint32_t>(pic.width));
  PutBE32(ihdr, static_cast<std::uint32_t>(pic.height));
  // The bit depth equals the index width chosen above, one of the 1, 2, 4 or 8 that PNG allows for
  // palette colour.
  ihdr.append(static_cast<char>(bits));
  ihdr.append("\x03\x00\x00\x00", 4);  // palette colour, deflate, no filter variant, no interlace
  PngChunk(out, "IHDR", ihdr);
  PngChunk(out, "PLTE", plte);
  if (!trns.isEmpty()) PngChunk(out, "tRNS", trns);
  PngChunk(out, "IDAT", z);
  PngChunk(out, "IEND", {});
  if (outcome) *outcome = result;
  return true;
}
