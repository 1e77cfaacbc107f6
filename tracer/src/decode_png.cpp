// PNG, decoded by libspng.
#include "decoders.h"

#include <cstring>
#include <memory>
#include <string>

#include <spng.h>
#include <zlib.h>

namespace vtracer {
namespace {

std::uint32_t be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// libspng checks a critical chunk's checksum only where it happens to read past it
// (not at the end of the last IDAT), so every critical chunk is checked here first.
void checkCriticalChunks(const std::vector<std::uint8_t>& b) {
  std::size_t p = 8;
  while (p + 12 <= b.size()) {
    const std::uint32_t len = be32(&b[p]);
    if (len > b.size() - p - 12) return;  // truncated: libspng reports it
    const std::uint8_t* type = &b[p + 4];
    const bool critical = !(type[0] & 0x20);
    if (critical && crc32(0, type, len + 4) != be32(&b[p + 8 + len]))
      throw DecodeError("PNG: the " + std::string(reinterpret_cast<const char*>(type), 4) +
                        " chunk is damaged (its checksum does not match)");
    if (std::memcmp(type, "IEND", 4) == 0) return;
    p += 12 + len;
  }
}

}  // namespace

Image decodePng(const std::vector<std::uint8_t>& bytes, const MemoryBudget& budget) {
  checkCriticalChunks(bytes);
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), spng_ctx_free);
  if (!ctx) throw DecodeError("out of memory");
  spng_set_image_limits(ctx.get(), 1'000'000, 1'000'000);
  spng_set_chunk_limits(ctx.get(), 64u << 20, 64u << 20);
  // A damaged critical chunk (IHDR, PLTE, IDAT) is a damaged picture; a damaged
  // ancillary one (a comment, a colour profile) is still used.
  spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_USE);
  if (int rc = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()))
    throw DecodeError(std::string("PNG: ") + spng_strerror(rc));
  spng_ihdr ihdr{};
  if (int rc = spng_get_ihdr(ctx.get(), &ihdr)) throw DecodeError(std::string("PNG: ") + spng_strerror(rc));
  checkSize(ihdr.width, ihdr.height, budget);
  Image img = blankImage(ihdr.width, ihdr.height);
  if (int rc = spng_decode_image(ctx.get(), img.rgba.data(), img.rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
    throw DecodeError(std::string("PNG: ") + spng_strerror(rc));
  return img;
}

}  // namespace vtracer
