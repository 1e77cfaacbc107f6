// The worker side of the batch runner: "glyphora-cli worker" reads jobs from
// standard input and answers on standard output (worker_protocol.h), one job
// at a time, until its input ends.
#pragma once

#include "batch/worker_protocol.h"

#include <QString>
#include <QStringList>
#include <functional>

// Hands one finished output of the job to the runner.
using TJobOutputSink = std::function<void(const batchproto::OutputMessage& output)>;
// Runs one job. May throw; the worker turns an exception into a failed output.
using TJobHandler = std::function<void(const batchproto::JobRequest& job, const TJobOutputSink& emitOutput)>;

// The job kinds this worker runs. The parts of the program that make
// outputs register theirs before the worker loop starts; a job of a kind
// nobody registered fails with a message.
void RegisterJobKind(const QString& kind, TJobHandler handler);
bool IsJobKindRegistered(const QString& kind);

// Convenience for handlers: a finished output, a failure.
batchproto::OutputMessage WrittenOutput(const QString& temp, const QJsonObject& info = {});
batchproto::OutputMessage FailedOutput(const ResultCode& failure, const QJsonObject& info = {});
// An output the job is about to make (see OutputMessage::Outcome::Planned).
batchproto::OutputMessage PlannedOutput(const QJsonObject& info);

// Runs Job through the handler of its kind, as the worker loop does: an
// unknown kind, and an exception the handler lets out, become a failed
// output (MemoryLimitMb is named in the out-of-memory message).
void RunJob(const batchproto::JobRequest& job, const TJobOutputSink& emitOutput, long memoryLimitMb);

// The heap settings of a process that renders: memory freed is kept for the
// next picture rather than given back to the system.
void KeepFreedMemoryForReuse();

// The worker loop. Args: [--memory-mb N] (address space) [--budget-mb N]
// (decoding budget of each job) [--nice N] (its nice value at least N).
// Returns the exit status.
int RunBatchWorker(const QStringList& args);

// The decoding budget of this worker's jobs, in megabytes (--budget-mb, else
// the default).
int WorkerMemoryBudgetMb();
// Sets it for jobs run in this process (RunJob outside the worker loop); 0
// goes back to the default.
void SetWorkerMemoryBudgetMb(int mb);
