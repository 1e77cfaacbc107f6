/*
 * Runs one asset job: a drawing rendered into every output of a named asset set. MakeAssetPlan
 * stores the set's id and a several-drawings flag in the plan's options; AssetJob reads both back,
 * loads the drawing, announces every planned output, then makes each output's bytes with
 * MakeOutput and writes them to numbered temporary files. Each outcome is reported through the
 * sink, and a failed output does not stop the others.
 */
#include "raster/asset_job.h"

#include "batch/output_naming.h"
#include "platform/platform.h"
#include "raster/asset_sets.h"
#include "raster/encoders.h"
#include "raster/svg_render.h"

#include <QFileInfo>
#include <new>

namespace {

const QLatin1String kSetKey("set");
const QLatin1String kSeveralKey("severalDrawings");

QString Extension(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('.'))); }

// The drawing fitted into a Width x Height picture; empty with *error when
// it cannot be.
RasterPicture Render(const SvgDocument& doc, int width, int height, QString* error) {
  RasterPicture pic;
  // Four bytes per pixel in 64 bits: 4096 x 4096 needs 64 MiB, compared with the budget in
  // megabytes shifted to bytes.
  const qint64 bytes = static_cast<qint64>(width) * height * 4;
  if (width > kMaxAssetSide || height > kMaxAssetSide) {
    *error = QStringLiteral("%1x%2 is larger than %3 pixels a side").arg(width).arg(height).arg(kMaxAssetSide);
    return pic;
  }
  if (bytes > (static_cast<qint64>(WorkerMemoryBudgetMb()) << 20)) {
    *error = QStringLiteral("%1x%2 needs more memory than the budget of %3 MB")
                 .arg(width)
                 .arg(height)
                 .arg(WorkerMemoryBudgetMb());
    return pic;
  }
  // An allocation within both limits can still fail; that becomes an error message instead of
  // ending the worker.
  try {
    pic.allocate(width, height);
  } catch (const std::bad_alloc&) {
    *error = QStringLiteral("not enough memory for %1x%2").arg(width).arg(height);
    return {};
  }
  if (!RenderSvgFitted(doc, pic, error)) return {};
  return pic;
}

// The bytes of one output; empty with *error when it cannot be made.
QByteArray MakeOutput(const AssetOutput& out, const SvgDocument& doc, const QString& source, const QString& stem,
                      QString* error) {
  QByteArray bytes;
  switch (out.kind) {
    case AssetKind::Png: {
      const RasterPicture pic = Render(doc, out.width, out.height, error);
      if (pic.empty() || !EncodePng(pic, bytes, error)) return {};
      return bytes;
    }
    case AssetKind::Ico: {
      std::vector<RasterPicture> pictures;
      // Every side of the icon must render; the first that fails ends the whole icon, keeping that
      // side's error.
      for (int side : out.icoSides) {
        pictures.push_back(Render(doc, side, side, error));
        if (pictures.back().empty()) return {};
      }
      if (!EncodeIco(pictures, bytes, error)) return {};
      return bytes;
    }
    case AssetKind::SvgCopy: {
      // The copy is the source file's bytes, read again under the SVG size limit rather than taken
      // from the parsed document.
      const platform::FileBytes file = platform::ReadRegularFile(source, kMaxSvgFileBytes);
      if (!file.ok) *error = file.error;
      return file.bytes;
    }
    case AssetKind::WebManifest:
      return WebManifest(stem);
  }
  return {};
}

}  // namespace

BatchPlan MakeAssetPlan(const QStringList& files, const QString& id, const std::optional<QString>& destination) {
  BatchPlan plan;
  plan.kind = QString::fromLatin1(kAssetJobKind);
  plan.files = files;
  plan.destination = destination;
  plan.extension = QStringLiteral("png");
  plan.options = QJsonObject{{kSetKey, id}};
  CountAssetPlanDrawings(plan);
  return plan;
}

// The flag reflects plan.files at the time of the call; AssetJob uses it to give each drawing's
// outputs a folder of its own.
void CountAssetPlanDrawings(BatchPlan& plan) { plan.options.insert(kSeveralKey, plan.files.size() > 1); }

void AssetJob(const batchproto::JobRequest& job, const TJobOutputSink& emitOutput) {
  const QString id = job.options.value(kSetKey).toString();
  if (!FindAssetSet(id)) {
    emitOutput(FailedOutput(MessageCode(QStringLiteral("there is no asset set \"%1\"").arg(id))));
    return;
  }
  const SvgDocument doc = LoadSvgDocument(job.source);
  if (!doc.readOk || !doc.handle) {
    // A read failure gives the reader's own message; a drawing that was read but not parsed gives
    // the parse error.
    emitOutput(FailedOutput(MessageCode(doc.readOk ? QStringLiteral("not a drawing: %1").arg(doc.parseError) : doc.readError)));
    return;
  }
  const NaturalSize natural = doc.naturalSize();
  if (natural.empty()) {
    emitOutput(FailedOutput(MessageCode(QStringLiteral("the drawing has no size (no width, height or viewBox)"))));
    return;
  }
  const QString stem = OutputBaseName(job.source);
  // When the set uses fixed names and the plan has more than one drawing, each output path gets
  // the stem and a slash in front, so a.png becomes STEM/a.png.
  QList<AssetOutput> outputs = AssetSetOutputs(id, stem, natural);
  // Several sets of the same names in one folder would be numbered apart
  // from the manifest that names them: each drawing gets its own folder.
  if (AssetSetHasFixedNames(id) && job.options.value(kSeveralKey).toBool())
    for (AssetOutput& out : outputs) out.path = stem + QLatin1Char('/') + out.path;
  const auto infoOf = [](const AssetOutput& out) {
    QJsonObject info{{QLatin1String(kRelativePathInfoKey), out.path}};
    if (out.kind == AssetKind::Png) {
      info.insert(QStringLiteral("width"), out.width);
      info.insert(QStringLiteral("height"), out.height);
    }
    return info;
  };
  // Announced first: if one output takes the worker down, the rest are still reported.
  for (const AssetOutput& out : outputs) emitOutput(PlannedOutput(infoOf(out)));
  for (qsizetype i = 0; i < outputs.size(); ++i) {
    const AssetOutput& out = outputs[i];
    QString error;
    const QByteArray bytes = MakeOutput(out, doc, job.source, stem, &error);
    // An empty result is a failure even without an error text; then the code carries
    // FailureKind::NoOutput.
    if (bytes.isEmpty()) {
      emitOutput(FailedOutput(error.isEmpty() ? ResultCode{FailureKind::NoOutput, {}, {}, {}, {}, 0} : MessageCode(error), infoOf(out)));
      continue;
    }
    // Temporary names number the outputs from 1 and keep the output's extension: with tempBase
    // /tmp/j and path icons/a.png, output index 0 is written to /tmp/j-1.png.
    const QString temp = job.tempBase + QLatin1Char('-') + QString::number(i + 1) + Extension(out.path);
    error = platform::WriteWholeFile(temp, bytes);
    emitOutput(error.isEmpty() ? WrittenOutput(temp, infoOf(out)) : FailedOutput(MessageCode(error), infoOf(out)));
  }
}

void RegisterAssetJobKind() { RegisterJobKind(QString::fromLatin1(kAssetJobKind), AssetJob); }
