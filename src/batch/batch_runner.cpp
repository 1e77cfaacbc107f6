#include "batch/batch_runner.h"

#include "batch/batch_worker.h"
#include "batch/destination.h"
#include "batch/fatal_guard.h"
#include "batch/output_naming.h"
#include "batch/result_words.h"
#include "batch/worker_process.h"
#include "batch/worker_protocol.h"
#include "platform/platform.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <utility>

struct TBatchRunner::Output {
  bool ok = false;
  QString temp;      // the finished file, when ok
  ResultCode failure;  // why not, when not ok
  QJsonObject info;  // what the job attached
  bool notSupported = false;
};

struct TBatchRunner::FileState {
  enum class State { Pending, Running, Done } state = State::Pending;
  bool skipped = false;         // left out by a cancel before it started
  bool committedEarly = false;  // outputs committed as they came (run in this process)
  bool committed = false;       // its outputs are in the result
  int stops = 0;                // its worker was stopped by a signal from outside
  QList<Output> outputs;
  QList<QJsonObject> planned;  // the info of each output the job announced
};

struct TBatchRunner::Worker {
  TWorkerProcess* proc = nullptr;
  QTimer* timer = nullptr;
  batchproto::TFrameReader reader;
  std::deque<int> queue;  // inputs sent to it; the front one is in progress
  std::optional<ResultCode> killReason;  // set when we stopped it ourselves
  QByteArray errTail;     // the end of what it wrote to standard error
  bool dead = false;
  bool gone = false;  // its process has ended; it takes no more jobs
};

namespace {

QString LastLine(const QByteArray& bytes) {
  const QString text = QString::fromLocal8Bit(bytes).trimmed();
  return text.section(QLatin1Char('\n'), -1).trimmed().left(300);
}

// Signals that stop a process from outside (a scheduler cancelling a task, a
// shutdown, kill, the kernel's out-of-memory killer): not the drawing's fault.
// The runner's own kills (time limit) carry a reason and never count here.
bool IsStopSignal(int sig) { return sig == SIGTERM || sig == SIGINT || sig == SIGHUP || sig == SIGKILL; }

// Jobs a worker holds at once: the one in progress and the next, so it never
// waits for us between two jobs.
constexpr size_t kPipelineDepth = 2;

}  // namespace

namespace {

// "glyphora-batch-HOST-PID-": the batch folders of this process. A run
// killed outright leaves its folder behind; the next run on the machine
// removes it once no process of that number is alive.
QString BatchFolderPrefix() {
  QString host = QSysInfo::machineHostName();
  for (QChar& c : host)
    if (!c.isLetterOrNumber() && c != QLatin1Char('.')) c = QLatin1Char('_');
  return QStringLiteral("glyphora-batch-%1-%2-").arg(host.left(64)).arg(::getpid());
}

void RemoveStaleBatchFolders(const QString& parent) {
  const QString mine = BatchFolderPrefix();
  const QString hostPart = mine.section(QLatin1Char('-'), 0, -3) + QLatin1Char('-');  // up to the PID
  QDir dir(parent);
  for (const QString& name :
       dir.entryList({hostPart + QStringLiteral("*")}, QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot)) {
    bool ok = false;
    const pid_t pid = name.mid(hostPart.size()).section(QLatin1Char('-'), 0, 0).toInt(&ok);
    if (!ok || pid <= 0 || name.startsWith(mine)) continue;
    // Alive (or not ours to ask about): left alone.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::lstat(QFile::encodeName(dir.filePath(name)).constData(), &st) != 0 || st.st_uid != ::getuid()) continue;
    QDir(dir.filePath(name)).removeRecursively();
  }
}

}  // namespace

int WorkerMemoryLimitMbFor(int budgetMb) { return std::max(kDefaultWorkerMemoryLimitMb, 2 * budgetMb + 1024); }

TBatchRunner::TBatchRunner(QObject* parent) : QObject(parent) {}

TBatchRunner::~TBatchRunner() { stopWorkers(true); }

namespace {
QString& WorkerProgramOverride() {
  static QString program;
  return program;
}
}  // namespace

QString TBatchRunner::DefaultWorkerProgram() {
  if (!WorkerProgramOverride().isEmpty()) return WorkerProgramOverride();
  return platform::ExecutableDir() + QStringLiteral("/glyphora-cli");
}

void TBatchRunner::SetDefaultWorkerProgram(const QString& program) { WorkerProgramOverride() = program; }

bool TBatchRunner::start(const BatchPlan& plan, const BatchLimits& limits) {
  if (running_) return false;
  running_ = true;
  cancelRequested_ = false;
  stopNow_ = false;
  plan_ = plan;
  limits_ = limits;
  if (limits_.jobs <= 0) limits_.jobs = std::max(1, QThread::idealThreadCount());
  if (limits_.workerProgram.isEmpty()) limits_.workerProgram = DefaultWorkerProgram();
  result_ = BatchResult{};
  committedPaths_.clear();
  result_.files = static_cast<int>(plan_.files.size());
  files_.assign(static_cast<size_t>(plan_.files.size()), FileState{});
  nextDispatch_ = 0;
  nextCommit_ = 0;
  committed_ = 0;
  listCut_ = false;
  skippedByCancel_ = 0;
  requeue_.clear();
  startFailures_ = 0;
  startFailureReason_ = {};
  startTick_ = platform::TickCount();

  const QString parent = limits_.tempParent.isEmpty() ? QDir::tempPath() : limits_.tempParent;
  RemoveStaleBatchFolders(parent);
  tempDir_ = std::make_unique<QTemporaryDir>(QDir(parent).filePath(BatchFolderPrefix() + QStringLiteral("XXXXXX")));
  if (!tempDir_->isValid()) {
    const ResultCode reason{FailureKind::TempFolder, parent, tempDir_->errorString(), {}, {}, 0};
    for (FileState& f : files_) {
      f.state = FileState::State::Done;
      f.outputs = {Output{false, {}, reason, {}}};
    }
    nextDispatch_ = static_cast<int>(files_.size());
    QTimer::singleShot(0, this, [this] {
      commitReady();
      maybeFinish();
    });
    return true;
  }

  if (limits_.inThisProgram && limits_.oneInputHere && files_.size() == 1 && IsJobKindRegistered(plan_.kind)) {
    QTimer::singleShot(0, this, [this] { runHere(); });
    return true;
  }
  const int workerCount = std::min<int>(limits_.jobs, static_cast<int>(files_.size()));
  for (int i = 0; i < workerCount; ++i) spawnWorker();
  dispatch();
  // An empty list still ends through the event loop, like any batch.
  QTimer::singleShot(0, this, [this] { maybeFinish(); });
  return true;
}

BatchResult TBatchRunner::runToEnd(const BatchPlan& plan, const BatchLimits& limits) {
  QEventLoop loop;
  BatchResult out;
  const auto c = connect(this, &TBatchRunner::finished, &loop, [&](const BatchResult& r) {
    out = r;
    loop.quit();
  });
  if (start(plan, limits)) loop.exec();
  disconnect(c);
  return out;
}

void TBatchRunner::cancel() {
  if (!running_ || finishing_ || cancelRequested_) return;
  cancelRequested_ = true;
  // Jobs waiting behind the one in progress are answered "skipped".
  for (auto& w : workers_) {
    if (!w->dead && !w->gone && w->queue.size() > 1) w->proc->write(batchproto::Encode(batchproto::CancelRequest{}));
  }
  for (int index : requeue_) {
    files_[static_cast<size_t>(index)].state = FileState::State::Done;
    files_[static_cast<size_t>(index)].skipped = true;
  }
  requeue_.clear();
  commitReady();
  maybeFinish();
}

void TBatchRunner::stop() {
  if (!running_ || finishing_) return;
  stopNow_ = true;
  cancel();
  for (auto& w : workers_)
    if (!w->dead && !w->gone && !w->queue.empty()) w->proc->kill();
}

void TBatchRunner::spawnWorker() {
  auto w = std::make_unique<Worker>();
  Worker* raw = w.get();
  raw->proc = new TWorkerProcess(this);
  raw->timer = new QTimer(this);
  raw->timer->setSingleShot(true);
  QStringList args{QStringLiteral("worker")};
  if (limits_.memoryLimitMb > 0) args << QStringLiteral("--memory-mb") << QString::number(limits_.memoryLimitMb);
  if (limits_.memoryBudgetMb > 0) args << QStringLiteral("--budget-mb") << QString::number(limits_.memoryBudgetMb);
  if (limits_.niceness > 0) args << QStringLiteral("--nice") << QString::number(limits_.niceness);
  connect(raw->proc, &TWorkerProcess::outputReady, this, [this, raw] { onWorkerOutput(raw); });
  connect(raw->proc, &TWorkerProcess::errorReady, this, [raw] {
    raw->errTail += raw->proc->readError();
    if (raw->errTail.size() > 4096) raw->errTail.remove(0, raw->errTail.size() - 4096);
  });
  connect(raw->proc, &TWorkerProcess::ended, this, [this, raw](bool crashed, int code) {
    raw->gone = true;
    onWorkerOutput(raw);  // a last answer may still wait in the pipe
    const bool stopped = !raw->killReason && crashed && IsStopSignal(code);
    ResultCode reason;
    if (raw->killReason) {
      reason = *raw->killReason;
    } else {
      if (stopped) {
        reason.kind = FailureKind::WorkerStopped;
        reason.detail = QString::fromLocal8Bit(::strsignal(code));
      } else if (crashed) {
        reason.kind = FailureKind::WorkerCrashed;
        reason.detail = QString::fromLocal8Bit(::strsignal(code));
      } else {
        reason.kind = FailureKind::WorkerExited;
        reason.number = code;
      }
      reason.context = LastLine(raw->errTail);
    }
    onWorkerDied(raw, reason, false, stopped);
  });
  connect(raw->proc, &TWorkerProcess::failedToStart, this, [this, raw](const QString& why) {
    onWorkerDied(raw, ResultCode{FailureKind::WorkerCannotStart, limits_.workerProgram, why, {}, {}, 0}, true);
  });
  connect(raw->timer, &QTimer::timeout, this, [this, raw] {
    raw->killReason = ResultCode{FailureKind::TimeLimit, {}, {}, {}, {}, limits_.jobTimeLimitMs};
    raw->proc->kill();
  });
  workers_.push_back(std::move(w));
  // A copy runs the worker loop this process already has, with the job
  // kinds it registered; elsewhere (or when a copy is not safe) the worker
  // program starts afresh.
  const bool copied = limits_.inThisProgram && IsJobKindRegistered(plan_.kind) &&
                      raw->proc->startCopy([args] { return RunBatchWorker(args.mid(1)); });
  if (!copied) raw->proc->startProgram(limits_.workerProgram, args);
}

void TBatchRunner::runHere() {
  const int index = cancelRequested_ ? -1 : takeNextIndex();
  if (index < 0) {
    maybeFinish();
    return;
  }
  FileState& f = files_[static_cast<size_t>(index)];
  f.state = FileState::State::Running;
  emit fileStarted(index, plan_.files[index]);
  const batchproto::JobRequest job{plan_.kind,         index,
                                   plan_.files[index], tempDir_->filePath(QStringLiteral("job-0")),
                                   plan_.extension,    plan_.options};
  KeepFreedMemoryForReuse();
  SetWorkerMemoryBudgetMb(limits_.memoryBudgetMb);
  {
    TFatalGuard guard(tempDir_->path(), limits_.memoryLimitMb);
    // Before each output: what the batch reports if the renderer takes the
    // process down during it, and a fresh time limit.
    const auto arm = [&] {
      BatchResult after = result_;
      ++after.failed;
      after.elapsedMs = 0;
      const auto text = [&](const ResultCode& reason) {
        const BatchFailure failure{index, plan_.files[index], reason, false};
        after.failures = result_.failures;
        after.failures.append(failure);
        if (lastWords_.text) return lastWords_.text(failure, after);
        return platform::EncodeFileName(plan_.files[index]) + ": " + ResultText(reason).toLocal8Bit() + " (after ";
      };
      std::vector<QByteArray> crashed;
      for (const TFatalGuard::CrashSignal& c : TFatalGuard::CrashSignals())
        crashed.push_back(text(ResultCode{FailureKind::RendererCrashed, {}, {}, c.description, {}, 0}));
      const QByteArray timeLimit = text(ResultCode{FailureKind::TimeLimit, {}, {}, {}, {}, limits_.jobTimeLimitMs});
      guard.setLastWords(crashed, timeLimit, startTick_, lastWords_.decimalPoint, lastWords_.tail);
      guard.startTimer(limits_.jobTimeLimitMs);
    };
    arm();
    RunJob(
        job,
        [&](const batchproto::OutputMessage& out) {
          using Outcome = batchproto::OutputMessage::Outcome;
          if (out.outcome == Outcome::Planned) return;
          guard.startTimer(0);
          if (!out.log.isEmpty()) emit jobLog(index, out.log);
          // Committed at once: what is finished stays if a later output
          // takes the process down.
          const Output output{out.outcome == Outcome::Written, out.temp, out.failure, out.info,
                              out.outcome == Outcome::NotSupported};
          commitOutput(index, output, announceOutputs(index, {output}).value(0));
          f.committedEarly = true;
          arm();
        },
        limits_.memoryLimitMb);
  }
  f.state = FileState::State::Done;
  commitReady();
  maybeFinish();
}

int TBatchRunner::takeNextIndex() {
  if (!requeue_.empty()) {
    const auto it = std::min_element(requeue_.begin(), requeue_.end());
    const int index = *it;
    requeue_.erase(it);
    return index;
  }
  if (nextDispatch_ < static_cast<int>(files_.size())) return nextDispatch_++;
  return -1;
}

void TBatchRunner::dispatch() {
  // Breadth first: every worker gets one job before any gets a second.
  for (size_t depth = 1; depth <= kPipelineDepth; ++depth) {
    for (auto& wp : workers_) {
      Worker* w = wp.get();
      if (w->dead || w->gone || w->queue.size() >= depth) continue;
      if (cancelRequested_) return;
      const int index = takeNextIndex();
      if (index < 0) return;
      files_[static_cast<size_t>(index)].state = FileState::State::Running;
      const batchproto::JobRequest job{plan_.kind,         index,
                                       plan_.files[index], tempDir_->filePath(QStringLiteral("job-%1").arg(index)),
                                       plan_.extension,    plan_.options};
      w->queue.push_back(index);
      w->proc->write(batchproto::Encode(job));
      if (w->queue.size() == 1 && limits_.jobTimeLimitMs > 0) w->timer->start(limits_.jobTimeLimitMs);
      if (index == nextCommit_) emit fileStarted(index, plan_.files[index]);
    }
  }
}

void TBatchRunner::onWorkerOutput(Worker* w) {
  if (w->dead) return;
  w->reader.Append(w->proc->readOutput());
  batchproto::Message msg;
  QString error;
  // A message can end the whole batch (and retire this worker): check each time.
  while (!w->dead && w->reader.Next(&msg, &error)) handleMessage(w, msg);
  if (!w->dead && !error.isEmpty() && !w->killReason) {
    w->killReason = ResultCode{FailureKind::WorkerBrokenAnswer, {}, {}, error, {}, 0};
    w->proc->kill();
  }
}

void TBatchRunner::handleMessage(Worker* w, const batchproto::Message& msg) {
  if (w->queue.empty()) return;  // nothing was asked of it
  const int index = w->queue.front();
  FileState& f = files_[static_cast<size_t>(index)];
  if (const auto* out = std::get_if<batchproto::OutputMessage>(&msg)) {
    using Outcome = batchproto::OutputMessage::Outcome;
    if (out->outcome == Outcome::Planned) {
      f.planned.append(out->info);
      return;
    }
    f.outputs.append(Output{out->outcome == Outcome::Written, out->temp, out->failure, out->info,
                            out->outcome == Outcome::NotSupported});
    if (!out->log.isEmpty()) emit jobLog(index, out->log);
    // The limit is per output: a drawing with many sizes gets a fresh span for each.
    if (limits_.jobTimeLimitMs > 0) w->timer->start(limits_.jobTimeLimitMs);
  } else if (const auto* done = std::get_if<batchproto::DoneMessage>(&msg)) {
    w->queue.pop_front();
    f.state = FileState::State::Done;
    f.skipped = done->cancelled;
    if (w->queue.empty() || limits_.jobTimeLimitMs <= 0) {
      w->timer->stop();
    } else {
      w->timer->start(limits_.jobTimeLimitMs);
    }
    commitReady();
    dispatch();
    maybeFinish();
  }
}

void TBatchRunner::onWorkerDied(Worker* w, const ResultCode& reason, bool failedToStart, bool stopped) {
  if (w->dead) return;
  w->dead = true;
  w->timer->stop();
  if (!w->queue.empty()) {
    FileState& f = files_[static_cast<size_t>(w->queue.front())];
    // Stopped from outside (a scheduler cancelling the whole task stops the
    // workers with the runner): not the input's fault. Committing half of
    // its outputs would leave the rest missing for good (a journal would show
    // the input done), so it runs again whole like the jobs behind it, or not
    // at all after a cancel. Stopped a second time, it fails whole: an input
    // is done only with all its outputs, so a later run (a resumed journal)
    // takes it up again rather than leaving the missing ones out for good.
    // Stopped by stop(): the input counts as not processed.
    if ((stopped || stopNow_) && (cancelRequested_ || f.stops++ == 0)) {
      dropOutputs(f);
    } else {
      if (stopped) dropOutputs(f);
      // The output in progress fails with the reason, and so does every
      // output the job announced after it: none is left unaccounted for.
      const qsizetype made = f.outputs.size();
      f.outputs.append(Output{false, {}, reason, f.planned.value(made)});
      ResultCode notMade = reason;
      notMade.afterEarlierFailure = true;
      for (qsizetype k = made + 1; k < f.planned.size(); ++k)
        f.outputs.append(Output{false, {}, notMade, f.planned[k]});
      f.state = FileState::State::Done;
      w->queue.pop_front();
    }
    // The jobs behind it never started: another worker takes them (or, after
    // a cancel, nobody does).
    for (int index : w->queue) {
      FileState& q = files_[static_cast<size_t>(index)];
      if (cancelRequested_) {
        q.state = FileState::State::Done;
        q.skipped = true;
      } else {
        q.state = FileState::State::Pending;
        requeue_.push_back(index);
      }
    }
    w->queue.clear();
  }
  // Drop it from the pool; the process object goes once its signals are done.
  for (auto it = workers_.begin(); it != workers_.end(); ++it) {
    if (it->get() != w) continue;
    w->proc->disconnect(this);
    w->proc->deleteLater();
    w->timer->deleteLater();
    retire(std::move(*it));
    workers_.erase(it);
    break;
  }
  if (failedToStart) {
    ++startFailures_;
    startFailureReason_ = reason;
  }
  const bool workLeft = !cancelRequested_ && (!requeue_.empty() || nextDispatch_ < static_cast<int>(files_.size()));
  if (running_ && workLeft) {
    if (!failedToStart) {
      spawnWorker();
    } else if (workers_.empty()) {
      // Nothing can run at all: every remaining input fails with the reason.
      for (int index = takeNextIndex(); index >= 0; index = takeNextIndex()) {
        FileState& f = files_[static_cast<size_t>(index)];
        f.state = FileState::State::Done;
        f.outputs = {Output{false, {}, startFailureReason_, {}}};
      }
    }
  }
  commitReady();
  dispatch();
  maybeFinish();
}

void TBatchRunner::commitReady() {
  // A slot of outputWritten may cancel the batch, which commits too: the
  // outer call goes on with the outputs, the inner one must not take them twice.
  if (!running_ || finishing_ || committing_) return;
  committing_ = true;
  const auto done = qScopeGuard([this] { committing_ = false; });
  if (plan_.anyOrder) {
    commitInAnyOrder();
    return;
  }
  while (nextCommit_ < static_cast<int>(files_.size()) &&
         files_[static_cast<size_t>(nextCommit_)].state == FileState::State::Done) {
    const int index = nextCommit_;
    FileState& f = files_[static_cast<size_t>(index)];
    // A cancelled batch ends where the list does: once an input is left out,
    // the finished ones after it are left out too. Committing them would
    // give them the names of the inputs left out, and a later run over the
    // rest (a resumed journal) would number differently from one run.
    if (f.skipped) listCut_ = true;
    if (listCut_) {
      f.skipped = true;
      dropOutputs(f);
    }
    commitFile(index);
    ++nextCommit_;
    emit progress(committed_, static_cast<int>(files_.size()));
    if (nextCommit_ < static_cast<int>(files_.size()) &&
        files_[static_cast<size_t>(nextCommit_)].state == FileState::State::Running) {
      emit fileStarted(nextCommit_, plan_.files[nextCommit_]);
    }
  }
}

void TBatchRunner::commitInAnyOrder() {
  // A slot may cancel (which marks waiting inputs done, before or after this
  // one) or end the batch: look again until a pass commits nothing.
  for (bool again = true; again;) {
    again = false;
    for (int index = nextCommit_; index < static_cast<int>(files_.size()); ++index) {
      const FileState& f = files_[static_cast<size_t>(index)];
      if (f.state != FileState::State::Done || f.committed) continue;
      commitFile(index);
      while (nextCommit_ < static_cast<int>(files_.size()) && files_[static_cast<size_t>(nextCommit_)].committed)
        ++nextCommit_;
      emit progress(committed_, static_cast<int>(files_.size()));
      if (finishing_ || !running_) return;
      again = true;
    }
  }
}

void TBatchRunner::commitFile(int index) {
  FileState& f = files_[static_cast<size_t>(index)];
  if (f.skipped) ++skippedByCancel_;
  if (f.outputs.isEmpty() && !f.skipped && !f.committedEarly)
    f.outputs.append(Output{false, {}, ResultCode{FailureKind::NoOutput, {}, {}, {}, {}, 0}, {}});
  QList<Output> outputs = std::exchange(f.outputs, {});
  const QList<CommitDecision> decisions = announceOutputs(index, outputs);
  if (!commitRefusal_.isEmpty()) {
    for (Output& o : outputs) {
      if (!o.ok) continue;
      QFile::remove(o.temp);
      o = Output{false, {}, MessageCode(commitRefusal_), o.info};
    }
    commitRefusal_.clear();
  }
  f.committed = true;
  ++committed_;
  for (qsizetype i = 0; i < outputs.size(); ++i) commitOutput(index, outputs[i], decisions.value(i));
}

QList<CommitDecision> TBatchRunner::announceOutputs(int index, const QList<Output>& outputs) {
  QStringList targets(outputs.size());
  bool any = false;
  for (qsizetype i = 0; i < outputs.size(); ++i) {
    if (!outputs[i].ok) continue;
    targets[i] = wantedPath(index, outputs[i].info);
    any = true;
  }
  if (!any) return {};
  // A mirrored tree, and the subfolders a name pattern makes, grow as their outputs arrive.
  for (qsizetype i = 0; i < outputs.size(); ++i) {
    if (targets[i].isEmpty() || (!plan_.treeRoot && !plan_.namePattern.contains(QLatin1Char('/')) &&
                                 !outputs[i].info.contains(QLatin1String(kRelativePathInfoKey))))
      continue;
    platform::MakeFolders(targets[i].left(targets[i].lastIndexOf(QLatin1Char('/'))));
  }
  QList<CommitDecision> decisions =
      DecideCommits(plan_.existing, targets, [this](const QString& path) { return isOwnOutput(path); });
  if (const QStringList created = CreatedNames(decisions); !created.isEmpty()) emit committing(index, created);
  return decisions;
}

void TBatchRunner::dropOutputs(FileState& f) {
  for (const Output& o : f.outputs)
    if (o.ok) QFile::remove(o.temp);
  f.outputs.clear();
  f.planned.clear();
}

void TBatchRunner::commitOutput(int index, const Output& o, const CommitDecision& decision) {
  const QString& source = plan_.files[index];
  ResultCode reason = o.failure;
  if (o.ok) {
    using Action = CommitDecision::Action;
    const QString& target = decision.target;
    if (decision.action == Action::Skip) {
      QFile::remove(o.temp);
      ++result_.skipped;
      result_.skippedOutputs << target;
      emit outputSkipped(index, target, o.info);
      return;
    }
    CommitResult c;
    if (decision.action == Action::Replace) {
      c = CommitReplacing(o.temp, decision.name);
      const QString wantedName = target.mid(target.lastIndexOf(QLatin1Char('/')) + 1);
      const QString gotName = c.path.mid(c.path.lastIndexOf(QLatin1Char('/')) + 1);
      c.shortened = c.ok && !gotName.startsWith(wantedName.left(wantedName.lastIndexOf(QLatin1Char('.'))));
    } else {
      c = CommitExclusive(o.temp, target, decision.name);
    }
    if (c.ok) {
      committedPaths_.insert(c.path);
      ++result_.written;
      result_.outputs << c.path;
      QJsonObject info = o.info;
      if (c.shortened) info[QStringLiteral("nameShortened")] = true;
      emit outputWritten(index, c.path, info);
      return;
    }
    reason = MessageCode(c.error);
  }
  ++result_.failed;
  const BatchFailure failure{index, source, reason, o.notSupported && !o.ok};
  result_.failures.append(failure);
  emit outputFailed(failure, o.info);
}

bool TBatchRunner::isOwnOutput(const QString& path) const {
  return committedPaths_.contains(path) || (earlierOutputs_ && earlierOutputs_(path));
}

QString TBatchRunner::wantedPath(int index, const QJsonObject& info) const {
  // A path the job chose below the output folder, when it is one.
  const QString relative = info.value(QLatin1String(kRelativePathInfoKey)).toString();
  if (!relative.isEmpty() && RelativeOutputPathProblem(relative).isEmpty())
    return OutputFolderFor(plan_.destination, plan_.files[index], plan_.treeRoot) + relative;
  QString width, height;
  if (info.contains(QStringLiteral("width"))) {
    width = QString::number(info.value(QStringLiteral("width")).toInt());
    height = QString::number(info.value(QStringLiteral("height")).toInt());
  }
  return PlannedOutputPath(plan_, plan_.files[index], ListPosition(plan_, index) - 1, width, height);
}

QString PlannedOutputPath(const BatchPlan& plan, const QString& source, int position, const QString& width,
                          const QString& height) {
  if (plan.namePattern.isEmpty() || plan.namePattern == QLatin1String(kDefaultNamePattern))
    return WantedOutputPath(source, plan.destination, plan.extension, plan.treeRoot);
  NameFields fields;
  fields.name = OutputBaseName(source);
  fields.ext = InputExtension(source);
  fields.width = width;
  fields.height = height;
  fields.format = plan.extension;
  fields.index = position + 1;
  // Checked before the start (PlanNameProblem); a pattern that still fails
  // falls back to the plain name rather than losing the output.
  QString name = ExpandNamePattern(plan.namePattern, fields);
  if (name.isEmpty() || !RelativeOutputPathProblem(name).isEmpty() ||
      !RelativeOutputPathProblem(PatternFileName(name, plan.extension)).isEmpty())
    name = fields.name;
  return OutputFolderFor(plan.destination, source, plan.treeRoot) + PatternFileName(name, plan.extension);
}

int ListPosition(const BatchPlan& plan, int index) {
  return plan.positions.value(index, index) + 1;
}

QString PlanNameProblem(const BatchPlan& plan) {
  if (plan.namePattern.isEmpty() || plan.namePattern == QLatin1String(kDefaultNamePattern)) return {};
  for (int i = 0; i < plan.files.size(); ++i) {
    NameFields fields;
    fields.name = OutputBaseName(plan.files[i]);
    fields.ext = InputExtension(plan.files[i]);
    fields.width = fields.height = QStringLiteral("99999");
    fields.format = plan.extension;
    fields.index = ListPosition(plan, i);
    const QString problem = NamePatternProblem(plan.namePattern, fields);
    if (!problem.isEmpty()) return problem;
  }
  return {};
}

void TBatchRunner::maybeFinish() {
  if (!running_ || finishing_) return;
  const int total = static_cast<int>(files_.size());
  const bool allStarted = nextDispatch_ >= total || cancelRequested_;
  if (allStarted && nextCommit_ >= nextDispatch_) finish();
}

void TBatchRunner::finish() {
  finishing_ = true;
  result_.notProcessed = static_cast<int>(files_.size()) - nextDispatch_ + skippedByCancel_;
  result_.cancelled = cancelRequested_ && result_.notProcessed > 0;
  result_.elapsedMs = platform::TickCount() - startTick_;
  stopWorkers(false);
  tempDir_.reset();
  files_.clear();
  // Announced from the event loop, not from inside a worker's handler: a
  // slot may open a modal dialog, and the call chain below must be gone by then.
  // Until then the runner counts as running, so no second batch can start.
  QTimer::singleShot(0, this, [this, result = result_] {
    running_ = false;
    finishing_ = false;
    emit finished(result);
  });
}

void TBatchRunner::stopWorkers(bool kill) {
  for (auto& w : workers_) {
    w->timer->stop();
    w->proc->disconnect(this);
    // End of input is the worker's signal to leave. A worker still busy (the
    // runner itself is going away mid-batch) is killed instead.
    w->proc->closeInput();
    if (kill || !w->queue.empty()) w->proc->kill();
  }
  // Reaped before we go on: the batch's temporary folder is removed next, and
  // no worker may still write into it or outlive the program.
  for (auto& w : workers_) {
    TWorkerProcess* p = w->proc;
    if (!p->waitForEnded(5000)) {
      p->kill();
      p->waitForEnded(-1);
    }
    p->setParent(nullptr);
    p->deleteLater();
    w->timer->deleteLater();
    w->dead = true;
    retire(std::move(w));
  }
  workers_.clear();
}

namespace {
// Keeps a retired worker until control is back in the event loop that
// retired it: deleteLater, unlike a timer, never fires inside a nested loop
// (a modal dialog) opened further up the same call chain.
struct RetiredWorker : QObject {
  std::function<void()> release;
  ~RetiredWorker() override {
    if (release) release();
  }
};
}  // namespace

void TBatchRunner::retire(std::unique_ptr<Worker> w) {
  auto* holder = new RetiredWorker;
  holder->release = [keep = std::shared_ptr<Worker>(std::move(w))]() mutable { keep.reset(); };
  holder->deleteLater();
}
