// glyphora-cli: the same engine without a window.
#include "cli/cli_commands.h"

#include "core/appinfo.h"
#include "platform/platform.h"
#include "vector/tracer.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

namespace {

// Prints the fixed usage text, then one line for each tracer setting: "--" and its name padded to
// 18 columns, then its tooltip. To is standard error after a mistake and standard output for
// --help.
void PrintUsage(FILE* to) {
  std::fputs(
      "Usage:\n"
      "  glyphora-cli rasterize [--width N] [--height N] [--unit pixels|percent] [--size WxH]...\n"
      "                         [--fit box|width|height] [--scale X] [--dpi N] [--trim]\n"
      "                         [--format png|webp|jpg|bmp|html|pdf|pdf-vector|ico|avif|tiff|png-palette]\n"
      "                         [--grayscale] [--profile NAME] [--settings-folder DIR]\n"
      "                         [--overlay FILE] [--quality N] [--lossless] [--background COLOR]\n"
      "                         [--page a4|letter|picture] [--name PATTERN] [--existing number|skip|replace]\n"
      "                         [--dest DIR] [--no-subfolders] [--jobs N] [--max-memory MB] PATH...\n"
      "                         [--time-limit SECONDS] (per output, default 300)\n"
      "                         [--files-from FILE] [--null] [--shard K/N] [--keep-tree ROOT] [--journal FILE]\n"
      "                         [--wait-lock] [--retry-failed] [--numbered-list]\n"
      "  glyphora-cli vectorize [--preset bw|photo|poster|auto] [--clustering bw|color-cluster|watershed]\n"
      "                         [--hierarchical cutout|stacked] [--mode pixel|polygon|spline]\n"
      "                         [--colors N] [--speckle N] [--corner-threshold X] [--curve-tolerance X]\n"
      "                         [--threshold N] [--precision N]\n"
      "                         [--dest DIR] [--no-subfolders] [--jobs N] [--max-memory MB]\n"
      "                         [--downscale-to-budget] PATH...\n"
      "                         [--time-limit SECONDS] (per picture, default 600) [--tracer-folder DIR]\n"
      "                         [--files-from FILE] [--null] [--shard K/N] [--keep-tree ROOT] [--journal FILE]\n"
      "                         [--wait-lock] [--retry-failed] [--numbered-list]\n"
      "                         [--name PATTERN] [--existing number|skip|replace]\n"
      "                         [--profile NAME] [--settings-folder DIR]\n"
      "  glyphora-cli assets SET [--dest DIR] [--no-subfolders] [--jobs N] [--max-memory MB] PATH...\n"
      "                         [--time-limit SECONDS] (per drawing, default 300)\n"
      "                         [--files-from FILE] [--null] [--shard K/N] [--keep-tree ROOT] [--journal FILE]\n"
      "                         [--wait-lock] [--retry-failed] [--numbered-list]\n"
      "                                  write an asset set from each drawing: android (drawable-*dpi/),\n"
      "                                  android-launcher (mipmap-*dpi/, 48 dp), ios (@2x, @3x),\n"
      "                                  freedesktop (hicolor/NxN/apps/), favicon (favicon.ico,\n"
      "                                  apple-touch-icon.png, android-chrome-*.png, site.webmanifest;\n"
      "                                  several drawings: a folder each); assets --help lists them\n"
      "  glyphora-cli profiles [--settings-folder DIR]\n"
      "                                  list the saved profiles and the built-in asset sets\n"
      "  glyphora-cli --profile NAME vectorize ...  the same as vectorize --profile NAME ...\n"
      "  glyphora-cli report JOURNAL...  add up the journals of a batch: totals and failures\n"
      "                                  (a folder: the *.journal files in it)\n"
      "  glyphora-cli split-list [--shards N] [--into DIR] -- rasterize|vectorize OPTIONS\n"
      "                                  read the command's --files-from list once and write one list\n"
      "                                  per shard, DIR/shard-K.list (both options are needed); a task\n"
      "                                  reads its own with --files-from DIR/shard-K.list --numbered-list\n"
      "  glyphora-cli size FILE.svg      print the drawing's intrinsic size as \"WIDTH HEIGHT\"\n"
      "  glyphora-cli --version          print the product name and version\n"
      "  glyphora-cli --help             print this help (COMMAND --help: every option of COMMAND)\n"
      "\n"
      "\"--\" ends the options: every word after it is a PATH, even one that begins with \"-\".\n"
      "--max-memory MB: the memory one picture may take (default 1024); larger pictures are refused.\n"
      "Defaults are those of a fresh start: 512 by 512 pixels, PNG, the input's own folder.\n"
      "Existing files are never overwritten unless --existing replace is given: outputs get \" (2)\",\n"
      "\" (3)\", ... when a name is taken (--existing skip leaves the output out instead).\n"
      "Name patterns take {name}, {ext} (the input's extension), {width}, {height}, {format} and {index},\n"
      "e.g. {name}-{width}x{height}; a \"/\" makes subfolders inside the destination ({format}/{name}),\n"
      "never \"..\", an absolute path or an empty folder name.\n"
      "Exit status: 0 when every output was written (or skipped), 1 when any failed, 2 for a usage error,\n"
      "130 after Ctrl+C (the outputs in progress are finished first).\n"
      "--max-memory MB is the memory budget of one input (default 1024): a larger picture is refused\n"
      "from its header; with vectorize --downscale-to-budget it is traced scaled down to fit instead\n"
      "(the drawing keeps the picture's size).\n"
      "A list of millions of files goes in with --files-from; shards of it (--shard) run on many\n"
      "machines at once and write the names of one run; with --journal a killed run started\n"
      "again skips what is done and writes every output exactly once. One run at a time writes a\n"
      "journal (--wait-lock waits for the other); {index} is the place in the whole list.\n"
      "\n"
      "vectorize --preset auto: the tracer looks at each picture and chooses: pixel art pixel-exact,\n"
      "black-and-white pictures and scans in black and white, photos as photo, logos in colour.\n"
      "Fine settings of vectorize (each refines the preset's value):\n",
      to);
  // The fine settings come from TracerSettings, so the help lists every entry it returns.
  for (const TracerSetting& s : TracerSettings())
    std::fprintf(to, "  --%-18s %s\n", s.name, qPrintable(TracerSettingTooltip(s)));
}

}  // namespace

// Dispatches the first word of the command line: --version, --help or a command of CliCommands,
// which gets the remaining words.
int main(int argc, char** argv) {
  // The core application exists before any other Qt use below.
  QCoreApplication app(argc, argv);
  // Paths are kept as the bytes they are: a name that is not UTF-8 still opens.
  QStringList args;
  // argv[0], the program, is skipped; each word becomes a path string that keeps its bytes.
  for (int i = 1; i < argc; ++i) args << platform::DecodeFileName(argv[i]);
  // No words at all: usage on standard error and status 2, the usage status.
  if (args.isEmpty()) {
    PrintUsage(stderr);
    return 2;
  }
  // "--profile NAME COMMAND ...": the profile is the command's own option.
  if (args.size() >= 3 && args.first() == QLatin1String("--profile")) {
    args.removeFirst();
    const QString name = args.takeFirst();
    args.insert(1, QStringLiteral("--profile"));
    args.insert(2, name);
  }
  // Args now holds only the words after the command.
  const QString command = args.takeFirst();
  if (command == QLatin1String("--version") || command == QLatin1String("-V")) {
    // The identity is set from the executable's path before its product name and version are
    // printed.
    InitAppIdentity(platform::ExecutablePath());
    std::printf("%s %s\n", qPrintable(AppProductName), qPrintable(AppShortVersion));
    return 0;
  }
  if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
    // Asked-for help goes to standard output with status 0, unlike the usage errors on standard
    // error.
    PrintUsage(stdout);
    return 0;
  }
  // The first command whose name matches runs; the loop never finishes normally after a match.
  for (const CliCommand& c : CliCommands()) {
    if (command != QLatin1String(c.name)) continue;
    const int status = c.run(args);
    // Everything is written and closed by now: the process ends here rather
    // than taking Qt and some sixty libraries apart first, which build
    // scripts calling the converter once per file would pay every time.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  // No command matched: the name, a blank line, then the usage on standard error and status 2.
  std::fprintf(stderr, "glyphora-cli: unknown command '%s'\n\n", qPrintable(command));
  PrintUsage(stderr);
  return 2;
}
