// The journal of a batch: one line for each committed output and each
// failure, appended as the batch goes so that a run killed at any moment (by a
// scheduler, SIGKILL, a lost node) can be started again with the same journal
// and leaves every output exactly once, under the names of one whole run.
//
// Before the outputs of an input are committed, the names they are about to
// take are recorded, exactly as the runner names them (name pattern,
// numbering, existing-file policy). That record is written at once, with the
// records waiting before it; the records after a commit wait for the next
// one (at most a second): lost in a kill, they only make that input run
// again. The file is forced to disk once a second and at the end. A journal
// that ends between an input's names and its end is mended on reopening:
// those files (free names when recorded, so ours) are removed and the input
// runs again, taking the same names again. A file replaced in place is not
// among them: the run again replaces it again.
//
// An input counts as done only once all its outputs were committed or
// failed on their own: a worker stopped from outside (a scheduler stopping
// the task) leaves its input to the next run, whole.
//
// A journal belongs to one batch: its first record, {"e":"journal","v":2,
// "dest":FOLDER,"cwd":FOLDER}, holds the absolute destination ("" for outputs
// beside their inputs) and working folder, and a run with another is refused
// with the reason, before anything is written. Mending removes only files
// announced for an input of the run, in that input's output folder, that are
// still the batch's: the size and modification time of their "ok" record, or
// (the commit cut off before its record) a file made after the names were
// announced. A file that is not a journal, a FIFO or a device, and a line
// longer than 64 KB are refused before anything is appended; a failed write
// (a full disk, an I/O error) stops the batch with the system's reason.
//
// The other lines are JSON objects: {"e":"names","in":INPUT,"names":[...],
// "t":NS}, {"e":"ok","in":INPUT,"out":PATH,"bytes":N,"mt":NS},
// {"e":"fail","in":INPUT,"reason":TEXT}, {"e":"done","in":INPUT},
// {"e":"reset","in":INPUT}, {"e":"retry","in":INPUT} (NS: nanoseconds since
// 1970, as a string; "retry": its outputs were removed to run it again). Names
// are file names as bytes: a byte that is not UTF-8 is written "\udcXX"
// (platform::DecodeFileName's lone surrogate), so it comes back unchanged.
// Records of journals without the header (and without "t" and "mt") are read
// as before; their cut-off files are left alone, since nothing tells them to
// be the batch's. A torn last line (a kill mid-write) is ignored.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>

class TBatchRunner;
struct BatchPlan;

// Journal entries are keyed by a 128-bit hash of the input path, so that a
// million inputs are not held a second time beside the batch's own list.
struct JournalPathKey {
  quint64 a = 0, b = 0;
  bool operator==(const JournalPathKey& o) const { return a == o.a && b == o.b; }
};
struct JournalPathKeyHash {
  size_t operator()(const JournalPathKey& k) const { return static_cast<size_t>(k.a ^ (k.b * 31)); }
};
JournalPathKey JournalKey(const QString& input);

struct JournalFailure {
  QString input;
  QString reason;
};

// What one or more journals say, input by input (the last attempt counts).
struct JournalSummary {
  int inputsDone = 0;  // inputs with committed outputs
  int written = 0;     // outputs committed
  int failed = 0;      // failed outputs (or whole inputs) not mended by a later attempt
  int unfinished = 0;  // inputs cut off mid-commit and not yet run again
  QList<JournalFailure> failures;
};

// An attempt an earlier run left between its names and its end.
struct JournalCutOff {
  QString input;
  QStringList names;
  qint64 announcedNs = 0;  // when the names were recorded; 0: not known
  struct Written {
    qint64 bytes = -1;
    qint64 mtimeNs = 0;  // 0: not known
  };
  QHash<QString, Written> written;  // its "ok" records
};

// Reads the journal Path (a regular file, opened without waiting) and calls
// Record with each whole line; a torn last line is left out. False with
// *Error when it cannot be read, is not a journal or has a line that is too
// long: the checks TBatchJournal makes.
bool ReadJournalRecords(const QString& path, const std::function<void(const QByteArray&)>& record, QString* error);

// Reads journal text (a torn last line is ignored) and adds it to *Out.
// False with *Error when it is not a journal or has a line that is too long.
// For the fuzzer: the report reads files with the same rules (TJournalStream).
bool SummarizeJournalText(const QByteArray& text, JournalSummary* out, QString* error);

class TBatchJournal {
 public:
  TBatchJournal();
  ~TBatchJournal();
  TBatchJournal(const TBatchJournal&) = delete;
  TBatchJournal& operator=(const TBatchJournal&) = delete;

  // Opens Path (a regular file; created when missing) for appending and
  // reads what earlier runs recorded. Destination is the batch's (absent:
  // beside each input); with a journal of another destination or working
  // folder, or a file that is not a journal, false with *Error and nothing
  // written. With KeepOutputs the outputs earlier runs committed are kept
  // too (Attach hands them to the runner, for an existing-file policy that
  // must tell the batch's own files from the user's).
  bool Open(const QString& path, const std::optional<QString>& destination, bool keepOutputs, QString* error);
  // The journal is locked while the object lives; when another run holds
  // it, Open fails, unless a wait step is set: it is called (Told: once
  // before) while the other run holds it, and returns false to give up.
  void setLockWait(std::function<bool(bool told)> wait) { lockWait_ = std::move(wait); }
  // Before Open: inputs that earlier runs finished with some output failed
  // run again whole; Open removes the outputs they committed (those still
  // as their records describe them).
  void setRetryFailed(bool retry) { retryFailed_ = retry; }
  int retried() const { return retried_; }

  // True when an earlier run finished Input (each finish is taken once, so
  // an input listed twice and finished once runs once more).
  bool TakeFinished(const QString& input);
  int skipped() const { return skipped_; }

  // Mends the commits that earlier runs left cut off, of the inputs in
  // Plan's list: their files that are still the batch's are removed (the
  // inputs run again and take the same names); the others stay.
  void Mend(const BatchPlan& plan);
  int mendedFiles() const { return mended_; }
  // Files a cut-off commit announced that Mend left alone, as they are not
  // (or no longer) the batch's.
  const QStringList& keptFiles() const { return kept_; }

  // Records what Runner commits of Plan (which must outlive the run), and
  // tells it the outputs of earlier runs (see Open). Once a record cannot be
  // written, the runner is cancelled and refuses every further commit.
  void Attach(TBatchRunner* runner, const BatchPlan* plan);
  // Writes what waits and forces what was recorded onto the disk.
  void Sync();
  // Empty while every record was written; else "cannot write the journal
  // PATH: " and the system's reason.
  const QString& writeError() const { return writeError_; }

 private:
  // Adds a record (a whole line); Now writes it, and what waits before it, at once.
  void Append(const QByteArray& line, bool now);
  void Flush();
  void WriteFailed(int err);
  bool Lock(QString* error);

  static constexpr int kSyncIntervalMs = 1000;
  static constexpr qsizetype kPendingBytes = 64 * 1024;
  QByteArray pending_;     // records not yet written
  bool unsynced_ = false;  // written since the last forced write
  int fd_ = -1;
  QElapsedTimer sinceSync_;
  QString path_;
  QString writeError_;
  TBatchRunner* runner_ = nullptr;
  std::unordered_map<JournalPathKey, int, JournalPathKeyHash> finished_;
  std::unordered_set<JournalPathKey, JournalPathKeyHash> outputs_;
  std::unordered_map<JournalPathKey, JournalCutOff, JournalPathKeyHash> cutOff_;
  int skipped_ = 0;
  int mended_ = 0;
  QStringList kept_;
  std::function<bool(bool)> lockWait_;
  bool retryFailed_ = false;
  int retried_ = 0;
};
