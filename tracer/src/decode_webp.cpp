// WEBP, decoded by libwebp; an animated file gives its first frame.
#include "decoders.h"

#include <memory>

#include <webp/decode.h>
#include <webp/demux.h>

namespace vtracer {

Image decodeWebp(const std::vector<std::uint8_t>& bytes, const MemoryBudget& budget) {
  // The container alone first: its canvas size decides before any pixel is allocated.
  WebPData data{bytes.data(), bytes.size()};
  std::unique_ptr<WebPDemuxer, decltype(&WebPDemuxDelete)> demux(WebPDemux(&data), WebPDemuxDelete);
  if (!demux) throw DecodeError("WEBP: not a readable WEBP file");
  const std::uint32_t w = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
  const std::uint32_t h = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
  checkSize(w, h, budget);
  WebPIterator frame;
  if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) throw DecodeError("WEBP: the file holds no picture");
  std::unique_ptr<WebPIterator, decltype(&WebPDemuxReleaseIterator)> release(&frame, WebPDemuxReleaseIterator);
  if (frame.x_offset < 0 || frame.y_offset < 0 || static_cast<std::uint64_t>(frame.x_offset) + frame.width > w ||
      static_cast<std::uint64_t>(frame.y_offset) + frame.height > h)
    throw DecodeError("WEBP: the first frame lies outside the picture");
  // The first frame is a key frame on a clear canvas: decoded straight into place.
  Image img = blankImage(w, h);
  const std::size_t at = (static_cast<std::size_t>(frame.y_offset) * w + static_cast<std::size_t>(frame.x_offset)) * 4;
  if (!WebPDecodeRGBAInto(frame.fragment.bytes, frame.fragment.size, img.rgba.data() + at, img.rgba.size() - at,
                          static_cast<int>(w) * 4))
    throw DecodeError("WEBP: cannot decode the picture");
  return img;
}

}  // namespace vtracer
