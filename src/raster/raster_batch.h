// The rasterize batch's options and its two steps inside a worker:
//   PlanInput        one input -> its output jobs (sizes need the drawing's
//                    intrinsic size only in percent mode)
//   RenderOneOutput  one self-contained job -> a finished temporary file
// Naming and committing the finished files is the batch runner's.
#pragma once

#include "batch/batch_runner.h"
#include "raster/fit_size.h"
#include "raster/raster_sizes.h"
#include "raster/resize_svg.h"

#include <QList>
#include <QSize>
#include <QString>
#include <optional>

// Everything a rasterize batch needs, filled by the window and glyphora-cli
// alike. A default value is a fresh start.
struct RasterOptions {
  SizeSettings sizes;
  OutputFormat outputFormat = OutputFormat::Png;
  bool grayscale = false;
  QString overlayPath;                                   // empty: no overlay
  std::optional<QString> destination;                    // a folder; absent: beside each original
  QString pageTitle;                                     // the HTML page's title
  QString tempFolder;                                    // temporary files; empty: the system's
  qint64 decodeBudgetBytes = kDefaultDecodeBudgetBytes;  // for the overlay; the worker's
  EncodeSettings encode;                                 // quality, background, PDF page
  QString namePattern = QStringLiteral("{name}");        // see output_naming.h
  ExistingFiles existing = ExistingFiles::Number;
  // Box: the sizes above as they are. Width (Height): each size's width
  // (height), the other side following the drawing. Scale: the drawing's own
  // size x Scale. Dpi: its physical size at encode.dpi (0: 96).
  FitMode fit = FitMode::Box;
  double scale = 1.0;
};

struct OutputRender {
  bool ok = false;
  QString tempPath;  // the finished temporary file when ok
  QString error;
  QString notice;  // ok, but not quite as asked (RasterResult::notice)
  ResultCode failure = {};  // Error as a code with its fields
};

struct InputPlan {
  bool isSvg = false;  // IsSvgPath; other files make no output
  QList<OutputJob> jobs;
  QString error;  // the sizes cannot be made (a fit mode on a drawing without a size); no jobs
  ResultCode failure = {};  // Error as a code with its fields
};

// The output jobs of input Index (Path), in size order; ICO makes one job
// holding every size.
InputPlan PlanInput(int index, const QString& path, const RasterOptions& options);

// Renders Job into a temporary file created exclusively in its temp folder
// as "<tempStem>.<format>" (or the first free "<tempStem> (N).<format>").
OutputRender RenderOneOutput(const OutputJob& job);
