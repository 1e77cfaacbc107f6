/*
 * TestJob reads the first line of the input as a verb and a number and acts on it: sleeping,
 * hanging, aborting, failing with a message, touching memory or choosing how many outputs to make.
 * Each output goes to a temporary file named from job.tempBase, its index and the extension, and
 * is then reported through emitOutput. The "stop" verbs raise a signal right after the first
 * output.
 */
#include "test_job.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <csignal>
#include <cstdlib>

void TestJob(const batchproto::JobRequest& job, const TJobOutputSink& emitOutput) {
  QFile in(job.source);
  if (!in.open(QIODevice::ReadOnly)) {
    emitOutput(FailedOutput(ResultCode{FailureKind::InputUnreadable, job.source, in.errorString(), {}, {}, 0}));
    return;
  }
  // Only the first line counts: "sleep 600" gives verb "sleep" and arg 600; a missing or
  // non-numeric word gives 0.
  const QStringList words = QString::fromUtf8(in.readLine()).trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const QString verb = words.value(0);
  const int arg = words.value(1).toInt();
  int outputs = 1;
  if (verb == QLatin1String("sleep")) QThread::msleep(static_cast<unsigned long>(arg));
  if (verb == QLatin1String("hang")) QThread::sleep(3600);
  if (verb == QLatin1String("crash")) std::abort();
  if (verb == QLatin1String("fail")) {
    emitOutput(FailedOutput(MessageCode(words.mid(1).join(QLatin1Char(' ')))));
    return;
  }
  if (verb == QLatin1String("alloc")) {
    // "alloc 2000" asks for 2000 * 1024 * 1024 = 2097152000 bytes; writing one byte per 4096-byte
    // page makes the memory really used.
    const size_t bytes = static_cast<size_t>(arg) * 1024 * 1024;
    char* p = new char[bytes];  // throws std::bad_alloc past the memory limit
    for (size_t i = 0; i < bytes; i += 4096) p[i] = 1;
    delete[] p;
  }
  if (verb == QLatin1String("outputs")) outputs = arg;
  // Stopped by SIGTERM after its first output, as a scheduler stops a task:
  // always, or only the first time (a file beside the input remembers it);
  // "kill-once": SIGKILL instead, as the out-of-memory killer ends it.
  const QString stoppedMark = job.source + QStringLiteral(".stopped");
  const bool once = verb == QLatin1String("stop-once") || verb == QLatin1String("kill-once");
  // NewOnly fails once the mark file exists, so the "-once" verbs stop only on the first run of
  // that input.
  const bool stop = verb == QLatin1String("stop") || (once && QFile(stoppedMark).open(QIODevice::NewOnly));
  const int stopSignal = verb == QLatin1String("kill-once") ? SIGKILL : SIGTERM;
  // With two outputs, a signal after the first leaves the input half written.
  if (verb.startsWith(QLatin1String("stop")) || verb == QLatin1String("kill-once")) outputs = 2;
  for (int k = 0; k < outputs; ++k) {
    const QString temp = job.tempBase + QStringLiteral("-%1.").arg(k) + job.extension;
    const QByteArray content =
        verb == QLatin1String("pid")
            ? QByteArray::number(QCoreApplication::applicationPid())
            : (job.options.value(QStringLiteral("content")).toString() + job.source + QLatin1Char('\n')).toUtf8();
    QFile out(temp);
    // A failed open or write reports a failure for this output only and goes on to the next index.
    if (!out.open(QIODevice::WriteOnly) || out.write(content) < 0) {
      emitOutput(FailedOutput(MessageCode(out.errorString())));
      continue;
    }
    out.close();
    emitOutput(WrittenOutput(temp));
    if (verb == QLatin1String("crash-after")) std::abort();
    if (stop) std::raise(stopSignal);
  }
}
