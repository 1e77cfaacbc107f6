#include "raster/raster_job.h"

#include "raster/output_formats.h"
#include "raster/thumbnail_job.h"

#include <QFileInfo>
#include <QJsonArray>
#include <algorithm>
#include <initializer_list>
#include <utility>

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
  json[QStringLiteral("quality")] = o.encode.quality;
  json[QStringLiteral("lossless")] = o.encode.lossless;
  json[QStringLiteral("background")] = o.encode.background;
  json[QStringLiteral("pdfPage")] = PdfPageWord(o.encode.page);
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
  // Keys missing from older jobs keep the defaults: today's output.
  o.encode.quality = std::clamp(json.value(QStringLiteral("quality")).toInt(o.encode.quality), 1, 100);
  o.encode.lossless = json.value(QStringLiteral("lossless")).toBool();
  o.encode.background = json.value(QStringLiteral("background")).toString();
  o.encode.page = PdfPageFromWord(json.value(QStringLiteral("pdfPage")).toString()).value_or(PdfPage::A4);
  return o;
}

BatchPlan MakeRasterizePlan(const QStringList& files, const RasterOptions& options) {
  BatchPlan plan;
  plan.kind = QString::fromLatin1(kRenderJobKind);
  plan.files = files;
  plan.options = RasterOptionsToJson(options);
  plan.destination = options.destination;
  const OutputFormatInfo* format = FindOutputFormat(options.outputFormat);
  plan.extension = format ? format->extension : options.outputFormat.toLower();
  plan.namePattern = options.namePattern;
  plan.existing = options.existing;
  return plan;
}

BatchLimits MakeRasterizeLimits(int jobs, int timeLimitMs) {
  BatchLimits limits;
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
  const auto sizeOf = [](const OutputJob& out) {
    return QJsonObject{{QStringLiteral("width"), out.size.width()}, {QStringLiteral("height"), out.size.height()}};
  };
  // Announced first: if a size takes the worker down, the sizes after it
  // are still reported.
  for (const OutputJob& out : plan.jobs) emitOutput(PlannedOutput(sizeOf(out)));
  // "job-<input>-<output>.<format>": unique in the batch's folder.
  const QString stem = QFileInfo(job.tempBase).fileName() + QLatin1Char('-');
  for (OutputJob out : plan.jobs) {
    out.tempStem = stem + QString::number(out.sizeIndex + 1);
    const OutputRender r = RenderOneOutput(out);
    emitOutput(r.ok ? WrittenOutput(r.tempPath, sizeOf(out)) : FailedOutput(r.error, sizeOf(out)));
  }
}

void RegisterRasterJobKinds() {
  RegisterJobKind(QString::fromLatin1(kRenderJobKind), RenderJob);
  RegisterJobKind(QString::fromLatin1(kThumbnailJobKind), ThumbnailJob);
}

namespace {

template <typename E>
using WordTable = std::initializer_list<std::pair<E, const char*>>;
const WordTable<PdfPage> kPageWords = {{PdfPage::A4, "a4"}, {PdfPage::Letter, "letter"}, {PdfPage::Picture, "picture"}};
const WordTable<ExistingFiles> kExistingWords = {
    {ExistingFiles::Number, "number"}, {ExistingFiles::Skip, "skip"}, {ExistingFiles::Replace, "replace"}};

template <typename E>
QString WordOf(const WordTable<E>& table, E value) {
  for (const auto& [e, word] : table)
    if (e == value) return QString::fromLatin1(word);
  return QString::fromLatin1(table.begin()->second);
}

template <typename E>
std::optional<E> ValueOf(const WordTable<E>& table, const QString& word) {
  for (const auto& [e, w] : table)
    if (word.compare(QLatin1String(w), Qt::CaseInsensitive) == 0) return e;
  return std::nullopt;
}

}  // namespace

QString PdfPageWord(PdfPage page) { return WordOf(kPageWords, page); }
std::optional<PdfPage> PdfPageFromWord(const QString& word) { return ValueOf(kPageWords, word); }
QString ExistingFilesWord(ExistingFiles existing) { return WordOf(kExistingWords, existing); }
std::optional<ExistingFiles> ExistingFilesFromWord(const QString& word) { return ValueOf(kExistingWords, word); }
