// The rasterize batch as a plan for the batch runner, and the "render" job
// the workers run: one SVG file at each of its output sizes.
#pragma once

#include "batch/batch_runner.h"
#include "batch/batch_worker.h"
#include "raster/raster_batch.h"

inline const char* const kRenderJobKind = "render";

// The options travel to the workers as JSON; these two are exact inverses.
QJsonObject RasterOptionsToJson(const RasterOptions& options);
RasterOptions RasterOptionsFromJson(const QJsonObject& json);

// The words of the command line and of settings.ini for the PDF page
// ("a4", "letter", "picture") and the existing-file choice ("number", "skip",
// "replace"); an unknown word gives nothing.
QString PdfPageWord(PdfPage page);
std::optional<PdfPage> PdfPageFromWord(const QString& word);
QString ExistingFilesWord(ExistingFiles existing);
std::optional<ExistingFiles> ExistingFilesFromWord(const QString& word);

// One "render" job per file; the outputs take the format's extension and are
// named by the options' pattern and existing-file choice.
BatchPlan MakeRasterizePlan(const QStringList& files, const RasterOptions& options);

// Time a single output may take before its worker is stopped.
inline constexpr int kDefaultRenderTimeLimitSeconds = 300;
BatchLimits MakeRasterizeLimits(int jobs, int timeLimitMs = kDefaultRenderTimeLimitSeconds * 1000);

// The worker side: plans the file's sizes and renders each into the batch's
// temporary folder, reporting every output as it is finished. A file that is
// not an SVG file gives one "not supported" output; each output carries
// {"width", "height"}.
void RenderJob(const batchproto::JobRequest& job, const TJobOutputSink& emitOutput);

// Makes "render" and "thumbnail" (thumbnail_job.h) known to this process's worker loop.
void RegisterRasterJobKinds();
