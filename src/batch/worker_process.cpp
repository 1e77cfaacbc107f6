#include "batch/worker_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// A worker never outlives the program that started it, and keyboard signals
// (Ctrl+C in a terminal) reach only the runner: it decides how a batch ends.
void DetachFromTerminalAndTieToParent() {
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

int PidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  errno = ENOSYS;
  return -1;
#endif
}

bool PidfdSupported() {
  static const bool supported = [] {
    const int fd = PidfdOpen(::getpid());
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }();
  return supported;
}

// A write to a worker that has just died must fail with EPIPE, not end the
// runner with SIGPIPE.
ssize_t WriteNoSigpipe(int fd, const char* data, size_t size) {
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  sigset_t pendingBefore;
  sigpending(&pendingBefore);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  ssize_t w;
  do {
    w = ::write(fd, data, size);
  } while (w < 0 && errno == EINTR);
  const int saved = errno;
  if (w < 0 && saved == EPIPE && !sigismember(&pendingBefore, SIGPIPE)) {
    const timespec zero{};
    sigtimedwait(&pipeSet, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = saved;
  return w;
}

// In the copy: what starting a new program would have done to the inherited
// state. Caught signals go back to their defaults (ignored ones stay
// ignored), none is blocked, and every descriptor marked close-on-exec is
// closed: the runner's ends of other workers' pipes among them, so those
// workers still see their input end.
void ResetAsIfStarted() {
  for (int s = 1; s < NSIG; ++s) {
    struct sigaction sa {};
    if (s == SIGKILL || s == SIGSTOP || ::sigaction(s, nullptr, &sa) != 0) continue;
    if (sa.sa_handler != SIG_DFL && sa.sa_handler != SIG_IGN) ::signal(s, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  std::vector<int> fds;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
      const int fd = std::atoi(e->d_name);
      if (fd > 2 && fd != own) fds.push_back(fd);
    }
    ::closedir(d);
  } else {
    const long max = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
    for (int fd = 3; fd < max; ++fd) fds.push_back(fd);
  }
  for (int fd : fds) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && (flags & FD_CLOEXEC)) ::close(fd);
  }
}

// Moves Fd above the standard descriptors, so that putting the three pipes
// in place cannot overwrite one with another.
int AboveStandard(int fd) { return fd > 2 ? fd : ::fcntl(fd, F_DUPFD_CLOEXEC, 3); }

[[noreturn]] void RunCopy(pid_t parent, int in, int out, int err, const std::function<int()>& body) {
  DetachFromTerminalAndTieToParent();
  if (::getppid() != parent) ::_exit(127);  // the runner is already gone
  in = AboveStandard(in);
  out = AboveStandard(out);
  err = AboveStandard(err);
  if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
  ResetAsIfStarted();
  int status = 3;
  try {
    status = body();
  } catch (...) {
  }
  // Not exit(): the runner's exit handlers and static objects (its
  // temporary folder among them) belong to the runner.
  ::_exit(status);
}

}  // namespace

TWorkerProcess::TWorkerProcess(QObject* parent) : QObject(parent) {}

TWorkerProcess::~TWorkerProcess() {
  if (pid_ > 0 && !reaped_) {
    ::kill(static_cast<pid_t>(pid_), SIGKILL);
    ::waitpid(static_cast<pid_t>(pid_), nullptr, 0);
  }
  for (QSocketNotifier** n : {&inNote_, &outNote_, &errNote_, &pidNote_}) dropNotifier(*n);
  for (int* fd : {&inFd_, &outFd_, &errFd_, &pidFd_}) closeFd(*fd);
}

int TWorkerProcess::ThreadCount() {
  DIR* d = ::opendir("/proc/self/task");
  if (!d) return 0;
  int n = 0;
  while (const dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
  ::closedir(d);
  return n;
}

void TWorkerProcess::startProgram(const QString& program, const QStringList& args) {
  proc_ = new QProcess(this);
  proc_->setProgram(program);
  proc_->setArguments(args);
  proc_->setChildProcessModifier(DetachFromTerminalAndTieToParent);
  connect(proc_, &QProcess::readyReadStandardOutput, this, &TWorkerProcess::outputReady);
  connect(proc_, &QProcess::readyReadStandardError, this, &TWorkerProcess::errorReady);
  connect(proc_, &QProcess::finished, this,
          [this](int code, QProcess::ExitStatus status) { emit ended(status == QProcess::CrashExit, code); });
  connect(proc_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) emit failedToStart(proc_->errorString());  // the others end in finished()
  });
  proc_->start(QIODevice::ReadWrite);
}

bool TWorkerProcess::startCopy(const std::function<int()>& body) {
  if (proc_ || pid_ > 0 || ThreadCount() != 1 || !PidfdSupported()) return false;
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return false;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]), ::close(in[1]);
    return false;
  }
  if (::pipe2(err, O_CLOEXEC) != 0) {
    for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
    return false;
  }
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) RunCopy(parent, in[0], out[1], err[1], body);
  for (int fd : {in[0], out[1], err[1]}) ::close(fd);
  const int pidFd = pid > 0 ? PidfdOpen(pid) : -1;
  if (pidFd < 0) {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    for (int fd : {in[1], out[0], err[0]}) ::close(fd);
    return false;
  }
  pid_ = pid;
  inFd_ = in[1];
  outFd_ = out[0];
  errFd_ = err[0];
  pidFd_ = pidFd;
  for (int fd : {inFd_, outFd_, errFd_}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

  inNote_ = new QSocketNotifier(inFd_, QSocketNotifier::Write, this);
  inNote_->setEnabled(false);
  connect(inNote_, &QSocketNotifier::activated, this, &TWorkerProcess::flushInput);
  outNote_ = new QSocketNotifier(outFd_, QSocketNotifier::Read, this);
  connect(outNote_, &QSocketNotifier::activated, this, [this] {
    drain(outFd_, out_, outNote_);
    if (!out_.isEmpty()) emit outputReady();
  });
  errNote_ = new QSocketNotifier(errFd_, QSocketNotifier::Read, this);
  connect(errNote_, &QSocketNotifier::activated, this, [this] {
    drain(errFd_, err_, errNote_);
    if (!err_.isEmpty()) emit errorReady();
  });
  pidNote_ = new QSocketNotifier(pidFd_, QSocketNotifier::Read, this);
  connect(pidNote_, &QSocketNotifier::activated, this, &TWorkerProcess::onCopyEnded);
  return true;
}

bool TWorkerProcess::isRunning() const {
  if (proc_) return proc_->state() != QProcess::NotRunning;
  return pid_ > 0 && !reaped_;
}

void TWorkerProcess::write(const QByteArray& bytes) {
  if (proc_) {
    proc_->write(bytes);
    return;
  }
  if (inFd_ < 0 || closeAfterWrite_) return;
  toWrite_ += bytes;
  flushInput();
}

void TWorkerProcess::flushInput() {
  while (inFd_ >= 0 && !toWrite_.isEmpty()) {
    const ssize_t w = WriteNoSigpipe(inFd_, toWrite_.constData(), static_cast<size_t>(toWrite_.size()));
    if (w > 0) {
      toWrite_.remove(0, w);
    } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      inNote_->setEnabled(true);  // the pipe is full: go on when it has room
      return;
    } else {
      toWrite_.clear();  // the worker is gone; its end is reported by ended()
      closeInputFd();
    }
  }
  if (inNote_) inNote_->setEnabled(false);
  if (closeAfterWrite_) closeInputFd();
}

void TWorkerProcess::closeInputFd() {
  dropNotifier(inNote_);
  closeFd(inFd_);
}

QByteArray TWorkerProcess::readOutput() {
  if (proc_) return proc_->readAllStandardOutput();
  return std::exchange(out_, {});
}

QByteArray TWorkerProcess::readError() {
  if (proc_) return proc_->readAllStandardError();
  return std::exchange(err_, {});
}

void TWorkerProcess::closeInput() {
  if (proc_) {
    proc_->closeWriteChannel();
    return;
  }
  closeAfterWrite_ = true;
  flushInput();
}

void TWorkerProcess::kill() {
  if (proc_) {
    proc_->kill();
  } else if (pid_ > 0 && !reaped_) {
    ::kill(static_cast<pid_t>(pid_), SIGKILL);
  }
}

bool TWorkerProcess::waitForEnded(int msecs) {
  if (proc_) return proc_->state() == QProcess::NotRunning || proc_->waitForFinished(msecs);
  if (pid_ <= 0 || reaped_) return true;
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    int status = 0;
    if (reapCopy(&status) != 0) return true;
    const qint64 left = msecs < 0 ? -1 : msecs - clock.elapsed();
    if (msecs >= 0 && left <= 0) return false;
    pollfd fds[4];
    nfds_t n = 0;
    fds[n++] = {pidFd_, POLLIN, 0};
    if (inFd_ >= 0 && !toWrite_.isEmpty()) fds[n++] = {inFd_, POLLOUT, 0};
    if (outFd_ >= 0) fds[n++] = {outFd_, POLLIN, 0};
    if (errFd_ >= 0) fds[n++] = {errFd_, POLLIN, 0};
    if (::poll(fds, n, static_cast<int>(std::min<qint64>(left < 0 ? 1000 : left, 1000))) < 0 && errno != EINTR)
      return false;
    flushInput();
    drain(outFd_, out_, outNote_);
    drain(errFd_, err_, errNote_);
    out_.clear();
    err_.clear();
  }
}

void TWorkerProcess::drain(int& fd, QByteArray& into, QSocketNotifier*& notifier) {
  if (fd < 0) return;
  char buf[64 * 1024];
  for (;;) {
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r > 0) {
      into.append(buf, r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // End of the stream (or a broken one): nothing more comes from it.
    dropNotifier(notifier);
    closeFd(fd);
    return;
  }
}

long TWorkerProcess::reapCopy(int* status) {
  pid_t r;
  do {
    r = ::waitpid(static_cast<pid_t>(pid_), status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return 0;
  reaped_ = true;
  dropNotifier(pidNote_);
  closeFd(pidFd_);
  closeInputFd();
  return r;
}

void TWorkerProcess::onCopyEnded() {
  if (reaped_) return;
  int status = 0;
  const long r = reapCopy(&status);
  if (r == 0) return;  // not yet
  // What it wrote before it ended is still in the pipes.
  drain(outFd_, out_, outNote_);
  drain(errFd_, err_, errNote_);
  if (!err_.isEmpty()) emit errorReady();
  if (!out_.isEmpty()) emit outputReady();
  if (r > 0 && WIFSIGNALED(status)) {
    emit ended(true, WTERMSIG(status));
  } else {
    emit ended(false, r > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
}

void TWorkerProcess::closeFd(int& fd) {
  if (fd < 0) return;
  ::close(fd);
  fd = -1;
}

void TWorkerProcess::dropNotifier(QSocketNotifier*& notifier) {
  // Off before its descriptor closes; deleted later, as it may be the sender
  // of the signal being handled.
  if (!notifier) return;
  notifier->setEnabled(false);
  notifier->deleteLater();
  notifier = nullptr;
}
