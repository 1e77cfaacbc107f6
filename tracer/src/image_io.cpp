#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "decoders.h"

namespace vtracer {
namespace {

bool startsWith(const std::vector<std::uint8_t>& b, const char* magic, std::size_t n, std::size_t at = 0) {
  return b.size() >= at + n && std::memcmp(b.data() + at, magic, n) == 0;
}

std::string errorText(int err) { return std::strerror(err); }

// Closes the descriptor when the read is over, however it ends.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

Image decodeImage(const std::vector<std::uint8_t>& bytes, std::uint64_t budget) {
  if (startsWith(bytes, "\x89PNG\r\n\x1a\n", 8)) return decodePng(bytes, budget);
  if (startsWith(bytes, "\xff\xd8\xff", 3)) return decodeJpeg(bytes, budget);
  if (startsWith(bytes, "II*\0", 4) || startsWith(bytes, "MM\0*", 4) || startsWith(bytes, "II+\0", 4) ||
      startsWith(bytes, "MM\0+", 4))
    return decodeTiff(bytes, budget);
  if (startsWith(bytes, "BM", 2)) return decodeBmp(bytes, budget);
  if (startsWith(bytes, "GIF87a", 6) || startsWith(bytes, "GIF89a", 6)) return decodeGif(bytes, budget);
  if (startsWith(bytes, "RIFF", 4) && startsWith(bytes, "WEBP", 4, 8)) return decodeWebp(bytes, budget);
  if (bytes.empty()) throw DecodeError("the file is empty");
  throw DecodeError("not a picture in a supported format (PNG, JPEG, TIFF, BMP, GIF, WEBP)");
}

Image loadImage(const std::string& path, std::uint64_t budget) {
  // Opened without waiting: a FIFO without a writer would block the open itself.
  Fd in{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (in.fd < 0) throw DecodeError("cannot open the file: " + errorText(errno));
  struct stat st {};
  if (fstat(in.fd, &st) != 0) throw DecodeError("cannot read the file: " + errorText(errno));
  if (!S_ISREG(st.st_mode)) throw DecodeError("not a regular file");
  // The whole file is held while it is decoded: one larger than the budget cannot fit.
  if (static_cast<std::uint64_t>(st.st_size) > budget || st.st_size > (off_t(1) << 31))
    throw DecodeError("the file is too large (" + std::to_string(st.st_size) + " bytes)");
  fcntl(in.fd, F_SETFL, fcntl(in.fd, F_GETFL) & ~O_NONBLOCK);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(in.fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw DecodeError("cannot read the file: " + errorText(errno));
    if (n == 0) break;  // shrank meanwhile: decode what is there
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return decodeImage(bytes, budget);
}

}  // namespace vtracer
