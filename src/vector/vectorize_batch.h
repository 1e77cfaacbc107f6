// The vectorize batch as a plan for the batch runner: shared by the window's
// "Process" and by glyphora-cli vectorize.
#pragma once

#include "tracer.h"
#include "../batch/batch_runner.h"

// One "trace" job per picture, each output named after its picture with
// ".svg". TracerFolder and the per-picture limit travel with the plan, so a
// running batch keeps what it started with.
TBatchPlan MakeVectorizePlan(const QStringList& files, const TTracerOptions& options, const QString& destination,
                             const QString& tracerFolder, int tracerTimeLimitMs);

// The runner's limits for a vectorize batch: the worker's own limit sits a
// little above the tracer's, so the tracer is stopped (and reported) first.
TBatchLimits MakeVectorizeLimits(int jobs, int tracerTimeLimitMs);

// The per-picture limit from the settings key (whole seconds, default 10
// minutes); a value of 0 or less falls back to the default.
int TracerTimeLimitMsFromSettings();
