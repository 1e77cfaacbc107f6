// One worker process of the batch runner, as the runner talks to it: jobs go
// to its standard input, answers come from its standard output, the end of
// its standard error is kept for the reason of a failure, and it ends.
//
// A worker is either a fresh start of the worker program, or a copy of this
// process made by fork() that runs the worker loop already in memory. The
// copy skips loading, linking and initialising a program (tens of
// milliseconds, most of the time of a one-file batch) and is as separate as
// a fresh start: its own memory, limits, process group and end. A copy is
// only made while this process has a single thread, where fork() leaves no
// lock held by a thread that does not exist in the copy.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QProcess;
class QSocketNotifier;

class TWorkerProcess : public QObject {
  Q_OBJECT
 public:
  explicit TWorkerProcess(QObject* parent = nullptr);
  // A worker still running is killed.
  ~TWorkerProcess() override;

  // Starts Program with Args. A failure is reported by failedToStart().
  void startProgram(const QString& program, const QStringList& args);
  // Runs Body in a copy of this process, which ends with Body's result the
  // way a program's main() would (without this process's exit handlers).
  // False, with nothing started, when a copy is not safe here: this process
  // has more than one thread, or the system cannot watch the copy.
  bool startCopy(const std::function<int()>& body);

  // True for a copy made by startCopy.
  bool isCopy() const { return pid_ > 0; }
  bool isRunning() const;

  void write(const QByteArray& bytes);
  QByteArray readOutput();
  QByteArray readError();
  // End of input: the worker's signal to leave once its jobs are done.
  void closeInput();
  void kill();
  // Waits up to Msecs (-1: for ever) for the process to end, outside the
  // event loop: input still queued is written and output read meanwhile
  // (and dropped), so a worker is never stuck on a full pipe. True once it
  // has ended and is reaped; ended() is not emitted for it then.
  bool waitForEnded(int msecs);

  // Threads of this process now; 0 when unknown.
  static int ThreadCount();

 signals:
  void outputReady();
  void errorReady();
  void failedToStart(const QString& reason);
  // The process has ended: with its exit code, or, when Crashed, the number
  // of the signal that ended it. Output it wrote before is readable.
  void ended(bool crashed, int code);

 private:
  void flushInput();
  void drain(int& fd, QByteArray& into, QSocketNotifier*& notifier);
  void onCopyEnded();
  // Reaps the copy if it has ended, with its pipes' input end and its pidfd
  // closed: waitpid's result (0: still running; -1: lost, counted as ended).
  long reapCopy(int* status);
  void closeInputFd();
  static void closeFd(int& fd);
  static void dropNotifier(QSocketNotifier*& notifier);

  QProcess* proc_ = nullptr;  // a started program

  // A copy: its id, the ends of its pipes, a pidfd that turns readable when it ends.
  long pid_ = -1;
  int inFd_ = -1, outFd_ = -1, errFd_ = -1, pidFd_ = -1;
  QSocketNotifier *inNote_ = nullptr, *outNote_ = nullptr, *errNote_ = nullptr, *pidNote_ = nullptr;
  QByteArray toWrite_, out_, err_;
  bool closeAfterWrite_ = false;
  bool reaped_ = false;
};
