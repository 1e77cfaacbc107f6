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
// Peak bytes per pixel of the whole tracing (decoded picture included), measured per
// stage by bench/trace_memory.sh: colour clustering at most 33 on the costliest
// pictures (noise, a one-pixel checkerboard), watershed 39, photos 15. Black and
// white on noise reaches 45 at 4 and 51 at 1.2 megapixels: potrace keeps every
// outline's points until it is done.
inline constexpr std::uint64_t kTraceBytesPerPixel = 40;
inline constexpr std::uint64_t kBlackWhiteBytesPerPixel = 56;
// A decoded pixel: RGBA.
inline constexpr std::uint64_t kDecodedBytesPerPixel = 4;

// What a picture may cost. A picture whose tracing would not fit is refused from
// its header, before its pixels are allocated; with scaleDown, one whose decoded
// pixels fit is decoded and then traced scaled down to fit (see scaledToBudget).
struct MemoryBudget {
  std::uint64_t bytes = kDefaultMemoryBudgetMb << 20;
  std::uint64_t bytesPerPixel = kTraceBytesPerPixel;
  bool scaleDown = false;

  // The most pixels a tracing may have.
  std::uint64_t pixels() const { return bytes / bytesPerPixel; }
};

// Decodes PNG, JPEG, TIFF, BMP, GIF (first frame) or WEBP, recognised by content.
// A picture that does not fit the budget is refused from its header, before its
// pixels are allocated.
Image decodeImage(const std::vector<std::uint8_t>& bytes, const MemoryBudget& budget = {});

// Reads the file (a regular file only: a FIFO or a device is refused without
// waiting for it) and decodes it; throws DecodeError with a message naming the problem.
Image loadImage(const std::string& path, const MemoryBudget& budget = {});

// The picture scaled down (area averaging of premultiplied colour) to the largest
// size whose tracing fits the budget, keeping its proportions; the picture itself
// when it fits already.
Image scaledToBudget(Image img, const MemoryBudget& budget);

}  // namespace vtracer
