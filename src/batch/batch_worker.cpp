#include "batch/batch_worker.h"

#include "batch/batch_runner.h"

#include <malloc.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <QHash>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <deque>
#include <new>

using batchproto::OutputMessage;

namespace {

int gBudgetMb = 0;

QHash<QString, TJobHandler>& Handlers() {
  static QHash<QString, TJobHandler> handlers;
  return handlers;
}

bool WriteAll(int fd, const QByteArray& bytes) {
  qsizetype off = 0;
  while (off < bytes.size()) {
    const ssize_t w = ::write(fd, bytes.constData() + off, static_cast<size_t>(bytes.size() - off));
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    off += w;
  }
  return true;
}

// What the runner has sent: the jobs not yet run, and whether it cancelled.
class TInbox {
 public:
  // Reads once from standard input (waiting for bytes when Wait) and takes in
  // every whole message. False when the stream is broken.
  bool TakeIn(bool wait) {
    readSomething = false;
    if (!wait) {
      pollfd p{STDIN_FILENO, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP))) return true;
    }
    char buf[64 * 1024];
    ssize_t r;
    do {
      r = ::read(STDIN_FILENO, buf, sizeof buf);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) {
      ended = true;
      return true;
    }
    readSomething = true;
    reader_.Append(buf, r);
    batchproto::Message m;
    QString error;
    while (reader_.Next(&m, &error)) {
      if (std::holds_alternative<batchproto::CancelRequest>(m)) {
        cancelled = true;
      } else if (const auto* job = std::get_if<batchproto::JobRequest>(&m)) {
        pending.push_back(*job);
      }
    }
    return error.isEmpty();
  }

  std::deque<batchproto::JobRequest> pending;
  bool cancelled = false;
  bool ended = false;
  bool readSomething = false;  // by the last TakeIn

 private:
  batchproto::TFrameReader reader_;
};

}  // namespace

void RegisterJobKind(const QString& kind, TJobHandler handler) { Handlers().insert(kind, std::move(handler)); }

bool IsJobKindRegistered(const QString& kind) { return Handlers().contains(kind); }

OutputMessage WrittenOutput(const QString& temp, const QJsonObject& info) {
  return OutputMessage{OutputMessage::Outcome::Written, temp, {}, {}, info};
}

OutputMessage FailedOutput(const ResultCode& failure, const QJsonObject& info) {
  return OutputMessage{OutputMessage::Outcome::Failed, {}, failure, {}, info};
}

OutputMessage PlannedOutput(const QJsonObject& info) {
  return OutputMessage{OutputMessage::Outcome::Planned, {}, {}, {}, info};
}

void KeepFreedMemoryForReuse() {
#ifdef __GLIBC__
  // Every output allocates and frees a few picture-sized buffers (and the
  // renderer one per group it composites): keep freed memory in the heap
  // instead of returning it to the kernel and faulting it in again.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
}

void RunJob(const batchproto::JobRequest& job, const TJobOutputSink& emitOutput, long memoryLimitMb) {
  const auto it = Handlers().constFind(job.kind);
  if (it == Handlers().constEnd()) {
    emitOutput(FailedOutput(ResultCode{FailureKind::UnknownJobKind, {}, {}, job.kind, {}, 0}));
    return;
  }
  try {
    (*it)(job, emitOutput);
  } catch (const std::bad_alloc&) {
    emitOutput(FailedOutput(ResultCode{FailureKind::OutOfMemory, {}, {}, {}, {}, memoryLimitMb}));
  } catch (const std::exception& e) {
    emitOutput(FailedOutput(MessageCode(QString::fromLocal8Bit(e.what()))));
  }
}

int WorkerMemoryBudgetMb() { return gBudgetMb > 0 ? gBudgetMb : kDefaultMemoryBudgetMb; }

void SetWorkerMemoryBudgetMb(int mb) { gBudgetMb = mb; }

int RunBatchWorker(const QStringList& args) {
  long memoryMb = 0;
  int niceness = 0;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--memory-mb") && i + 1 < args.size()) memoryMb = args[++i].toLong();
    if (args[i] == QLatin1String("--budget-mb") && i + 1 < args.size()) gBudgetMb = args[++i].toInt();
    if (args[i] == QLatin1String("--nice") && i + 1 < args.size()) niceness = args[++i].toInt();
  }
  if (niceness > 0) {
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, 0);
    if (errno == 0 && current < niceness) ::setpriority(PRIO_PROCESS, 0, std::min(niceness, 19));
  }
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::signal(SIGPIPE, SIG_IGN);
  // The address sanitizer reserves terabytes of address space: no limit there.
#if !defined(__SANITIZE_ADDRESS__) && !defined(GLYPHORA_SANITIZED)
  if (memoryMb > 0) {
    rlimit lim{};
    lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(memoryMb) * 1024 * 1024;
    ::setrlimit(RLIMIT_AS, &lim);
  }
#endif
  KeepFreedMemoryForReuse();
  // The protocol owns the real standard output; anything a library prints
  // goes to standard error instead of corrupting the answers.
  const int protoOut = ::dup(STDOUT_FILENO);
  ::dup2(STDERR_FILENO, STDOUT_FILENO);

  TInbox inbox;
  for (;;) {
    if (inbox.pending.empty()) {
      if (inbox.ended) return 0;  // the runner is done with us
      if (!inbox.TakeIn(true)) return 3;
      continue;
    }
    // Take in whatever else is already waiting (a cancel, the next job)
    // before the next job starts.
    while (!inbox.ended) {
      if (!inbox.TakeIn(false)) return 3;
      if (!inbox.readSomething) break;
    }
    const batchproto::JobRequest job = inbox.pending.front();
    inbox.pending.pop_front();
    if (inbox.cancelled) {
      if (!WriteAll(protoOut, batchproto::Encode(batchproto::DoneMessage{true}))) return 0;
      continue;
    }

    bool sendFailed = false;
    const TJobOutputSink sink = [&](const OutputMessage& output) {
      if (!WriteAll(protoOut, batchproto::Encode(output))) sendFailed = true;
    };
    RunJob(job, sink, memoryMb);
    if (sendFailed || !WriteAll(protoOut, batchproto::Encode(batchproto::DoneMessage{}))) return 0;
  }
}
