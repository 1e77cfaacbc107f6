// SVG rendering on librsvg + cairo. The working picture is 32-bit B,G,R,A
// premultiplied (cairo ARGB32), stored top-down.
#pragma once

#include <QString>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

typedef struct _RsvgHandle RsvgHandle;

// Dots per inch at which absolute SVG units are converted.
inline constexpr double kSvgDpi = 90.0;

struct NaturalSize {
  double width = 0;
  double height = 0;
  bool empty() const { return !(width > 0 && height > 0); }
};

// Largest SVG file read: far above any real drawing, and a bound for a file
// that is a link to an endless device.
inline constexpr qint64 kMaxSvgFileBytes = 256LL << 20;

// A parsed SVG file. readOk is false when the file could not be read (then
// readError says why); handle is null when the text does not parse (then
// parseError holds the parser's reason).
struct SvgDocument {
  bool readOk = false;
  QString readError;
  QString parseError;
  std::shared_ptr<RsvgHandle> handle;
  // The root's width and height at 90 dpi when both are absolute and > 0,
  // else the viewBox size when both sides are > 0, else 0 x 0.
  NaturalSize naturalSize() const;
};

// Reads Path by the text rule of svg_text.h and parses it. Files beside the
// drawing (at or below its folder) may be referenced, as librsvg allows;
// nothing is fetched from the network. Size limits of the XML parser stay on.
// Only a regular file is read; a drawing that refers to a FIFO or a device
// beside it is not read either (readError names it): the parser would wait on it.
SvgDocument LoadSvgDocument(const QString& path);

// Memory from calloc, elements left as they are on construction: a new
// buffer is zero without a pass over it (fresh memory comes zeroed from the
// system, and pages nothing writes are never touched), which is most of the
// cost of a small picture. Growing a buffer that shrank leaves the regrown
// bytes as they were: make a new one instead.
template <class T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (void* p = std::calloc(n, sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, size_t) noexcept { std::free(p); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const ZeroedAllocator<U>&) const noexcept {
    return true;
  }
};
using PixelBuffer = std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>>;

// A picture in memory: B,G,R,A premultiplied, top-down rows of width*4 bytes.
struct RasterPicture {
  int width = 0;
  int height = 0;
  PixelBuffer pixels;
  // Width x Height transparent pixels (may throw std::bad_alloc).
  void allocate(int w, int h) {
    width = w;
    height = h;
    pixels = PixelBuffer(static_cast<size_t>(w) * h * 4);
  }
  bool empty() const { return width <= 0 || height <= 0; }
  std::uint8_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * width * 4; }
  const std::uint8_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * width * 4; }
};

// Where a drawing of natural size N lands in a Width x Height picture: scaled
// uniformly to the largest size that fits, centred with its top-left corner
// rounded to a whole pixel (it moves at most half a pixel from the exact
// centre). X, Y, Width, Height is the pixel rectangle it covers; empty when
// N is.
struct FittedPlacement {
  double scale = 0;
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};
FittedPlacement PlaceFitted(const NaturalSize& n, int width, int height);

// Draws Doc into Picture (already sized and cleared) at PlaceFitted's place,
// clipped to its pixel rectangle. A document without a natural size draws
// nothing. False with the renderer's reason in *error when the drawing was
// cut short (a limit of the renderer, a cairo error): the picture then lacks
// part of the drawing and must not be written.
bool RenderSvgFitted(const SvgDocument& doc, RasterPicture& picture, QString* error = nullptr);

// After rsvg_handle_render_document (which returned Drawn and set Error,
// freed here) on Cr: empty when all went well, else "the renderer failed: "
// and librsvg's or cairo's reason.
typedef struct _GError GError;
typedef struct _cairo cairo_t;
QString RenderFailure(bool drawn, GError* error, cairo_t* cr);

// Every pixel's R, G, B become 0.213 R + 0.715 G + 0.072 B; alpha unchanged.
void ApplyGrayscale(RasterPicture& picture);
