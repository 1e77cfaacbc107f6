// The batch runner: one object, no widget, used by the window and by
// glyphora-cli alike.
//
// Every job runs in a pool of long-lived worker processes (glyphora-cli in
// its hidden "worker" mode, or copies of the running program: see
// BatchLimits::inThisProgram), one job at a time each. A job that crashes its
// worker, passes the time limit or the memory limit costs that one input its
// outputs (reported with the reason); the worker is replaced and the batch
// goes on. A batch of one input may run in the program itself under the same
// limits, with last words instead of a worker's death (fatal_guard.h). Finished outputs are committed in list order, so
// the names they get are exactly those of a one-at-a-time run, whatever the number of workers. The runner copies its
// plan at start: later changes to the list or the options do not reach a running batch.
#pragma once

#include "batch/commit_decision.h"
#include "batch/result_codes.h"
#include "batch/worker_protocol.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What a batch does: one job of Kind per file, in list order.
struct BatchPlan {
  QString kind;                        // a job kind the workers know ("render", "trace")
  QStringList files;                   // the inputs, in list order
  QJsonObject options;                 // the kind's own options, handed to every job
  std::optional<QString> destination;  // a folder; absent: beside each input
  QString extension;                   // of every output: lower case, no dot ("png", "svg")
  // The outputs' names before the extension (see output_naming.h); the
  // fields {width} and {height} come from the output's "width"/"height" info.
  QString namePattern = QStringLiteral("{name}");
  ExistingFiles existing = ExistingFiles::Number;
  // With a destination: each output goes to the folder of its input relative
  // to this folder, under the destination (made as needed).
  std::optional<QString> treeRoot;
  // Commit each input's outputs as soon as the input is done rather than in
  // list order, so that one slow input holds up none behind it. Only for
  // outputs whose names do not matter (thumbnails): with the same stem,
  // which one gets " (2)" then depends on the workers.
  bool anyOrder = false;
  // Each input's position in the whole list (from 0) when this plan holds
  // only part of it (a shard, a resumed journal): {index} counts there, so
  // the names are those of one run, sharded, resumed or not. Empty: the
  // position in Files.
  QList<int> positions;
};

// The wanted output path of input Source at list position Position (from 0)
// for an output of Width x Height (empty when it has no size): Plan's name
// pattern filled in, in the input's output folder. The runner names outputs
// so, and shards are decided by it.
QString PlannedOutputPath(const BatchPlan& plan, const QString& source, int position, const QString& width,
                          const QString& height);

// Why Plan's name pattern cannot name its outputs (see NamePatternProblem,
// checked for every input with sizes of five digits); empty when it can. The
// default pattern is never refused.
QString PlanNameProblem(const BatchPlan& plan);

// {index} of input Index of Plan, from 1 (see BatchPlan::positions).
int ListPosition(const BatchPlan& plan, int index);

// Address space a worker may use unless told otherwise: far above any sane
// drawing, low enough that a runaway one fails alone instead of the machine.
inline constexpr int kDefaultWorkerMemoryLimitMb = 4096;

// The memory budget of one job for decoding: a picture (a tracer input, an
// overlay) whose size times its pipeline's bytes a pixel exceeds it is refused
// from its header. The window passes its setting in BatchLimits, the
// command line its --max-memory.
inline constexpr int kDefaultMemoryBudgetMb = 1024;
// A worker's address space for a budget: the default limit, or room for the
// budget and the program when the budget is larger.
int WorkerMemoryLimitMbFor(int budgetMb);

struct BatchLimits {
  int jobs = 0;            // workers; 0 = one per processor
  int jobTimeLimitMs = 0;  // per output; 0 = no limit
  int memoryLimitMb = 0;   // address space of each worker; 0 = no limit
  int memoryBudgetMb = 0;  // decoding budget of each job; 0 = the default
  QString workerProgram;   // empty = glyphora-cli beside the running program
  QString tempParent;      // the batch's temporary folder goes here; empty = system temp
  // The workers' nice value at least: above 0 they give way to the program
  // that started them (work in the background of a window).
  int niceness = 0;
  // For a program that has registered the plan's job kind (RegisterJobKind)
  // and ends when the batch does, as glyphora-cli: a batch of one input runs
  // in this process under the limits above (the memory limit then applies to
  // the whole program), and the workers of a larger one are copies of this
  // process (worker_process.h) instead of fresh starts of WorkerProgram,
  // each while the process has a single thread. Starting a program costs
  // more than rendering an icon. The window leaves this off: a drawing must
  // never take the window down.
  bool inThisProgram = false;
  // With InThisProgram, whether a batch of one input may run in this
  // process. Its outputs are then committed one by one as they come, which
  // a journal (it records an input's names once, before its first output)
  // cannot follow: a journalled batch leaves it off.
  bool oneInputHere = true;
};

struct BatchFailure {
  int index = -1;             // position of the input in the list
  QString source;             // the input
  ResultCode reason;         // why (result_words.h puts it in words)
  bool notSupported = false;  // the input is not of the batch's type (not an SVG)
};

struct BatchResult {
  int files = 0;         // inputs in the batch's list
  int written = 0;       // outputs committed
  int failed = 0;        // outputs (or whole inputs) that gave nothing
  int skipped = 0;       // outputs left out because their file existed (ExistingFiles::Skip)
  int notProcessed = 0;  // inputs left out by a cancel
  bool cancelled = false;
  QStringList outputs;         // committed paths, in commit order
  QStringList skippedOutputs;  // the existing files that were left alone
  QList<BatchFailure> failures;
  quint32 elapsedMs = 0;
};

// What a batch run in this process (BatchLimits::inThisProgram) prints when
// the renderer takes the process down: Text(failure, the result with it
// counted), then the elapsed time as "S.mmm" with DecimalPoint, then Tail.
// The default prints "path: reason (after S.mmm seconds)".
struct LastWords {
  std::function<QByteArray(const BatchFailure& failure, const BatchResult& result)> text;
  QByteArray decimalPoint = ".";
  QByteArray tail = " seconds)\n";
};

class TBatchRunner : public QObject {
  Q_OBJECT
 public:
  explicit TBatchRunner(QObject* parent = nullptr);
  ~TBatchRunner() override;

  // Starts a batch on a copy of Plan. False (nothing changes) while a batch
  // is running. Always ends with finished(), also for an empty list.
  bool start(const BatchPlan& plan, const BatchLimits& limits);
  bool isRunning() const { return running_; }
  void setLastWords(const LastWords& lastWords) { lastWords_ = lastWords; }
  // Files that earlier runs of the same batch committed (a resumed journal's
  // outputs): like the batch's own, they are never skipped or replaced.
  void setEarlierOutputs(std::function<bool(const QString&)> test) { earlierOutputs_ = std::move(test); }
  // From a slot of committing(): the outputs announced are not committed
  // but fail with Reason (a journal that cannot record their names).
  void refuseCommit(const QString& reason) { commitRefusal_ = reason; }
  // Runs a batch to its end in a local event loop (for the command line).
  BatchResult runToEnd(const BatchPlan& plan, const BatchLimits& limits);

  // The worker program used when the limits name none: glyphora-cli beside
  // the running program, unless tests point elsewhere (empty restores it).
  static QString DefaultWorkerProgram();
  static void SetDefaultWorkerProgram(const QString& program);

 public slots:
  // Starts no further input; the inputs in progress finish and are committed.
  void cancel();
  // Like cancel(), but the inputs in progress in workers are stopped at once:
  // their outputs are dropped and they count as not processed (Ctrl+C on a
  // batch of one input, which would otherwise run to its end).
  void stop();

 signals:
  // The input now at the front of the batch (the oldest one not finished).
  void fileStarted(int index, const QString& path);
  // Info is what the job attached to the output (e.g. its size); empty for
  // failures of the worker itself.
  void outputWritten(int index, const QString& outputPath, const QJsonObject& info);
  void outputFailed(const BatchFailure& failure, const QJsonObject& info);
  // The output's file existed and was left alone (ExistingFiles::Skip).
  void outputSkipped(int index, const QString& existingPath, const QJsonObject& info);
  // What the job printed (the tracer's console output).
  void jobLog(int index, const QString& text);
  // Outputs of input Index are about to be committed: Names are the files
  // the commit will create (free now), so a journal records them first.
  // Names an existing file keeps (skipped) or gets replaced under are not
  // among them.
  void committing(int index, const QStringList& names);
  // Inputs finished and committed, of Total.
  void progress(int done, int total);
  void finished(const BatchResult& result);

 private:
  struct Output;
  struct FileState;
  struct Worker;

  void spawnWorker();
  void runHere();
  int takeNextIndex();
  void dispatch();
  void onWorkerOutput(Worker* w);
  // Stopped: the worker ended by a stop signal the runner did not send.
  void onWorkerDied(Worker* w, const ResultCode& reason, bool failedToStart, bool stopped = false);
  void handleMessage(Worker* w, const batchproto::Message& msg);
  void commitReady();
  void commitInAnyOrder();
  // Input Index's outputs (or its skip by a cancel) into the result.
  void commitFile(int index);
  // Outputs of input Index are about to be committed: the folder of a
  // mirrored tree is made, the commit of each output is decided
  // (commit_decision.h) and committing() announces the names they create.
  // One decision per output; none when no output has a finished file.
  QList<CommitDecision> announceOutputs(int index, const QList<Output>& outputs);
  // Removes the finished files of F's outputs and forgets them.
  static void dropOutputs(FileState& f);
  // Decision: what announceOutputs decided for it.
  void commitOutput(int index, const Output& output, const CommitDecision& decision);
  QString wantedPath(int index, const QJsonObject& info) const;
  // Written by this batch (or an earlier run of it): numbered, never
  // skipped or replaced.
  bool isOwnOutput(const QString& path) const;
  void maybeFinish();
  void finish();
  void stopWorkers(bool kill);
  void retire(std::unique_ptr<Worker> w);

  bool running_ = false;
  bool cancelRequested_ = false;
  bool stopNow_ = false;  // stop(): workers in progress are being killed
  bool finishing_ = false;   // finished() is on its way
  bool committing_ = false;  // inside commitReady()
  BatchPlan plan_;
  BatchLimits limits_;
  BatchResult result_;
  std::vector<FileState> files_;
  std::vector<std::unique_ptr<Worker>> workers_;
  int nextDispatch_ = 0;
  int nextCommit_ = 0;    // every input before it is committed
  int committed_ = 0;     // inputs committed
  bool listCut_ = false;  // an input was left out by a cancel: the rest are too
  int skippedByCancel_ = 0;
  std::vector<int> requeue_;  // sent to a worker that died before starting them
  int startFailures_ = 0;
  ResultCode startFailureReason_;
  quint32 startTick_ = 0;
  std::unique_ptr<class QTemporaryDir> tempDir_;
  LastWords lastWords_;
  QSet<QString> committedPaths_;  // written by this batch: never skipped or replaced
  std::function<bool(const QString&)> earlierOutputs_;
  QString commitRefusal_;  // set by a slot of committing()
};
