// The format decoders behind decodeImage, one per file, and the helpers they share.
// Each takes the whole file and returns the picture or throws DecodeError.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image.h"

namespace vtracer {

// Throws DecodeError for a picture without pixels, beyond the size we decode, or
// whose tracing (plus ExtraBytes the decoder itself needs) would not fit the budget;
// with the budget's scaleDown, only when its decoded pixels would not fit either.
// The sizes are the header's own numbers, never narrowed before the check.
inline void checkSize(std::uint64_t w, std::uint64_t h, const MemoryBudget& budget, std::uint64_t extraBytes = 0) {
  if (w == 0 || h == 0) throw DecodeError("the picture has no pixels");
  const std::string size = std::to_string(w) + " x " + std::to_string(h) + " pixels";
  if (w > 1'000'000 || h > 1'000'000 || w * h > kMaxPixels)
    throw DecodeError("the picture is too large (" + size + ")");
  const std::uint64_t need = w * h * budget.bytesPerPixel + extraBytes;
  if (need <= budget.bytes) return;
  // Scaled down: the decoded picture, the decoder's own needs and the scaled copy.
  const std::uint64_t decoded = w * h * kDecodedBytesPerPixel + extraBytes + budget.pixels() * kDecodedBytesPerPixel;
  if (budget.scaleDown && decoded <= budget.bytes) return;
  const std::string mb = std::to_string((need + (1u << 20) - 1) >> 20);
  throw DecodeError("the picture is too large for the memory budget (" + size + " need about " + mb +
                    " MB to trace; the budget is " + std::to_string(budget.bytes >> 20) + " MB)" +
                    (budget.scaleDown ? "" : "; --downscale-to-budget traces it scaled down to fit"));
}

// A w x h picture, every pixel clear; checkSize must have passed.
inline Image blankImage(std::uint64_t w, std::uint64_t h) {
  Image img;
  img.width = static_cast<int>(w);
  img.height = static_cast<int>(h);
  img.rgba.assign(static_cast<std::size_t>(w * h * 4), 0);
  return img;
}

Image decodePng(const std::vector<std::uint8_t>& bytes, const MemoryBudget& budget);
Image decodeJpeg(const std::vector<std::uint8_t>& bytes, const MemoryBudget& budget);
Image decodeTiff(const std::vector<std::uint8_t>& bytes, const MemoryBudget& budget);
Image decodeBmp(const std::vector<std::uint8_t>& bytes, const MemoryBudget& budget);
Image decodeGif(const std::vector<std::uint8_t>& bytes, const MemoryBudget& budget);
Image decodeWebp(const std::vector<std::uint8_t>& bytes, const MemoryBudget& budget);

}  // namespace vtracer
