// JPEG, decoded by TurboJPEG.
#include "decoders.h"

#include <memory>
#include <string>

#include <turbojpeg.h>

namespace vtracer {

Image decodeJpeg(const std::vector<std::uint8_t>& bytes) {
  std::unique_ptr<void, decltype(&tjDestroy)> tj(tjInitDecompress(), tjDestroy);
  if (!tj) throw DecodeError("JPEG: cannot start the decoder");
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  auto* data = const_cast<unsigned char*>(bytes.data());
  auto size = static_cast<unsigned long>(bytes.size());
  if (tjDecompressHeader3(tj.get(), data, size, &w, &h, &subsamp, &colorspace) != 0)
    throw DecodeError(std::string("JPEG: ") + tjGetErrorStr2(tj.get()));
  Image img = blankImage(w, h);
  if (tjDecompress2(tj.get(), data, size, img.rgba.data(), w, 0, h, TJPF_RGBA, TJFLAG_ACCURATEDCT) != 0) {
    // A warning (for instance a truncated tail) still leaves a usable picture;
    // an error does not.
    if (tjGetErrorCode(tj.get()) != TJERR_WARNING) throw DecodeError(std::string("JPEG: ") + tjGetErrorStr2(tj.get()));
  }
  return img;
}

}  // namespace vtracer
