// GIF, decoded by giflib: the first frame, on the logical screen.
#include "decoders.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <gif_lib.h>

namespace vtracer {
namespace {

// A read cursor over the in-memory file, which giflib hands back through UserData.
struct GifMem {
  const std::vector<std::uint8_t>* bytes;
  std::size_t pos = 0;
};
int gifRead(GifFileType* gif, GifByteType* buf, int n) {
  auto* m = static_cast<GifMem*>(gif->UserData);
  // Clamps the copy to what remains, so pos never passes the end and a short count tells giflib
  // the data has run out.
  std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n), m->bytes->size() - m->pos);
  std::memcpy(buf, m->bytes->data() + m->pos, count);
  m->pos += count;
  return static_cast<int>(count);
}

}  // namespace

// Walks records until the first image descriptor and remembers the transparent index from a
// graphics control extension before it. It then draws that frame onto a canvas the size of the
// logical screen.
Image decodeGif(const std::vector<std::uint8_t>& bytes, const MemoryBudget& budget) {
  GifMem mem{&bytes};
  int err = 0;
  GifFileType* raw = DGifOpen(&mem, gifRead, &err);
  if (!raw) throw DecodeError(std::string("GIF: ") + GifErrorString(err));
  // The deleter closes the giflib handle on every exit, including a throw.
  auto closer = [](GifFileType* g) {
    int e = 0;
    DGifCloseFile(g, &e);
  };
  std::unique_ptr<GifFileType, decltype(closer)> gif(raw, closer);
  // Builds the message from giflib's last error code, with fixed text when that code has no
  // string.
  auto fail = [&]() -> DecodeError {
    const char* s = GifErrorString(gif->Error);
    return DecodeError(std::string("GIF: ") + (s ? s : "cannot decode the picture"));
  };
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) throw fail();
    // The file ended before any image descriptor.
    if (type == TERMINATE_RECORD_TYPE) throw DecodeError("GIF: the file holds no picture");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) throw fail();
      // ext[0] is the block length, and a graphics control block needs 4 bytes. If several come
      // before the frame, the last one wins.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        DGifExtensionToGCB(ext[0], ext + 1, &gcb);
        transparent = gcb.TransparentColor;
      }
      // The remaining sub-blocks are consumed so that the next record type is read from the right
      // place.
      while (ext) {
        if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) throw fail();
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) throw fail();
    const GifImageDesc& d = gif->Image;
    // A zero screen size falls back to the frame's own size.
    int sw = gif->SWidth > 0 ? gif->SWidth : d.Width;
    int sh = gif->SHeight > 0 ? gif->SHeight : d.Height;
    if (d.Width <= 0 || d.Height <= 0 || sw <= 0 || sh <= 0) throw DecodeError("GIF: invalid frame size");
    checkSize(static_cast<std::uint64_t>(sw), static_cast<std::uint64_t>(sh), budget);
    Image img = blankImage(static_cast<std::uint64_t>(sw), static_cast<std::uint64_t>(sh));
    ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map) throw DecodeError("GIF: the picture has no colour table");
    std::vector<GifPixelType> line(static_cast<std::size_t>(d.Width));
    std::vector<int> rows;
    // Interlaced rows arrive in four passes: every 8th from 0, every 8th from 4, every 4th from 2,
    // every 2nd from 1. A height of 10 gives 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    if (d.Interlace) {
      for (int start : {0, 4, 2, 1})
        for (int r = start; r < d.Height; r += (start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2))
          rows.push_back(r);
    } else {
      for (int r = 0; r < d.Height; ++r) rows.push_back(r);
    }
    for (int r : rows) {
      // Every line is read, even one that falls off the screen, to keep giflib's decoding in step.
      if (DGifGetLine(gif.get(), line.data(), d.Width) == GIF_ERROR) throw fail();
      int y = d.Top + r;
      if (y < 0 || y >= sh) continue;
      for (int x = 0; x < d.Width; ++x) {
        int px = d.Left + x;
        int idx = line[static_cast<std::size_t>(x)];
        // Transparent, off-screen or out-of-table indices leave the pixel as blankImage set it.
        if (px < 0 || px >= sw || idx == transparent || idx >= map->ColorCount) continue;
        uint8_t* o = img.rgba.data() + (static_cast<std::size_t>(y) * sw + px) * 4;
        o[0] = map->Colors[idx].Red, o[1] = map->Colors[idx].Green, o[2] = map->Colors[idx].Blue, o[3] = 255;
      }
    }
    // Only this first frame is decoded, and the closer frees the handle on return.
    return img;
  }
}

}  // namespace vtracer
