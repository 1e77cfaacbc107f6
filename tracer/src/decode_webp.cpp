// WEBP, decoded by libwebp; an animated file gives its first frame.
#include "decoders.h"

#include <cstring>
#include <memory>

#include <webp/decode.h>
#include <webp/demux.h>

namespace vtracer {

Image decodeWebp(const std::vector<std::uint8_t>& bytes) {
  WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions opts;
  WebPAnimDecoderOptionsInit(&opts);
  opts.color_mode = MODE_RGBA;
  opts.use_threads = 0;
  std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> dec(WebPAnimDecoderNew(&data, &opts),
                                                                         WebPAnimDecoderDelete);
  if (!dec) throw DecodeError("WEBP: not a readable WEBP file");
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(dec.get(), &info)) throw DecodeError("WEBP: not a readable WEBP file");
  Image img = blankImage(static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height));
  uint8_t* frame = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(dec.get(), &frame, &timestamp) || !frame)
    throw DecodeError("WEBP: cannot decode the picture");
  std::memcpy(img.rgba.data(), frame, img.rgba.size());
  return img;
}

}  // namespace vtracer
