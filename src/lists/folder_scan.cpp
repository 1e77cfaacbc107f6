#include "folder_scan.h"

#include <QFile>
#include <dirent.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

struct Walker {
  const std::function<bool(const QString&)>& accept;
  const std::function<bool()>& recurse;
  const std::function<void(const QString&)>& onFile;
  QStringList found;
  std::vector<std::pair<dev_t, ino_t>> ancestors;

  void Walk(const QString& dir) {
    struct stat self{};
    if (::stat(QFile::encodeName(dir).constData(), &self) != 0) return;
    for (const auto& a : ancestors)
      if (a.first == self.st_dev && a.second == self.st_ino) return;  // a link back up: a cycle
    DIR* d = ::opendir(QFile::encodeName(dir).constData());
    if (!d) return;
    ancestors.emplace_back(self.st_dev, self.st_ino);
    const QString prefix = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    while (const dirent* e = ::readdir(d)) {
      const char* name = e->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      const QString path = prefix + QFile::decodeName(name);
      bool isDir = e->d_type == DT_DIR;
      if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
        struct stat st{};
        isDir = ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
      }
      if (isDir) {
        if (recurse()) Walk(path);
      } else if (accept(path)) {
        found.append(path);
        if (onFile) onFile(path);
      }
    }
    ::closedir(d);
    ancestors.pop_back();
  }
};

}  // namespace

QStringList ScanFolder(const QString& folder, const std::function<bool(const QString&)>& accept,
                       const std::function<bool()>& recurse, const std::function<void(const QString&)>& onFile) {
  Walker w{accept, recurse, onFile, {}, {}};
  w.Walk(folder);
  return w.found;
}

bool IsSvgFileName(const QString& path) { return path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive); }
