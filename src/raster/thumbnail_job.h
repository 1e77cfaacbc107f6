// Thumbnails of the list rows as a batch for the runner, and the "thumbnail"
// job the workers run: an SVG drawing rendered, or a picture decoded and
// scaled down, into a small square PNG. Made by the workers like every other
// output, so a file that crashes or hangs its decoder costs one worker and a
// failed thumbnail, never the window.
#pragma once

#include "batch/batch_runner.h"
#include "batch/batch_worker.h"
#include "raster/svg_render.h"

inline const char* const kThumbnailJobKind = "thumbnail";
// Largest side a thumbnail job makes.
inline constexpr int kMaxThumbnailSide = 1024;

// One "thumbnail" job per file into Destination (a folder that exists),
// Side x Side pixels each; outputs are committed as each file is done (any
// order), named by the file's position in Files.
BatchPlan MakeThumbnailPlan(const QStringList& files, int side, const QString& destination);

// A picture (PNG, JPEG, TIFF, WEBP, GIF, BMP) fitted and centred in a Side x
// Side transparent square: scaled down by a box filter when larger, at its
// own size when smaller. A picture larger than BudgetBytes allows is refused from its
// header, before it is decoded. False with the reason in Error.
bool PictureThumbnail(const QString& path, int side, qint64 budgetBytes, RasterPicture& out, QString* error);

// The worker side: the file (by its extension: ".svg" is a drawing, anything
// else a picture) at the job's "side" into one PNG output.
void ThumbnailJob(const batchproto::JobRequest& job, const TJobOutputSink& emitOutput);
