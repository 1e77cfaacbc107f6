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
// Lines are JSON objects: {"e":"names","in":INPUT,"names":[...]},
// {"e":"ok","in":INPUT,"out":PATH,"bytes":N}, {"e":"fail","in":INPUT,
// "reason":TEXT}, {"e":"done","in":INPUT}, {"e":"reset","in":INPUT},
// {"e":"retry","in":INPUT} (its outputs removed to run it again). A torn
// last line (a kill mid-write) is ignored.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <unordered_map>
#include <unordered_set>

class TBatchRunner;
struct TBatchPlan;

// Journal entries are keyed by a 128-bit hash of the input path, so that a
// million inputs are not held a second time beside the batch's own list.
struct TJournalKey {
  quint64 a = 0, b = 0;
  bool operator==(const TJournalKey& o) const { return a == o.a && b == o.b; }
};
struct TJournalKeyHash {
  size_t operator()(const TJournalKey& k) const { return static_cast<size_t>(k.a ^ (k.b * 31)); }
};
TJournalKey JournalKey(const QString& input);

struct TJournalFailure {
  QString input;
  QString reason;
};

// What one or more journals say, input by input (the last attempt counts).
struct TJournalSummary {
  int inputsDone = 0;  // inputs with committed outputs
  int written = 0;     // outputs committed
  int failed = 0;      // failed outputs (or whole inputs) not mended by a later attempt
  int unfinished = 0;  // inputs cut off mid-commit and not yet run again
  QList<TJournalFailure> failures;
};

class TBatchJournal {
 public:
  TBatchJournal();
  ~TBatchJournal();
  TBatchJournal(const TBatchJournal&) = delete;
  TBatchJournal& operator=(const TBatchJournal&) = delete;

  // Opens Path for appending (creating it), reads what earlier runs recorded
  // and mends an attempt they left cut off. With KeepOutputs the outputs they
  // committed are kept too (Attach hands them to the runner, for an existing-
  // file policy that must tell the batch's own files from the user's). False
  // with *Error on failure.
  // The journal is locked while the object lives; when another run holds
  // it, Open fails, unless a wait step is set: it is called (Told: once
  // before) while the other run holds it, and returns false to give up.
  bool Open(const QString& path, bool keepOutputs, QString* error);
  void setLockWait(std::function<bool(bool told)> wait) { lockWait_ = std::move(wait); }
  // Before Open: inputs that earlier runs finished with some output failed
  // run again whole; Open removes the outputs they committed.
  void setRetryFailed(bool retry) { retryFailed_ = retry; }
  int retried() const { return retried_; }

  // True when an earlier run finished Input (each finish is taken once, so
  // an input listed twice and finished once runs once more).
  bool TakeFinished(const QString& input);
  int skipped() const { return skipped_; }
  int mendedFiles() const { return mended_; }

  // Records what Runner commits of Plan (which must outlive the run), and
  // tells it the outputs of earlier runs (see Open).
  void Attach(TBatchRunner* runner, const TBatchPlan* plan);
  // Writes what waits and forces what was recorded onto the disk.
  void Sync();

  // Reads journals and adds them up. False with *Error for an unreadable one.
  static bool Summarize(const QStringList& paths, TJournalSummary* out, QString* error);

 private:
  // Adds a record (a whole line); Now writes it, and what waits before it, at once.
  void Append(const QByteArray& line, bool now);
  void Flush();
  bool Lock(QString* error);

  static constexpr int kSyncIntervalMs = 1000;
  static constexpr qsizetype kPendingBytes = 64 * 1024;
  QByteArray pending_;     // records not yet written
  bool unsynced_ = false;  // written since the last forced write
  int fd_ = -1;
  QElapsedTimer sinceSync_;
  QString path_;
  std::unordered_map<TJournalKey, int, TJournalKeyHash> finished_;
  std::unordered_set<TJournalKey, TJournalKeyHash> outputs_;
  int skipped_ = 0;
  int mended_ = 0;
  std::function<bool(bool)> lockWait_;
  bool retryFailed_ = false;
  int retried_ = 0;
};
