#include "batch/journal.h"

#include "batch/batch_runner.h"
#include "batch/shard.h"
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <unordered_set>

namespace {

const QString kEvent = QStringLiteral("e");
const QString kInput = QStringLiteral("in");

bool FileTaken(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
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
  int attemptOk = 0;
  QStringList attemptFailures;
  QStringList lastFailures;  // of the last attempt when it committed nothing
};

using StateMap = std::unordered_map<TJournalKey, InputState, TJournalKeyHash>;
using KeySet = std::unordered_set<TJournalKey, TJournalKeyHash>;

// Applies one line; a line that does not parse (a torn end) is skipped.
// Outputs, when given, collects the committed outputs.
void Apply(const QByteArray& line, bool keepText, StateMap& states, KeySet* outputs) {
  const QJsonObject r = QJsonDocument::fromJson(line).object();
  const QString event = r.value(kEvent).toString();
  const QString input = r.value(kInput).toString();
  if (event.isEmpty() || input.isEmpty()) return;
  InputState& s = states[JournalKey(input)];
  if (event == QLatin1String("names")) {
    s.open = true;
    s.input = input;
    s.names.clear();
    for (const QJsonValue& v : r.value(QStringLiteral("names")).toArray()) s.names << v.toString();
    s.attemptOk = 0;
    s.attemptFailures.clear();
  } else if (event == QLatin1String("ok")) {
    ++s.attemptOk;
    if (outputs) outputs->insert(JournalKey(r.value(QStringLiteral("out")).toString()));
  } else if (event == QLatin1String("fail")) {
    s.attemptFailures << (keepText ? r.value(QStringLiteral("reason")).toString() : QString());
    if (keepText) s.input = input;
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
    s.attemptOk = 0;
    s.attemptFailures.clear();
    if (!keepText || (s.keptFailures.isEmpty() && s.lastFailures.isEmpty())) s.input.clear();
  } else if (event == QLatin1String("retry")) {
    // Its outputs were removed to run it again whole: failed until it has.
    s.finished = 0;
    s.written = 0;
    s.lastFailures = s.keptFailures + s.lastFailures;
    s.keptFailures.clear();
    if (keepText) s.input = input;
  } else if (event == QLatin1String("reset")) {
    s.open = false;
    s.names.clear();
    s.attemptOk = 0;
    s.attemptFailures.clear();
  }
}

bool ReadJournal(const QString& path, bool keepText, StateMap& states, KeySet* outputs, bool* endsTorn,
                 QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("%1: %2").arg(path, f.errorString());
    return false;
  }
  QByteArray line;
  bool lastComplete = true;
  while (!f.atEnd()) {
    line = f.readLine();
    lastComplete = line.endsWith('\n');
    if (lastComplete) Apply(line, keepText, states, outputs);
  }
  if (endsTorn) *endsTorn = !lastComplete;
  return true;
}

// Appends Text as a JSON string the way QJsonDocument writes one (UTF-8, a
// lone surrogate as U+FFFD). Records are put together by hand: a QJsonObject
// per record cost as much as all the rest of the journal.
void AppendJsonString(QByteArray& out, const QString& text) {
  QString fixed;
  const QString* source = &text;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (!text[i].isSurrogate()) continue;
    const bool paired = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
    if (paired) {
      ++i;
      continue;
    }
    if (source == &text) fixed = text;
    fixed[i] = QChar::ReplacementCharacter;
    source = &fixed;
  }
  const QByteArray utf8 = source->toUtf8();
  out += '"';
  qsizetype plain = 0;  // start of the bytes not yet copied
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(utf8.constData() + plain, i - plain);
    plain = i + 1;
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
  out.append(utf8.constData() + plain, utf8.size() - plain);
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

// For a run that takes failed inputs again: the inputs States shows finished
// with some output failed are made unfinished, and the outputs they
// committed (read again from Path: only theirs are wanted) are removed, also
// from Outputs. Their paths go to *Inputs. False with *Error when Path
// cannot be read.
bool TakeBackFailed(const QString& path, StateMap& states, KeySet& outputs, QStringList* inputs, QString* error) {
  KeySet again;
  for (auto& [key, s] : states) {
    if (s.finished == 0 || s.keptFailures.isEmpty()) continue;
    again.insert(key);
    s.finished = 0;
    s.keptFailures.clear();
  }
  if (again.empty()) return true;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("%1: %2").arg(path, f.errorString());
    return false;
  }
  QSet<QString> seen;
  while (!f.atEnd()) {
    const QByteArray line = f.readLine();
    if (!line.endsWith('\n') || !line.contains("\"e\":\"ok\"")) continue;
    const QJsonObject r = QJsonDocument::fromJson(line).object();
    const QString input = r.value(kInput).toString();
    if (r.value(kEvent).toString() != QLatin1String("ok") || !again.count(JournalKey(input))) continue;
    const QString out = r.value(QStringLiteral("out")).toString();
    if (FileTaken(out)) ::unlink(QFile::encodeName(out).constData());
    outputs.erase(JournalKey(out));
    if (!seen.contains(input)) {
      seen.insert(input);
      *inputs << input;
    }
  }
  return true;
}

bool WriteAll(int fd, const QByteArray& bytes) {
  const char* p = bytes.constData();
  size_t n = static_cast<size_t>(bytes.size());
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

TJournalKey JournalKey(const QString& input) { return {StableHash(input), StableHash(input, 0x84222325cbf29ce4ULL)}; }

TBatchJournal::TBatchJournal() = default;

TBatchJournal::~TBatchJournal() {
  if (fd_ >= 0) {
    Sync();
    ::close(fd_);
  }
}

bool TBatchJournal::Open(const QString& path, bool keepOutputs, QString* error) {
  path_ = path;
  fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    *error = QStringLiteral("%1: %2").arg(path, platform::ErrorText(errno));
    return false;
  }
  // Read only once locked: what another run was still writing is then complete.
  if (!Lock(error)) return false;
  StateMap states;
  bool torn = false;
  if (!ReadJournal(path, false, states, keepOutputs ? &outputs_ : nullptr, &torn, error)) return false;
  sinceSync_.start();  // nothing new to force yet
  // A line torn by a kill is closed, so the next record stands on its own.
  unsynced_ = torn;
  if (torn && !WriteAll(fd_, QByteArrayLiteral("\n"))) {
    *error = QStringLiteral("%1: %2").arg(path, platform::ErrorText(errno));
    return false;
  }
  if (retryFailed_) {
    QStringList again;
    if (!TakeBackFailed(path, states, outputs_, &again, error)) return false;
    // Recorded before the run makes their outputs anew.
    for (const QString& input : again) Append(RecordStart("retry", input) + "}\n", false);
    retried_ = static_cast<int>(again.size());
  }
  bool reset = false;
  for (auto& [key, s] : states) {
    if (s.finished > 0) finished_[key] = s.finished;
    if (!s.open) continue;
    // Cut off mid-commit: the names were free when recorded, so whatever
    // stands there now is this input's own, possibly without its record
    // or (copied across file systems) only partly written.
    for (const QString& name : s.names) {
      if (FileTaken(name) && ::unlink(QFile::encodeName(name).constData()) == 0) ++mended_;
    }
    Append(RecordStart("reset", s.input) + "}\n", false);
    reset = true;
  }
  if (reset) Sync();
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

void TBatchJournal::Append(const QByteArray& line, bool now) {
  if (fd_ < 0) return;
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
  if (fd_ < 0 || pending_.isEmpty()) return;
  WriteAll(fd_, pending_);
  pending_.clear();
  unsynced_ = true;
}

void TBatchJournal::Sync() {
  Flush();
  // Each one waits for the disk (1 to 30 ms on a busy one): none without news.
  if (fd_ >= 0 && unsynced_) ::fdatasync(fd_);
  unsynced_ = false;
  sinceSync_.start();
}

void TBatchJournal::Attach(TBatchRunner* runner, const TBatchPlan* plan) {
  if (!outputs_.empty())
    runner->setEarlierOutputs([this](const QString& path) { return outputs_.count(JournalKey(path)) > 0; });
  QObject::connect(runner, &TBatchRunner::committing, runner, [this, plan](int index, const QStringList& names) {
    // Written before the first name is taken: a resume must know which
    // files may be this input's.
    QByteArray line = RecordStart("names", plan->files[index]) + ",\"names\":[";
    for (qsizetype i = 0; i < names.size(); ++i) {
      if (i > 0) line += ',';
      AppendJsonString(line, names[i]);
    }
    Append(line + "]}\n", true);
  });
  QObject::connect(runner, &TBatchRunner::outputWritten, runner,
                   [this, plan](int index, const QString& path, const QJsonObject&) {
                     QByteArray line = RecordStart("ok", plan->files[index]) + ",\"out\":";
                     AppendJsonString(line, path);
                     Append(line + ",\"bytes\":" + QByteArray::number(QFileInfo(path).size()) + "}\n", false);
                   });
  QObject::connect(runner, &TBatchRunner::outputFailed, runner, [this](const TBatchFailure& f, const QJsonObject&) {
    QByteArray line = RecordStart("fail", f.source) + ",\"reason\":";
    AppendJsonString(line, f.reason);
    Append(line + "}\n", false);
  });
  QObject::connect(runner, &TBatchRunner::progress, runner,
                   [this, plan](int done, int) { Append(RecordStart("done", plan->files[done - 1]) + "}\n", false); });
  QObject::connect(runner, &TBatchRunner::finished, runner, [this](const TBatchResult&) { Sync(); });
}

bool TBatchJournal::Summarize(const QStringList& paths, TJournalSummary* out, QString* error) {
  StateMap states;
  for (const QString& path : paths) {
    if (!ReadJournal(path, true, states, nullptr, nullptr, error)) return false;
  }
  *out = TJournalSummary{};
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
            [](const TJournalFailure& x, const TJournalFailure& y) { return x.input < y.input; });
  return true;
}
