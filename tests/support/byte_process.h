// Runs a program with arguments given as bytes: QProcess replaces the bytes of
// a file name that is not UTF-8, so tests of such names start the program
// themselves (fork and exec, no shell).
#pragma once

#include "test_util.h"

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace testutil {

struct ByteRun {
  QByteArray program;
  QList<QByteArray> args;
  QByteArray workingFolder;    // empty: this process's
  QList<QByteArray> extraEnv;  // "NAME=value", added to this process's environment
  QByteArray input;            // standard input
  int timeoutMs = 120000;      // then it is killed and the result has crashed set
};

inline ProcessResult RunBytes(const ByteRun& run) {
  ProcessResult r;
  std::vector<QByteArray> words{run.program};
  for (const QByteArray& a : run.args) words.push_back(a);
  std::vector<char*> argv;
  for (QByteArray& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<QByteArray> envWords;
  for (char** e = environ; *e; ++e) envWords.emplace_back(*e);
  for (const QByteArray& kv : run.extraEnv) envWords.push_back(kv);
  std::vector<char*> envp;
  for (QByteArray& e : envWords) envp.push_back(e.data());
  envp.push_back(nullptr);

  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return r;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (!run.workingFolder.isEmpty() && ::chdir(run.workingFolder.constData()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (pid < 0) return r;
  // Standard input is written as the program reads it, alongside its output.
  qsizetype written = 0;
  int inFd = in[1];
  ::fcntl(inFd, F_SETFL, O_NONBLOCK);
  if (run.input.isEmpty()) ::close(inFd), inFd = -1;
  ::signal(SIGPIPE, SIG_IGN);
  QElapsedTimer clock;
  clock.start();
  int open = 2;
  bool outOpen = true, errOpen = true;
  while (open > 0 && clock.elapsed() < run.timeoutMs) {
    pollfd fds[3] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}, {inFd, POLLOUT, 0}};
    if (::poll(fds, 3, 200) <= 0) continue;
    char buf[1 << 14];
    for (int k = 0; k < 2; ++k) {
      if (fds[k].revents == 0) continue;
      const ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        (k == 0 ? r.out : r.err).append(buf, n);
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[k].fd);
        (k == 0 ? outOpen : errOpen) = false;
        --open;
      }
    }
    if (inFd >= 0 && fds[2].revents != 0) {
      const ssize_t n = ::write(inFd, run.input.constData() + written, static_cast<size_t>(run.input.size() - written));
      if (n > 0) written += n;
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == run.input.size()) ::close(inFd), inFd = -1;
    }
  }
  if (inFd >= 0) ::close(inFd);
  if (outOpen) ::close(out[0]);
  if (errOpen) ::close(err[0]);
  if (open > 0) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  r.crashed = open > 0 || WIFSIGNALED(status);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Removes Folder and everything in it: QTemporaryDir cannot remove a name that
// is not UTF-8 (nor the folder holding it).
inline void RemoveTree(const QByteArray& folder) {
  const auto removeOne = [](const char* path, const struct stat*, int, FTW*) {
    std::remove(path);
    return 0;  // on with the rest
  };
  ::nftw(folder.constData(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace testutil
