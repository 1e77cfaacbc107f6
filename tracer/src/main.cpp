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

// The drawing is written under a temporary name beside the output, a part at a time
// as the tracing makes it, and renamed when complete: a stopped or failed tracer
// never leaves half an SVG under the output name.
class AtomicOutput {
 public:
  explicit AtomicOutput(std::string path) : path_(std::move(path)) {}
  ~AtomicOutput() { discard(); }

  bool open(std::string& error) {
    const std::string temp = path_ + ".XXXXXX";
    if (temp.size() >= sizeof g_tempPath) {
      error = "the output path is too long";
      return false;
    }
    name_.assign(temp.begin(), temp.end());
    name_.push_back('\0');
    // Block the stopping signals while the name is registered, so the handler never
    // sees a half-copied path.
    sigset_t block, old;
    blockStops(block, old);
    fd_ = mkstemp(name_.data());
    if (fd_ >= 0) std::memcpy(g_tempPath, name_.data(), name_.size());
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (fd_ < 0) {
      error = std::string("cannot create the output file: ") + std::strerror(errno);
      return false;
    }
    // mkstemp makes the file private; give it the usual permissions for a new file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
    return true;
  }

  // Appends; a failure is remembered and reported by commit().
  void write(const std::string& part) {
    const char* p = part.data();
    std::size_t left = part.size();
    while (ok_ && left > 0) {
      const ssize_t n = ::write(fd_, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok_ = false;
        errno_ = n < 0 ? errno : ENOSPC;
        break;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }

  bool commit(std::string& error) {
    if (ok_ && fsync(fd_) != 0) ok_ = false, errno_ = errno;
    if (close(fd_) != 0 && ok_) ok_ = false, errno_ = errno;
    fd_ = -1;
    if (ok_ && rename(name_.data(), path_.c_str()) != 0) ok_ = false, errno_ = errno;
    if (!ok_) {
      error = std::string("cannot write the output file: ") + std::strerror(errno_);
      discard();
      return false;
    }
    forget();
    return true;
  }

  // Removes the temporary file (a failed tracing leaves nothing behind).
  void discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!name_.empty()) unlink(name_.data());
    forget();
  }

 private:
  static void blockStops(sigset_t& block, sigset_t& old) {
    sigemptyset(&block);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&block, s);
    sigprocmask(SIG_BLOCK, &block, &old);
  }
  void forget() {
    sigset_t block, old;
    blockStops(block, old);
    g_tempPath[0] = '\0';
    sigprocmask(SIG_SETMASK, &old, nullptr);
    name_.clear();
  }

  std::string path_;
  std::vector<char> name_;
  int fd_ = -1;
  bool ok_ = true;
  int errno_ = 0;
};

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
  const vtracer::MemoryBudget budget = vtracer::memoryBudgetFor(cl);
  limitAddressSpace(budget.bytes);
  try {
    vtracer::Image img = vtracer::loadImage(cl.input, budget);
    const int shownWidth = img.width, shownHeight = img.height;
    if (static_cast<std::uint64_t>(img.width) * img.height > budget.pixels()) {
      img = vtracer::scaledToBudget(std::move(img), budget);
      std::cout << "vtracer: scaled down from " << shownWidth << "x" << shownHeight << " to " << img.width << "x"
                << img.height << " pixels to fit the memory budget of " << (budget.bytes >> 20) << " MB"
                << std::endl;
    }
    if (cl.maxPixels > 0 && static_cast<std::uint64_t>(img.width) * img.height > static_cast<std::uint64_t>(cl.maxPixels)) {
      const int fromWidth = img.width, fromHeight = img.height;
      vtracer::MemoryBudget preview;
      preview.bytes = static_cast<std::uint64_t>(cl.maxPixels);
      preview.bytesPerPixel = 1;
      img = vtracer::scaledToBudget(std::move(img), preview);
      std::cout << "vtracer: scaled down from " << fromWidth << "x" << fromHeight << " to " << img.width << "x"
                << img.height << " pixels for a preview of at most " << cl.maxPixels << " pixels" << std::endl;
    }
    vtracer::TraceSettings settings;
    if (cl.preset == vtracer::Preset::Auto) {
      const vtracer::AutoChoice choice = vtracer::chooseAuto(img, cl);
      std::cout << "vtracer: auto: " << choice.kind << " (" << choice.facts << ")" << std::endl;
      settings = choice.settings;
    } else {
      settings = vtracer::resolve(cl);
    }
    std::string error;
    AtomicOutput out(cl.output);
    if (!out.open(error)) {
      std::cerr << "vtracer: " << cl.output << ": " << error << "\n";
      return 1;
    }
    vtracer::traceToSvg(
        img, settings, [&out](const std::string& part) { out.write(part); }, shownWidth, shownHeight);
    if (!out.commit(error)) {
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
