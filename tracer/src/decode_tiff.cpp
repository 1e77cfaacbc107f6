// TIFF, decoded by libtiff reading from memory.
#include "decoders.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <tiffio.h>

namespace vtracer {
namespace {

struct MemFile {
  const std::vector<std::uint8_t>* bytes;
  toff_t pos = 0;
};

tsize_t memRead(thandle_t h, tdata_t buf, tsize_t n) {
  auto* f = static_cast<MemFile*>(h);
  const auto size = static_cast<toff_t>(f->bytes->size());
  if (f->pos >= size) return 0;
  const auto count = std::min<toff_t>(static_cast<toff_t>(n), size - f->pos);
  std::memcpy(buf, f->bytes->data() + f->pos, count);
  f->pos += count;
  return static_cast<tsize_t>(count);
}
tsize_t memWrite(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t memSeek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemFile*>(h);
  toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : static_cast<toff_t>(f->bytes->size());
  f->pos = base + off;
  return f->pos;
}
int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t h) { return static_cast<MemFile*>(h)->bytes->size(); }
int memMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void memUnmap(thandle_t, tdata_t, toff_t) {}

thread_local std::string tiffLastError;
void tiffError(const char* module, const char* fmt, va_list ap) {
  char buf[512];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  tiffLastError = (module ? std::string(module) + ": " : std::string()) + buf;
}
void tiffWarning(const char*, const char*, va_list) {}

}  // namespace

Image decodeTiff(const std::vector<std::uint8_t>& bytes, const MemoryBudget& budget) {
  TIFFSetErrorHandler(tiffError);
  TIFFSetWarningHandler(tiffWarning);
  tiffLastError.clear();
  MemFile mem{&bytes};
  std::unique_ptr<TIFF, decltype(&TIFFClose)> tif(
      TIFFClientOpen("input", "rm", &mem, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap), TIFFClose);
  if (!tif)
    throw DecodeError("TIFF: " + (tiffLastError.empty() ? std::string("not a readable TIFF file") : tiffLastError));
  uint32_t w = 0, h = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
  char why[1024] = "";
  if (!TIFFRGBAImageOK(tif.get(), why)) throw DecodeError(std::string("TIFF: ") + why);
  // libtiff reads a whole strip or tile at a time, however many samples a pixel has;
  // the RGBA raster beside the picture is 4 more bytes a pixel.
  const std::uint64_t chunk = TIFFIsTiled(tif.get()) ? TIFFTileSize64(tif.get()) : TIFFStripSize64(tif.get());
  checkSize(w, h, budget, 2 * chunk + static_cast<std::uint64_t>(w) * h * 4);
  Image img = blankImage(w, h);
  std::vector<uint32_t> raster(static_cast<std::size_t>(w) * h);
  // Stop at the first damaged strip or tile, and take any error libtiff reported
  // as a failure: a picture with invented pixels is not a picture.
  if (!TIFFReadRGBAImageOriented(tif.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 1) || !tiffLastError.empty())
    throw DecodeError("TIFF: " + (tiffLastError.empty() ? std::string("cannot decode the picture") : tiffLastError));
  // libtiff hands back premultiplied colour for associated alpha; undo it.
  uint16_t extraCount = 0;
  uint16_t* extra = nullptr;
  bool associated = TIFFGetField(tif.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 &&
                    extra[0] == EXTRASAMPLE_ASSOCALPHA;
  for (std::size_t i = 0; i < raster.size(); ++i) {
    uint32_t p = raster[i];
    uint8_t a = TIFFGetA(p);
    uint8_t r = TIFFGetR(p), g = TIFFGetG(p), b = TIFFGetB(p);
    if (associated && a > 0 && a < 255) {
      r = static_cast<uint8_t>(std::min(255, (r * 255 + a / 2) / a));
      g = static_cast<uint8_t>(std::min(255, (g * 255 + a / 2) / a));
      b = static_cast<uint8_t>(std::min(255, (b * 255 + a / 2) / a));
    }
    uint8_t* d = img.rgba.data() + i * 4;
    d[0] = r, d[1] = g, d[2] = b, d[3] = a;
  }
  return img;
}

}  // namespace vtracer
