#include "raster/raster_job.h"

#include "raster/output_formats.h"

#include <QFileInfo>
#include <QJsonArray>

QJsonObject RasterOptionsToJson(const RasterOptions& o) {
  QJsonObject sizes{{QStringLiteral("widthPercent"), o.sizes.widthPercent},
                    {QStringLiteral("heightPercent"), o.sizes.heightPercent},
                    {QStringLiteral("widthText"), o.sizes.widthText},
                    {QStringLiteral("heightText"), o.sizes.heightText}};
  if (o.sizes.listRows) {
    QJsonArray rows;
    for (const auto& row : *o.sizes.listRows) rows.append(QJsonArray{row.first, row.second});
    sizes[QStringLiteral("listRows")] = rows;
  }
  QJsonObject json{{QStringLiteral("sizes"), sizes},
                   {QStringLiteral("outputFormat"), o.outputFormat},
                   {QStringLiteral("grayscale"), o.grayscale},
                   {QStringLiteral("overlayPath"), o.overlayPath},
                   {QStringLiteral("pageTitle"), o.pageTitle}};
  if (o.destination) json[QStringLiteral("destination")] = *o.destination;
  return json;
}

RasterOptions RasterOptionsFromJson(const QJsonObject& json) {
  RasterOptions o;
  const QJsonObject sizes = json.value(QStringLiteral("sizes")).toObject();
  o.sizes.widthPercent = sizes.value(QStringLiteral("widthPercent")).toBool();
  o.sizes.heightPercent = sizes.value(QStringLiteral("heightPercent")).toBool();
  o.sizes.widthText = sizes.value(QStringLiteral("widthText")).toString();
  o.sizes.heightText = sizes.value(QStringLiteral("heightText")).toString();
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
  if (json.contains(QStringLiteral("destination")))
    o.destination = json.value(QStringLiteral("destination")).toString();
  o.pageTitle = json.value(QStringLiteral("pageTitle")).toString();
  return o;
}

TBatchPlan MakeRasterizePlan(const QStringList& files, const RasterOptions& options) {
  TBatchPlan plan;
  plan.kind = QString::fromLatin1(kRenderJobKind);
  plan.files = files;
  plan.options = RasterOptionsToJson(options);
  plan.destination = options.destination;
  const OutputFormatInfo* format = FindOutputFormat(options.outputFormat);
  plan.extension = format ? format->extension : options.outputFormat.toLower();
  return plan;
}

TBatchLimits MakeRasterizeLimits(int jobs, int timeLimitMs) {
  TBatchLimits limits;
  limits.jobs = jobs;
  limits.jobTimeLimitMs = timeLimitMs;
  limits.memoryBudgetMb = MemoryBudgetMbSetting();
  limits.memoryLimitMb = WorkerMemoryLimitMbFor(limits.memoryBudgetMb);
  return limits;
}

void RenderJob(const batchproto::JobRequest& job, const TJobOutputSink& emitOutput) {
  RasterOptions o = RasterOptionsFromJson(job.options);
  // Every output of the batch goes to its own temporary folder, created
  // exclusively there, so workers never share a temporary name.
  o.tempFolder = QFileInfo(job.tempBase).path() + QLatin1Char('/');
  o.decodeBudgetBytes = static_cast<qint64>(WorkerMemoryBudgetMb()) << 20;
  const InputPlan plan = PlanInput(job.index, job.source, o);
  if (!plan.isSvg) {
    batchproto::OutputMessage notSvg;
    notSvg.outcome = batchproto::OutputMessage::Outcome::NotSupported;
    notSvg.message = QStringLiteral("Not an SVG file: nothing was rendered");
    emitOutput(notSvg);
    return;
  }
  for (const OutputJob& out : plan.jobs) {
    const OutputRender r = RenderOneOutput(out);
    const QJsonObject size{{QStringLiteral("width"), out.size.width()}, {QStringLiteral("height"), out.size.height()}};
    emitOutput(r.ok ? WrittenOutput(r.tempPath, size) : FailedOutput(r.error, size));
  }
}

void RegisterRasterJobKinds() { RegisterJobKind(QString::fromLatin1(kRenderJobKind), RenderJob); }
