/*
 * Packs RasterOptions into the JSON that a batch plan carries to worker processes and reads it
 * back, builds the batch's plan and limits, and runs the "render" job inside a worker.
 * RasterOptionsToJson writes the sizes, format, grayscale, overlay, page title and optional
 * destination by hand, then every table row through WriteRasterOptionsToJob. RasterOptionsFromJson
 * reads the same keys and leaves a fresh RasterOptions' values wherever a key is absent. RenderJob
 * rebuilds the options, plans the input with PlanInput, announces every planned size, then renders
 * and reports each one. The word tables at the end map PdfPage and ExistingFiles to lower-case
 * words and back.
 */
#include "raster/raster_job.h"

#include "raster/output_formats.h"
#include "raster/pixel_density.h"
#include "raster/raster_option_table.h"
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
  // listRows is written only when set, each row as a two-element array such as ("64", "32") ->
  // ["64","32"]; its absence reads back as no list.
  if (o.sizes.listRows) {
    QJsonArray rows;
    for (const auto& row : *o.sizes.listRows) rows.append(QJsonArray{row.first, row.second});
    sizes[QStringLiteral("listRows")] = rows;
  }
  QJsonObject json{{QStringLiteral("sizes"), sizes},
                   {QStringLiteral("outputFormat"), FormatInfo(o.outputFormat).name},
                   {QStringLiteral("grayscale"), o.grayscale},
                   {QStringLiteral("overlayPath"), o.overlayPath},
                   {QStringLiteral("pageTitle"), o.pageTitle}};
  // Destination is written only when set, so the reader can tell "beside each original" (absent)
  // from a folder.
  if (o.destination) json[QStringLiteral("destination")] = *o.destination;
  WriteRasterOptionsToJob(o, json);
  return json;
}

RasterOptions RasterOptionsFromJson(const QJsonObject& json) {
  RasterOptions o;
  const QJsonObject sizes = json.value(QStringLiteral("sizes")).toObject();
  // Missing keys read as false or empty text through QJsonValue's conversions.
  o.sizes.widthPercent = sizes.value(QStringLiteral("widthPercent")).toBool();
  o.sizes.heightPercent = sizes.value(QStringLiteral("heightPercent")).toBool();
  o.sizes.widthText = sizes.value(QStringLiteral("widthText")).toString();
  o.sizes.heightText = sizes.value(QStringLiteral("heightText")).toString();
  // The contains test keeps listRows unset when the key is absent. A present but empty array gives
  // a set, empty list instead.
  if (sizes.contains(QStringLiteral("listRows"))) {
    QList<QPair<QString, QString>> rows;
    for (const QJsonValue& v : sizes.value(QStringLiteral("listRows")).toArray()) {
      const QJsonArray row = v.toArray();
      // A short row reads its missing entries as empty text, because QJsonArray::at is Undefined
      // out of range.
      rows.append({row.at(0).toString(), row.at(1).toString()});
    }
    o.sizes.listRows = rows;
  }
  // A missing or unknown format name keeps the default format.
  if (const OutputFormatInfo* f = FindOutputFormat(json.value(QStringLiteral("outputFormat")).toString()))
    o.outputFormat = f->id;
  o.grayscale = json.value(QStringLiteral("grayscale")).toBool();
  o.overlayPath = json.value(QStringLiteral("overlayPath")).toString();
  if (json.contains(QStringLiteral("destination")))
    o.destination = json.value(QStringLiteral("destination")).toString();
  o.pageTitle = json.value(QStringLiteral("pageTitle")).toString();
  // Keys missing from older jobs keep the defaults: today's output.
  ReadRasterOptionsFromJob(json, o);
  return o;
}

BatchPlan MakeRasterizePlan(const QStringList& files, const RasterOptions& options) {
  BatchPlan plan;
  // The "render" kind is how a worker finds RenderJob, registered by RegisterRasterJobKinds.
  plan.kind = QString::fromLatin1(kRenderJobKind);
  plan.files = files;
  plan.options = RasterOptionsToJson(options);
  plan.destination = options.destination;
  plan.extension = FormatInfo(options.outputFormat).extension;
  plan.namePattern = options.namePattern;
  plan.existing = options.existing;
  return plan;
}

BatchLimits MakeRasterizeLimits(int jobs, int timeLimitMs) {
  BatchLimits limits;
  limits.jobs = jobs;
  limits.jobTimeLimitMs = timeLimitMs;
  limits.memoryBudgetMb = kDefaultMemoryBudgetMb;
  // The worker's hard memory limit is derived from the budget, not passed separately.
  limits.memoryLimitMb = WorkerMemoryLimitMbFor(limits.memoryBudgetMb);
  return limits;
}

void RenderJob(const batchproto::JobRequest& job, const TJobOutputSink& emitOutput) {
  // A job of another version of the program may name a format this one lacks.
  const QString formatName = job.options.value(QStringLiteral("outputFormat")).toString();
  // An empty name passes, because RasterOptionsFromJson then keeps the default format. An unknown
  // name fails the input with one output instead of silently rendering in the default format.
  if (!formatName.isEmpty() && !FindOutputFormat(formatName)) {
    emitOutput(FailedOutput(MessageCode(QStringLiteral("unknown output format \"%1\"").arg(formatName)), {}));
    return;
  }
  RasterOptions o = RasterOptionsFromJson(job.options);
  // Every output of the batch goes to its own temporary folder, created
  // exclusively there, so workers never share a temporary name.
  o.tempFolder = QFileInfo(job.tempBase).path() + QLatin1Char('/');
  // Megabytes to bytes: the shift multiplies by 1,048,576 after widening to qint64, so 4096 MB
  // gives 4,294,967,296 without overflowing int.
  o.decodeBudgetBytes = static_cast<qint64>(WorkerMemoryBudgetMb()) << 20;
  const InputPlan plan = PlanInput(job.index, job.source, o);
  // A non-SVG input yields exactly one NotSupported output and no size information.
  if (!plan.isSvg) {
    batchproto::OutputMessage notSvg;
    notSvg.outcome = batchproto::OutputMessage::Outcome::NotSupported;
    notSvg.failure.kind = FailureKind::NotSupported;
    emitOutput(notSvg);
    return;
  }
  // An unplannable input gives one failed output without width or height.
  if (!plan.error.isEmpty()) {
    emitOutput(FailedOutput(plan.failure));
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
  // Each job is copied so tempStem can be set on the copy. A failed size is reported and the loop
  // goes on to the next one.
  for (OutputJob out : plan.jobs) {
    // Output numbers start at 1: a tempBase named "job-3" with sizeIndex 0 gives stem "job-3-1",
    // and RenderOneOutput adds the format's extension.
    out.tempStem = stem + QString::number(out.sizeIndex + 1);
    const OutputRender r = RenderOneOutput(out);
    QJsonObject info = sizeOf(out);
    // Said beside the output's name (a palette PNG that had to be full colour).
    if (!r.notice.isEmpty()) info[QStringLiteral("note")] = r.notice;
    // Each output is reported as soon as it is finished, with its size and any note.
    emitOutput(r.ok ? WrittenOutput(r.tempPath, info) : FailedOutput(r.failure, info));
  }
}

void RegisterRasterJobKinds() {
  RegisterJobKind(QString::fromLatin1(kRenderJobKind), RenderJob);
  RegisterJobKind(QString::fromLatin1(kThumbnailJobKind), ThumbnailJob);
}

namespace {

// A word table is an initializer_list of enum value and lower-case word; its first entry doubles
// as the fallback in WordOf.
template <typename E>
using WordTable = std::initializer_list<std::pair<E, const char*>>;
const WordTable<PdfPage> kPageWords = {{PdfPage::A4, "a4"}, {PdfPage::Letter, "letter"}, {PdfPage::Picture, "picture"}};
const WordTable<ExistingFiles> kExistingWords = {
    {ExistingFiles::Number, "number"}, {ExistingFiles::Skip, "skip"}, {ExistingFiles::Replace, "replace"}};

// Linear search. A value that is not in the table gives the first entry's word, so the table must
// not be empty.
template <typename E>
QString WordOf(const WordTable<E>& table, E value) {
  for (const auto& [e, word] : table)
    if (e == value) return QString::fromLatin1(word);
  return QString::fromLatin1(table.begin()->second);
}

// The words in table order, which keeps the default's word first for help and for Word rows.
template <typename E>
QStringList WordsOf(const WordTable<E>& table) {
  QStringList words;
  for (const auto& entry : table) words << QString::fromLatin1(entry.second);
  return words;
}

// Case-insensitive: "Letter" or "LETTER" gives PdfPage::Letter; an unknown word gives nullopt.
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
QStringList PdfPageWords() { return WordsOf(kPageWords); }
QStringList ExistingFilesWords() { return WordsOf(kExistingWords); }
