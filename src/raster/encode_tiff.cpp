/*
 * Encodes and decodes TIFF entirely in memory: a MemoryFile serves as the file and the Mem*
 * callbacks give libtiff read, write, seek and size over its byte array. OpenMemory wires them up
 * with per-open handlers that keep the first libtiff error in a caller's string and drop warnings.
 * EncodeTiff writes one deflate-compressed RGBA directory with straight alpha, row by row;
 * DecodeTiff checks the size, lets libtiff convert the image to RGBA and reorders it into the
 * picture's BGRA.
 */
#include "raster/encode_tiff.h"

#include <tiffio.h>
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <vector>

namespace {

void SetError(QString* error, const QString& text) {
  if (error) *error = text;
}

// A TIFF "file" in memory: libtiff seeks and reads back what it wrote.
struct MemoryFile {
  QByteArray bytes;
  // Read and write position; it may lie beyond the end after a seek.
  qsizetype at = 0;
};

tsize_t MemRead(thandle_t h, tdata_t buf, tsize_t size) {
  auto* f = static_cast<MemoryFile*>(h);
  // Reading at or past the end gives 0 bytes rather than an error; otherwise as many as remain, up
  // to Size.
  const qsizetype n = std::clamp<qsizetype>(f->bytes.size() - f->at, 0, static_cast<qsizetype>(size));
  if (n > 0) std::memcpy(buf, f->bytes.constData() + f->at, static_cast<size_t>(n));
  f->at += n;
  return static_cast<tsize_t>(n);
}
tsize_t MemWrite(thandle_t h, tdata_t buf, tsize_t size) {
  auto* f = static_cast<MemoryFile*>(h);
  const qsizetype end = f->at + static_cast<qsizetype>(size);
  // Writing past the end grows the array, filling any gap left by a seek with zero bytes.
  if (end > f->bytes.size()) f->bytes.resize(end, '\0');
  std::memcpy(f->bytes.data() + f->at, buf, static_cast<size_t>(size));
  f->at = end;
  return size;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  const qsizetype base = whence == SEEK_CUR ? f->at : whence == SEEK_END ? f->bytes.size() : 0;
  const qsizetype to = base + static_cast<qsizetype>(static_cast<std::int64_t>(off));
  // A position before the start is refused with -1 and the current position stays unchanged.
  if (to < 0) return static_cast<toff_t>(-1);
  f->at = to;
  return static_cast<toff_t>(to);
}
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<toff_t>(static_cast<MemoryFile*>(h)->bytes.size()); }
// Reports no mapping, so libtiff reads through MemRead instead.
int MemMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void MemUnmap(thandle_t, tdata_t, toff_t) {}

// libtiff's messages go to the open's options, not to standard error.
int KeepMessage(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
  // Longer messages are cut at 511 characters; only the first error is kept, as later ones find
  // the string already filled.
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  if (auto* last = static_cast<QString*>(user); last && last->isEmpty()) *last = QString::fromUtf8(text);
  // A nonzero return tells libtiff the message has been handled.
  return 1;
}
int IgnoreMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

TIFF* OpenMemory(MemoryFile& file, const char* mode, QString* lastError) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, KeepMessage, lastError);
  TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreMessage, nullptr);
  TIFF* tif = TIFFClientOpenExt("memory", mode, &file, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap,
                                options);
  TIFFOpenOptionsFree(options);
  return tif;
}

}  // namespace

bool EncodeTiff(const RasterPicture& pic, int dpi, QByteArray& out, QString* error) {
  if (pic.empty()) return SetError(error, QStringLiteral("empty picture")), false;
  if (dpi < 1 || dpi > 65535) return SetError(error, QStringLiteral("resolution %1 DPI out of range").arg(dpi)), false;
  MemoryFile file;
  QString reason;
  TIFF* tif = OpenMemory(file, "w", &reason);
  if (!tif) return SetError(error, QStringLiteral("TIFF encoder: %1").arg(reason)), false;
  // Declares the fourth sample as unassociated, straight alpha, which is why each row is
  // unpremultiplied below.
  const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(pic.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(pic.height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  // Each sample is stored as its difference from the one to its left before deflate.
  TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<double>(dpi));
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<double>(dpi));
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tif, TIFFTAG_SOFTWARE, "Glyphora");
  // Straight R,G,B,A rows from premultiplied B,G,R,A.
  std::vector<std::uint8_t> row(static_cast<size_t>(pic.width) * 4);
  bool ok = true;
  for (int y = 0; y < pic.height && ok; ++y) {
    const std::uint8_t* s = pic.row(y);
    std::uint8_t* d = row.data();
    for (int x = 0; x < pic.width; ++x, s += 4, d += 4) {
      const unsigned a = s[3];
      // Fully transparent pixels are written as zero in all four samples instead of dividing by
      // zero.
      if (a == 0) {
        d[0] = d[1] = d[2] = d[3] = 0;
        continue;
      }
      d[0] = static_cast<std::uint8_t>(std::min(255u, (s[2] * 255u + a / 2) / a));
      d[1] = static_cast<std::uint8_t>(std::min(255u, (s[1] * 255u + a / 2) / a));
      d[2] = static_cast<std::uint8_t>(std::min(255u, (s[0] * 255u + a / 2) / a));
      d[3] = static_cast<std::uint8_t>(a);
    }
    // A failed row ends the loop; the directory is then not written, and the first libtiff error,
    // if any, becomes the message.
    ok = TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
  }
  ok = ok && TIFFWriteDirectory(tif) == 1;
  TIFFClose(tif);
  if (!ok)
    return SetError(error, QStringLiteral("TIFF encoder: %1").arg(reason.isEmpty() ? QStringLiteral("write failed")
                                                                                    : reason)),
           false;
  out = std::move(file.bytes);
  return true;
}

bool DecodeTiff(const QByteArray& bytes, RasterPicture& out, QString* error, qint64 maxPixels) {
  MemoryFile file{bytes, 0};
  QString reason;
  TIFF* tif = OpenMemory(file, "rm", &reason);
  if (!tif) return SetError(error, QStringLiteral("not a readable TIFF file (%1)").arg(reason)), false;
  std::uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  // Checked before the w*h raster is allocated: a zero side, a side above 32767 or more than
  // MaxPixels in all is refused, e.g. 2000 x 600 with MaxPixels 1000000.
  if (w == 0 || h == 0 || w > 32767 || h > 32767 || static_cast<qint64>(w) * h > maxPixels) {
    TIFFClose(tif);
    return SetError(error, QStringLiteral("a TIFF picture of %1x%2 is too large or empty").arg(w).arg(h)), false;
  }
  // libtiff gives R,G,B,A bytes, premultiplied, top-down with this orientation.
  std::vector<std::uint32_t> raster(static_cast<size_t>(w) * h);
  // Whatever layout libtiff can read comes back as packed 32-bit RGBA values, then unpacked below
  // into B, G, R, A bytes.
  const bool ok = TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0) == 1;
  TIFFClose(tif);
  if (!ok)
    return SetError(error, QStringLiteral("not a readable TIFF file (%1)").arg(reason.isEmpty() ? QStringLiteral("bad data") : reason)),
           false;
  out.allocate(static_cast<int>(w), static_cast<int>(h));
  std::uint8_t* d = out.pixels.data();
  for (std::uint32_t p : raster) {
    d[0] = static_cast<std::uint8_t>(TIFFGetB(p));
    d[1] = static_cast<std::uint8_t>(TIFFGetG(p));
    d[2] = static_cast<std::uint8_t>(TIFFGetR(p));
    d[3] = static_cast<std::uint8_t>(TIFFGetA(p));
    d += 4;
  }
  return true;
}

bool LooksLikeTiff(const QByteArray& head) {
  // II and MM mark little- and big-endian byte order, followed by 42 for classic TIFF or 43 for
  // BigTIFF in that order.
  return head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)) ||
         head.startsWith(QByteArray("II+\0", 4)) || head.startsWith(QByteArray("MM\0+", 4));
}
