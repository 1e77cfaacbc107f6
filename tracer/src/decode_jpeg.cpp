// JPEG, decoded by TurboJPEG; CMYK and YCCK pictures are converted to RGB.
#include "decoders.h"

#include <cstring>
#include <memory>
#include <string>

#include <turbojpeg.h>

namespace vtracer {
namespace {

// True when an APP14 "Adobe" segment comes before the image data: Adobe's
// writers store CMYK inverted (0 is full ink), and every YCCK file has one.
bool hasAdobeMarker(const std::vector<std::uint8_t>& b) {
  std::size_t p = 2;
  while (p + 4 <= b.size() && b[p] == 0xff) {
    const std::uint8_t marker = b[p + 1];
    if (marker == 0xda || marker == 0xd9) break;  // start of scan, end of image
    const std::size_t len = static_cast<std::size_t>(b[p + 2]) << 8 | b[p + 3];
    if (marker == 0xee && len >= 7 && p + 9 <= b.size() && std::memcmp(&b[p + 4], "Adobe", 5) == 0) return true;
    p += 2 + len;
  }
  return false;
}

// C, M, Y, K in place to R, G, B, opaque.
void cmykToRgba(std::vector<std::uint8_t>& px, bool inverted) {
  for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
    int c = px[i], m = px[i + 1], y = px[i + 2], k = px[i + 3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    px[i] = static_cast<std::uint8_t>((c * k + 127) / 255);
    px[i + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    px[i + 2] = static_cast<std::uint8_t>((y * k + 127) / 255);
    px[i + 3] = 255;
  }
}

}  // namespace

Image decodeJpeg(const std::vector<std::uint8_t>& bytes, const MemoryBudget& budget) {
  std::unique_ptr<void, decltype(&tjDestroy)> tj(tjInitDecompress(), tjDestroy);
  if (!tj) throw DecodeError("JPEG: cannot start the decoder");
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  auto* data = const_cast<unsigned char*>(bytes.data());
  auto size = static_cast<unsigned long>(bytes.size());
  if (tjDecompressHeader3(tj.get(), data, size, &w, &h, &subsamp, &colorspace) != 0)
    throw DecodeError(std::string("JPEG: ") + tjGetErrorStr2(tj.get()));
  if (w <= 0 || h <= 0) throw DecodeError("JPEG: the picture has no pixels");
  checkSize(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), budget);
  Image img = blankImage(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h));
  const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
  if (tjDecompress2(tj.get(), data, size, img.rgba.data(), w, 0, h, cmyk ? TJPF_CMYK : TJPF_RGBA, TJFLAG_ACCURATEDCT) !=
      0) {
    // A warning (for instance a truncated tail) still leaves a usable picture;
    // an error does not.
    if (tjGetErrorCode(tj.get()) != TJERR_WARNING) throw DecodeError(std::string("JPEG: ") + tjGetErrorStr2(tj.get()));
  }
  if (cmyk) cmykToRgba(img.rgba, colorspace == TJCS_YCCK || hasAdobeMarker(bytes));
  return img;
}

}  // namespace vtracer
