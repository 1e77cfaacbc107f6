/*
 * Test helpers: fixed build-time folders, whole-file reads and writes, a QProcess runner that adds
 * environment entries and collects the exit state and both output streams, and a lister of this
 * process's unreaped children read from /proc. ChildProcesses relies on ReadFile giving an empty
 * array for a list it cannot read.
 */
#include "test_util.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <stdexcept>

namespace testutil {

QStringList ChildProcesses() {
  QStringList pids;
  // Each thread of this process has its own children list under /proc/self/task. The
  // space-separated ids of every thread are joined into one list, and a thread whose list cannot
  // be read adds nothing.
  for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    pids += QString::fromLatin1(ReadFile(QStringLiteral("/proc/self/task/%1/children").arg(task)))
                .split(QLatin1Char(' '), Qt::SkipEmptyParts);
  return pids;
}

QString BinDir() { return QStringLiteral(GLYPHORA_BIN_DIR); }
QString SourceDir() { return QStringLiteral(GLYPHORA_SOURCE_DIR); }

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  // A short write fails just like a failed open, and both throw with the path in the message.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
    throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  // A missing or unreadable file gives an empty array, not an error.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

ProcessResult Run(const QString& program, const QStringList& args, int timeoutMs, const QStringList& extraEnv) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const QString& kv : extraEnv) {
    const qsizetype eq = kv.indexOf(QLatin1Char('='));
    // "NAME=value" is split at the first '=', so the value may itself contain '='.
    env.insert(kv.left(eq), kv.mid(eq + 1));
  }
  p.setProcessEnvironment(env);
  p.start(program, args);
  ProcessResult r;
  // If the program has not started within 10 s, the default result comes back: exit code -1, not
  // crashed, no output.
  if (!p.waitForStarted(10000)) return r;
  // Closing the write channel gives the program end of file on standard input at once, so a
  // program that reads its input does not wait out the timeout.
  p.closeWriteChannel();
  if (!p.waitForFinished(timeoutMs)) {
    // A killed program ends with CrashExit, so a timeout shows up as crashed.
    p.kill();
    p.waitForFinished();
  }
  r.crashed = p.exitStatus() == QProcess::CrashExit;
  r.exitCode = p.exitCode();
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

}  // namespace testutil
