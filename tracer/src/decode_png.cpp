// PNG, decoded by libspng.
#include "decoders.h"

#include <memory>
#include <string>

#include <spng.h>

namespace vtracer {

Image decodePng(const std::vector<std::uint8_t>& bytes) {
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), spng_ctx_free);
  if (!ctx) throw DecodeError("out of memory");
  spng_set_image_limits(ctx.get(), 1'000'000, 1'000'000);
  spng_set_chunk_limits(ctx.get(), 64u << 20, 64u << 20);
  spng_set_crc_action(ctx.get(), SPNG_CRC_USE, SPNG_CRC_USE);  // tolerate ancillary CRC errors only
  if (int rc = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()))
    throw DecodeError(std::string("PNG: ") + spng_strerror(rc));
  spng_ihdr ihdr{};
  if (int rc = spng_get_ihdr(ctx.get(), &ihdr)) throw DecodeError(std::string("PNG: ") + spng_strerror(rc));
  Image img = blankImage(static_cast<int>(ihdr.width), static_cast<int>(ihdr.height));
  if (int rc = spng_decode_image(ctx.get(), img.rgba.data(), img.rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
    throw DecodeError(std::string("PNG: ") + spng_strerror(rc));
  return img;
}

}  // namespace vtracer
