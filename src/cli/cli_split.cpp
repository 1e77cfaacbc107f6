/*
 * Splits a batch's input list into one list file per shard. RunSplitListCommand reads --shards and
 * --into, then runs rasterize or vectorize with --split-into and --split-shards put in front of
 * their options. TShardListWriter writes the lists: Open refuses an existing destination, clears
 * old shard lists from FOLDER.partial and keeps one pending buffer per shard. Add appends to a
 * buffer and flushes every buffer once the waiting bytes reach kBudget. Finish writes the rest and
 * the "complete" marker, then renames the partial folder into place. The first write error is kept
 * in error_, and every later Add returns false.
 */
#include "cli/cli_split.h"

#include "cli/cli_commands.h"
#include "cli/cli_common.h"
#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

namespace {

// Each call opens and closes the file, so no file stays open between flushes. Short writes
// continue from where they stopped, and EINTR retries. With no bytes, the call only creates the
// file.
bool AppendToFile(const QString& path, const QByteArray& bytes, QString* error) {
  const int fd = ::open(platform::EncodeFileName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = QStringLiteral("%1: %2").arg(path, platform::ErrorText(errno));
    return false;
  }
  const char* p = bytes.constData();
  size_t n = static_cast<size_t>(bytes.size());
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      *error = QStringLiteral("%1: %2").arg(path, platform::ErrorText(errno));
      ::close(fd);
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  // A failing close is reported as a failed write.
  if (::close(fd) != 0) {
    *error = QStringLiteral("%1: %2").arg(path, platform::ErrorText(errno));
    return false;
  }
  return true;
}

}  // namespace

bool TShardListWriter::Open(const QString& folder, int shards, char separator, QString* error) {
  // Names keep their bytes (see platform::EncodeFileName).
  folder_ = platform::AbsolutePath(folder);
  partial_ = folder_ + QStringLiteral(".partial");
  separator_ = separator;
  struct stat st {};
  // lstat counts a symbolic link at the path as existing too, even one that points nowhere.
  if (::lstat(platform::EncodeFileName(folder_).constData(), &st) == 0) {
    *error = QStringLiteral("%1 exists already; remove it to split the list again").arg(folder_);
    return false;
  }
  // What an interrupted split left: only its own lists go.
  if (DIR* old = ::opendir(platform::EncodeFileName(partial_).constData())) {
    while (const dirent* e = ::readdir(old)) {
      const QByteArray name(e->d_name);
      if (name.startsWith("shard-") && name.endsWith(".list"))
        ::unlink(platform::EncodeFileName(partial_ + QLatin1Char('/') + platform::DecodeFileName(name)).constData());
    }
    ::closedir(old);
  }
  if (!platform::MakeFolders(partial_)) {
    *error = QStringLiteral("%1: cannot make the folder").arg(partial_);
    return false;
  }
  shards_ = shards;
  // One buffer per shard: shard 1 uses pending_[0].
  pending_.assign(static_cast<size_t>(shards), {});
  return true;
}

QString TShardListWriter::ListPath(int shard) const {
  return partial_ + QStringLiteral("/shard-%1.list").arg(shard);
}

bool TShardListWriter::Add(int shard, int position, const QByteArray& path) {
  if (!error_.isEmpty()) return false;
  // No range check is made here. For example, shard 3 selects pending_[2].
  QByteArray& list = pending_[static_cast<size_t>(shard - 1)];
  const qsizetype before = list.size();
  // With position 7, path a.svg and separator '\n', the entry is "7 a.svg\n", and its 8 bytes are
  // added to waiting_.
  list += QByteArray::number(position);
  list += ' ';
  list += path;
  list += separator_;
  waiting_ += list.size() - before;
  ++entries_;
  // kBudget is 32 << 20 = 33554432 bytes. Reaching it flushes all buffers, and a failed flush
  // makes this return false.
  return waiting_ < kBudget || FlushAll();
}

bool TShardListWriter::FlushAll() {
  for (size_t i = 0; i < pending_.size(); ++i) {
    if (pending_[i].isEmpty()) continue;
    if (!AppendToFile(ListPath(static_cast<int>(i) + 1), pending_[i], &error_)) return false;
    pending_[i].clear();
    // squeeze gives the buffer's memory back, so the budget limits memory, not only the count of
    // waiting bytes.
    pending_[i].squeeze();
  }
  // Reset only when every buffer was written. After a failure, error_ stays set and Add refuses
  // further entries.
  waiting_ = 0;
  return true;
}

bool TShardListWriter::Finish(QString* error) {
  if (error_.isEmpty()) {
    // Every shard gets its list, an empty one too, so each task finds one.
    for (size_t i = 0; i < pending_.size() && error_.isEmpty(); ++i)
      AppendToFile(ListPath(static_cast<int>(i) + 1), pending_[i], &error_);
  }
  pending_.clear();
  // The marker is written only after every list, so its presence means all lists were written.
  if (error_.isEmpty()) AppendToFile(partial_ + QStringLiteral("/complete"), {}, &error_);
  // A single rename moves the whole folder, so FOLDER appears only with every list and the marker
  // already in it.
  if (error_.isEmpty() && ::rename(platform::EncodeFileName(partial_).constData(), platform::EncodeFileName(folder_).constData()) != 0)
    error_ = QStringLiteral("%1: %2").arg(folder_, platform::ErrorText(errno));
  if (!error_.isEmpty()) *error = error_;
  return error_.isEmpty();
}

int RunSplitListCommand(const QStringList& args) {
  const auto usage = [](const char* problem) {
    std::fprintf(stderr,
                 "glyphora-cli split-list: %s\n"
                 "Usage: glyphora-cli split-list --shards N --into DIR [--] rasterize|vectorize OPTIONS...\n"
                 "  (the command's options name the list: --files-from FILE [--null] --dest DIR ...)\n",
                 problem);
    return kExitUsage;
  };
  QString shards;
  QString into;
  qsizetype i = 0;
  // Stops at "--" (and skips it) or at the first word not starting with "-", which is taken as the
  // command. A --shards or --into with no value after it falls through to the unknown-option case.
  for (; i < args.size(); ++i) {
    const QString& a = args[i];
    if ((a == QLatin1String("--shards") || a == QLatin1String("--into")) && i + 1 < args.size()) {
      (a == QLatin1String("--shards") ? shards : into) = args[++i];
    } else if (a == QLatin1String("--")) {
      ++i;
      break;
    } else if (a.startsWith(QLatin1Char('-'))) {
      return usage(qPrintable(QStringLiteral("unknown option %1").arg(a)));
    } else {
      break;
    }
  }
  bool ok = false;
  const int count = shards.toInt(&ok);
  // An absent --shards leaves the text empty, so toInt fails and the usage is printed.
  if (!ok || count < 1) return usage("--shards needs a positive whole number");
  if (into.isEmpty()) return usage("--into needs a folder");
  if (i >= args.size()) return usage("give rasterize or vectorize and their options");
  const QString command = args[i];
  // For example, "--shards 4 --into out rasterize --files-from l" calls RunRasterizeCommand with
  // "--split-into out --split-shards 4 --files-from l".
  const QStringList rest = QStringList{QStringLiteral("--split-into"), into, QStringLiteral("--split-shards"),
                                       QString::number(count)} +
                           args.mid(i + 1);
  if (command == QLatin1String("rasterize")) return RunRasterizeCommand(rest);
  if (command == QLatin1String("vectorize")) return RunVectorizeCommand(rest);
  return usage("give rasterize or vectorize and their options");
}
