#include "batch/commit_decision.h"

#include "batch/output_naming.h"

#include <QSet>

namespace {

// With ExistingFiles::Replace, the name an output of Target gets: the one a
// numbering run gives it in an empty folder, i.e. the first candidate that
// neither this batch nor Planned holds. A file there is replaced; running
// the batch again writes the very same names.
QString ReplacingName(const QString& target, const QSet<QString>& planned,
                      const std::function<bool(const QString&)>& isOwnOutput) {
  for (int n = 1;; ++n) {
    const QString candidate = NumberedFileName(target, n);
    if (!planned.contains(candidate) && !isOwnOutput(candidate)) return candidate;
  }
}

}  // namespace

QList<CommitDecision> DecideCommits(ExistingFiles existing, const QStringList& targets,
                                     const std::function<bool(const QString&)>& isOwnOutput) {
  QList<CommitDecision> decisions(targets.size());
  QSet<QString> planned;
  for (qsizetype i = 0; i < targets.size(); ++i) {
    CommitDecision& d = decisions[i];
    d.target = targets[i];
    if (d.target.isEmpty()) continue;
    if (existing == ExistingFiles::Replace) {
      d.action = CommitDecision::Action::Replace;
      d.name = ReplacingName(d.target, planned, isOwnOutput);
      // Replaced in one rename: a run again does the same, and the file
      // there is not one to remove when mending a cut-off commit.
      d.newFile = !OutputNameTaken(d.name);
    } else {
      const bool ours = planned.contains(d.target) || isOwnOutput(d.target);
      if (!ours && existing == ExistingFiles::Skip && OutputNameTaken(d.target)) {
        d.action = CommitDecision::Action::Skip;
        continue;
      }
      d.action = CommitDecision::Action::Create;
      d.name = UniqueFileName(d.target, planned);
      d.newFile = true;
    }
    planned.insert(d.name);
  }
  return decisions;
}

QStringList CreatedNames(const QList<CommitDecision>& decisions) {
  QStringList names;
  for (const CommitDecision& d : decisions)
    if (d.newFile) names << d.name;
  return names;
}
