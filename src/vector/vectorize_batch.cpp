#include "vectorize_batch.h"

#include "../app/appinfo.h"
#include "../app/settings_store.h"

#include <algorithm>

TBatchPlan MakeVectorizePlan(const QStringList& files, const TTracerOptions& options, const QString& destination,
                             const QString& tracerFolder, int tracerTimeLimitMs) {
  TBatchPlan plan;
  plan.kind = QStringLiteral("trace");
  plan.files = files;
  plan.destination = destination;
  plan.extension = QStringLiteral("svg");
  plan.options = QJsonObject{{QStringLiteral("preset"), options.Preset},
                             {QStringLiteral("clustering"), options.Clustering},
                             {QStringLiteral("hierarchical"), options.Hierarchical},
                             {QStringLiteral("mode"), options.Mode},
                             {QStringLiteral("tracerFolder"), tracerFolder},
                             {QStringLiteral("timeLimitMs"), tracerTimeLimitMs}};
  return plan;
}

TBatchLimits MakeVectorizeLimits(int jobs, int tracerTimeLimitMs) {
  TBatchLimits limits;
  limits.jobs = jobs;
  limits.jobTimeLimitMs = tracerTimeLimitMs > 0 ? tracerTimeLimitMs + 30000 : 0;
  limits.memoryLimitMb = kDefaultWorkerMemoryLimitMb;
  return limits;
}

int TracerTimeLimitMsFromSettings() {
  const int seconds = AppSettings().ReadInteger(QString::fromLatin1(kSettingsSection), QString::fromLatin1(kTracerTimeLimitKey),
                                                kDefaultTracerTimeLimitSeconds);
  if (seconds <= 0) return kDefaultTracerTimeLimitSeconds * 1000;
  return std::min(seconds, 2000000) * 1000;  // about 23 days, the most a timer takes
}
