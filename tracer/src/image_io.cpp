#include "decoders.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace vtracer {
namespace {

bool startsWith(const std::vector<std::uint8_t>& b, const char* magic, std::size_t n, std::size_t at = 0) {
  return b.size() >= at + n && std::memcmp(b.data() + at, magic, n) == 0;
}

}  // namespace

Image decodeImage(const std::vector<std::uint8_t>& bytes) {
  if (startsWith(bytes, "\x89PNG\r\n\x1a\n", 8)) return decodePng(bytes);
  if (startsWith(bytes, "\xff\xd8\xff", 3)) return decodeJpeg(bytes);
  if (startsWith(bytes, "II*\0", 4) || startsWith(bytes, "MM\0*", 4) || startsWith(bytes, "II+\0", 4) ||
      startsWith(bytes, "MM\0+", 4))
    return decodeTiff(bytes);
  if (startsWith(bytes, "BM", 2)) return decodeBmp(bytes);
  if (startsWith(bytes, "GIF87a", 6) || startsWith(bytes, "GIF89a", 6)) return decodeGif(bytes);
  if (startsWith(bytes, "RIFF", 4) && startsWith(bytes, "WEBP", 4, 8)) return decodeWebp(bytes);
  if (bytes.empty()) throw DecodeError("the file is empty");
  throw DecodeError("not a picture in a supported format (PNG, JPEG, TIFF, BMP, GIF, WEBP)");
}

Image loadImage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DecodeError("cannot open the file: " + std::string(std::strerror(errno)));
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0) throw DecodeError("cannot read the file");
  if (size > (std::streamoff(1) << 31)) throw DecodeError("the file is too large");
  in.seekg(0);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) throw DecodeError("cannot read the file");
  return decodeImage(bytes);
}

}  // namespace vtracer
