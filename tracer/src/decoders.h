// The format decoders behind decodeImage, one per file, and the helpers they share.
// Each takes the whole file and returns the picture or throws DecodeError.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image.h"

namespace vtracer {

// Throws DecodeError for a picture without pixels or beyond the size we decode.
inline void checkSize(std::uint64_t w, std::uint64_t h) {
  if (w == 0 || h == 0) throw DecodeError("the picture has no pixels");
  if (w * h > kMaxPixels || w > 1'000'000 || h > 1'000'000)
    throw DecodeError("the picture is too large (" + std::to_string(w) + " x " + std::to_string(h) + " pixels)");
}

// A w x h picture, every pixel clear; the size is checked first.
inline Image blankImage(int w, int h) {
  checkSize(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h));
  Image img;
  img.width = w;
  img.height = h;
  img.rgba.assign(static_cast<std::size_t>(w) * h * 4, 0);
  return img;
}

Image decodePng(const std::vector<std::uint8_t>& bytes);
Image decodeJpeg(const std::vector<std::uint8_t>& bytes);
Image decodeTiff(const std::vector<std::uint8_t>& bytes);
Image decodeBmp(const std::vector<std::uint8_t>& bytes);
Image decodeGif(const std::vector<std::uint8_t>& bytes);
Image decodeWebp(const std::vector<std::uint8_t>& bytes);

}  // namespace vtracer
