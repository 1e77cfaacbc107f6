// A decoded picture: 8-bit RGBA, straight (not premultiplied) alpha, rows top to bottom.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vtracer {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes

  const std::uint8_t* pixel(int x, int y) const { return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
};

// Thrown for a file that cannot be read or is not a picture we can decode.
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest picture we decode (pixels), whatever the memory budget.
inline constexpr std::uint64_t kMaxPixels = 100'000'000;

// Memory one tracing may use, unless the command line says otherwise.
inline constexpr std::uint64_t kDefaultMemoryBudgetMb = 1024;
// Peak bytes per pixel of the whole tracing, measured on the costliest pictures
// (a one-pixel checkerboard, noise: 87 to 97 bytes a pixel at 4 and 16 megapixels).
// A picture is refused from its header when its pixels times this exceed the budget.
inline constexpr std::uint64_t kTraceBytesPerPixel = 100;

// Decodes PNG, JPEG, TIFF, BMP, GIF (first frame) or WEBP, recognised by content.
// A picture that would not fit in BudgetBytes is refused from its header, before
// its pixels are allocated.
Image decodeImage(const std::vector<std::uint8_t>& bytes, std::uint64_t budgetBytes = kDefaultMemoryBudgetMb << 20);

// Reads the file (a regular file only: a FIFO or a device is refused without
// waiting for it) and decodes it; throws DecodeError with a message naming the problem.
Image loadImage(const std::string& path, std::uint64_t budgetBytes = kDefaultMemoryBudgetMb << 20);

}  // namespace vtracer
