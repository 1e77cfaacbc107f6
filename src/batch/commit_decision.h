// How finished outputs enter their folder when a name is taken: the one rule
// that both announces an input's names (for a journal) and commits them, so
// the names announced are the names committed.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// What to do when an output's name is taken by a file the batch did not write.
enum class ExistingFiles {
  Number,   // the first free "name (N).ext"; nothing is overwritten
  Skip,     // leave the file; the output counts as skipped
  Replace,  // the new file replaces the old one in one rename
};

struct CommitDecision {
  enum class Action {
    None,     // no finished file: nothing to commit
    Create,   // a new file: Name is tried first, then the next free one
    Replace,  // into Name in one rename, whatever is there
    Skip,     // Target exists and stays; the output is dropped
  };
  Action action = Action::None;
  QString target;        // the wanted path
  QString name;          // Create and Replace: the name the output takes
  bool newFile = false;  // Name holds no file now: the commit creates it
};

// The decisions for one input's outputs, in order. Targets holds each
// output's wanted path, empty for one without a finished file. IsOwnOutput
// tells the files this batch (or an earlier run of it) wrote: those are
// numbered, never skipped or replaced, and so are the input's own earlier
// outputs here.
QList<CommitDecision> DecideCommits(ExistingFiles existing, const QStringList& targets,
                                     const std::function<bool(const QString&)>& isOwnOutput);

// The names Decisions create (the files a journal records before the
// commit); a skipped file or one replaced where it stands is not among them.
QStringList CreatedNames(const QList<CommitDecision>& decisions);
