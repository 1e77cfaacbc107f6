/*
 * Turns a crash signal or an expired time limit in this process into last words on standard error,
 * followed by the removal of a temporary folder and exit status 1. The constructor allocates the
 * global State, installs handlers for the crash signals and SIGALRM on an alternate stack, and may
 * lower the address-space limit. The destructor stops the timer and restores everything it saved.
 * setLastWords fills the texts before each output and startTimer arms the timer. The handlers
 * touch only these prepared buffers and system calls.
 */
#include "batch/fatal_guard.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>

namespace {

// Everything the handler reads, prepared while the guard is armed. The
// texts are swapped whole between outputs, so each has its own buffer and
// the handler reads only the ones marked ready.
constexpr size_t kTextMax = 4096;
// Fixed storage, so the handler needs no allocation; Copy cuts longer texts to kTextMax bytes.
struct Text {
  char bytes[kTextMax];
  size_t size = 0;
};
// crashed[i] is the text for crashSignals[i], and previous[i] is that signal's earlier action.
struct State {
  char folder[4096] = {};
  Text crashed[8];
  Text timeLimit;
  Text tail;
  char decimalPoint[8] = {};
  size_t decimalPointSize = 0;
  std::uint32_t startTick = 0;
  int crashSignals[8] = {};
  int crashCount = 0;
  // Atomic, so a handler that fires while setLastWords is copying prints nothing rather than a mix
  // of old and new text.
  std::atomic<bool> ready{false};
  struct sigaction previous[8] = {};
  struct sigaction previousAlarm {};
  rlimit previousLimit{};
  bool limitSet = false;
  stack_t previousStack{};
  void* altStack = nullptr;
};
State* gState = nullptr;

void WriteAll(const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(STDERR_FILENO, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// "S.mmm": elapsed milliseconds with the given decimal point.
void WriteElapsed(std::uint32_t ms) {
  // For example, ms 12345 with "." gives the digits "21" reversed into "12", then ".", then "345":
  // "12.345". And 5 gives "0.005".
  char digits[16];
  int n = 0;
  std::uint32_t s = ms / 1000;
  do {
    digits[n++] = static_cast<char>('0' + s % 10);
    s /= 10;
  } while (s > 0);
  char out[32];
  size_t k = 0;
  while (n > 0) out[k++] = digits[--n];
  std::memcpy(out + k, gState->decimalPoint, gState->decimalPointSize);
  k += gState->decimalPointSize;
  const std::uint32_t frac = ms % 1000;
  out[k++] = static_cast<char>('0' + frac / 100);
  out[k++] = static_cast<char>('0' + frac / 10 % 10);
  out[k++] = static_cast<char>('0' + frac % 10);
  WriteAll(out, k);
}

// Deletes the files of the folder (it holds files only) and the folder,
// with system calls alone: no allocation, no locks.
void RemoveFolder() {
  const int dir = ::open(gState->folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    alignas(8) char buf[4096];
    for (;;) {
      // The raw getdents64 call reads directory entries without the allocation that opendir needs.
      // Records are packed, and d_reclen steps to the next one.
      const long n = ::syscall(SYS_getdents64, dir, buf, sizeof buf);
      if (n <= 0) break;
      for (long off = 0; off < n;) {
        const auto* e = reinterpret_cast<const dirent64*>(buf + off);
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ::unlinkat(dir, e->d_name, 0);
        off += e->d_reclen;
      }
    }
    ::close(dir);
  }
  ::rmdir(gState->folder);
}

[[noreturn]] void Fire(const Text& text) {
  // Before any last words are ready, the folder is still removed and the exit still happens, but
  // silently.
  if (gState->ready.load()) {
    WriteAll(text.bytes, text.size);
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Monotonic milliseconds cut to 32 bits; the unsigned subtraction wraps, so the elapsed time
    // is right whenever startTick was taken on the same scale.
    const auto tick = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
    WriteElapsed(tick - gState->startTick);
    WriteAll(gState->tail.bytes, gState->tail.size);
  }
  RemoveFolder();
  ::_exit(1);
}

extern "C" void OnCrash(int sig) {
  for (int i = 0; i < gState->crashCount; ++i)
    if (gState->crashSignals[i] == sig) Fire(gState->crashed[i]);
  // Fallback for a signal without a matching entry.
  Fire(gState->crashed[0]);
}

extern "C" void OnTimeLimit(int) { Fire(gState->timeLimit); }

void Copy(Text& to, const QByteArray& from) {
  to.size = std::min(kTextMax, static_cast<size_t>(from.size()));
  std::memcpy(to.bytes, from.constData(), to.size);
}

}  // namespace

// Built once. The order here fixes the index that setLastWords' crashed texts must follow.
const std::vector<TFatalGuard::CrashSignal>& TFatalGuard::CrashSignals() {
  static const std::vector<CrashSignal> all = [] {
    std::vector<CrashSignal> s;
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP})
      s.push_back({sig, QString::fromLocal8Bit(::strsignal(sig))});
    return s;
  }();
  return all;
}

TFatalGuard::TFatalGuard(const QString& folder, long memoryLimitMb) {
  gState = new State;
  const QByteArray f = QFile::encodeName(folder);
  // Copies at most size-1 bytes, so the zeroed last byte always ends the string.
  std::strncpy(gState->folder, f.constData(), sizeof gState->folder - 1);

  // A stack overflow leaves no stack for the handler: it gets its own.
  const size_t altSize = 64 * 1024;
  gState->altStack = ::operator new(altSize);
  stack_t ss{};
  ss.ss_sp = gState->altStack;
  ss.ss_size = altSize;
  ::sigaltstack(&ss, &gState->previousStack);

  struct sigaction sa {};
  sa.sa_handler = OnCrash;
  // A crash while the last words are written takes the default way out.
  sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigfillset(&sa.sa_mask);
  for (const CrashSignal& c : CrashSignals()) {
    const int i = gState->crashCount++;
    gState->crashSignals[i] = c.number;
    ::sigaction(c.number, &sa, &gState->previous[i]);
  }
  struct sigaction alarm {};
  alarm.sa_handler = OnTimeLimit;
  alarm.sa_flags = SA_ONSTACK | SA_RESTART;
  sigfillset(&alarm.sa_mask);
  ::sigaction(SIGALRM, &alarm, &gState->previousAlarm);

  // The address sanitizer reserves terabytes of address space: no limit there.
#if defined(__SANITIZE_ADDRESS__) || defined(GLYPHORA_SANITIZED)
  memoryLimitMb = 0;
#endif
  // Lowers only the soft limit, and only when the hard limit allows the wanted value; otherwise no
  // limit is set and nothing is restored.
  if (memoryLimitMb > 0 && ::getrlimit(RLIMIT_AS, &gState->previousLimit) == 0) {
    rlimit lim = gState->previousLimit;
    const rlim_t want = static_cast<rlim_t>(memoryLimitMb) * 1024 * 1024;
    if (lim.rlim_max == RLIM_INFINITY || want <= lim.rlim_max) {
      lim.rlim_cur = want;
      gState->limitSet = ::setrlimit(RLIMIT_AS, &lim) == 0;
    }
  }
}

TFatalGuard::~TFatalGuard() {
  // Disarms the timer before the handlers go, since an alarm delivered under the default action
  // would end the process.
  startTimer(0);
  if (gState->limitSet) ::setrlimit(RLIMIT_AS, &gState->previousLimit);
  ::sigaction(SIGALRM, &gState->previousAlarm, nullptr);
  for (int i = 0; i < gState->crashCount; ++i) ::sigaction(gState->crashSignals[i], &gState->previous[i], nullptr);
  ::sigaltstack(&gState->previousStack, nullptr);
  ::operator delete(gState->altStack);
  delete gState;
  gState = nullptr;
}

void TFatalGuard::setLastWords(const std::vector<QByteArray>& crashed, const QByteArray& timeLimit, quint32 startTick,
                               const QByteArray& decimalPoint, const QByteArray& tail) {
  gState->ready = false;
  // Crashed must hold one text per CrashSignals entry, in that order; at() throws on a shorter
  // list.
  for (int i = 0; i < gState->crashCount; ++i) Copy(gState->crashed[i], crashed.at(static_cast<size_t>(i)));
  Copy(gState->timeLimit, timeLimit);
  Copy(gState->tail, tail);
  gState->decimalPointSize = std::min(sizeof gState->decimalPoint, static_cast<size_t>(decimalPoint.size()));
  std::memcpy(gState->decimalPoint, decimalPoint.constData(), gState->decimalPointSize);
  gState->startTick = startTick;
  gState->ready = true;
}

// One-shot, since it_interval stays zero, and 0 disarms it. For example, 2500 ms becomes 2 s and
// 500000 µs.
void TFatalGuard::startTimer(int ms) {
  itimerval t{};
  t.it_value.tv_sec = ms / 1000;
  t.it_value.tv_usec = (ms % 1000) * 1000;
  ::setitimer(ITIMER_REAL, &t, nullptr);
}
