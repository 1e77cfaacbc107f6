#include "batch/journal.h"

#include "batch/batch_runner.h"
#include "batch/destination.h"
#include "batch/list_reader.h"
#include "batch/output_naming.h"
#include "batch/shard.h"
#include "platform/platform.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <unordered_set>

namespace {

const QString kEvent = QStringLiteral("e");
const QString kInput = QStringLiteral("in");
const QLatin1String kHeaderEvent("journal");
// A file made this long before its names were recorded is not the commit's:
// room for the clocks of a file server and of this machine to differ.
constexpr qint64 kClockSlackNs = 300LL * 1000 * 1000 * 1000;

qint64 Nanoseconds(const timespec& t) { return static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec; }

qint64 NowNs() {
  timespec t {};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return Nanoseconds(t);
}

QString AbsoluteClean(const QString& path, const QString& base) {
  return QDir::cleanPath(path.startsWith(QLatin1Char('/')) ? path : base + QLatin1Char('/') + path);
}

QString CurrentFolder() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? platform::DecodeFileName(buf) : QDir::currentPath();
}

// One input as the journals tell it; the last attempt decides.
struct InputState {
  int finished = 0;  // attempts that committed outputs
  int written = 0;
  QStringList keptFailures;  // failed outputs beside committed ones
  // The attempt in progress (or the last one, once done).
  bool open = false;
  QString input;
  QStringList names;
  qint64 announcedNs = 0;
  QHash<QString, JournalCutOff::Written> okFiles;  // while open, when asked for
  int attemptOk = 0;
  QStringList attemptFailures;
  QStringList lastFailures;  // of the last attempt when it committed nothing
};

using StateMap = std::unordered_map<JournalPathKey, InputState, JournalPathKeyHash>;
using KeySet = std::unordered_set<JournalPathKey, JournalPathKeyHash>;

struct ReadOptions {
  bool keepText = false;     // reasons and inputs of failures (report)
  KeySet* outputs = nullptr;  // collects the committed outputs
  bool keepOkFiles = false;  // what the open attempts committed (mending)
};

// What the header of a journal says.
struct Header {
  bool present = false;
  QString destination;
  QString workingFolder;
};

// Applies one line; a line that does not parse (a torn end) is skipped.
void Apply(const QByteArray& line, const ReadOptions& o, StateMap& states, Header* header) {
  const QJsonObject r = QJsonDocument::fromJson(line).object();
  const QString event = r.value(kEvent).toString();
  if (event == kHeaderEvent) {
    if (header && !header->present) {
      header->present = true;
      header->destination = r.value(QStringLiteral("dest")).toString();
      header->workingFolder = r.value(QStringLiteral("cwd")).toString();
    }
    return;
  }
  const QString input = r.value(kInput).toString();
  if (event.isEmpty() || input.isEmpty()) return;
  InputState& s = states[JournalKey(input)];
  if (event == QLatin1String("names")) {
    s.open = true;
    s.input = input;
    s.names.clear();
    for (const QJsonValue& v : r.value(QStringLiteral("names")).toArray()) s.names << v.toString();
    s.announcedNs = r.value(QStringLiteral("t")).toString().toLongLong();
    s.okFiles.clear();
    s.attemptOk = 0;
    s.attemptFailures.clear();
  } else if (event == QLatin1String("ok")) {
    ++s.attemptOk;
    const QString out = r.value(QStringLiteral("out")).toString();
    if (o.outputs) o.outputs->insert(JournalKey(out));
    if (o.keepOkFiles && s.open)
      s.okFiles.insert(out, {static_cast<qint64>(r.value(QStringLiteral("bytes")).toDouble(-1)),
                             r.value(QStringLiteral("mt")).toString().toLongLong()});
  } else if (event == QLatin1String("fail")) {
    s.attemptFailures << (o.keepText ? r.value(QStringLiteral("reason")).toString() : QString());
    if (o.keepText) s.input = input;
  } else if (event == QLatin1String("done")) {
    if (s.attemptOk > 0) {
      ++s.finished;
      s.written += s.attemptOk;
      s.keptFailures += s.attemptFailures;
      s.lastFailures.clear();
    } else if (!s.attemptFailures.isEmpty()) {
      s.lastFailures = s.attemptFailures;
    }
    s.open = false;
    s.names.clear();
    s.okFiles.clear();
    s.attemptOk = 0;
    s.attemptFailures.clear();
    if (!o.keepText || (s.keptFailures.isEmpty() && s.lastFailures.isEmpty())) s.input.clear();
  } else if (event == QLatin1String("retry")) {
    // Its outputs were removed to run it again whole: failed until it has.
    s.finished = 0;
    s.written = 0;
    s.lastFailures = s.keptFailures + s.lastFailures;
    s.keptFailures.clear();
    if (o.keepText) s.input = input;
  } else if (event == QLatin1String("reset")) {
    s.open = false;
    s.names.clear();
    s.okFiles.clear();
    s.attemptOk = 0;
    s.attemptFailures.clear();
  }
}

// True when Line begins as every record of ours does; Complete: the line is
// whole (a record, or one torn by a kill and closed on reopening), else only
// its beginning is there.
bool LooksLikeRecord(const QByteArray& line, bool complete) {
  static const QByteArray start = "{\"e\":\"";
  return complete ? line.startsWith(start) : start.startsWith(line.left(start.size()));
}

// Splits the journal's text into lines, at most kMaxListEntryBytes each.
class TLineReader {
 public:
  // Takes Data; calls Line for each complete line. False when a line is too long.
  template <typename LineFn>
  bool Feed(const char* data, qsizetype size, LineFn&& line) {
    const char* p = data;
    const char* end = data + size;
    while (p < end) {
      const auto* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      const char* stop = nl ? nl + 1 : end;
      if (pending_.size() + (stop - p) > kMaxListEntryBytes + 1) return false;
      pending_.append(p, stop - p);
      if (!nl) break;
      line(pending_);
      pending_.clear();
      ++lines_;
      p = stop;
    }
    return true;
  }
  const QByteArray& rest() const { return pending_; }  // a torn last line
  qint64 lines() const { return lines_; }

 private:
  QByteArray pending_;
  qint64 lines_ = 0;
};

// Reads a journal's text from Fd (or Text), calling Record for each whole
// line. Path names it in errors.
bool ReadRecords(int fd, const QByteArray* text, const QString& path,
                 const std::function<void(const QByteArray&)>& record, bool* endsTorn, QString* error) {
  TLineReader reader;
  bool first = true;
  bool notJournal = false;
  const auto line = [&](const QByteArray& l) {
    if (first && !LooksLikeRecord(l, true)) notJournal = true;
    first = false;
    if (!notJournal) record(l);
  };
  const auto tooLong = [&] {
    *error = QStringLiteral("%1: line %2 is longer than %3 bytes: not a journal")
                 .arg(path)
                 .arg(reader.lines() + 1)
                 .arg(kMaxListEntryBytes);
    return false;
  };
  if (text) {
    if (!reader.Feed(text->constData(), text->size(), line)) return tooLong();
  } else {
    QByteArray buf(1 << 16, Qt::Uninitialized);
    for (;;) {
      const ssize_t n = ::read(fd, buf.data(), static_cast<size_t>(buf.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        *error = QStringLiteral("%1: %2").arg(path, platform::ErrorText(errno));
        return false;
      }
      if (n == 0) break;
      if (!reader.Feed(buf.constData(), n, line)) return tooLong();
      if (notJournal) break;
    }
  }
  if (first && !reader.rest().isEmpty() && !LooksLikeRecord(reader.rest(), false)) notJournal = true;
  if (notJournal) {
    *error = QStringLiteral("%1 is not a journal (its first line is not a record)").arg(path);
    return false;
  }
  if (endsTorn) *endsTorn = !reader.rest().isEmpty();
  return true;
}

// Reads a journal's text from Fd (or Text) into States. Path names it in errors.
bool ReadJournalText(int fd, const QByteArray* text, const QString& path, const ReadOptions& o, StateMap& states,
                     Header* header, bool* endsTorn, QString* error) {
  return ReadRecords(
      fd, text, path, [&](const QByteArray& line) { Apply(line, o, states, header); }, endsTorn, error);
}

// Opens Path without waiting (a FIFO without a writer would hold open()
// forever) and makes sure it is a regular file. -1 with *Error otherwise.
int OpenRegular(const QString& path, int flags, QString* error) {
  const int fd = ::open(platform::EncodeFileName(path).constData(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = QStringLiteral("%1: %2").arg(path, platform::ErrorText(errno));
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = errno;
    ::close(fd);
    *error = S_ISDIR(st.st_mode) ? QStringLiteral("%1: it is a folder").arg(path)
             : st.st_mode != 0   ? QStringLiteral("%1: not a regular file (a FIFO or a device)").arg(path)
                                 : QStringLiteral("%1: %2").arg(path, platform::ErrorText(err));
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Appends Text as a JSON string: UTF-8, with each lone surrogate (a byte of
// a file name that is not UTF-8) as a "\\uXXXX" escape, which reads back as
// the same surrogate. Records are put together by hand: a QJsonObject per
// record cost as much as all the rest of the journal.
void AppendJsonString(QByteArray& out, const QString& text) {
  out += '"';
  qsizetype plain = 0;  // start of the characters not yet copied
  const auto copy = [&](qsizetype upTo) {
    const QByteArray utf8 = QStringView(text).mid(plain, upTo - plain).toUtf8();
    qsizetype from = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
      const auto c = static_cast<unsigned char>(utf8[i]);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      out.append(utf8.constData() + from, i - from);
      from = i + 1;
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c == '\n') {
        out += "\\n";
      } else {
        out += "\\u00";
        out += QByteArray::number(c, 16).rightJustified(2, '0');
      }
    }
    out.append(utf8.constData() + from, utf8.size() - from);
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (!text[i].isSurrogate()) continue;
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      ++i;
      continue;
    }
    copy(i);
    out += "\\u";
    out += QByteArray::number(text[i].unicode(), 16).rightJustified(4, '0');
    plain = i + 1;
  }
  copy(text.size());
  out += '"';
}

// {"e":EVENT,"in":INPUT and the rest of the record.
QByteArray RecordStart(const char* event, const QString& input) {
  QByteArray line;
  line.reserve(64 + input.size() * 2);
  line += "{\"e\":\"";
  line += event;
  line += "\",\"in\":";
  AppendJsonString(line, input);
  return line;
}

// 0, or the errno of the failed write.
int WriteAll(int fd, const QByteArray& bytes) {
  const char* p = bytes.constData();
  size_t n = static_cast<size_t>(bytes.size());
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return errno;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}

// Whether the file Name is still the one the cut-off commit made.
bool StillTheBatchs(const QString& name, const JournalCutOff& c) {
  struct stat st {};
  if (::lstat(platform::EncodeFileName(name).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const auto it = c.written.constFind(name);
  if (it != c.written.cend())
    return st.st_size == it->bytes && (it->mtimeNs == 0 || Nanoseconds(st.st_mtim) == it->mtimeNs);
  // Its record lost with the run: the name was free when announced, so a
  // file made since is the commit's. A journal that does not tell when
  // cannot tell either.
  return c.announcedNs > 0 && Nanoseconds(st.st_ctim) >= c.announcedNs - kClockSlackNs;
}


// For a run that takes failed inputs again: the inputs States shows finished
// with some output failed are made unfinished, and the outputs they
// committed (read again from Fd: only theirs are wanted) are removed, also
// from Outputs, when they are still the files their "ok" records describe.
// Their paths go to *Inputs. False with *Error when Path cannot be read.
bool TakeBackFailed(int fd, const QString& path, StateMap& states, KeySet& outputs, QStringList* inputs,
                    QString* error) {
  KeySet again;
  for (auto& [key, s] : states) {
    if (s.finished == 0 || s.keptFailures.isEmpty()) continue;
    again.insert(key);
    s.finished = 0;
    s.keptFailures.clear();
  }
  if (again.empty()) return true;
  QSet<QString> seen;
  TLineReader reader;
  const auto line = [&](const QByteArray& l) {
    if (!l.contains("\"e\":\"ok\"")) return;
    const QJsonObject r = QJsonDocument::fromJson(l).object();
    const QString input = r.value(kInput).toString();
    if (r.value(kEvent).toString() != QLatin1String("ok") || !again.count(JournalKey(input))) return;
    const QString out = r.value(QStringLiteral("out")).toString();
    JournalCutOff record;
    record.written.insert(out, {static_cast<qint64>(r.value(QStringLiteral("bytes")).toDouble(-1)),
                                r.value(QStringLiteral("mt")).toString().toLongLong()});
    if (StillTheBatchs(out, record)) ::unlink(platform::EncodeFileName(out).constData());
    outputs.erase(JournalKey(out));
    if (!seen.contains(input)) {
      seen.insert(input);
      *inputs << input;
    }
  };
  QByteArray buf(1 << 16, Qt::Uninitialized);
  for (off_t offset = 0;;) {
    const ssize_t n = ::pread(fd, buf.data(), static_cast<size_t>(buf.size()), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = QStringLiteral("%1: %2").arg(path, platform::ErrorText(errno));
      return false;
    }
    if (n == 0) break;
    offset += n;
    // Checked when the journal was read: no line is too long.
    reader.Feed(buf.constData(), n, line);
  }
  return true;
}
}  // namespace

JournalPathKey JournalKey(const QString& input) { return {StableHash(input), StableHash(input, 0x84222325cbf29ce4ULL)}; }

TBatchJournal::TBatchJournal() = default;

TBatchJournal::~TBatchJournal() {
  if (fd_ >= 0) {
    Sync();
    ::close(fd_);
  }
}

bool TBatchJournal::Open(const QString& path, const std::optional<QString>& destination, bool keepOutputs,
                         QString* error) {
  path_ = path;
  const int fd = OpenRegular(path, O_RDWR | O_CREAT | O_APPEND, error);
  if (fd < 0) return false;
  fd_ = fd;
  // Read only once locked: what another run was still writing is then complete.
  if (!Lock(error)) return false;
  const auto fail = [this] {
    ::close(fd_);
    fd_ = -1;
    return false;
  };
  StateMap states;
  Header header;
  bool torn = false;
  ReadOptions o;
  o.outputs = keepOutputs ? &outputs_ : nullptr;
  o.keepOkFiles = true;
  if (!ReadJournalText(fd_, nullptr, path, o, states, &header, &torn, error)) return fail();
  const QString cwd = CurrentFolder();
  const QString dest = destination ? AbsoluteClean(*destination, cwd) : QString();
  if (header.present && (header.destination != dest || header.workingFolder != cwd)) {
    const auto where = [](const QString& d) { return d.isEmpty() ? QStringLiteral("beside its inputs") : d; };
    *error = QStringLiteral("%1: it belongs to a batch into %2 run in %3, not into %4 in %5")
                 .arg(path, where(header.destination), header.workingFolder, where(dest), cwd);
    return fail();
  }
  sinceSync_.start();  // nothing new to force yet
  // A line torn by a kill is closed, so the next record stands on its own.
  QByteArray start = torn ? QByteArrayLiteral("\n") : QByteArray();
  if (!header.present) {
    start += "{\"e\":\"journal\",\"v\":2,\"dest\":";
    AppendJsonString(start, dest);
    start += ",\"cwd\":";
    AppendJsonString(start, cwd);
    start += "}\n";
  }
  if (!start.isEmpty()) {
    if (const int err = WriteAll(fd_, start); err != 0) {
      *error = QStringLiteral("%1: %2").arg(path, platform::ErrorText(err));
      return false;
    }
    unsynced_ = true;
  }
  if (retryFailed_) {
    QStringList again;
    if (!TakeBackFailed(fd_, path, states, outputs_, &again, error)) return false;
    // Recorded before the run makes their outputs anew.
    for (const QString& input : again) Append(RecordStart("retry", input) + "}\n", false);
    retried_ = static_cast<int>(again.size());
  }
  for (auto& [key, s] : states) {
    if (s.finished > 0) finished_[key] = s.finished;
    if (s.open) cutOff_[key] = JournalCutOff{s.input, s.names, s.announcedNs, std::move(s.okFiles)};
  }
  return true;
}

bool TBatchJournal::Lock(QString* error) {
  // One run writes a journal at a time: two would run the same inputs at once
  // and number each other's outputs " (2)". The lock (flock, which NFS
  // carries across machines) goes with the process, however it ends.
  for (bool told = false; ::flock(fd_, LOCK_EX | LOCK_NB) != 0;) {
    if (errno == EINTR) continue;
    const int code = errno;
    if (code == EWOULDBLOCK && lockWait_ && lockWait_(told)) {
      told = true;
      continue;
    }
    *error = code == EWOULDBLOCK ? QStringLiteral("%1: another run is using this journal; wait for it to end "
                                                  "(--wait-lock waits for it)")
                                       .arg(path_)
                                 : QStringLiteral("%1: cannot lock it: %2").arg(path_, platform::ErrorText(code));
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

bool TBatchJournal::TakeFinished(const QString& input) {
  if (finished_.empty()) return false;
  const auto it = finished_.find(JournalKey(input));
  if (it == finished_.end()) return false;
  if (--it->second == 0) finished_.erase(it);
  ++skipped_;
  return true;
}

void TBatchJournal::Mend(const BatchPlan& plan) {
  if (cutOff_.empty()) return;
  const QString cwd = CurrentFolder();
  bool reset = false;
  for (const QString& input : plan.files) {
    const auto it = cutOff_.find(JournalKey(input));
    if (it == cutOff_.end()) continue;
    // Only in the folder this run gives the input's outputs.
    const QString folder = AbsoluteClean(OutputFolderFor(plan.destination, input, plan.treeRoot), cwd);
    for (const QString& name : it->second.names) {
      const QString absolute = AbsoluteClean(name, cwd);
      const bool inFolder = absolute.section(QLatin1Char('/'), 0, -2) == folder;
      if (!inFolder || !StillTheBatchs(name, it->second)) {
        if (OutputNameTaken(name)) kept_ << name;
        continue;
      }
      if (::unlink(platform::EncodeFileName(name).constData()) == 0) ++mended_;
    }
    Append(RecordStart("reset", it->second.input) + "}\n", false);
    reset = true;
    cutOff_.erase(it);
  }
  if (reset) Sync();
}

void TBatchJournal::Append(const QByteArray& line, bool now) {
  if (fd_ < 0 || !writeError_.isEmpty()) return;
  // What is written survives any kill of the process. A names record goes
  // out at once, with the records before it, ahead of the commit it
  // announces; the records after a commit may wait for it (lost, they only
  // make the input run again). The disk is forced at most once a second (a
  // sync per input would cost more than the input), at a mend and at the end.
  pending_ += line;
  const bool syncDue = sinceSync_.elapsed() >= kSyncIntervalMs;
  if (now || syncDue || pending_.size() >= kPendingBytes) Flush();
  if (syncDue) Sync();
}

void TBatchJournal::Flush() {
  if (fd_ < 0 || pending_.isEmpty() || !writeError_.isEmpty()) return;
  const int err = WriteAll(fd_, pending_);
  pending_.clear();
  unsynced_ = true;
  if (err != 0) WriteFailed(err);
}

void TBatchJournal::Sync() {
  Flush();
  // Each one waits for the disk (1 to 30 ms on a busy one): none without news.
  if (fd_ >= 0 && unsynced_ && writeError_.isEmpty() && ::fdatasync(fd_) != 0 && errno != EINVAL) WriteFailed(errno);
  unsynced_ = false;
  sinceSync_.start();
}

void TBatchJournal::WriteFailed(int err) {
  if (!writeError_.isEmpty()) return;
  writeError_ = QStringLiteral("cannot write the journal %1: %2").arg(path_, platform::ErrorText(err));
  // What is not recorded cannot be resumed: no more commits.
  if (runner_) runner_->cancel();
}

void TBatchJournal::Attach(TBatchRunner* runner, const BatchPlan* plan) {
  runner_ = runner;
  if (!outputs_.empty())
    runner->setEarlierOutputs([this](const QString& path) { return outputs_.count(JournalKey(path)) > 0; });
  QObject::connect(runner, &TBatchRunner::committing, runner, [this, runner, plan](int index, const QStringList& names) {
    // Written before the first name is taken: a resume must know which
    // files may be this input's.
    QByteArray line = RecordStart("names", plan->files[index]) + ",\"names\":[";
    for (qsizetype i = 0; i < names.size(); ++i) {
      if (i > 0) line += ',';
      AppendJsonString(line, names[i]);
    }
    line += "],\"t\":\"" + QByteArray::number(NowNs()) + "\"}\n";
    if (line.size() > kMaxListEntryBytes) {
      runner->refuseCommit(QStringLiteral("the names are too long to be recorded in the journal"));
      return;
    }
    Append(line, true);
    if (!writeError_.isEmpty()) runner->refuseCommit(writeError_);
  });
  QObject::connect(runner, &TBatchRunner::outputWritten, runner,
                   [this, plan](int index, const QString& path, const QJsonObject&) {
                     struct stat st {};
                     const bool known = ::lstat(platform::EncodeFileName(path).constData(), &st) == 0;
                     QByteArray line = RecordStart("ok", plan->files[index]) + ",\"out\":";
                     AppendJsonString(line, path);
                     line += ",\"bytes\":" + QByteArray::number(known ? static_cast<qint64>(st.st_size) : -1);
                     if (known) line += ",\"mt\":\"" + QByteArray::number(Nanoseconds(st.st_mtim)) + '"';
                     Append(line + "}\n", false);
                   });
  QObject::connect(runner, &TBatchRunner::outputFailed, runner, [this](const BatchFailure& f, const QJsonObject&) {
    QByteArray line = RecordStart("fail", f.source) + ",\"reason\":";
    AppendJsonString(line, f.reason.left(4096));
    Append(line + "}\n", false);
  });
  QObject::connect(runner, &TBatchRunner::progress, runner,
                   [this, plan](int done, int) { Append(RecordStart("done", plan->files[done - 1]) + "}\n", false); });
  QObject::connect(runner, &TBatchRunner::finished, runner, [this](const BatchResult&) { Sync(); });
}

namespace {

void AddUp(const StateMap& states, JournalSummary* out) {
  *out = JournalSummary{};
  for (const auto& [key, s] : states) {
    if (s.finished > 0) out->inputsDone += s.finished;
    out->written += s.written;
    if (s.open) ++out->unfinished;
    for (const QStringList* reasons : {&s.keptFailures, &s.lastFailures}) {
      for (const QString& reason : *reasons) {
        ++out->failed;
        out->failures.append({s.input, reason});
      }
    }
  }
  std::sort(out->failures.begin(), out->failures.end(),
            [](const JournalFailure& x, const JournalFailure& y) { return x.input < y.input; });
}

}  // namespace

bool SummarizeJournalText(const QByteArray& text, JournalSummary* out, QString* error) {
  StateMap states;
  ReadOptions o;
  o.keepText = true;
  if (!ReadJournalText(-1, &text, QStringLiteral("(text)"), o, states, nullptr, nullptr, error)) return false;
  AddUp(states, out);
  return true;
}

bool ReadJournalRecords(const QString& path, const std::function<void(const QByteArray&)>& record, QString* error) {
  const int fd = OpenRegular(path, O_RDONLY, error);
  if (fd < 0) return false;
  const bool ok = ReadRecords(fd, nullptr, path, record, nullptr, error);
  ::close(fd);
  return ok;
}

