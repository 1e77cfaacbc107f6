#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "decoders.h"

namespace vtracer {
namespace {

bool startsWith(const std::vector<std::uint8_t>& b, const char* magic, std::size_t n, std::size_t at = 0) {
  return b.size() >= at + n && std::memcmp(b.data() + at, magic, n) == 0;
}

std::string errorText(int err) { return std::strerror(err); }

// Each new place along a side covers `from / to` old pixels: the old pixels it
// overlaps, with the share of it each covers.
struct Cover {
  std::size_t begin = 0;       // into the weights
  int first = 0, count = 0;    // old pixels
};

void areaCovers(int from, int to, std::vector<Cover>& covers, std::vector<float>& weights) {
  const double scale = static_cast<double>(from) / to;
  covers.resize(static_cast<std::size_t>(to));
  for (int d = 0; d < to; ++d) {
    const double lo = d * scale, hi = std::min<double>((d + 1) * scale, from);
    Cover& c = covers[static_cast<std::size_t>(d)];
    c.begin = weights.size();
    c.first = static_cast<int>(std::floor(lo));
    for (int s = c.first; s < hi; ++s) {
      const double share = std::min<double>(s + 1, hi) - std::max<double>(s, lo);
      if (share <= 1e-9) continue;
      if (c.count == 0) c.first = s;
      weights.push_back(static_cast<float>(share / (hi - lo)));
      ++c.count;
    }
  }
}

// The picture shrunk to dst's size, each new pixel the mean of the area of old pixels it
// covers. A row at a time: one row of floats beside the two pictures.
void shrinkByArea(const Image& src, Image& dst) {
  std::vector<Cover> across, down;
  std::vector<float> weightsAcross, weightsDown;
  areaCovers(src.width, dst.width, across, weightsAcross);
  areaCovers(src.height, dst.height, down, weightsDown);
  const std::size_t rowFloats = static_cast<std::size_t>(dst.width) * 4;
  std::vector<float> sum(rowFloats);
  for (int Y = 0; Y < dst.height; ++Y) {
    const Cover& v = down[static_cast<std::size_t>(Y)];
    std::fill(sum.begin(), sum.end(), 0.0f);
    for (int k = 0; k < v.count; ++k) {
      const std::uint8_t* line = src.pixel(0, v.first + k);
      for (int X = 0; X < dst.width; ++X) {
        const Cover& h = across[static_cast<std::size_t>(X)];
        float acc[4] = {0, 0, 0, 0};
        for (int j = 0; j < h.count; ++j) {
          const std::uint8_t* p = line + static_cast<std::size_t>(h.first + j) * 4;
          const float wt = weightsAcross[h.begin + static_cast<std::size_t>(j)];
          for (int c = 0; c < 4; ++c) acc[c] += wt * p[c];
        }
        const float wt = weightsDown[v.begin + static_cast<std::size_t>(k)];
        for (int c = 0; c < 4; ++c) sum[static_cast<std::size_t>(X) * 4 + c] += wt * acc[c];
      }
    }
    std::uint8_t* out = dst.rgba.data() + static_cast<std::size_t>(Y) * rowFloats;
    for (std::size_t i = 0; i < rowFloats; ++i)
      out[i] = static_cast<std::uint8_t>(std::clamp(std::lrint(sum[i]), 0L, 255L));
  }
}

// Closes the descriptor when the read is over, however it ends.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

Image decodeImage(const std::vector<std::uint8_t>& bytes, const MemoryBudget& budget) {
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

Image loadImage(const std::string& path, const MemoryBudget& budget) {
  // Opened without waiting: a FIFO without a writer would block the open itself.
  Fd in{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (in.fd < 0) throw DecodeError("cannot open the file: " + errorText(errno));
  struct stat st {};
  if (fstat(in.fd, &st) != 0) throw DecodeError("cannot read the file: " + errorText(errno));
  if (!S_ISREG(st.st_mode)) throw DecodeError("not a regular file");
  // The whole file is held while it is decoded: one larger than the budget cannot fit.
  if (static_cast<std::uint64_t>(st.st_size) > budget.bytes || st.st_size > (off_t(1) << 31))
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

Image scaledToBudget(Image img, const MemoryBudget& budget) {
  const double pixels = static_cast<double>(img.width) * img.height;
  if (pixels <= static_cast<double>(budget.pixels())) return img;
  const double f = std::sqrt(static_cast<double>(budget.pixels()) / pixels);
  const int w = std::max(1, static_cast<int>(std::floor(img.width * f)));
  const int h = std::max(1, static_cast<int>(std::floor(img.height * f)));
  // Premultiplied in place, so clear pixels lend no colour to their neighbours.
  for (std::size_t i = 0; i < img.rgba.size(); i += 4) {
    const unsigned a = img.rgba[i + 3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c) img.rgba[i + c] = static_cast<std::uint8_t>((img.rgba[i + c] * a + 127) / 255);
  }
  Image out;
  out.width = w, out.height = h;
  out.rgba.resize(static_cast<std::size_t>(w) * h * 4);
  shrinkByArea(img, out);
  std::vector<std::uint8_t>().swap(img.rgba);
  for (std::size_t i = 0; i < out.rgba.size(); i += 4) {
    const unsigned a = out.rgba[i + 3];
    if (a == 255 || a == 0) continue;
    for (int c = 0; c < 3; ++c)
      out.rgba[i + c] = static_cast<std::uint8_t>(std::min(255u, (out.rgba[i + c] * 255 + a / 2) / a));
  }
  return out;
}

}  // namespace vtracer
