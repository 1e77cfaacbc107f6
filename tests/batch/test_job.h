// The runner tests' job kind "test", whose inputs say what to do on their
// first line: "sleep MS", "crash", "hang", "alloc MB", "fail WHY",
// "outputs N", "crash-after" (one output, then abort), "pid" (the output
// holds the worker's process id), "stop" (one output, then SIGTERM; two
// outputs when not stopped), "stop-once" (stopped the first time only); an
// empty line makes one output. Registered by the test worker program, and by
// tests whose workers are copies of the test process.
#pragma once

#include "batch/batch_worker.h"

void TestJob(const batchproto::JobRequest& job, const TJobOutputSink& emitOutput);
