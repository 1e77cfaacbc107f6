// The GLib headers come first: Qt's "signals" keyword macro breaks them.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include "raster/picture_decoder.h"

#include "platform/platform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Little- and big-endian reads at a byte offset. None of them checks bounds, so each caller must
// first make sure those bytes exist.
std::uint32_t Le16(const QByteArray& b, qsizetype at) {
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8;
}
std::uint32_t Le32(const QByteArray& b, qsizetype at) { return Le16(b, at) | Le16(b, at + 2) << 16; }
std::uint32_t Be16(const QByteArray& b, qsizetype at) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at])) << 8 | static_cast<std::uint8_t>(b[at + 1]);
}
// The first byte is widened to unsigned before the 24-bit shift, so a high bit does not land in a
// signed int.
std::uint32_t Be32(const QByteArray& b, qsizetype at) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at])) << 24 |
         static_cast<std::uint8_t>(b[at + 1]) << 16 | static_cast<std::uint8_t>(b[at + 2]) << 8 |
         static_cast<std::uint8_t>(b[at + 3]);
}

enum class Kind { None, Png, Jpeg, Gif, Bmp, Webp, Tiff };

// The kind comes from the leading signature bytes only. The WEBP test needs 12 bytes because its
// tag sits at offset 8.
Kind KindOf(const QByteArray& b) {
  if (b.startsWith("\x89PNG\r\n\x1a\n")) return Kind::Png;
  if (b.startsWith("\xFF\xD8\xFF")) return Kind::Jpeg;
  if (b.startsWith("GIF87a") || b.startsWith("GIF89a")) return Kind::Gif;
  if (b.startsWith("BM")) return Kind::Bmp;
  if (b.size() >= 12 && b.startsWith("RIFF") && b.mid(8, 4) == "WEBP") return Kind::Webp;
  // The TIFF signatures contain a NUL byte, so they are built with an explicit length of four.
  if (b.startsWith(QByteArray("II*\0", 4)) || b.startsWith(QByteArray("MM\0*", 4))) return Kind::Tiff;
  return Kind::None;
}

// The first picture's width and height tags of a classic TIFF file.
bool TiffSize(const QByteArray& b, std::uint64_t& w, std::uint64_t& h) {
  // "II" marks little-endian and "MM" big-endian. The lambdas read nothing until after the size
  // check below.
  const bool le = b.startsWith("II");
  auto u16 = [&](qsizetype at) { return le ? Le16(b, at) : Be16(b, at); };
  auto u32 = [&](qsizetype at) { return le ? Le32(b, at) : Be32(b, at); };
  if (b.size() < 8) return false;
  const qsizetype ifd = u32(4);
  // The first directory's offset is stored at byte 4. It must lie past the 8-byte header and leave
  // room for the 2-byte entry count.
  if (ifd < 8 || ifd + 2 > b.size()) return false;
  const qsizetype entries = u16(ifd);
  w = h = 0;
  for (qsizetype i = 0; i < entries; ++i) {
    // Each 12-byte entry holds tag, type, count and value. Tags 256 and 257 are width and height,
    // and a later duplicate replaces an earlier one. Any type other than SHORT or LONG gives 0,
    // which fails the final test.
    const qsizetype e = ifd + 2 + i * 12;
    if (e + 12 > b.size()) return false;
    const std::uint32_t tag = u16(e), type = u16(e + 2);
    if (tag != 256 && tag != 257) continue;
    // SHORT values sit in the first two bytes of the value field, LONG in all four.
    const std::uint64_t v = type == 3 ? u16(e + 8) : type == 4 ? u32(e + 8) : 0;
    (tag == 256 ? w : h) = v;
  }
  return w > 0 && h > 0;
}

// A GIF's pictures may reach past its logical screen: the largest extent counts.
void GifExtent(const QByteArray& b, std::uint64_t& w, std::uint64_t& h) {
  // Starts from the logical screen size. The high bit of byte 10 announces a global colour table
  // of 3 x 2^(n + 1) bytes after the 13-byte header, where n is the low three bits of that byte.
  w = Le16(b, 6), h = Le16(b, 8);
  qsizetype p = 13;
  if (b[10] & 0x80) p += 3 << ((b[10] & 7) + 1);
  // Skips length-prefixed sub-blocks up to and including the zero-length terminator.
  auto skipBlocks = [&] {
    while (p < b.size() && b[p] != 0) p += 1 + static_cast<std::uint8_t>(b[p]);
    ++p;
  };
  while (p < b.size()) {
    if (b[p] == 0x21) {  // extension
      p += 2;
      skipBlocks();
    } else if (b[p] == 0x2C && p + 10 <= b.size()) {  // image descriptor
      w = std::max<std::uint64_t>(w, Le16(b, p + 1) + Le16(b, p + 5));
      h = std::max<std::uint64_t>(h, Le16(b, p + 3) + Le16(b, p + 7));
      const int flags = static_cast<std::uint8_t>(b[p + 9]);
      p += 10 + ((flags & 0x80) ? 3 << ((flags & 7) + 1) : 0) + 1;
      skipBlocks();
    } else {
      // The trailer or any unknown byte ends the walk.
      break;
    }
  }
}

// The picture's size from its header; false when the header cannot be read.
bool HeaderSize(const QByteArray& b, Kind kind, std::uint64_t& w, std::uint64_t& h) {
  switch (kind) {
    case Kind::Png:
      if (b.size() < 24 || b.mid(12, 4) != "IHDR") return false;
      w = Be32(b, 16), h = Be32(b, 20);
      return true;
    case Kind::Jpeg: {
      tjhandle tj = tjInitDecompress();
      int jw = 0, jh = 0, subsamp = 0, colorspace = 0;
      const bool ok =
          tj && tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(b.constData()),
                                    static_cast<unsigned long>(b.size()), &jw, &jh, &subsamp, &colorspace) == 0;
      if (tj) tjDestroy(tj);
      w = static_cast<std::uint64_t>(std::max(jw, 0)), h = static_cast<std::uint64_t>(std::max(jh, 0));
      return ok;
    }
    case Kind::Gif:
      if (b.size() < 13) return false;
      GifExtent(b, w, h);
      return true;
    case Kind::Bmp:
      if (b.size() < 26) return false;
      // A 12-byte DIB header stores 16-bit sizes. Larger headers store signed 32-bit sizes, with a
      // negative height meaning top-down rows, so the magnitude is taken in 64 bits and the most
      // negative value cannot overflow.
      if (Le32(b, 14) == 12) {
        w = Le16(b, 18), h = Le16(b, 20);
      } else {
        w = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(Le32(b, 18)))));
        h = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(Le32(b, 22)))));
      }
      return true;
    case Kind::Webp: {
      int ww = 0, wh = 0;
      const bool ok = WebPGetInfo(reinterpret_cast<const std::uint8_t*>(b.constData()), b.size(), &ww, &wh);
      w = static_cast<std::uint64_t>(ww), h = static_cast<std::uint64_t>(wh);
      return ok;
    }
    case Kind::Tiff:
      return TiffSize(b, w, h);
    case Kind::None:
      break;
  }
  return false;
}

// What a decoder of this file reads: overlays are PNG, JPEG, WEBP, GIF or
// BMP; pictures (the Vectorize inputs) TIFF as well.
enum class Reading { Overlay, Picture };

OverlayResult CheckHeader(const QByteArray& b, qint64 budget, Reading reading = Reading::Overlay) {
  OverlayResult r;
  std::uint64_t w = 0, h = 0;
  const Kind kind = KindOf(b);
  // TIFF is refused for overlays even when its header reads, and a zero width or height counts as
  // unreadable.
  if ((kind == Kind::Tiff && reading == Reading::Overlay) || !HeaderSize(b, kind, w, h) || w == 0 || h == 0) {
    r.error = reading == Reading::Overlay ? QStringLiteral("not a readable PNG, JPEG, WEBP, GIF or BMP picture")
                                          : QStringLiteral("not a readable PNG, JPEG, TIFF, WEBP, GIF or BMP picture");
    return r;
  }
  // Example: 4000 x 3000 pixels need 96,000,000 bytes, reported as 92 MB after rounding up to
  // whole mebibytes, while the budget is reported rounded down. Each side is also capped at 2^20
  // pixels, which keeps both within int.
  const std::uint64_t need = w * h * kOverlayBytesPerPixel;
  if (w > (1u << 20) || h > (1u << 20) || need > static_cast<std::uint64_t>(budget)) {
    r.overBudget = true;
    r.error = QStringLiteral(
                  "the %1 is too large for the memory budget (%2 x %3 pixels need about %4 MB; "
                  "the budget is %5 MB)")
                  .arg(reading == Reading::Overlay ? QStringLiteral("overlay") : QStringLiteral("picture"))
                  .arg(w)
                  .arg(h)
                  .arg((need + (1 << 20) - 1) >> 20)
                  .arg(budget >> 20);
    return r;
  }
  r.ok = true;
  r.width = static_cast<int>(w), r.height = static_cast<int>(h);
  return r;
}

// Rows of straight R,G,B(,A) into premultiplied B,G,R,A.
void PremultiplyRows(const std::uint8_t* src, int srcStride, int channels, int w, int h, RasterPicture& out) {
  // Rows are read through SrcStride because source rows can be padded. R and B swap places, and
  // each colour is scaled by alpha with rounding: 200 at alpha 128 gives (25600 + 127) / 255 =
  // 100. Three-channel input counts as opaque.
  out.allocate(w, h);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* s = src + static_cast<size_t>(y) * srcStride;
    std::uint8_t* d = out.row(y);
    for (int x = 0; x < w; ++x, s += channels, d += 4) {
      const unsigned a = channels == 4 ? s[3] : 255;
      d[0] = static_cast<std::uint8_t>((s[2] * a + 127) / 255);
      d[1] = static_cast<std::uint8_t>((s[1] * a + 127) / 255);
      d[2] = static_cast<std::uint8_t>((s[0] * a + 127) / 255);
      d[3] = static_cast<std::uint8_t>(a);
    }
  }
}

bool DecodeWebp(const QByteArray& bytes, int w, int h, RasterPicture& out) {
  out.allocate(w, h);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
  // Decodes straight B,G,R,A directly into the picture at the header's size, then premultiplies in
  // place with the same rounding as PremultiplyRows.
  if (!WebPDecodeBGRAInto(data, bytes.size(), out.pixels.data(), out.pixels.size(), w * 4)) return false;
  for (size_t i = 0; i < out.pixels.size(); i += 4) {  // premultiplied in place
    std::uint8_t* p = &out.pixels[i];
    for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * p[3] + 127) / 255);
  }
  return true;
}

// True when an APP14 "Adobe" segment precedes the picture: its CMYK is stored
// inverted (0 is full ink), as in every YCCK file.
bool HasAdobeMarker(const QByteArray& b) {
  // Walks the segments after the two-byte start marker. Each big-endian length counts its own two
  // bytes, so the next marker lies 2 + length further on. The walk stops at start of scan, at end
  // of image, or at a byte that is not a marker.
  qsizetype p = 2;
  while (p + 4 <= b.size() && static_cast<std::uint8_t>(b[p]) == 0xFF) {
    const std::uint8_t marker = static_cast<std::uint8_t>(b[p + 1]);
    if (marker == 0xDA || marker == 0xD9) break;
    const qsizetype len = static_cast<std::uint8_t>(b[p + 2]) << 8 | static_cast<std::uint8_t>(b[p + 3]);
    if (marker == 0xEE && b.mid(p + 4, 5) == "Adobe") return true;
    p += 2 + len;
  }
  return false;
}

// The smallest of the decoder's own reduced scales (1/2, 1/4, 1/8, ...) at
// which the longer side still has MinSide pixels; the full size without one.
void JpegScaledSize(int& w, int& h, int minSide) {
  if (minSide <= 0) return;
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  int bestW = w, bestH = h;
  // Only reducing factors are considered, and the one with the smallest width whose longer side
  // still reaches MinSide wins. Example, 4000 x 3000 with MinSide 600: a 1/8 factor gives 500 and
  // is passed over, while a 1/4 factor gives 1000 x 750.
  for (int i = 0; factors && i < count; ++i) {
    const tjscalingfactor f = factors[i];
    if (f.num >= f.denom) continue;
    const int sw = TJSCALED(w, f), sh = TJSCALED(h, f);
    if (std::max(sw, sh) >= minSide && sw >= 1 && sh >= 1 && sw < bestW) bestW = sw, bestH = sh;
  }
  w = bestW, h = bestH;
}

// MinSide > 0: at a reduced scale (see JpegScaledSize), which costs a
// fraction of the full decode.
bool DecodeJpeg(const QByteArray& bytes, int w, int h, RasterPicture& out, int minSide = 0) {
  tjhandle tj = tjInitDecompress();
  if (!tj) return false;
  int jw = 0, jh = 0, subsamp = 0, colorspace = 0;
  auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.constData()));
  bool ok = tjDecompressHeader3(tj, data, bytes.size(), &jw, &jh, &subsamp, &colorspace) == 0 && jw == w && jh == h;
  const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
  if (ok) {
    JpegScaledSize(w, h, minSide);
    // No alpha: B,G,R,A straight is already premultiplied.
    out.allocate(w, h);
    // Asking for the scaled size makes the library decode at that scaling factor. CMYK files
    // decode to four ink bytes a pixel in place of B,G,R,A.
    ok = tjDecompress2(tj, data, bytes.size(), out.pixels.data(), w, w * 4, h, cmyk ? TJPF_CMYK : TJPF_BGRA, 0) == 0;
  }
  tjDestroy(tj);
  if (ok && cmyk) {
    const bool inverted = colorspace == TJCS_YCCK || HasAdobeMarker(bytes);
    for (size_t i = 0; i < out.pixels.size(); i += 4) {
      std::uint8_t* p = &out.pixels[i];
      int c = p[0], m = p[1], y = p[2], k = p[3];
      // After this step each value is 255 minus its ink, so each colour is its channel times
      // black's channel. Non-inverted red ink (0, 255, 255, 0) gives B = 0, G = 0, R = 255, and
      // full alpha keeps it premultiplied.
      if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
      p[0] = static_cast<std::uint8_t>((y * k + 127) / 255);
      p[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
      p[2] = static_cast<std::uint8_t>((c * k + 127) / 255);
      p[3] = 255;
    }
  }
  return ok;
}

// PNG, GIF and BMP through gdk-pixbuf, with the loader named explicitly so
// that no other decoder module is ever tried on the file.
bool DecodeWithPixbuf(const QByteArray& bytes, const char* type, RasterPicture& out) {
  GError* err = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, &err);
  if (!loader) {
    if (err) g_error_free(err);
    return false;
  }
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.constData()), bytes.size(), &err);
  // Close gets the error pointer only when write succeeded, because a GError that is already set
  // must not be passed again. Close still runs either way, which ends the load.
  ok = gdk_pixbuf_loader_close(loader, ok ? &err : nullptr) && ok;
  if (err) g_error_free(err);
  GdkPixbuf* pb = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  const int channels = pb ? gdk_pixbuf_get_n_channels(pb) : 0;
  // Only 8-bit RGB pixels with three or four channels are copied; anything else counts as a
  // failure.
  if (pb && gdk_pixbuf_get_bits_per_sample(pb) == 8 && gdk_pixbuf_get_colorspace(pb) == GDK_COLORSPACE_RGB &&
      (channels == 3 || channels == 4)) {
    PremultiplyRows(gdk_pixbuf_read_pixels(pb), gdk_pixbuf_get_rowstride(pb), channels, gdk_pixbuf_get_width(pb),
                    gdk_pixbuf_get_height(pb), out);
  } else {
    ok = false;
  }
  // The pixbuf belongs to the loader, so it is copied before the loader is released.
  g_object_unref(loader);
  return ok;
}

}  // namespace

OverlayResult ProbeOverlayFile(const QString& path, qint64 budgetBytes) {
  // Reads the whole file, up to kMaxOverlayFileBytes, even though only its header is examined;
  // TIFF is refused here.
  const platform::FileBytes file = platform::ReadRegularFile(path, kMaxOverlayFileBytes);
  if (!file.ok) return OverlayResult{false, false, 0, 0, file.error};
  return CheckHeader(file.bytes, budgetBytes);
}

namespace {

OverlayResult DecodeFile(const QString& path, RasterPicture& out, qint64 budgetBytes, Reading reading, int minSide) {
  const platform::FileBytes file = platform::ReadRegularFile(path, kMaxOverlayFileBytes);
  if (!file.ok) return OverlayResult{false, false, 0, 0, file.error};
  // The header check runs before any decoding, so an over-budget or unreadable file never
  // allocates a picture.
  OverlayResult r = CheckHeader(file.bytes, budgetBytes, reading);
  if (!r.ok) return r;
  const QByteArray& b = file.bytes;
  switch (KindOf(b)) {
    case Kind::Png:
      r.ok = DecodeWithPixbuf(b, "png", out);
      break;
    case Kind::Jpeg:
      // With MinSide > 0 the decoded picture can be smaller than r.width x r.height, which keep
      // the file's own size.
      r.ok = DecodeJpeg(b, r.width, r.height, out, minSide);
      break;
    case Kind::Tiff:
      r.ok = DecodeWithPixbuf(b, "tiff", out);
      break;
    case Kind::Gif:
      r.ok = DecodeWithPixbuf(b, "gif", out);
      break;
    case Kind::Bmp:
      r.ok = DecodeWithPixbuf(b, "bmp", out);
      break;
    case Kind::Webp:
      r.ok = DecodeWebp(b, r.width, r.height, out);
      break;
    case Kind::None:
      r.ok = false;
      break;
  }
  // A failed decode empties Out and replaces the error, while the header's width and height stay
  // in the result.
  if (!r.ok) {
    out = {};
    r.error = QStringLiteral("the picture cannot be decoded");
  }
  return r;
}

}  // namespace

OverlayResult DecodeOverlayFile(const QString& path, RasterPicture& out, qint64 budgetBytes) {
  // MinSide 0 means the picture is decoded at full size.
  return DecodeFile(path, out, budgetBytes, Reading::Overlay, 0);
}

OverlayResult DecodePictureFile(const QString& path, RasterPicture& out, qint64 budgetBytes, int minSide) {
  return DecodeFile(path, out, budgetBytes, Reading::Picture, minSide);
}
