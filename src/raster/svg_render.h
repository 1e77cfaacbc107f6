// SVG rendering on librsvg + cairo. The working picture is 32-bit B,G,R,A
// premultiplied (cairo ARGB32), stored top-down.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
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

// A picture in memory: B,G,R,A premultiplied, top-down rows of width*4 bytes.
struct RasterPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  bool empty() const { return width <= 0 || height <= 0; }
  std::uint8_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * width * 4; }
  const std::uint8_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * width * 4; }
};

// Draws Doc into Picture (already sized and cleared): scaled uniformly by its
// natural size to the largest size that fits, centred, clipped to that box.
// A document without a natural size draws nothing.
void RenderSvgFitted(const SvgDocument& doc, RasterPicture& picture);

// Every pixel's R, G, B become 0.213 R + 0.715 G + 0.072 B; alpha unchanged.
void ApplyGrayscale(RasterPicture& picture);
