/*
 * Carries raster options between the window side and the worker as JSON, and renders one input
 * inside a worker. MakeRasterizePlan stores the options with RasterOptionsToJson, along with the
 * destination and the lower-case extension; MakeRasterizeLimits sets the plan's limits. In the
 * worker, RenderJob reads the options back with RasterOptionsFromJson, plans the input's outputs
 * with PlanInput and sends each rendered output, or a single skip for a non-SVG, through the sink.
 * The writer and the reader must use the same key names, or a field silently reads back as its
 * default.
 */
#include "render_job.h"

#include <QFileInfo>
#include <QJsonArray>

// The four size fields are always written, even when empty; listRows and pageTitle are written
// only when set, so the reader can tell absent from empty.
QJsonObject RasterOptionsToJson(const RasterOptions& o) {
  QJsonObject sizes{{QStringLiteral("widthPercent"), o.sizes.widthPercent},
                    {QStringLiteral("heightPercent"), o.sizes.heightPercent},
                    {QStringLiteral("widthText"), o.sizes.widthText},
                    {QStringLiteral("heightText"), o.sizes.heightText}};
  if (o.sizes.listRows) {
    QJsonArray rows;
    // Each row becomes a two-element array [first, second], which RasterOptionsFromJson reads back
    // by position.
    for (const auto& row : *o.sizes.listRows) rows.append(QJsonArray{row.first, row.second});
    sizes[QStringLiteral("listRows")] = rows;
  }
  QJsonObject json{{QStringLiteral("sizes"), sizes},
                   {QStringLiteral("outputFormat"), o.outputFormat},
                   {QStringLiteral("grayscale"), o.grayscale},
                   {QStringLiteral("overlayPath"), o.overlayPath},
                   {QStringLiteral("destination"), o.destination}};
  // A null title is left out while an empty one is written; the reader sets pageTitle only when
  // the key exists, so null and empty both survive a round trip.
  if (!o.pageTitle.isNull()) json[QStringLiteral("pageTitle")] = o.pageTitle;
  return json;
}

RasterOptions RasterOptionsFromJson(const QJsonObject& json) {
  RasterOptions o;
  const QJsonObject sizes = json.value(QStringLiteral("sizes")).toObject();
  o.sizes.widthPercent = sizes.value(QStringLiteral("widthPercent")).toBool();
  o.sizes.heightPercent = sizes.value(QStringLiteral("heightPercent")).toBool();
  o.sizes.widthText = sizes.value(QStringLiteral("widthText")).toString();
  o.sizes.heightText = sizes.value(QStringLiteral("heightText")).toString();
  // listRows stays unset, not an empty list, when the key is missing, mirroring the writer.
  if (sizes.contains(QStringLiteral("listRows"))) {
    QList<QPair<QString, QString>> rows;
    for (const QJsonValue& v : sizes.value(QStringLiteral("listRows")).toArray()) {
      const QJsonArray row = v.toArray();
      rows.append({row.at(0).toString(), row.at(1).toString()});
    }
    o.sizes.listRows = rows;
  }
  o.outputFormat = json.value(QStringLiteral("outputFormat")).toString();
  o.grayscale = json.value(QStringLiteral("grayscale")).toBool();
  o.overlayPath = json.value(QStringLiteral("overlayPath")).toString();
  // A missing destination reads as SameFolderText, not as an empty string.
  o.destination = json.value(QStringLiteral("destination")).toString(SameFolderText);
  if (json.contains(QStringLiteral("pageTitle"))) o.pageTitle = json.value(QStringLiteral("pageTitle")).toString();
  return o;
}

TBatchPlan MakeRasterizePlan(const QStringList& files, const RasterOptions& options) {
  TBatchPlan plan;
  plan.kind = QStringLiteral("render");
  plan.files = files;
  plan.options = RasterOptionsToJson(options);
  plan.destination = options.destination;
  // The extension is lower case whatever the option holds: "PNG" gives "png".
  plan.extension = options.outputFormat.toLower();
  return plan;
}

TBatchLimits MakeRasterizeLimits(int jobs, int timeLimitMs) {
  TBatchLimits limits;
  limits.jobs = jobs;
  limits.jobTimeLimitMs = timeLimitMs;
  // The memory limit is always the default; callers choose only the job count and the time limit.
  limits.memoryLimitMb = kDefaultWorkerMemoryLimitMb;
  return limits;
}

void RenderJob(const QJsonObject& job, const TJobOutputSink& emitOutput) {
  RasterOptions o = RasterOptionsFromJson(job.value(QStringLiteral("options")).toObject());
  // Every output of the batch goes to its own temporary folder, created
  // exclusively there, so workers never share a temporary name.
  o.tempFolder = QFileInfo(job.value(QStringLiteral("tempBase")).toString()).path() + QLatin1Char('/');
  const QString source = job.value(QStringLiteral("source")).toString();
  const InputPlan plan = PlanInput(job.value(QStringLiteral("index")).toInt(), source, o);
  // A non-SVG input gives exactly one unsuccessful report, flagged skipped and without a path, and
  // nothing is rendered.
  if (!plan.isSvg) {
    emitOutput(false, {}, QStringLiteral("Not an SVG file: nothing was rendered"), {},
               QJsonObject{{QStringLiteral("skipped"), true}});
    return;
  }
  // One report per planned output, in plan order; a failed output sends no path but still carries
  // its planned width and height.
  for (const OutputJob& out : plan.jobs) {
    const OutputRender r = RenderOneOutput(out);
    emitOutput(r.ok, r.ok ? r.tempPath : QString(), r.error, {},
               QJsonObject{{QStringLiteral("width"), out.size.width()}, {QStringLiteral("height"), out.size.height()}});
  }
}
