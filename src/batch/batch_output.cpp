#include "batch_output.h"

#include "../app/appinfo.h"
#include "../app/startup.h"
#include "../platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

TDestinationCheck PrepareBatchDestination(const QString& destination) {
  if (destination == SameFolderText) return TDestinationCheck::Ok;
  if (destination.isEmpty()) return TDestinationCheck::EmptyText;
  if (!QFileInfo(destination).isDir()) QDir().mkpath(destination);
  if (!QFileInfo(destination).isDir()) return TDestinationCheck::Missing;
  if (!IsFolderWritable(destination)) return TDestinationCheck::NotWritable;
  return TDestinationCheck::Ok;
}

QString WantedOutputPath(const QString& source, const QString& destination, const QString& extension) {
  const QFileInfo info(source);
  QString folder;
  if (destination == SameFolderText) {
    folder = info.path() + QLatin1Char('/');
  } else {
    folder = destination.endsWith(QLatin1Char('/')) ? destination : destination + QLatin1Char('/');
  }
  return folder + info.completeBaseName() + QLatin1Char('.') + extension;
}

QString OutputNameCandidate(const QString& wanted, int n) {
  if (n <= 1) return wanted;
  const qsizetype slash = wanted.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = wanted.lastIndexOf(QLatin1Char('.'));
  const qsizetype split = dot > slash ? dot : wanted.size();
  return wanted.left(split) + QStringLiteral(" (%1)").arg(n) + wanted.mid(split);
}

namespace {

bool CopyInto(int from, int to, QString* error) {
  char buf[1 << 16];
  for (;;) {
    const ssize_t got = ::read(from, buf, sizeof buf);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      *error = platform::ErrorText(errno);
      return false;
    }
    for (ssize_t off = 0; off < got;) {
      const ssize_t put = ::write(to, buf + off, static_cast<size_t>(got - off));
      if (put < 0) {
        if (errno == EINTR) continue;
        *error = platform::ErrorText(errno);
        return false;
      }
      off += put;
    }
  }
}

}  // namespace

TCommitResult CommitOutputFile(const QString& tempFile, const QString& wanted) {
  TCommitResult r;
  const QByteArray tempName = QFile::encodeName(tempFile);
  const int from = ::open(tempName.constData(), O_RDONLY | O_CLOEXEC);
  if (from < 0) {
    r.error = QStringLiteral("The finished output cannot be read: %1").arg(platform::ErrorText(errno));
    ::unlink(tempName.constData());
    return r;
  }
  int to = -1;
  for (int n = 1; n < 1000000; ++n) {
    const QString candidate = OutputNameCandidate(wanted, n);
    to = platform::CreateExclusive(candidate, 0644);
    if (to >= 0) {
      r.path = candidate;
      break;
    }
    if (errno != EEXIST) {
      r.error = QStringLiteral("Cannot create %1: %2").arg(candidate, platform::ErrorText(errno));
      break;
    }
  }
  if (to >= 0) {
    QString error;
    bool ok = CopyInto(from, to, &error);
    if (::close(to) != 0 && ok) {
      ok = false;
      error = platform::ErrorText(errno);
    }
    if (ok) {
      r.ok = true;
    } else {
      ::unlink(QFile::encodeName(r.path).constData());
      r.error = QStringLiteral("Cannot write %1: %2").arg(r.path, error);
      r.path.clear();
    }
  } else if (r.error.isEmpty()) {
    r.error = QStringLiteral("No free name for %1").arg(wanted);
  }
  ::close(from);
  ::unlink(tempName.constData());
  return r;
}
