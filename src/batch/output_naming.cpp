#include "batch/output_naming.h"

#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <cerrno>

namespace {

// Safety net for the numbering: a folder cannot hold this many variants.
constexpr int kMaxCandidates = 1000000;

bool FileTaken(const QString& path) {
  struct stat st {};
  if (::lstat(platform::EncodeFileName(path).constData(), &st) != 0) return false;
  return !S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Copies Src into a new file Dst created with O_EXCL. Returns 0, or an errno
// (EEXIST when the name is taken).
int CopyExclusive(const QString& src, const QString& dst) {
  const int in = ::open(platform::EncodeFileName(src).constData(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  const int out = platform::CreateExclusive(dst, 0666);
  if (out < 0) {
    const int e = errno;
    ::close(in);
    return e;
  }
  char buf[1 << 16];
  int err = 0;
  for (;;) {
    const ssize_t r = ::read(in, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      err = errno;
      break;
    }
    if (r == 0) break;
    if (!WriteAll(out, buf, static_cast<size_t>(r))) {
      err = errno;
      break;
    }
  }
  ::close(in);
  if (::close(out) != 0 && err == 0) err = errno;
  if (err != 0) ::unlink(platform::EncodeFileName(dst).constData());  // our own partial file
  return err;
}

}  // namespace

QString NumberedFileName(const QString& path, int n) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const QString folder = path.left(slash + 1);
  const QString name = path.mid(slash + 1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  QString base = dot < 0 ? name : name.left(dot);
  const QString ext = dot < 0 ? QString() : name.mid(dot);
  const QString number = n <= 1 ? QString() : QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
  const qsizetype room = kMaxFileNameBytes - platform::EncodeFileName(number + ext).size();
  if (n <= 1 && platform::EncodeFileName(name).size() <= kMaxFileNameBytes) return path;
  while (!base.isEmpty() && platform::EncodeFileName(base).size() > room) {
    base.chop(base.size() >= 2 && base.back().isLowSurrogate() && base[base.size() - 2].isHighSurrogate() ? 2 : 1);
  }
  return folder + base + number + ext;
}

QString UniqueFileName(const QString& path) {
  for (int n = 1; n < kMaxCandidates; ++n) {
    const QString candidate = NumberedFileName(path, n);
    if (!FileTaken(candidate)) return candidate;
  }
  return NumberedFileName(path, kMaxCandidates);
}

QString OutputFileName(const QString& folder, const QString& inputPath, const QString& format) {
  QString out = folder;
  if (!out.endsWith(QLatin1Char('/'))) out += QLatin1Char('/');
  const QString name = inputPath.mid(inputPath.lastIndexOf(QLatin1Char('/')) + 1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return out + (dot < 0 ? name : name.left(dot)) + QLatin1Char('.') + format.toLower();
}

QString CreateExclusiveFile(const QString& path, QString* error) {
  for (int n = 1; n < kMaxCandidates; ++n) {
    const QString candidate = NumberedFileName(path, n);
    if (FileTaken(candidate)) continue;
    const int fd = platform::CreateExclusive(candidate, 0666);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno == EEXIST) continue;  // taken meanwhile, or a folder of that name
    if (error) *error = QStringLiteral("cannot create %1: %2").arg(candidate, platform::ErrorText(errno));
    return {};
  }
  if (error) *error = QStringLiteral("no free name for %1").arg(path);
  return {};
}

CommitResult CommitExclusive(const QString& tempPath, const QString& wantedPath) {
  CommitResult r;
  const QByteArray temp = platform::EncodeFileName(tempPath);
  bool linkWorks = true;
  for (int n = 1; n < kMaxCandidates && !r.ok && r.error.isEmpty(); ++n) {
    const QString candidate = NumberedFileName(wantedPath, n);
    if (FileTaken(candidate)) continue;
    int err = 0;
    if (linkWorks) {
      // link() never replaces an existing name: an atomic exclusive commit.
      if (::link(temp.constData(), platform::EncodeFileName(candidate).constData()) == 0) {
        r = {true, candidate, {}, false};
        break;
      }
      err = errno;
      if (err != EEXIST) linkWorks = false;  // another file system, or no hard links there
    }
    if (!linkWorks) err = CopyExclusive(tempPath, candidate);
    if (err == 0)
      r = {true, candidate, {}, false};
    else if (err != EEXIST)
      r.error = QStringLiteral("cannot write %1: %2").arg(candidate, platform::ErrorText(err));
  }
  if (!r.ok && r.error.isEmpty()) r.error = QStringLiteral("no free name for %1").arg(wantedPath);
  if (r.ok) {
    const QString wantedName = wantedPath.mid(wantedPath.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = wantedName.lastIndexOf(QLatin1Char('.'));
    r.shortened = !r.path.mid(r.path.lastIndexOf(QLatin1Char('/')) + 1).startsWith(wantedName.left(dot));
  }
  ::unlink(temp.constData());
  return r;
}
