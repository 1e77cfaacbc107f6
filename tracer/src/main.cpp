// vtracer: traces a bitmap picture into an SVG drawing.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "analysis.h"
#include "image.h"
#include "options.h"
#include "trace.h"

namespace {

// The temporary file being written, removed if a signal stops us mid-write.
char g_tempPath[4096] = {0};

extern "C" void onSignal(int sig) {
  if (g_tempPath[0]) unlink(g_tempPath);
  _exit(128 + sig);
}

// Writes the drawing under a temporary name beside the output and renames it when
// complete: a stopped tracer never leaves half an SVG under the output name.
bool writeAtomically(const std::string& path, const std::string& content, std::string& error) {
  std::string temp = path + ".XXXXXX";
  if (temp.size() >= sizeof g_tempPath) {
    error = "the output path is too long";
    return false;
  }
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  // Block the stopping signals while the name is registered, so the handler never
  // sees a half-copied path.
  sigset_t block, old;
  sigemptyset(&block);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&block, s);
  sigprocmask(SIG_BLOCK, &block, &old);
  const int fd = mkstemp(name.data());
  if (fd >= 0) std::memcpy(g_tempPath, name.data(), name.size());
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (fd < 0) {
    error = std::string("cannot create the output file: ") + std::strerror(errno);
    return false;
  }
  // mkstemp makes the file private; give it the usual permissions for a new file.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  const char* p = content.data();
  std::size_t left = content.size();
  bool ok = true;
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && rename(name.data(), path.c_str()) != 0) ok = false;
  if (!ok) {
    error = std::string("cannot write the output file: ") + std::strerror(errno);
    unlink(name.data());
  }
  sigprocmask(SIG_BLOCK, &block, &old);
  g_tempPath[0] = '\0';
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

// Run alone, nothing else bounds us: the budget plus room for the program and its
// libraries becomes our address-space limit (an inherited lower limit stays).
// Address sanitizer reserves terabytes of address space, so it runs without one.
void limitAddressSpace(std::uint64_t budget) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(GLYPHORA_SANITIZED)
  const rlim_t want = static_cast<rlim_t>(budget + budget / 2 + (std::uint64_t(1) << 30));
  rlimit lim{};
  if (getrlimit(RLIMIT_AS, &lim) == 0 && (lim.rlim_cur == RLIM_INFINITY || lim.rlim_cur > want)) {
    lim.rlim_cur = want;
    setrlimit(RLIMIT_AS, &lim);
  }
#else
  (void)budget;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  vtracer::CommandLine cl;
  try {
    cl = vtracer::parseCommandLine(args);
  } catch (const vtracer::UsageError& e) {
    std::cerr << "vtracer: " << e.what() << "\n\n" << vtracer::usageText();
    return 2;
  }
  if (cl.help) {
    std::cout << vtracer::usageText();
    return 0;
  }
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &sa, nullptr);

  // Refuse to replace the picture being traced with its own drawing.
  struct stat in {
  }, out{};
  if (stat(cl.input.c_str(), &in) == 0 && stat(cl.output.c_str(), &out) == 0 && in.st_dev == out.st_dev &&
      in.st_ino == out.st_ino) {
    std::cerr << "vtracer: the output file is the input picture: " << cl.output << "\n";
    return 1;
  }
  if (stat(cl.input.c_str(), &in) == 0 && S_ISDIR(in.st_mode)) {
    std::cerr << "vtracer: " << cl.input << ": is a folder, not a picture\n";
    return 1;
  }
  const std::uint64_t budget =
      static_cast<std::uint64_t>(cl.maxMemoryMb > 0 ? cl.maxMemoryMb : vtracer::kDefaultMemoryBudgetMb) << 20;
  limitAddressSpace(budget);
  try {
    const vtracer::Image img = vtracer::loadImage(cl.input, budget);
    vtracer::TraceSettings settings;
    if (cl.preset == vtracer::Preset::Auto) {
      const vtracer::AutoChoice choice = vtracer::chooseAuto(img, cl);
      std::cout << "vtracer: auto: " << choice.kind << " (" << choice.facts << ")" << std::endl;
      settings = choice.settings;
    } else {
      settings = vtracer::resolve(cl);
    }
    const std::string svg = vtracer::traceToSvg(img, settings);
    std::string error;
    if (!writeAtomically(cl.output, svg, error)) {
      std::cerr << "vtracer: " << cl.output << ": " << error << "\n";
      return 1;
    }
  } catch (const vtracer::DecodeError& e) {
    std::cerr << "vtracer: " << cl.input << ": " << e.what() << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    std::cerr << "vtracer: " << cl.input << ": not enough memory to trace this picture\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "vtracer: " << cl.input << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
