/*
 * Turns a premultiplied B,G,R,A RasterPicture into PNG, JPEG, lossy or lossless WEBP, BMP and ICO
 * bytes, and decodes PNG back into that premultiplied form. A shared 256 x 256 un-premultiply
 * table, built on first use, feeds the PNG scanline loop and ToStraight, which prepares the
 * straight pixels for WEBP and for icon bitmaps. PNG output is assembled chunk by chunk around one
 * libdeflate zlib stream, using a compressor cached per thread and level. EncodeIco reuses
 * EncodePng for entries with a 256-pixel side and IcoBitmap for the rest. Failures go through
 * SetError, which ignores a null error pointer.
 */
#include "raster/encoders.h"

#include <libdeflate.h>
#include <spng.h>
#include <turbojpeg.h>
#include <webp/encode.h>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void SetError(QString* error, const QString& text) {
  if (error) *error = text;
}

// Un-premultiplies one colour channel: round(c * 255 / a), a > 0.
// Built by stepping the quotient and remainder along each row instead of
// dividing for every entry: a program that encodes one picture pays for it.
struct UnpremultiplyTable {
  std::uint8_t v[256][256];
  UnpremultiplyTable() {
    // Row a = 0 has no quotient to take, so every entry maps to 0; callers handle alpha 0
    // themselves before looking up the table.
    std::memset(v[0], 0, sizeof v[0]);
    for (int a = 1; a < 256; ++a) {
      // Q and R are the quotient and remainder of (c * 255 + a / 2) / a, which is round-half-up of
      // c * 255 / a; at c = 0 that is (a / 2) / a.
      int q = (a / 2) / a, r = (a / 2) % a;  // c = 0
      const int stepQ = 255 / a, stepR = 255 % a;
      for (int c = 0; c < 256; ++c) {
        // Entries with c > a are not valid premultiplied values and would exceed 255 (a = 1, c = 2
        // gives 510), so they are clamped.
        v[a][c] = static_cast<std::uint8_t>(std::min(255, q));
        q += stepQ;
        r += stepR;
        // Carry the remainder into the quotient; e.g. a = 128, c = 64 ends with q = 16384 / 128 =
        // 128, the rounded 127.5.
        if (r >= a) r -= a, ++q;
      }
    }
  }
};
// A function-local static, so the 64 KiB table is built once, on the first call, with
// initialisation the language makes thread-safe.
const UnpremultiplyTable& Unpremul() {
  static const UnpremultiplyTable t;
  return t;
}

// Premultiplied B,G,R,A into straight R,G,B,A (SwapRB) or B,G,R,A.
void ToStraight(const RasterPicture& pic, std::uint8_t* out, bool swapRB) {
  const auto& t = Unpremul().v;
  const std::uint8_t* s = pic.pixels.data();
  const size_t n = static_cast<size_t>(pic.width) * pic.height;
  for (size_t i = 0; i < n; ++i, s += 4, out += 4) {
    const std::uint8_t a = s[3];
    if (a == 0) {  // most pixels of an icon are empty or opaque
      std::memset(out, 0, 4);
      continue;
    }
    // Alpha 255 skips the lookup; the table's row 255 would give the same value back.
    const std::uint8_t b = a == 255 ? s[0] : t[a][s[0]], g = a == 255 ? s[1] : t[a][s[1]],
                       r = a == 255 ? s[2] : t[a][s[2]];
    out[0] = swapRB ? r : b;
    out[1] = g;
    out[2] = swapRB ? b : r;
    out[3] = a;
  }
}

void PutLE16(QByteArray& b, std::uint16_t v) {
  b.append(static_cast<char>(v & 0xFF));
  b.append(static_cast<char>(v >> 8));
}
void PutLE32(QByteArray& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

namespace {

void PutBE32(QByteArray& b, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Writes the big-endian length, the type, the data and a CRC; the CRC covers type and data but not
// the length, as PNG requires.
void PngChunk(QByteArray& png, const char type[4], const char* data, size_t size) {
  PutBE32(png, static_cast<std::uint32_t>(size));
  // Remembers where the type starts so the CRC below skips the length field just written.
  const qsizetype at = png.size();
  png.append(type, 4);
  png.append(data, static_cast<qsizetype>(size));
  const std::uint32_t crc =
      static_cast<std::uint32_t>(libdeflate_crc32(0, png.constData() + at, static_cast<size_t>(png.size() - at)));
  PutBE32(png, crc);
}

// One compressor per thread and level: making one costs more than a small icon.
libdeflate_compressor* Compressor(int level) {
  // The destructor frees the compressor when the thread ends.
  struct Cache {
    int level = -1;
    libdeflate_compressor* c = nullptr;
    ~Cache() {
      if (c) libdeflate_free_compressor(c);
    }
  };
  thread_local Cache cache;
  if (cache.level != level) {
    if (cache.c) libdeflate_free_compressor(cache.c);
    cache.c = libdeflate_alloc_compressor(level);
    // A failed allocation leaves level at -1 so the next call tries again instead of returning a
    // cached null.
    cache.level = cache.c ? level : -1;
  }
  // The compressor stays owned by the cache: callers must not free it, and a later call on the
  // same thread with another level frees it.
  return cache.c;
}

}  // namespace

bool EncodePng(const RasterPicture& pic, QByteArray& out, QString* error, PngSettings settings) {
  if (pic.empty()) return SetError(error, QStringLiteral("empty picture")), false;
  // Scanlines: filter byte 0 ("none") + straight R,G,B,A.
  // Scratch buffers are not cleared first: every byte of Raw is written, and
  // the compressed stream touches only the start of Z.
  const size_t rowBytes = static_cast<size_t>(pic.width) * 4 + 1;
  // Each scanline is width * 4 + 1 bytes: a 3-pixel row takes 13.
  const size_t rawSize = rowBytes * pic.height;
  auto raw = std::make_unique_for_overwrite<std::uint8_t[]>(rawSize);
  for (int y = 0; y < pic.height; ++y) {
    std::uint8_t* r = raw.get() + rowBytes * y;
    r[0] = 0;
    const std::uint8_t* s = pic.row(y);
    std::uint8_t* d = r + 1;
    const auto& t = Unpremul().v;
    for (int x = 0; x < pic.width; ++x, s += 4, d += 4) {
      const std::uint8_t a = s[3];
      if (a == 0) {
        d[0] = d[1] = d[2] = d[3] = 0;
      } else if (a == 255) {
        // Opaque pixels need no division, only the swap from B,G,R to R,G,B.
        d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255;
      } else {
        // Partly transparent: each channel is un-premultiplied through the table, again written in
        // R,G,B order.
        d[0] = t[a][s[2]], d[1] = t[a][s[1]], d[2] = t[a][s[0]], d[3] = a;
      }
    }
  }
  libdeflate_compressor* c = Compressor(settings.level);
  // A null compressor means the allocation in Compressor failed.
  if (!c) return SetError(error, QStringLiteral("out of memory")), false;
  const size_t zBound = libdeflate_zlib_compress_bound(c, rawSize);
  auto z = std::make_unique_for_overwrite<std::uint8_t[]>(zBound);
  const size_t zsize = libdeflate_zlib_compress(c, raw.get(), rawSize, z.get(), zBound);
  // libdeflate returns 0 when the stream does not fit the output buffer.
  if (zsize == 0) return SetError(error, QStringLiteral("PNG encoder: compression failed")), false;
  // The raw scanlines are freed before the file is built, lowering peak memory.
  raw.reset();

  out.clear();
  // The 128 spare bytes cover the 8-byte signature, the 25-byte IHDR, the 12-byte IEND and the
  // 12-byte frame of the first IDAT.
  out.reserve(static_cast<qsizetype>(zsize + 128));
  out.append("\x89PNG\r\n\x1a\n", 8);
  QByteArray ihdr;
  PutBE32(ihdr, static_cast<std::uint32_t>(pic.width));
  PutBE32(ihdr, static_cast<std::uint32_t>(pic.height));
  ihdr.append("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter method variant, no interlace
  PngChunk(out, "IHDR", ihdr.constData(), static_cast<size_t>(ihdr.size()));
  // A chunk length must stay below 2^31, so the stream is split into IDAT chunks of at most 2^30
  // bytes; readers join consecutive IDATs.
  constexpr size_t kMaxChunk = size_t{1} << 30;
  for (size_t at = 0; at < zsize; at += kMaxChunk)
    PngChunk(out, "IDAT", reinterpret_cast<const char*>(z.get()) + at, std::min(kMaxChunk, zsize - at));
  PngChunk(out, "IEND", nullptr, 0);
  return true;
}

bool DecodePng(const QByteArray& bytes, RasterPicture& out, QString* error) {
  spng_ctx* ctx = spng_ctx_new(0);
  if (!ctx) return SetError(error, QStringLiteral("out of memory")), false;
  // CRC mismatches in critical and ancillary chunks alike make decoding fail.
  spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
  // Width and height above 32767 are refused, which also keeps them within int for the casts
  // below.
  spng_set_image_limits(ctx, 32767, 32767);
  spng_set_chunk_limits(ctx, 64 << 20, 64 << 20);
  int rc = spng_set_png_buffer(ctx, bytes.constData(), static_cast<size_t>(bytes.size()));
  spng_ihdr ihdr{};
  // Each step runs only if every earlier one succeeded, so rc holds the first failure.
  if (rc == 0) rc = spng_get_ihdr(ctx, &ihdr);
  size_t size = 0;
  if (rc == 0) rc = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
  std::vector<std::uint8_t> rgba;
  if (rc == 0) {
    rgba.resize(size);
    // SPNG_DECODE_TRNS turns a tRNS chunk into alpha, so palette, grey and RGB files with a
    // transparent colour decode with transparency.
    rc = spng_decode_image(ctx, rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
  }
  // The context is freed before rc is checked, so every path releases it.
  spng_ctx_free(ctx);
  if (rc != 0)
    return SetError(error, QStringLiteral("not a valid PNG file (%1)").arg(QString::fromUtf8(spng_strerror(rc)))),
           false;
  const int w = static_cast<int>(ihdr.width), h = static_cast<int>(ihdr.height);
  out.allocate(w, h);
  const std::uint8_t* s = rgba.data();
  std::uint8_t* d = out.pixels.data();
  // Premultiplies with rounding and reorders R,G,B into B,G,R: c = 200, a = 128 gives (25600 +
  // 127) / 255 = 100.
  for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i, s += 4, d += 4) {
    const unsigned a = s[3];
    d[0] = static_cast<std::uint8_t>((s[2] * a + 127) / 255);
    d[1] = static_cast<std::uint8_t>((s[1] * a + 127) / 255);
    d[2] = static_cast<std::uint8_t>((s[0] * a + 127) / 255);
    d[3] = static_cast<std::uint8_t>(a);
  }
  return true;
}

bool EncodeJpeg(const RasterPicture& pic, int quality, QByteArray& out, QString* error) {
  if (pic.empty()) return SetError(error, QStringLiteral("empty picture")), false;
  // JPEG stores each side in 16 bits.
  if (pic.width > 65535 || pic.height > 65535)
    return SetError(error, QStringLiteral("JPEG allows at most 65535 pixels a side")), false;
  // Premultiplied colour over white: c + (255 - a).
  auto bgrx = std::make_unique_for_overwrite<std::uint8_t[]>(pic.pixels.size());
  const std::uint8_t* s = pic.pixels.data();
  std::uint8_t* d = bgrx.get();
  for (size_t i = 0, n = pic.pixels.size() / 4; i < n; ++i, s += 4, d += 4) {
    // Compositing over white: c + 255 * (1 - a / 255) = c + 255 - a, e.g. c = 64, a = 128 gives
    // 191; for premultiplied input c <= a, so it stays within 255.
    const std::uint8_t inv = static_cast<std::uint8_t>(255 - s[3]);
    d[0] = static_cast<std::uint8_t>(s[0] + inv);
    d[1] = static_cast<std::uint8_t>(s[1] + inv);
    d[2] = static_cast<std::uint8_t>(s[2] + inv);
    d[3] = 255;
  }
  tjhandle tj = tjInitCompress();
  if (!tj) return SetError(error, QStringLiteral("JPEG encoder unavailable")), false;
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  // With buf null and flags 0, TurboJPEG allocates the output itself; the pitch is width * 4
  // bytes, matching the BGRX layout.
  const int rc =
      tjCompress2(tj, bgrx.get(), pic.width, pic.width * 4, pic.height, TJPF_BGRX, &buf, &size, TJSAMP_420, quality, 0);
  if (rc == 0)
    out = QByteArray(reinterpret_cast<const char*>(buf), static_cast<qsizetype>(size));
  else
    SetError(error, QStringLiteral("JPEG encoder: %1").arg(QString::fromUtf8(tjGetErrorStr2(tj))));
  // The library's buffer is copied into Out above, so it is released here on both paths, followed
  // by the handle.
  tjFree(buf);
  tjDestroy(tj);
  return rc == 0;
}

namespace {

// The picture as straight B,G,R,A for the WEBP coder; false for a size it cannot take.
// No clearing pass: every byte is written by the conversion.
bool WebpInput(const RasterPicture& pic, std::unique_ptr<std::uint8_t[]>& bgra, QString* error) {
  if (pic.empty()) return SetError(error, QStringLiteral("empty picture")), false;
  // WEBP_MAX_DIMENSION is 16383.
  if (pic.width > WEBP_MAX_DIMENSION || pic.height > WEBP_MAX_DIMENSION)
    return SetError(error, QStringLiteral("WEBP allows at most %1 pixels a side").arg(WEBP_MAX_DIMENSION)), false;
  bgra = std::make_unique_for_overwrite<std::uint8_t[]>(pic.pixels.size());
  ToStraight(pic, bgra.get(), false);
  return true;
}

// Takes the coder's buffer of Size bytes (0: it failed).
bool TakeWebpOutput(std::uint8_t* buf, size_t size, QByteArray& out, QString* error) {
  if (size > 0) out = QByteArray(reinterpret_cast<const char*>(buf), static_cast<qsizetype>(size));
  // The coder's buffer is released whether or not encoding succeeded, after its bytes have been
  // copied.
  WebPFree(buf);
  if (size == 0) SetError(error, QStringLiteral("WEBP encoder failed"));
  return size > 0;
}

}  // namespace

bool EncodeWebp(const RasterPicture& pic, int quality, QByteArray& out, QString* error, WebpSettings settings) {
  std::unique_ptr<std::uint8_t[]> bgra;
  if (!WebpInput(pic, bgra, error)) return false;
  WebPConfig config;
  // WebPConfigInit fills the library defaults; only the four fields below are overridden.
  if (!WebPConfigInit(&config)) return SetError(error, QStringLiteral("WEBP encoder unavailable")), false;
  config.quality = static_cast<float>(quality);
  config.method = settings.method;
  config.alpha_filtering = settings.alphaFiltering;
  config.sns_strength = settings.snsStrength;
  WebPPicture p;
  if (!WebPPictureInit(&p)) return SetError(error, QStringLiteral("WEBP encoder unavailable")), false;
  p.width = pic.width;
  p.height = pic.height;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  p.writer = WebPMemoryWrite;
  // WebPMemoryWrite appends each piece of output to the writer given through custom_ptr.
  p.custom_ptr = &writer;
  // Imported straight into the encoder's Y'CbCr planes and the alpha plane.
  const bool ok = WebPPictureImportBGRA(&p, bgra.get(), pic.width * 4) && WebPEncode(&config, &p);
  // The straight copy is no longer needed once imported.
  bgra.reset();
  if (ok) {
    out = QByteArray(reinterpret_cast<const char*>(writer.mem), static_cast<qsizetype>(writer.size));
  } else {
    SetError(error, p.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY
                        ? QStringLiteral("WEBP encoder: out of memory")
                        : QStringLiteral("WEBP encoder failed (error %1)").arg(static_cast<int>(p.error_code)));
  }
  // Writer and picture are released on both paths.
  WebPMemoryWriterClear(&writer);
  WebPPictureFree(&p);
  return ok;
}

bool EncodeBmp(const RasterPicture& pic, QByteArray& out, QString* error) {
  if (pic.empty()) return SetError(error, QStringLiteral("empty picture")), false;
  // Computed in 64 bits so a large width times height cannot overflow before the limit check.
  const std::uint64_t imageSize = static_cast<std::uint64_t>(pic.width) * pic.height * 4;
  // The file-size field is 32 bits and includes the 54 header bytes (14 + 40): a 100 x 100 picture
  // gives 40054.
  if (imageSize + 54 > 0xFFFFFFFFull) return SetError(error, QStringLiteral("too large for a bitmap file")), false;
  out.clear();
  out.reserve(static_cast<qsizetype>(imageSize + 54));
  // BITMAPFILEHEADER
  out.append("BM", 2);
  PutLE32(out, static_cast<std::uint32_t>(imageSize + 54));
  PutLE32(out, 0);   // reserved
  PutLE32(out, 54);  // offset of the pixels
  // BITMAPINFOHEADER
  PutLE32(out, 40);
  PutLE32(out, static_cast<std::uint32_t>(pic.width));
  PutLE32(out, static_cast<std::uint32_t>(pic.height));  // positive: bottom-up
  PutLE16(out, 1);                                       // planes
  PutLE16(out, 32);                                      // bits a pixel
  PutLE32(out, 0);                                       // BI_RGB
  PutLE32(out, static_cast<std::uint32_t>(imageSize));
  PutLE32(out, 0);  // horizontal resolution
  PutLE32(out, 0);  // vertical resolution
  PutLE32(out, 0);  // colours used
  PutLE32(out, 0);  // important colours
  // The last row is written first, matching the positive height in the header.
  for (int y = pic.height - 1; y >= 0; --y)
    out.append(reinterpret_cast<const char*>(pic.row(y)), static_cast<qsizetype>(pic.width) * 4);
  return true;
}

bool EncodeWebpLossless(const RasterPicture& pic, QByteArray& out, QString* error) {
  std::unique_ptr<std::uint8_t[]> bgra;
  if (!WebpInput(pic, bgra, error)) return false;
  std::uint8_t* buf = nullptr;
  // The library allocates Buf and returns its size, 0 on failure; TakeWebpOutput frees it either
  // way.
  const size_t size = WebPEncodeLosslessBGRA(bgra.get(), pic.width, pic.height, pic.width * 4, &buf);
  return TakeWebpOutput(buf, size, out, error);
}

namespace {

// One icon entry below 256: BITMAPINFOHEADER (height doubled for the mask),
// straight B,G,R,A rows bottom-up, then the AND mask, rows padded to 4 bytes.
QByteArray IcoBitmap(const RasterPicture& pic) {
  const int w = pic.width, h = pic.height;
  // The mask has one bit a pixel, each row padded to 32 bits: w = 20 gives 4 bytes, w = 33 gives
  // 8.
  const int maskRow = ((w + 31) / 32) * 4;
  QByteArray b;
  PutLE32(b, 40);
  PutLE32(b, static_cast<std::uint32_t>(w));
  // Doubled height covers the colour rows plus the mask rows stacked below them.
  PutLE32(b, static_cast<std::uint32_t>(h * 2));
  PutLE16(b, 1);
  PutLE16(b, 32);
  PutLE32(b, 0);
  PutLE32(b, static_cast<std::uint32_t>(w * h * 4 + maskRow * h));
  // Horizontal and vertical resolution, colours used and important colours, all zero.
  for (int i = 0; i < 4; ++i) PutLE32(b, 0);
  std::vector<std::uint8_t> straight(pic.pixels.size());
  // ToStraight zeroes every fully transparent pixel, colour included.
  ToStraight(pic, straight.data(), false);
  for (int y = h - 1; y >= 0; --y)
    b.append(reinterpret_cast<const char*>(straight.data()) + static_cast<size_t>(y) * w * 4, w * 4);
  for (int y = h - 1; y >= 0; --y) {
    QByteArray row(maskRow, '\0');
    const std::uint8_t* s = pic.row(y);
    for (int x = 0; x < w; ++x)
      if (s[x * 4 + 3] == 0) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
    b.append(row);
  }
  return b;
}

}  // namespace

bool EncodeIco(const std::vector<RasterPicture>& pictures, QByteArray& out, QString* error) {
  // The directory count field is 16 bits.
  if (pictures.empty() || pictures.size() > 0xFFFF) return SetError(error, QStringLiteral("no icon sizes")), false;
  std::vector<QByteArray> entries;
  for (const RasterPicture& pic : pictures) {
    if (pic.empty() || pic.width > kMaxIcoSide || pic.height > kMaxIcoSide)
      return SetError(error, QStringLiteral("an icon entry is 1 to %1 pixels a side").arg(kMaxIcoSide)), false;
    QByteArray bytes;
    // Either side at 256 makes the entry a PNG; EncodePng's error text is passed through
    // unchanged.
    if (pic.width == kMaxIcoSide || pic.height == kMaxIcoSide) {
      if (!EncodePng(pic, bytes, error)) return false;
    } else {
      bytes = IcoBitmap(pic);
    }
    entries.push_back(std::move(bytes));
  }
  out.clear();
  PutLE16(out, 0);  // reserved
  PutLE16(out, 1);  // icon
  PutLE16(out, static_cast<std::uint16_t>(pictures.size()));
  // Data starts after the 6-byte header and a 16-byte directory entry per picture: three pictures
  // put the first at offset 54.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * pictures.size());
  for (size_t i = 0; i < pictures.size(); ++i) {
    out.append(static_cast<char>(pictures[i].width & 0xFF));  // 256 is written as 0
    out.append(static_cast<char>(pictures[i].height & 0xFF));
    out.append('\0');  // no palette
    out.append('\0');
    PutLE16(out, 1);   // planes
    PutLE16(out, 32);  // bits a pixel
    PutLE32(out, static_cast<std::uint32_t>(entries[i].size()));
    PutLE32(out, offset);
    offset += static_cast<std::uint32_t>(entries[i].size());
  }
  // Entries follow in directory order, so each recorded offset matches where its bytes land.
  for (const QByteArray& e : entries) out.append(e);
  return true;
}
