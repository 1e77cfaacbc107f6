/*
 * Turns a list of pictures and trace options into a batch plan whose options object carries
 * everything a worker needs, and on the worker side reads that object back into TraceOptions, runs
 * VectorizeFile into the job's temp file and reports the result. The keys in the anonymous
 * namespace are shared by MakeVectorizePlan and TraceJob, so a key written by one must be read the
 * same way by the other. TraceNote and CountSvgPaths fill the info of a written output, and
 * RegisterVectorJobKinds binds TraceJob to the "trace" kind.
 */
#include "vector/vectorize_batch.h"

#include "platform/platform.h"

#include <QFile>
#include <algorithm>

namespace {
// The keys of a trace job's options.
constexpr auto kPreset = QLatin1String("preset"), kClustering = QLatin1String("clustering"),
               kHierarchical = QLatin1String("hierarchical"), kMode = QLatin1String("mode"),
               kTracerFolder = QLatin1String("tracerFolder"), kTimeLimitMs = QLatin1String("timeLimitMs"),
               kDownscale = QLatin1String("downscaleToBudget"), kMaxPixels = QLatin1String("maxPixels");
}  // namespace

BatchPlan MakeVectorizePlan(const QStringList& files, const TraceOptions& options,
                             const std::optional<QString>& destination, const QString& tracerFolder,
                             int tracerTimeLimitMs, const VectorizeNaming& naming) {
  BatchPlan plan;
  plan.kind = QString::fromLatin1(kTraceJobKind);
  plan.files = files;
  plan.destination = destination;
  plan.extension = QStringLiteral("svg");
  plan.namePattern = naming.namePattern.isEmpty() ? QStringLiteral("{name}") : naming.namePattern;
  plan.existing = naming.existing;
  plan.options =
      QJsonObject{{kPreset, options.Preset}, {kClustering, options.Clustering}, {kHierarchical, options.Hierarchical},
                  {kMode, options.Mode},     {kTracerFolder, tracerFolder},     {kTimeLimitMs, tracerTimeLimitMs}};
  // Fine settings only when set: a plan without them is the plan of before.
  for (const TracerSetting& s : TracerSettings()) {
    // Normalizing here turns an out-of-range or NaN value into unset, so the plan carries only
    // settings the worker will accept; a value above the setting's maximum is simply left out.
    const double value = NormalizedTracerSetting(s, options.*(s.field));
    if (value != kTracerSettingUnset) plan.options.insert(QLatin1String(s.name), value);
  }
  // Only true is written: TraceJob reads a missing key as false, so a plan with scaling down
  // turned off carries no key at all.
  if (options.DownscaleToBudget) plan.options.insert(kDownscale, true);
  if (options.MaxPixels > 0) plan.options.insert(kMaxPixels, options.MaxPixels);
  return plan;
}

BatchLimits MakeVectorizeLimits(int jobs, int tracerTimeLimitMs) {
  BatchLimits limits;
  limits.jobs = jobs;
  // The worker's limit is the tracer's plus 30 seconds, for example 600000 ms gives 630000 ms, so
  // the tracer is stopped and reported before the worker is; a tracer limit of 0 gives no worker
  // limit either.
  limits.jobTimeLimitMs = tracerTimeLimitMs > 0 ? tracerTimeLimitMs + 30000 : 0;
  limits.memoryBudgetMb = kDefaultMemoryBudgetMb;
  limits.memoryLimitMb = WorkerMemoryLimitMbFor(limits.memoryBudgetMb);
  return limits;
}

int TracerTimeLimitMs(int seconds) {
  if (seconds <= 0) return kDefaultTracerTimeLimitSeconds * 1000;
  // Clamping before multiplying keeps the product inside int: 2000000 * 1000 is 2e9, below the int
  // maximum.
  return std::min(seconds, 2000000) * 1000;  // about 23 days, the most a timer takes
}

void TraceJob(const batchproto::JobRequest& job, const TJobOutputSink& emitOutput) {
  const QJsonObject& o = job.options;
  TraceOptions t;
  t.Preset = o.value(kPreset).toInt();
  t.Clustering = o.value(kClustering).toInt();
  t.Hierarchical = o.value(kHierarchical).toInt();
  t.Mode = o.value(kMode).toInt();
  for (const TracerSetting& s : TracerSettings())
    t.*(s.field) = NormalizedTracerSetting(s, o.value(QLatin1String(s.name)).toDouble(kTracerSettingUnset));
  t.DownscaleToBudget = o.value(kDownscale).toBool();
  // A negative maxPixels clamps to 0, which traces every pixel.
  t.MaxPixels = std::max(0, o.value(kMaxPixels).toInt());
  const QString folder = o.value(kTracerFolder).toString();
  // Only a missing key falls back to the default; an explicit 0 in the plan stays 0.
  const int limit = o.value(kTimeLimitMs).toInt(kDefaultTracerTimeLimitSeconds * 1000);
  const QString target = job.tempBase + QStringLiteral(".svg");
  const quint32 started = platform::TickCount();
  const VectorizeResult r =
      VectorizeFile(job.source, target, t, folder.isEmpty() ? TracerFolder() : folder, limit, WorkerMemoryBudgetMb());
  // Unsigned subtraction gives the right span even when the 32-bit tick counter wraps between the
  // two reads.
  const quint32 elapsed = platform::TickCount() - started;
  QJsonObject info;
  if (r.ok) {
    QFile svg(target);
    info = QJsonObject{{QStringLiteral("traceMs"), static_cast<qint64>(elapsed)},
                       {QStringLiteral("paths"), svg.open(QIODevice::ReadOnly) ? CountSvgPaths(svg.readAll()) : 0}};
    if (const QString note = TraceNote(r.output); !note.isEmpty()) info.insert(QStringLiteral("note"), note);
  }
  // On failure no info is built; the tracer's printed output goes into the log either way.
  batchproto::OutputMessage out = r.ok ? WrittenOutput(target, info) : FailedOutput(r.failure);
  out.log = r.output;
  emitOutput(out);
}

QString TraceNote(const QString& tracerOutput) {
  const QLatin1String scaled("vtracer: scaled down ");
  // Lines are split on '\n' only, so a trailing '\r' is removed by trimmed(); only the first
  // matching line is returned.
  for (const QString& line : tracerOutput.split(QLatin1Char('\n'))) {
    // Cutting 9 characters drops the "vtracer: " prefix, so "vtracer: scaled down from 6000x4000
    // ..." gives "scaled down from 6000x4000 ...".
    if (line.startsWith(scaled)) return line.mid(9).trimmed();  // without "vtracer: "
  }
  return {};
}

int CountSvgPaths(const QByteArray& svg) {
  int count = 0;
  // Each search resumes 5 characters on, the length of "<path"; "<path>" and "<path/>" count,
  // while a match at the very end of the text reads '\0' and is not counted.
  for (qsizetype at = svg.indexOf("<path"); at >= 0; at = svg.indexOf("<path", at + 5)) {
    // "<path" followed by a name character is another element (<pathway>).
    const char next = at + 5 < svg.size() ? svg[at + 5] : '\0';
    if (next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == '/' || next == '>') ++count;
  }
  return count;
}

void RegisterVectorJobKinds() { RegisterJobKind(QString::fromLatin1(kTraceJobKind), TraceJob); }
