// The rasterize batch: every SVG file at every output size, rendered in
// parallel, committed in input order under names that never overwrite.
//
// The work is split in three so that rendering can move elsewhere (another
// thread, another process) without touching the naming:
//   PlanInput        one input -> its output jobs (sizes need the drawing's
//                    intrinsic size only in percent mode)
//   RenderOneOutput  one self-contained job -> a finished temporary file
//   CommitOutput     the temporary file -> its final, free name (in order)
#pragma once

#include "../app/appinfo.h"
#include "raster_sizes.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

// Everything a rasterize batch needs, filled by the window, the settings and
// glyphora-cli alike. A default value is a fresh start.
struct RasterOptions {
  SizeSettings sizes;
  QString outputFormat = QStringLiteral("PNG");  // "PNG", "WEBP", "JPG", "BMP", "HTML", "PDF"
  bool grayscale = false;
  QString overlayPath;                 // empty: no overlay
  QString destination = SameFolderText;  // SameFolderText or a folder
  QString pageTitle;                   // HTML page title; null: AppTitle
  QString tempFolder;                  // temporary files; empty: DataFolder, else the system's
};

// One output to render: self-contained plain values.
struct OutputJob {
  int inputIndex = 0;
  int sizeIndex = 0;
  QString sourcePath;
  QSize size;
  QString outputFormat;
  bool grayscale = false;
  QString overlayPath;
  QString pageTitle;
  QString tempFolder;
};

struct OutputRender {
  bool ok = false;
  QString tempPath;  // the finished temporary file when ok
  QString error;
};

struct InputPlan {
  bool isSvg = false;  // ".svg" in any letter case; other files make no output
  QList<OutputJob> jobs;
};

// The output jobs of input Index (Path), in size order.
InputPlan PlanInput(int index, const QString& path, const RasterOptions& options);

// Renders Job into a temporary file created exclusively in its temp folder
// as "temp.<format>" (or the first free "temp (N).<format>").
OutputRender RenderOneOutput(const OutputJob& job);

// Where the outputs of InputPath go: Destination with a trailing "/", or the
// input's own folder for SameFolderText.
QString OutputFolderFor(const QString& destination, const QString& inputPath);

struct RasterOutputReport {
  int inputIndex = 0;
  QString inputPath;
  QSize size;           // invalid when skipped
  bool ok = false;
  bool skipped = false;  // not an SVG file: no output, no error of its own
  QString outputPath;   // when ok
  QString error;        // when !ok and !skipped
};

// Commits a rendered job to UniqueFileName(output folder + name + ext),
// exclusively; removes the temporary file.
RasterOutputReport CommitOutput(const OutputJob& job, const OutputRender& render, const RasterOptions& options);

// Checks (and creates) a chosen destination before a batch.
enum class DestinationCheck { Ok, Empty, Missing, NotWritable };
DestinationCheck PrepareDestination(const QString& destination);

// All callbacks run on the calling thread, in input order.
struct RasterBatchCallbacks {
  std::function<void(int index, const QString& path)> inputStarted;  // e.g. "Resizing PATH..."
  std::function<void(const RasterOutputReport&)> outputDone;
  std::function<bool()> cancelled;  // polled between outputs; true stops the batch
};

struct RasterBatchSummary {
  int inputs = 0;
  int written = 0;
  int failed = 0;   // outputs that could not be made (errors)
  int skipped = 0;  // inputs that are not SVG files
  bool cancelled = false;
};

// Runs the batch with Jobs render threads (1: everything on this thread).
// Outputs are committed in input order and size order, so the files and
// their names are the same for every Jobs. Memory stays bounded: at most a
// few inputs per thread are rendered ahead of the commit.
RasterBatchSummary RunRasterizeBatch(const QStringList& inputs, const RasterOptions& options, int jobs,
                                     const RasterBatchCallbacks& callbacks = {});
