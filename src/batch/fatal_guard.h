// Work done in the running program under the limits a worker process has,
// for a program that ends when the work does (glyphora-cli with one input):
// instead of a worker's death there are last words. While a TFatalGuard is
// armed, a crash signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS,
// SIGTRAP) or the end of the time limit writes the text prepared for it to
// standard error, deletes every file in the guarded folder and the folder,
// and ends the process with status 1. The memory limit is the soft limit of
// the address space, as in a worker; std::bad_alloc is for the caller.
//
// What runs when the guard fires uses only what a signal handler may: the
// texts are prepared beforehand, and the elapsed time is the one thing
// filled in then.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

class TFatalGuard {
 public:
  // Signals the guard catches, with the words for each ("Aborted").
  struct CrashSignal {
    int number;
    QString description;
  };
  static const std::vector<CrashSignal>& CrashSignals();

  // Arms: handlers, an alternate stack for them (a stack overflow is a crash
  // too), and the memory limit (0: none). Folder is deleted with its files
  // when the guard fires. One guard at a time.
  TFatalGuard(const QString& folder, long memoryLimitMb);
  // Disarms and restores the handlers and the limit.
  ~TFatalGuard();
  TFatalGuard(const TFatalGuard&) = delete;
  TFatalGuard& operator=(const TFatalGuard&) = delete;

  // The last words: one text per crash signal (in CrashSignals() order) and
  // one for the time limit. Each is written as it is, followed by the time
  // since StartMs (a monotonic clock in ms, platform::TickCount()'s) as
  // "S.mmm" with DecimalPoint, then Tail.
  void setLastWords(const std::vector<QByteArray>& crashed, const QByteArray& timeLimit, quint32 startTick,
                    const QByteArray& decimalPoint, const QByteArray& tail);
  // Starts (or restarts) the time limit; 0 stops it.
  void startTimer(int ms);
};
