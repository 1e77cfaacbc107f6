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

class CliCommandLine;
class TBatchRunner;
struct TBatchPlan;

class CliScaleOptions {
 public:
  // Adds the options to the command line.
  static void Add(CliCommandLine& cli);

  // Reads them after CliCommandLine::Parse. False after a usage error.
  bool Read(CliCommandLine& cli);
  bool hasList() const { return filesFrom_.has_value(); }
  // Inputs left out because another shard or an earlier run has them: an
  // empty list is then no error.
  // A split list (--numbered-list) has left the rest to the other shards,
  // so an empty one is no error either.
  bool leftOutAny() const { return otherShards_ > 0 || numbered_ || (journal_ && journal_->skipped() > 0); }
  // With split-list's options: Gather writes the shard lists and Run only
  // tells how many inputs went where.
  bool splitting() const { return splitInto_.has_value(); }

  // Fills Plan's list (its destination, extension and tree root already
  // set) from the PATH arguments and then the --files-from list, streaming:
  // each path is checked, sharded and looked up in the journal as it is
  // read, and only the ones this run works on are kept. Folders are walked
  // like PATH folders. False after an error has been printed.
  bool Gather(const QStringList& paths, bool recurse, const std::function<bool(const QString&)>& wanted,
              bool filterFiles, CliCommandLine& cli, TBatchPlan* plan);

  // Runs Plan (after Gather) with the journal attached; the exit status.
  int Run(const TBatchPlan& plan, const struct TBatchLimits& limits, CliCommandLine& cli);

 private:
  // Listed: a line of --files-from rather than a PATH argument.
  bool Take(const QString& path, bool listed, bool recurse, const std::function<bool(const QString&)>& wanted,
            bool filterFiles, CliCommandLine& cli, TBatchPlan* plan);

  // One entry of the --files-from list (with its position when numbered).
  bool TakeEntry(const QByteArray& entry, bool recurse, const std::function<bool(const QString&)>& wanted,
                 bool filterFiles, CliCommandLine& cli, TBatchPlan* plan);
  // The shard (1..Count) of Input: the rule of --shard and split-list alike.
  int ShardOf(const QString& input, const TBatchPlan& plan, int count) const;
  bool SplitFailed(CliCommandLine& cli);

  std::optional<QString> filesFrom_;
  bool numbered_ = false;
  int nextPosition_ = 1;  // of the next input in the whole list
  std::optional<QString> splitInto_;
  int splitShards_ = 0;
  std::unique_ptr<TShardListWriter> splitter_;
  bool nul_ = false;
  std::optional<TShard> shard_;
  std::optional<QString> treeRoot_;
  std::optional<QString> journalPath_;
  bool waitLock_ = false;
  bool retryFailed_ = false;
  std::unique_ptr<TBatchJournal> journal_;
  int outsideTree_ = 0;
  int otherShards_ = 0;
};
