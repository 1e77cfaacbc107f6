// glyphora-cli size FILE.svg: the drawing's intrinsic size as "WIDTH HEIGHT".
#include "cli/cli_commands.h"

#include "raster/raster_sizes.h"

#include <QFile>
#include <cstdio>

int RunSizeCommand(const QStringList& args) {
  if (args.size() != 1 || args[0].startsWith(QLatin1String("--"))) {
    std::fprintf(stderr, "glyphora-cli size: give exactly one FILE.svg\n");
    return 2;
  }
  QFile f(args[0]);
  if (!f.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "glyphora-cli: %s: %s\n", qPrintable(args[0]), qPrintable(f.errorString()));
    return 1;
  }
  f.close();
  const TMyDimension d = SVGDimensionHesapla(args[0]);  // 0 0 when it does not parse
  std::printf("%d %d\n", d.Width, d.Height);
  return 0;
}
