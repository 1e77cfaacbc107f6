// The vectorize batch as a plan for the batch runner, shared by the window's
// "Process" and by glyphora-cli vectorize, and the "trace" job the workers run.
#pragma once

#include "batch/batch_runner.h"
#include "batch/batch_worker.h"
#include "vector/tracer.h"

inline const char* const kTraceJobKind = "trace";

// How a vectorize batch names its outputs: the name pattern (fields {name},
// {ext}, {index}, {format}; see output_naming.h) before ".svg", and what
// happens when the name is taken. The default names outputs as always:
// "astronaut.svg", then "astronaut (2).svg".
struct VectorizeNaming {
  QString namePattern = QStringLiteral("{name}");
  ExistingFiles existing = ExistingFiles::Number;
};

// One "trace" job per picture, each output named by Naming with ".svg".
// TracerFolder and the per-picture limit travel with the plan, so a running
// batch keeps what it started with.
BatchPlan MakeVectorizePlan(const QStringList& files, const TraceOptions& options,
                             const std::optional<QString>& destination, const QString& tracerFolder,
                             int tracerTimeLimitMs, const VectorizeNaming& naming = {});

// The runner's limits for a vectorize batch: the worker's own limit sits a
// little above the tracer's, so the tracer is stopped (and reported) first.
BatchLimits MakeVectorizeLimits(int jobs, int tracerTimeLimitMs);

// The per-picture limit in milliseconds from a number of whole seconds (the
// setting's or the command line's); 0 or less gives the default.
int TracerTimeLimitMs(int seconds);

// The number of <path> elements of an SVG text: the tracer writes one a
// layer (more for a very large layer).
int CountSvgPaths(const QByteArray& svg);

// The tracer's note that it traced the picture scaled down to fit the memory
// budget ("scaled down from 6000x4000 to ..."), or empty.
QString TraceNote(const QString& tracerOutput);

// The worker side: one picture through the tracer into tempBase + ".svg".
// The output's info tells what the trace cost and holds: {"traceMs": the
// tracer's run in milliseconds, "paths": CountSvgPaths of the drawing, and
// "note": TraceNote when the picture was traced scaled down}.
void TraceJob(const batchproto::JobRequest& job, const TJobOutputSink& emitOutput);

// Makes "trace" known to this process's worker loop.
void RegisterVectorJobKinds();
