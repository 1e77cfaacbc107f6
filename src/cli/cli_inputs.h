// The options that take a batch past one machine: inputs listed in a file
// (--files-from, --null), one shard of the list (--shard), outputs in a
// mirrored tree (--keep-tree) and a journal that makes a run resumable
// (--journal). Shared by rasterize and vectorize.
#pragma once

#include "batch/journal.h"
#include "batch/shard.h"
#include "cli/cli_split.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class TCliCommandLine;
class TBatchRunner;
struct BatchPlan;

class TCliScaleOptions {
 public:
  // Adds the options to the command line.
  static void Add(TCliCommandLine& cli);

  // Reads them after TCliCommandLine::Parse. False after a usage error.
  bool Read(TCliCommandLine& cli);
  bool hasList() const { return filesFrom_.has_value(); }
  // Inputs left out because another shard or an earlier run has them: an
  // empty list is then no error.
  // A split list (--numbered-list) has left the rest to the other shards,
  // so an empty one is no error either.
  bool leftOutAny() const {
    return otherShards_ > 0 || numbered_ || interrupted_ != 0 || (journal_ && journal_->skipped() > 0);
  }
  // With split-list's options: Gather writes the shard lists and Run only
  // tells how many inputs went where.
  bool splitting() const { return splitInto_.has_value(); }

  // Fills Plan's list (its destination, extension and tree root already
  // set) from the PATH arguments and then the --files-from list, streaming:
  // each path is checked, sharded and looked up in the journal as it is
  // read, and only the ones this run works on are kept. Folders are walked
  // like PATH folders; a journal's cut-off commits of these inputs are
  // mended. False after an error has been printed. A stop signal while the
  // list is read leaves the list empty, and Run returns 128 + the signal.
  bool Gather(const QStringList& paths, bool recurse, const std::function<bool(const QString&)>& wanted,
              bool filterFiles, TCliCommandLine& cli, BatchPlan* plan);

  // Runs Plan (after Gather) with the journal attached; the exit status (a
  // failure when the journal could not be written).
  int Run(const BatchPlan& plan, const struct BatchLimits& limits, TCliCommandLine& cli);

 private:
  // Listed: a line of --files-from rather than a PATH argument.
  bool Take(const QString& path, bool listed, bool recurse, const std::function<bool(const QString&)>& wanted,
            bool filterFiles, TCliCommandLine& cli, BatchPlan* plan);

  // One entry of the --files-from list (with its position when numbered).
  bool TakeEntry(const QByteArray& entry, bool recurse, const std::function<bool(const QString&)>& wanted,
                 bool filterFiles, TCliCommandLine& cli, BatchPlan* plan);
  bool SplitFailed(TCliCommandLine& cli);

  std::optional<QString> filesFrom_;
  bool numbered_ = false;
  std::optional<QString> splitInto_;
  int splitShards_ = 0;
  std::unique_ptr<TShardListWriter> splitter_;
  bool nul_ = false;
  std::optional<Shard> shard_;
  std::optional<QString> treeRoot_;
  std::optional<QString> journalPath_;
  bool waitLock_ = false;
  bool retryFailed_ = false;
  std::unique_ptr<TBatchJournal> journal_;
  int outsideTree_ = 0;
  int otherShards_ = 0;
  // Inputs taken so far, in this shard or not: the next one's place in the
  // whole list, from 0 (a numbered entry sets it).
  int nextPosition_ = 0;
  int interrupted_ = 0;  // the signal that stopped the reading of the list
};
