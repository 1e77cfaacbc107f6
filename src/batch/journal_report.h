// The journals of a batch added up as they are read: memory grows with the
// inputs that failed and those in progress when a run stopped, never with the
// inputs done, so a report over ten million inputs fits in a few megabytes.
// The counts are those SummarizeJournalText gives (the last attempt of each
// input decides).
#pragma once

#include "batch/journal.h"

#include <QStringList>
#include <functional>
#include <memory>

struct JournalTotals {
  qint64 inputsDone = 0;  // inputs with committed outputs
  qint64 written = 0;     // outputs committed
  qint64 failed = 0;      // failed outputs (or whole inputs) not mended by a later attempt
  qint64 unfinished = 0;  // inputs cut off mid-commit and not yet run again
};

class TJournalStream {
 public:
  TJournalStream();
  ~TJournalStream();
  // Reads Paths in turn. False with *Error for an unreadable journal.
  bool Read(const QStringList& paths, QString* error);
  const JournalTotals& totals() const { return totals_; }
  // Each failure left, ordered by input.
  void ForEachFailure(const std::function<void(const JournalFailure&)>& failure) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  JournalTotals totals_;
};
