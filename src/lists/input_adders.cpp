#include "lists/input_adders.h"

#include "platform/platform.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QCollator>
#include <QFile>
#include <QLocale>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

struct FolderId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FolderId&) const = default;
};

struct Entry {
  std::string name;
  unsigned char type;
  QString path;
  bool folder = false;
  // The name's collation key: made once per entry, compared cheaply.
  std::optional<QCollatorSortKey> key;
};

// Lists a folder completely and closes it before anything is processed, so
// a deep tree never holds more than one listing open.
bool ListFolder(const std::string& dir, std::vector<Entry>* out) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    out->push_back({e->d_name, e->d_type});
  }
  ::closedir(d);
  return true;
}

class TWalker {
 public:
  explicit TWalker(const FolderScanHooks& hooks) : hooks_(hooks) {
    // The "C" locale's collator compares code points and ignores the
    // numeric mode: sort as in English then.
    if (QLocale().language() == QLocale::C) collator_ = QCollator(QLocale(QLocale::English, QLocale::UnitedStates));
    collator_.setNumericMode(true);
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
  }

  bool Walk(const QString& dirName) {
    const std::string native = platform::EncodeFileName(dirName).toStdString();
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0) return true;
    const FolderId id{st.st_dev, st.st_ino};
    for (const FolderId& a : ancestors_) {
      if (a == id) return true;  // a link back up the path: already being walked
    }
    std::vector<Entry> entries;
    if (!ListFolder(native, &entries)) return true;
    ancestors_.push_back(id);
    const QString prefix = dirName.endsWith(QLatin1Char('/')) ? dirName : dirName + QLatin1Char('/');
    for (Entry& e : entries) {
      e.path = prefix + platform::DecodeFileName(QByteArray::fromStdString(e.name));
      e.folder = IsFolder(e.path, e.type);
    }
    // As file managers list a folder: its files by name, numbers by value
    // (icon2 before icon10), then its subfolders in the same order.
    for (Entry& e : entries) e.key = collator_.sortKey(e.path.mid(prefix.size()));
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      if (a.folder != b.folder) return !a.folder;
      const int c = a.key->compare(*b.key);
      return c != 0 ? c < 0 : a.name < b.name;
    });
    bool going = true;
    for (const Entry& e : entries) {
      const QString& path = e.path;
      if (e.folder) {
        if (hooks_.descend && hooks_.descend()) going = Walk(path);
      } else if (hooks_.accept(path)) {
        hooks_.add(path);
      }
      if (going && hooks_.keepGoing && !hooks_.keepGoing()) going = false;
      if (!going) break;
    }
    ancestors_.pop_back();
    return going;
  }

 private:
  static bool IsFolder(const QString& path, unsigned char type) {
    if (type == DT_DIR) return true;
    if (type != DT_LNK && type != DT_UNKNOWN) return false;
    struct stat st {};
    return ::stat(platform::EncodeFileName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  const FolderScanHooks& hooks_;
  std::vector<FolderId> ancestors_;
  QCollator collator_;
};

}  // namespace

bool ScanFolderDepthFirst(const QString& dirName, const FolderScanHooks& hooks) {
  TWalker walker(hooks);
  return walker.Walk(dirName);
}
