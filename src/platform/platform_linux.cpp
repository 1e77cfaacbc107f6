/*
 * Implements the Linux side of the platform services with POSIX calls. File names pass between
 * QString and bytes through DecodeFileName and EncodeFileName, which map each byte that is not
 * valid UTF-8 to a lone surrogate and back, and each system call given a caller's path encodes it
 * that way. Reading refuses anything but a regular file without blocking on a FIFO, and writing
 * removes a partly written file when any step fails.
 */
#include "platform/platform.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

QString ExecutablePath() {
  char buf[4096];
  // readlink adds no terminator, so one byte of the buffer is kept free for the one written below.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = '\0';
  return DecodeFileName(buf);
}

QString ExecutableDir() {
  const QString exe = ExecutablePath();
  return exe.isEmpty() ? QString() : QFileInfo(exe).absolutePath();
}

QString UserConfigFolder() {
  const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored; HOME and then the password database give the fallback.
  if (!xdg.isEmpty() && xdg.startsWith('/')) return QDir::cleanPath(QFile::decodeName(xdg));
  QByteArray home = qgetenv("HOME");
  if (home.isEmpty()) {
    if (const passwd* pw = ::getpwuid(::getuid())) home = pw->pw_dir;
  }
  if (home.isEmpty()) return {};
  return QDir::cleanPath(QFile::decodeName(home) + QStringLiteral("/.config"));
}

std::uint32_t TickCount() {
  using namespace std::chrono;
  // The cast keeps the low 32 bits, so the value wraps about every 49.7 days like a tick count.
  return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int CreateExclusive(const QString& path, int mode) {
  return ::open(EncodeFileName(path).constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
}

QString ErrorText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

namespace {

// Length of the valid UTF-8 sequence at P (at most N bytes), 0 when there is none.
int Utf8SequenceLength(const unsigned char* p, qsizetype n) {
  const unsigned char c = p[0];
  int len = 0;
  char32_t min = 0;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0)
    len = 2, min = 0x80;
  else if ((c & 0xF0) == 0xE0)
    len = 3, min = 0x800;
  else if ((c & 0xF8) == 0xF0)
    len = 4, min = 0x10000;
  else
    return 0;
  if (n < len) return 0;
  char32_t cp = c & (0x7F >> len);
  for (int i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (p[i] & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are refused: C0 80 decodes to 0, below the
  // two-byte minimum 0x80, so each of its bytes is escaped alone.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

QString DecodeFileName(const QByteArray& name) {
  QString out;
  out.reserve(name.size());
  const auto* p = reinterpret_cast<const unsigned char*>(name.constData());
  qsizetype i = 0;
  while (i < name.size()) {
    const int len = Utf8SequenceLength(p + i, name.size() - i);
    if (len == 0) {
      // Byte 0x80 becomes U+DC80 and 0xFF becomes U+DCFF, the range EncodeFileName turns back into
      // bytes.
      out.append(QChar(static_cast<char16_t>(0xDC00 + p[i])));  // bytes 0x80..0xFF only
      ++i;
    } else {
      out.append(QString::fromUtf8(name.constData() + i, len));
      i += len;
    }
  }
  return out;
}

QByteArray EncodeFileName(const QString& name) {
  QByteArray out;
  out.reserve(name.size());
  qsizetype start = 0;
  // Runs one step past the end so the last run of plain text is flushed; text between escapes is
  // converted as a whole, and a low surrogate right after a high one counts as half of a real
  // pair, not an escaped byte.
  for (qsizetype i = 0; i <= name.size(); ++i) {
    const bool escaped = i < name.size() && name[i].unicode() >= 0xDC80 && name[i].unicode() <= 0xDCFF &&
                         !(i > 0 && name[i - 1].isHighSurrogate());
    if (i < name.size() && !escaped) continue;
    out += QStringView(name).mid(start, i - start).toUtf8();
    if (escaped) out += static_cast<char>(name[i].unicode() - 0xDC00);
    start = i + 1;
  }
  return out;
}

QString CurrentFolder() {
  std::vector<char> buf(4096);
  for (;;) {
    if (::getcwd(buf.data(), buf.size())) return DecodeFileName(QByteArray(buf.data()));
    // The buffer doubles from 4 KiB on ERANGE; when a 2 MiB attempt still fails, or on any other
    // error, the result is empty.
    if (errno != ERANGE || buf.size() > (1u << 20)) return {};
    buf.resize(buf.size() * 2);
  }
}

QString AbsolutePath(const QString& path) {
  if (path.startsWith(QLatin1Char('/'))) return QDir::cleanPath(path);
  return QDir::cleanPath(CurrentFolder() + QLatin1Char('/') + path);
}

bool IsFolder(const QString& path) {
  struct stat st {};
  return ::stat(EncodeFileName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const QString& path) {
  struct stat st {};
  return ::stat(EncodeFileName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool MakeFolders(const QString& path) {
  if (path.isEmpty()) return false;
  if (IsFolder(path)) return true;
  // Slashes are searched from index 1, so an absolute path never asks mkdir for an empty name;
  // only the final IsFolder test decides the result.
  const QByteArray native = EncodeFileName(QDir::cleanPath(path));
  // Each parent in turn, from the top; one that exists already is no failure.
  for (qsizetype slash = native.indexOf('/', 1); slash >= 0; slash = native.indexOf('/', slash + 1))
    ::mkdir(native.left(slash).constData(), 0777);
  ::mkdir(native.constData(), 0777);
  return IsFolder(path);
}

FileBytes ReadRegularFile(const QString& path, qint64 maxBytes) {
  FileBytes r;
  auto fail = [&](int err) {
    r.error = ErrorText(err);
    return r;
  };
  // O_NONBLOCK: opening a FIFO without a writer would otherwise wait forever.
  const int fd = ::open(EncodeFileName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    return fail(e);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    r.error = S_ISDIR(st.st_mode) ? QStringLiteral("it is a folder") : QStringLiteral("it is not a regular file");
    return r;
  }
  // A negative maxBytes refuses every regular file here, after the open and type checks;
  // RegularFileProblem relies on this to check a file without reading it.
  if (st.st_size > maxBytes) {
    ::close(fd);
    r.error = QStringLiteral("the file is too large (%1 bytes, at most %2)").arg(st.st_size).arg(maxBytes);
    return r;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  r.bytes.resize(static_cast<qsizetype>(st.st_size));
  qsizetype got = 0;
  while (got < r.bytes.size()) {
    const ssize_t n = ::read(fd, r.bytes.data() + got, static_cast<size_t>(r.bytes.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      r.bytes.clear();
      return fail(e);
    }
    if (n == 0) break;  // shorter than it was a moment ago: what is there
    got += n;
  }
  ::close(fd);
  // A file that shrank since fstat keeps what was read; one that grew is cut at its earlier size.
  r.bytes.resize(got);
  r.ok = true;
  return r;
}

QString RegularFileProblem(const QString& path) {
  const FileBytes r = ReadRegularFile(path, -1);  // opened and checked; nothing read
  // The too-large message is the expected outcome of the negative limit, so it means the file
  // passed every check.
  return r.error.startsWith(QLatin1String("the file is too large")) ? QString() : r.error;
}

QString WriteWholeFile(const QString& path, const QByteArray& bytes) {
  const WriteOutcome w = WriteWholeFileOutcome(path, bytes);
  switch (w.stage) {
    case WriteOutcome::Stage::Done:
      return {};
    case WriteOutcome::Stage::Create:
      return QStringLiteral("cannot create %1: %2").arg(path, w.systemError);
    case WriteOutcome::Stage::Write:
      break;
  }
  return QStringLiteral("cannot write %1: %2").arg(path, w.systemError);
}

WriteOutcome WriteWholeFileOutcome(const QString& path, const QByteArray& bytes) {
  const QByteArray native = EncodeFileName(path);
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return {WriteOutcome::Stage::Create, ErrorText(errno)};
  const char* p = bytes.constData();
  size_t left = static_cast<size_t>(bytes.size());
  int err = 0;
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes would repeat forever, so it is counted as EIO.
      err = n < 0 ? errno : EIO;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // An error reported by close, such as a delayed write failure, also fails the write unless an
  // earlier error is already kept.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0) return {};
  ::unlink(native.constData());  // a partial file is worse than none
  return {WriteOutcome::Stage::Write, ErrorText(err)};
}

}  // namespace platform
