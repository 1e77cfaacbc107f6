#include "batch/output_folders.h"

#include "batch/destination.h"
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <cstring>

namespace {

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

QString FolderWriteProblem(const QString& folder) {
  QByteArray path = platform::EncodeFileName(folder.isEmpty() ? QStringLiteral(".") : folder);
  while (path.size() > 1 && path.endsWith('/')) path.chop(1);
  for (;;) {
    struct stat st {};
    if (::stat(path.constData(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return SystemReason(ENOTDIR);
      // As the program runs (effective user): root writes anywhere except
      // on a read-only file system.
      if (::faccessat(AT_FDCWD, path.constData(), W_OK | X_OK, AT_EACCESS) != 0) return SystemReason(errno);
      return {};
    }
    if (errno != ENOENT) return SystemReason(errno);
    // Missing: it is made below the nearest folder that exists.
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) path = ".";
    else if (slash == 0) path = "/";
    else path.truncate(slash);
    if (path == "/" && ::stat("/", &st) != 0) return SystemReason(errno);
  }
}

QList<FolderProblem> UnwritableOutputFolders(const BatchPlan& plan) {
  QList<FolderProblem> problems;
  QSet<QString> seen;
  for (const QString& input : plan.files) {
    const QString folder = OutputFolderFor(plan.destination, input, plan.treeRoot);
    if (seen.contains(folder)) continue;
    seen.insert(folder);
    // Beside each input: an input whose folder is gone fails on its own
    // ("not found") and holds up no other.
    if (!plan.destination && !QFileInfo(folder).isDir()) continue;
    const QString reason = FolderWriteProblem(folder);
    if (!reason.isEmpty()) problems.append({folder, reason});
  }
  return problems;
}
