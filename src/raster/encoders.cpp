#include "encoders.h"

#include "svg_text.h"

#include <cstdlib>
#include <cstring>
#include <spng.h>
#include <turbojpeg.h>
#include <webp/encode.h>

namespace {

void SetError(QString* error, const QString& text) {
  if (error) *error = text;
}

// Un-premultiplies one colour channel: round(c * 255 / a), a > 0.
struct UnpremultiplyTable {
  std::uint8_t v[256][256];
  UnpremultiplyTable() {
    for (int a = 0; a < 256; ++a)
      for (int c = 0; c < 256; ++c)
        v[a][c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255, (c * 255 + a / 2) / a));
  }
};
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
    const std::uint8_t b = t[a][s[0]], g = t[a][s[1]], r = t[a][s[2]];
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

bool EncodePng(const RasterPicture& pic, QByteArray& out, QString* error, PngSettings settings) {
  if (pic.empty()) return SetError(error, QStringLiteral("empty picture")), false;
  std::vector<std::uint8_t> rgba(pic.pixels.size());
  ToStraight(pic, rgba.data(), true);
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  if (!ctx) return SetError(error, QStringLiteral("out of memory")), false;
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_set_option(ctx, SPNG_FILTER_CHOICE, settings.filtering ? SPNG_FILTER_CHOICE_ALL : SPNG_DISABLE_FILTERING);
  spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, settings.zlibLevel);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(pic.width);
  ihdr.height = static_cast<std::uint32_t>(pic.height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  int rc = spng_set_ihdr(ctx, &ihdr);
  if (rc == 0) rc = spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  bool ok = rc == 0;
  if (ok) {
    size_t size = 0;
    int err = 0;
    void* buf = spng_get_png_buffer(ctx, &size, &err);
    ok = buf && err == 0;
    if (ok) out = QByteArray(static_cast<const char*>(buf), static_cast<qsizetype>(size));
    std::free(buf);
    if (!ok) rc = err;
  }
  spng_ctx_free(ctx);
  if (!ok) SetError(error, QStringLiteral("PNG encoder: %1").arg(QString::fromUtf8(spng_strerror(rc))));
  return ok;
}

bool DecodePng(const QByteArray& bytes, RasterPicture& out, QString* error) {
  spng_ctx* ctx = spng_ctx_new(0);
  if (!ctx) return SetError(error, QStringLiteral("out of memory")), false;
  spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
  spng_set_image_limits(ctx, 32767, 32767);
  spng_set_chunk_limits(ctx, 64 << 20, 64 << 20);
  int rc = spng_set_png_buffer(ctx, bytes.constData(), static_cast<size_t>(bytes.size()));
  spng_ihdr ihdr{};
  if (rc == 0) rc = spng_get_ihdr(ctx, &ihdr);
  size_t size = 0;
  if (rc == 0) rc = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
  std::vector<std::uint8_t> rgba;
  if (rc == 0) {
    rgba.resize(size);
    rc = spng_decode_image(ctx, rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
  }
  spng_ctx_free(ctx);
  if (rc != 0) return SetError(error, QStringLiteral("not a valid PNG file (%1)").arg(QString::fromUtf8(spng_strerror(rc)))), false;
  const int w = static_cast<int>(ihdr.width), h = static_cast<int>(ihdr.height);
  out.width = w;
  out.height = h;
  out.pixels.resize(static_cast<size_t>(w) * h * 4);
  const std::uint8_t* s = rgba.data();
  std::uint8_t* d = out.pixels.data();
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
  if (pic.width > 65535 || pic.height > 65535)
    return SetError(error, QStringLiteral("JPEG allows at most 65535 pixels a side")), false;
  // Premultiplied colour over white: c + (255 - a).
  std::vector<std::uint8_t> bgrx(pic.pixels.size());
  const std::uint8_t* s = pic.pixels.data();
  std::uint8_t* d = bgrx.data();
  for (size_t i = 0, n = pic.pixels.size() / 4; i < n; ++i, s += 4, d += 4) {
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
  const int rc = tjCompress2(tj, bgrx.data(), pic.width, pic.width * 4, pic.height, TJPF_BGRX, &buf, &size, TJSAMP_420,
                             quality, 0);
  if (rc == 0) out = QByteArray(reinterpret_cast<const char*>(buf), static_cast<qsizetype>(size));
  else SetError(error, QStringLiteral("JPEG encoder: %1").arg(QString::fromUtf8(tjGetErrorStr2(tj))));
  tjFree(buf);
  tjDestroy(tj);
  return rc == 0;
}

bool EncodeWebp(const RasterPicture& pic, int quality, QByteArray& out, QString* error) {
  if (pic.empty()) return SetError(error, QStringLiteral("empty picture")), false;
  if (pic.width > WEBP_MAX_DIMENSION || pic.height > WEBP_MAX_DIMENSION)
    return SetError(error, QStringLiteral("WEBP allows at most %1 pixels a side").arg(WEBP_MAX_DIMENSION)), false;
  std::vector<std::uint8_t> bgra(pic.pixels.size());
  ToStraight(pic, bgra.data(), false);
  std::uint8_t* buf = nullptr;
  const size_t size = WebPEncodeBGRA(bgra.data(), pic.width, pic.height, pic.width * 4, static_cast<float>(quality), &buf);
  if (size > 0) out = QByteArray(reinterpret_cast<const char*>(buf), static_cast<qsizetype>(size));
  WebPFree(buf);
  if (size == 0) SetError(error, QStringLiteral("WEBP encoder failed"));
  return size > 0;
}

bool EncodeBmp(const RasterPicture& pic, QByteArray& out, QString* error) {
  if (pic.empty()) return SetError(error, QStringLiteral("empty picture")), false;
  const std::uint64_t imageSize = static_cast<std::uint64_t>(pic.width) * pic.height * 4;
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
  PutLE16(out, 1);                                        // planes
  PutLE16(out, 32);                                       // bits a pixel
  PutLE32(out, 0);                                        // BI_RGB
  PutLE32(out, static_cast<std::uint32_t>(imageSize));
  PutLE32(out, 0);  // horizontal resolution
  PutLE32(out, 0);  // vertical resolution
  PutLE32(out, 0);  // colours used
  PutLE32(out, 0);  // important colours
  for (int y = pic.height - 1; y >= 0; --y)
    out.append(reinterpret_cast<const char*>(pic.row(y)), static_cast<qsizetype>(pic.width) * 4);
  return true;
}

QByteArray Base64Lines76(const QByteArray& bytes) {
  const QByteArray b64 = bytes.toBase64();
  QByteArray out;
  out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
  for (qsizetype i = 0; i < b64.size(); i += 76) {
    const qsizetype n = std::min<qsizetype>(76, b64.size() - i);
    out.append(b64.constData() + i, n);
    if (n == 76) out.append("\r\n");
  }
  return out;
}

QByteArray MakeHtmlPage(const QByteArray& svgFileBytes, int width, int height, bool grayscale, const QString& title) {
  QByteArray text;
  for (const QString& line : SplitTextLines(DecodeSvgText(svgFileBytes))) {
    text.append(line.toUtf8());
    text.append("\r\n");
  }
  QByteArray page;
  page.append("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>");
  page.append(title.toUtf8());
  page.append("</title>\r\n</head>\r\n<body>\r\n<img style=\"");
  if (grayscale) page.append("filter:gray; -webkit-filter:grayscale(1); filter:grayscale(1); ");
  page.append("width:" + QByteArray::number(width) + "px;height:" + QByteArray::number(height) + "px\"");
  page.append('\r');
  page.append("src=\"data:image/svg+xml;base64,");
  page.append(Base64Lines76(text));
  page.append("\">\r\n</body>\r\n</html>\r\n");
  return page;
}
