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

// The largest picture we decode (pixels); beyond it tracing would exhaust memory.
inline constexpr std::uint64_t kMaxPixels = 100'000'000;

// Decodes PNG, JPEG, TIFF, BMP, GIF (first frame) or WEBP, recognised by content.
Image decodeImage(const std::vector<std::uint8_t>& bytes);

// Reads the file and decodes it; throws DecodeError with a message naming the problem.
Image loadImage(const std::string& path);

}  // namespace vtracer
