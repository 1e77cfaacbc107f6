/*
 * Splits a byte stream into list entries and reads an input list from a file or from standard
 * input into that splitter. ReadInputList opens and checks the source, then loops: it asks Stop,
 * waits on standard input with poll, reads 64 KB chunks and passes them to TListSplitter::Feed.
 * Feed carries a partial entry across chunks in pending_, and Finish emits the last entry when the
 * list ends without a separator. An entry that would pass kMaxListEntryBytes latches the splitter
 * into refusing all further input, and the reader turns that into an error naming the entry's
 * number.
 */
#include "batch/list_reader.h"

#include "platform/platform.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

bool TListSplitter::Feed(const char* data, qsizetype size, const EntryFn& entry) {
  if (tooLong_) return false;
  const char* p = data;
  const char* end = data + size;
  while (p < end) {
    const auto* sep = static_cast<const char*>(std::memchr(p, separator_, static_cast<size_t>(end - p)));
    const char* stop = sep ? sep : end;
    // The check comes before the append, so pending_ never grows past the limit: with 60 KB
    // pending and 5 KB more before the next separator, 65 KB exceeds 64 KB and the entry fails.
    if (pending_.size() + (stop - p) > kMaxListEntryBytes) {
      tooLong_ = true;
      pending_.clear();
      return false;
    }
    pending_.append(p, stop - p);
    if (!sep) break;
    Emit(entry);
    // Counted even when Emit dropped an empty entry, so an error names the entry's position in the
    // list.
    ++number_;
    p = sep + 1;
  }
  return true;
}

bool TListSplitter::Finish(const EntryFn& entry) {
  if (tooLong_) return false;
  Emit(entry);
  return true;
}

void TListSplitter::Emit(const EntryFn& entry) {
  // Only with line separation: "a\r\n" gives "a", while a NUL-separated entry keeps its carriage
  // return.
  if (separator_ == '\n' && pending_.endsWith('\r')) pending_.chop(1);
  if (!pending_.isEmpty()) entry(pending_);
  pending_.clear();
}

bool ReadInputList(const QString& path, bool nulSeparated, const std::function<int()>& stop,
                   const TListSplitter::EntryFn& entry, int* stoppedBy, QString* error) {
  *stoppedBy = 0;
  const bool fromStdin = path == QLatin1String("-");
  const QString shown = fromStdin ? QStringLiteral("(standard input)") : path;
  const auto fail = [&](const QString& why) {
    *error = QStringLiteral("cannot read the list %1: %2").arg(shown, why);
    return false;
  };
  int fd = 0;
  if (!fromStdin) {
    // O_NONBLOCK: a FIFO without a writer would hold open() forever.
    fd = ::open(platform::EncodeFileName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(platform::ErrorText(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const int err = errno;
      ::close(fd);
      return fail(platform::ErrorText(err));
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      return fail(S_ISDIR(st.st_mode) ? QStringLiteral("it is a folder")
                                      : QStringLiteral("it is not a regular file (a FIFO or a device)"));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  TListSplitter splitter(nulSeparated);
  const auto tooLong = [&] {
    return fail(QStringLiteral("entry %1 is longer than %2 bytes").arg(splitter.entryNumber()).arg(kMaxListEntryBytes));
  };
  static constexpr size_t kChunk = 1 << 16;
  QByteArray buf(kChunk, Qt::Uninitialized);
  bool ok = true;
  for (;;) {
    if (const int sig = stop ? stop() : 0; sig != 0) {
      *stoppedBy = sig;
      break;
    }
    if (fromStdin) {
      // Waits in short steps, so that a signal ends a list that never ends.
      pollfd p{fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, 100);
      if (ready < 0 && errno != EINTR) {
        ok = fail(platform::ErrorText(errno));
        break;
      }
      if (ready <= 0) continue;
    }
    const ssize_t n = ::read(fd, buf.data(), kChunk);
    // The loop goes round again, so Stop is asked again before the retry.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      ok = fail(platform::ErrorText(errno));
      break;
    }
    if (n == 0) {
      if (!splitter.Finish(entry)) ok = tooLong();
      break;
    }
    if (!splitter.Feed(buf.constData(), n, entry)) {
      ok = tooLong();
      break;
    }
  }
  if (!fromStdin) ::close(fd);
  return ok;
}
