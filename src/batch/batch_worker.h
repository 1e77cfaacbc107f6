// The worker side of the batch runner: "glyphora-cli worker" reads jobs from
// standard input and answers on standard output (batch_protocol.h), one job
// at a time, until its input ends.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>

// One finished output of a job: ok with the temporary file that holds it,
// or not ok with the reason. Log is what the job printed (may be empty);
// Info travels to the runner's signals unchanged (e.g. the output's size).
using TJobOutputSink = std::function<void(bool ok, const QString& temp, const QString& message, const QString& log,
                                          const QJsonObject& info)>;
// Runs one job. May throw; the worker turns an exception into a failed output.
using TJobHandler = std::function<void(const QJsonObject& job, const TJobOutputSink& emitOutput)>;

// The job kinds this worker knows. "render" and "trace" are always there;
// other parts of the program may add theirs before the worker loop starts.
void RegisterJobKind(const QString& kind, TJobHandler handler);

// The worker loop. Args: [--memory-mb N]. Returns the exit status.
int RunBatchWorker(const QStringList& args);
