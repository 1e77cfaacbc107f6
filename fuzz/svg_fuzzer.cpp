// libFuzzer harness: SVG text to a picture, the way a rasterize job reads and
// renders a drawing (our text rule, librsvg's parse, the fitted rendering).
#include "raster/svg_render.h"

#include <unistd.h>
#include <QByteArray>
#include <QFile>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const QString path = [] {
    char dir[] = "/tmp/glyphora-svg-fuzz-XXXXXX";
    if (!::mkdtemp(dir)) std::abort();
    return QString::fromLatin1(dir) + QStringLiteral("/drawing.svg");
  }();
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
  f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  f.close();
  const SvgDocument doc = LoadSvgDocument(path);
  RasterPicture pic;
  pic.width = 48;
  pic.height = 32;
  pic.pixels.assign(static_cast<size_t>(pic.width) * pic.height * 4, 0);
  RenderSvgFitted(doc, pic);
  ApplyGrayscale(pic);
  return 0;
}
