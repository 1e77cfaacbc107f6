// glyphora-cli rasterize: SVG files and folders into pictures, HTML or PDF.
#include "cli_raster.h"

#include "../app/appinfo.h"
#include "../lists/folder_scan.h"
#include "../platform/platform.h"
#include "../raster/raster_batch.h"
#include "../raster/resize_svg.h"
#include "../raster/svg_render.h"

#include <QFileInfo>
#include <malloc.h>
#include <QThread>
#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

std::atomic<bool> gInterrupted{false};
extern "C" void OnInterrupt(int) { gInterrupted = true; }

int Usage(const QString& text) {
  std::fprintf(stderr, "glyphora-cli rasterize: %s\n(see glyphora-cli --help)\n", qPrintable(text));
  return 2;
}

bool IsInteger(const QString& s) {
  bool ok = false;
  s.toInt(&ok);
  return ok;
}

}  // namespace

int RunRasterizeCommand(const QStringList& args) {
  RasterOptions o;
  bool recurse = true, widthGiven = false, heightGiven = false;
  int jobs = std::max(1, QThread::idealThreadCount());
  QList<QPair<QString, QString>> rows;
  QStringList paths;

  for (qsizetype i = 0; i < args.size(); ++i) {
    QString a = args[i], value;
    bool hasInlineValue = false;
    if (a == QLatin1String("--")) {
      paths += args.mid(i + 1);
      break;
    }
    if (a.startsWith(QLatin1String("--")) && a.contains(QLatin1Char('='))) {
      value = a.mid(a.indexOf(QLatin1Char('=')) + 1);
      a = a.left(a.indexOf(QLatin1Char('=')));
      hasInlineValue = true;
    }
    auto next = [&](QString* out) {
      if (hasInlineValue) return *out = value, true;
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };
    QString v;
    if (a == QLatin1String("--width") || a == QLatin1String("--height")) {
      if (!next(&v) || !IsInteger(v)) return Usage(a + QStringLiteral(" needs a whole number"));
      (a == QLatin1String("--width") ? o.sizes.widthText : o.sizes.heightText) = v.trimmed();
      (a == QLatin1String("--width") ? widthGiven : heightGiven) = true;
    } else if (a == QLatin1String("--unit")) {
      if (!next(&v) || (v != QLatin1String("pixels") && v != QLatin1String("percent")))
        return Usage(QStringLiteral("--unit is pixels or percent"));
      o.sizes.widthPercent = o.sizes.heightPercent = v == QLatin1String("percent");
    } else if (a == QLatin1String("--size")) {
      const QStringList wh = next(&v) ? v.split(QLatin1Char('x')) : QStringList();
      if (wh.size() != 2 || !IsInteger(wh[0]) || !IsInteger(wh[1]))
        return Usage(QStringLiteral("--size is WIDTHxHEIGHT, for example 64x64"));
      rows.append({wh[0].trimmed(), wh[1].trimmed()});
    } else if (a == QLatin1String("--format")) {
      if (!next(&v)) return Usage(QStringLiteral("--format needs a value"));
      o.outputFormat = v.toUpper();
      if (!IsRasterFormatName(o.outputFormat)) return Usage(QStringLiteral("--format is png, webp, jpg, bmp, html or pdf"));
    } else if (a == QLatin1String("--grayscale")) {
      o.grayscale = true;
    } else if (a == QLatin1String("--overlay")) {
      if (!next(&v)) return Usage(QStringLiteral("--overlay needs a file"));
      RasterPicture probe;
      if (!QFileInfo(v).isFile() || !DecodeOverlayFile(v, probe))
        return Usage(QStringLiteral("overlay %1 is not a readable PNG, JPEG, WEBP, GIF or BMP picture").arg(v));
      o.overlayPath = QFileInfo(v).absoluteFilePath();
    } else if (a == QLatin1String("--dest")) {
      if (!next(&v)) return Usage(QStringLiteral("--dest needs a folder"));
      o.destination = v;
    } else if (a == QLatin1String("--no-subfolders")) {
      recurse = false;
    } else if (a == QLatin1String("--jobs")) {
      if (!next(&v) || !IsInteger(v) || v.toInt() < 1) return Usage(QStringLiteral("--jobs needs a number of 1 or more"));
      jobs = v.toInt();
    } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
      return Usage(QStringLiteral("unknown option %1").arg(a));
    } else {
      paths << args[i];
    }
  }
  if (paths.isEmpty()) return Usage(QStringLiteral("no PATH given"));
  // A fresh start in percent shows 50 and 50.
  if (o.sizes.widthPercent && !widthGiven) o.sizes.widthText = QStringLiteral("50");
  if (o.sizes.heightPercent && !heightGiven) o.sizes.heightText = QStringLiteral("50");
  if (!rows.isEmpty()) o.sizes.listRows = rows;

  if (o.destination != SameFolderText) {
    switch (PrepareDestination(o.destination)) {
      case DestinationCheck::Ok: break;
      case DestinationCheck::Empty:
        std::fprintf(stderr, "glyphora-cli: the destination folder is empty\n");
        return 1;
      case DestinationCheck::Missing:
        std::fprintf(stderr, "glyphora-cli: %s: Directory does not exist!\n", qPrintable(o.destination));
        return 1;
      case DestinationCheck::NotWritable:
        std::fprintf(stderr, "glyphora-cli: %s: Unable to write to directory!\n", qPrintable(o.destination));
        return 1;
    }
  }

  QStringList inputs;
  for (const QString& p : paths) {
    if (QFileInfo(p).isDir()) inputs += ScanFolder(p, IsSvgFileName, [&] { return recurse; });
    else inputs << p;
  }
  if (inputs.isEmpty()) {
    std::fprintf(stderr, "glyphora-cli: no SVG files found\n");
    return 1;
  }

  InitAppIdentity(platform::ExecutablePath());
  o.pageTitle = AppTitle;
#ifdef __GLIBC__
  // Every output allocates and frees a few picture-sized buffers. Keeping
  // freed memory in the heap (instead of returning it to the kernel and
  // faulting it in again for the next file) saves about a tenth of the time.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);

  RasterBatchCallbacks cb;
  cb.outputDone = [](const RasterOutputReport& r) {
    if (r.ok) {
      std::printf("%s\n", qPrintable(r.outputPath));
    } else if (r.skipped) {
      std::fprintf(stderr, "glyphora-cli: %s: not an SVG file, skipped\n", qPrintable(r.inputPath));
    } else {
      std::fprintf(stderr, "glyphora-cli: %s (%dx%d): %s\n", qPrintable(r.inputPath), r.size.width(),
                   r.size.height(), qPrintable(r.error));
    }
    std::fflush(stdout);
  };
  cb.cancelled = [] { return gInterrupted.load(); };
  const RasterBatchSummary s = RunRasterizeBatch(inputs, o, jobs, cb);
  if (s.cancelled) {
    std::fprintf(stderr, "glyphora-cli: interrupted\n");
    return 130;
  }
  return s.failed == 0 && s.skipped == 0 ? 0 : 1;
}
