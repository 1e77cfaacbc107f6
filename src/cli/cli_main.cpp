// glyphora-cli: the same engine without a window.
#include "cli/cli_commands.h"

#include "core/appinfo.h"
#include "platform/platform.h"
#include "vector/tracer.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

namespace {

void PrintUsage(FILE* to) {
  std::fputs(
      "Usage:\n"
      "  glyphora-cli rasterize [--width N] [--height N] [--unit pixels|percent] [--size WxH]...\n"
      "                         [--format png|webp|jpg|bmp|html|pdf] [--grayscale] [--overlay FILE]\n"
      "                         [--dest DIR] [--no-subfolders] [--jobs N] PATH...\n"
      "  glyphora-cli vectorize [--preset bw|photo|poster|auto] [--clustering bw|color-cluster|watershed]\n"
      "                         [--hierarchical cutout|stacked] [--mode pixel|polygon|spline]\n"
      "                         [--colors N] [--speckle N] [--corner-threshold X] [--curve-tolerance X]\n"
      "                         [--threshold N] [--precision N]\n"
      "                         [--dest DIR] [--no-subfolders] [--jobs N] PATH...\n"
      "                         [--time-limit SECONDS] (per picture, default 600) [--tracer-folder DIR]\n"
      "  glyphora-cli size FILE.svg      print the drawing's intrinsic size as \"WIDTH HEIGHT\"\n"
      "  glyphora-cli --version          print the product name and version\n"
      "  glyphora-cli --help             print this help\n"
      "\n"
      "Defaults are those of a fresh start: 512 by 512 pixels, PNG, the input's own folder.\n"
      "Existing files are never overwritten: outputs get \" (2)\", \" (3)\", ... when a name is taken.\n"
      "Exit status: 0 when every output was written, 1 when any failed, 2 for a usage error.\n"
      "\n"
      "vectorize --preset auto: the tracer looks at each picture and chooses: pixel art pixel-exact,\n"
      "black-and-white pictures and scans in black and white, photos as photo, logos in colour.\n"
      "Fine settings of vectorize (each refines the preset's value):\n",
      to);
  for (const TTracerSetting& s : TracerSettings())
    std::fprintf(to, "  --%-18s %s\n", s.name, qPrintable(TracerSettingTooltip(s)));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  if (args.isEmpty()) {
    PrintUsage(stderr);
    return 2;
  }
  const QString command = args.takeFirst();
  if (command == QLatin1String("--version") || command == QLatin1String("-V")) {
    InitAppIdentity(platform::ExecutablePath());
    std::printf("%s %s\n", qPrintable(AppProductName), qPrintable(AppShortVersion));
    return 0;
  }
  if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
    PrintUsage(stdout);
    return 0;
  }
  for (const CliCommand& c : CliCommands()) {
    if (command == QLatin1String(c.name)) return c.run(args);
  }
  std::fprintf(stderr, "glyphora-cli: unknown command '%s'\n\n", qPrintable(command));
  PrintUsage(stderr);
  return 2;
}
