#include "batch_worker.h"

#include "batch_protocol.h"
#include "render_job.h"
#include "../vector/tracer.h"

#include <QFile>
#include <QHash>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <malloc.h>
#include <deque>
#include <new>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QHash<QString, TJobHandler>& Handlers() {
  static QHash<QString, TJobHandler> handlers;
  return handlers;
}

bool ReadAll(int fd, char* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd, buf + got, n - got);
    if (r == 0) return false;
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<size_t>(r);
  }
  return true;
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

// "trace": one picture through the tracer into tempBase + ".svg".
void TraceJob(const QJsonObject& job, const TJobOutputSink& emitOutput) {
  const QJsonObject o = job.value(QStringLiteral("options")).toObject();
  TTracerOptions t;
  t.Preset = o.value(QStringLiteral("preset")).toInt();
  t.Clustering = o.value(QStringLiteral("clustering")).toInt();
  t.Hierarchical = o.value(QStringLiteral("hierarchical")).toInt();
  t.Mode = o.value(QStringLiteral("mode")).toInt();
  const QString folder = o.value(QStringLiteral("tracerFolder")).toString();
  const int limit = o.value(QStringLiteral("timeLimitMs")).toInt(kDefaultTracerTimeLimitSeconds * 1000);
  const QString target = job.value(QStringLiteral("tempBase")).toString() + QStringLiteral(".svg");
  const TVectorizeResult r =
      VectorizeFile(job.value(QStringLiteral("source")).toString(), target, t,
                    folder.isEmpty() ? TracerFolder() : folder, limit);
  emitOutput(r.ok, r.ok ? target : QString(), r.message, r.output, {});
}

// Job kinds that exist to test the pool itself: they make outputs, sleep,
// crash or eat memory on request, with no renderer or tracer involved.
void TestJob(const QJsonObject& job, const TJobOutputSink& emitOutput) {
  const QJsonObject o = job.value(QStringLiteral("options")).toObject();
  const QString source = job.value(QStringLiteral("source")).toString();
  // Per-input behaviour comes from the input file's first line, e.g. "sleep 300",
  // "crash", "hang", "alloc 900", "fail why", "outputs 3"; an empty file makes one output.
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) {
    emitOutput(false, {}, QStringLiteral("Cannot read the file: %1").arg(in.errorString()), {}, {});
    return;
  }
  const QStringList words = QString::fromUtf8(in.readLine()).trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const QString verb = words.value(0);
  const int arg = words.value(1).toInt();
  int outputs = 1;
  if (verb == QLatin1String("sleep")) QThread::msleep(static_cast<unsigned long>(arg));
  if (verb == QLatin1String("hang")) QThread::sleep(3600);
  if (verb == QLatin1String("crash")) std::abort();
  if (verb == QLatin1String("fail")) {
    emitOutput(false, {}, words.mid(1).join(QLatin1Char(' ')), {}, {});
    return;
  }
  if (verb == QLatin1String("alloc")) {
    const size_t bytes = static_cast<size_t>(arg) * 1024 * 1024;
    char* p = new char[bytes];  // throws std::bad_alloc past the memory limit
    for (size_t i = 0; i < bytes; i += 4096) p[i] = 1;
    delete[] p;
  }
  if (verb == QLatin1String("outputs")) outputs = arg;
  const QString ext = job.value(QStringLiteral("extension")).toString();
  for (int k = 0; k < outputs; ++k) {
    const QString temp = job.value(QStringLiteral("tempBase")).toString() + QStringLiteral("-%1.").arg(k) + ext;
    QFile out(temp);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write((o.value(QStringLiteral("content")).toString() + source + QLatin1Char('\n')).toUtf8()) < 0) {
      emitOutput(false, {}, out.errorString(), {}, {});
      continue;
    }
    out.close();
    emitOutput(true, temp, {}, {}, {});
    if (verb == QLatin1String("crash-after")) std::abort();
  }
}

void RegisterBuiltInKinds() {
  if (!Handlers().contains(QStringLiteral("trace"))) Handlers().insert(QStringLiteral("trace"), TraceJob);
  if (!Handlers().contains(QStringLiteral("render"))) Handlers().insert(QStringLiteral("render"), RenderJob);
  if (!Handlers().contains(QStringLiteral("test"))) Handlers().insert(QStringLiteral("test"), TestJob);
}

}  // namespace

void RegisterJobKind(const QString& kind, TJobHandler handler) { Handlers().insert(kind, std::move(handler)); }

int RunBatchWorker(const QStringList& args) {
  long memoryMb = 0;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--memory-mb") && i + 1 < args.size()) memoryMb = args[++i].toLong();
  }
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::signal(SIGPIPE, SIG_IGN);
  if (memoryMb > 0) {
    rlimit lim{};
    lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(memoryMb) * 1024 * 1024;
    ::setrlimit(RLIMIT_AS, &lim);
  }
#ifdef __GLIBC__
  // Every output allocates and frees a few picture-sized buffers: keep freed
  // memory in the heap instead of returning it to the kernel and faulting it
  // in again for the next job.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
  // The protocol owns the real standard output; anything a library prints
  // goes to standard error instead of corrupting the answers.
  const int protoOut = ::dup(STDOUT_FILENO);
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  RegisterBuiltInKinds();

  // Jobs read but not yet run. The runner sends the next job while one is in
  // progress; a "cancel" that arrives before a waiting job starts skips it.
  std::deque<QJsonObject> pending;
  bool cancelled = false;
  bool inputEnded = false;
  const auto readFrame = [&]() -> int {  // 1: a frame, 0: end of input, -1: broken
    char head[4];
    if (!ReadAll(STDIN_FILENO, head, 4)) return 0;
    const auto* h = reinterpret_cast<const unsigned char*>(head);
    const quint32 n = (quint32(h[0]) << 24) | (quint32(h[1]) << 16) | (quint32(h[2]) << 8) | quint32(h[3]);
    if (n > batchproto::kMaxFrameBytes) return -1;
    QByteArray frame(head, 4);
    frame.resize(4 + static_cast<qsizetype>(n));
    if (!ReadAll(STDIN_FILENO, frame.data() + 4, n)) return -1;
    batchproto::FrameReader reader;
    reader.Append(frame);
    QJsonObject message;
    QString error;
    if (!reader.Next(&message, &error)) return -1;
    if (message.value(QStringLiteral("type")).toString() == QLatin1String("cancel")) {
      cancelled = true;
    } else {
      pending.push_back(message);
    }
    return 1;
  };
  for (;;) {
    if (pending.empty() && !inputEnded) {
      const int r = readFrame();
      if (r < 0) return 3;
      if (r == 0) inputEnded = true;
    }
    // Take in whatever else is already waiting (a cancel, the next job).
    while (!inputEnded) {
      pollfd p{STDIN_FILENO, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP))) break;
      const int r = readFrame();
      if (r < 0) return 3;
      if (r == 0) inputEnded = true;
    }
    if (pending.empty()) {
      if (inputEnded) return 0;  // the runner is done with us
      continue;
    }
    const QJsonObject job = pending.front();
    pending.pop_front();
    if (cancelled) {
      if (!WriteAll(protoOut, batchproto::EncodeFrame({{QStringLiteral("type"), QStringLiteral("done")},
                                                       {QStringLiteral("skipped"), true}})))
        return 0;
      continue;
    }

    bool sendFailed = false;
    const TJobOutputSink sink = [&](bool ok, const QString& temp, const QString& message, const QString& log,
                                    const QJsonObject& info) {
      QJsonObject m{{QStringLiteral("type"), QStringLiteral("output")},
                    {QStringLiteral("ok"), ok},
                    {QStringLiteral("temp"), temp},
                    {QStringLiteral("message"), message}};
      if (!log.isEmpty()) m[QStringLiteral("log")] = log;
      if (!info.isEmpty()) m[QStringLiteral("info")] = info;
      if (!WriteAll(protoOut, batchproto::EncodeFrame(m))) sendFailed = true;
    };
    const QString kind = job.value(QStringLiteral("kind")).toString();
    const auto it = Handlers().constFind(kind);
    if (it == Handlers().constEnd()) {
      sink(false, {}, QStringLiteral("Unknown job kind '%1'").arg(kind), {}, {});
    } else {
      try {
        (*it)(job, sink);
      } catch (const std::bad_alloc&) {
        sink(false, {}, QStringLiteral("Out of memory (the limit is %1 MB)").arg(memoryMb), {}, {});
      } catch (const std::exception& e) {
        sink(false, {}, QString::fromLocal8Bit(e.what()), {}, {});
      }
    }
    if (sendFailed || !WriteAll(protoOut, batchproto::EncodeFrame({{QStringLiteral("type"), QStringLiteral("done")}})))
      return 0;
  }
}
