#include "cli/cli_inputs.h"

#include "batch/batch_runner.h"
#include "batch/destination.h"
#include "batch/list_reader.h"
#include "cli/cli_common.h"
#include "platform/platform.h"

#include <QFileInfo>
#include <cstdio>
#include <cstring>

void CliScaleOptions::Add(CliCommandLine& cli) {
  cli.parser().addOptions({
      {QStringLiteral("files-from"), QStringLiteral("Read more inputs from FILE, one a line ('-': standard input)."),
       QStringLiteral("FILE")},
      {QStringLiteral("null"), QStringLiteral("The --files-from list is separated by NUL characters.")},
      {QStringLiteral("shard"),
       QStringLiteral("Work only on shard K of N; shards together write the names of one run."), QStringLiteral("K/N")},
      {QStringLiteral("keep-tree"), QStringLiteral("Mirror the folders below ROOT under --dest."),
       QStringLiteral("ROOT")},
      {QStringLiteral("journal"), QStringLiteral("Record each output in FILE; a run again skips what it shows done."),
       QStringLiteral("FILE")},
  });
}

bool CliScaleOptions::Read(CliCommandLine& cli) {
  const QCommandLineParser& p = cli.parser();
  if (p.isSet(QStringLiteral("files-from"))) filesFrom_ = p.value(QStringLiteral("files-from"));
  nul_ = p.isSet(QStringLiteral("null"));
  if (nul_ && !filesFrom_) {
    cli.UsageError(QStringLiteral("--null needs --files-from"));
    return false;
  }
  if (p.isSet(QStringLiteral("shard"))) {
    shard_ = ParseShard(p.value(QStringLiteral("shard")));
    if (!shard_) {
      cli.UsageError(QStringLiteral("--shard is K/N with 1 <= K <= N, not '%1'").arg(p.value(QStringLiteral("shard"))));
      return false;
    }
  }
  if (p.isSet(QStringLiteral("keep-tree"))) {
    treeRoot_ = p.value(QStringLiteral("keep-tree"));
    if (!cli.destination()) {
      cli.UsageError(QStringLiteral("--keep-tree needs --dest"));
      return false;
    }
    if (!platform::IsFolder(*treeRoot_)) {
      cli.UsageError(QStringLiteral("--keep-tree %1 is not a folder").arg(*treeRoot_));
      return false;
    }
  }
  if (p.isSet(QStringLiteral("journal"))) journalPath_ = p.value(QStringLiteral("journal"));
  return true;
}

bool CliScaleOptions::Take(const QString& path, bool listed, bool recurse,
                           const std::function<bool(const QString&)>& wanted, bool filterFiles, CliCommandLine& cli,
                           TBatchPlan* plan) {
  // A listed name of the command's type is taken as a file without asking
  // the file system: every task of a sharded run reads the whole list, and a
  // lookup per line on a shared file system would cost more than the shard.
  const QStringList inputs =
      wanted(path) ? QStringList{path} : CollectInputs({path}, recurse, wanted, filterFiles, cli);
  for (const QString& input : inputs) {
    if (treeRoot_ && !FolderInsideTree(*treeRoot_, input)) {
      cli.PrintError(QStringLiteral("%1: not inside the --keep-tree folder %2, skipped").arg(input, *treeRoot_));
      ++outsideTree_;
      continue;
    }
    // The input's place in the whole list: {index} and the shard count it.
    const int position = nextPosition_++;
    if (shard_ && shard_->count > 1 && ShardOfInput(*plan, input, position, shard_->count) != shard_->index) {
      ++otherShards_;
      continue;
    }
    if (journal_ && journal_->TakeFinished(input)) continue;
    if (shard_ || journal_) plan->positions << position;
    plan->files << input;
  }
  return true;
}

bool CliScaleOptions::Gather(const QStringList& paths, bool recurse, const std::function<bool(const QString&)>& wanted,
                             bool filterFiles, CliCommandLine& cli, TBatchPlan* plan) {
  plan->treeRoot = treeRoot_;
  if (journalPath_) {
    journal_ = std::make_unique<TBatchJournal>();
    QString error;
    if (!journal_->Open(*journalPath_, plan->destination, plan->existing != ExistingFiles::Number, &error)) {
      cli.PrintError(QStringLiteral("cannot use the journal %1").arg(error));
      return false;
    }
  }
  for (const QString& path : paths) Take(path, false, recurse, wanted, filterFiles, cli, plan);
  if (filesFrom_) {
    // One entry at a time: only the entries this run keeps stay in memory.
    QString error;
    const bool read = ReadInputList(
        *filesFrom_, nul_, CliStopSignal,
        [&](const QByteArray& entry) {
          Take(platform::DecodeFileName(entry), true, recurse, wanted, filterFiles, cli, plan);
        },
        &interrupted_, &error);
    if (!read) {
      cli.PrintError(error);
      return false;
    }
    if (interrupted_ != 0) {
      plan->files.clear();
      plan->positions.clear();
      return true;
    }
  }
  if (journal_) {
    journal_->Mend(*plan);
    if (journal_->mendedFiles() > 0)
      cli.PrintError(QStringLiteral("%1 output(s) of a run cut off mid-commit removed; their inputs run again")
                         .arg(journal_->mendedFiles()));
    for (const QString& kept : journal_->keptFiles())
      cli.PrintError(QStringLiteral("%1: named by the journal for an output cut off mid-commit, but not (or no longer) "
                                    "this batch's: left alone")
                         .arg(QString::fromUtf8(OutputLineText(kept))));
  }
  return true;
}

int CliScaleOptions::Run(const TBatchPlan& plan, const TBatchLimits& limits, CliCommandLine& cli) {
  if (interrupted_ != 0) {
    std::fprintf(stderr, "glyphora-cli: interrupted (%s)\n", ::strsignal(interrupted_));
    return 128 + interrupted_;
  }
  if (journal_ && journal_->skipped() > 0)
    cli.PrintError(QStringLiteral("%1 input(s) already done by the journal, skipped").arg(journal_->skipped()));
  int status = kExitOk;
  if (!plan.files.isEmpty()) {
    TBatchLimits runLimits = limits;
    if (journal_) runLimits.oneInputHere = false;
    status = RunCliBatch(plan, runLimits, [this, &plan](TBatchRunner& runner) {
      if (journal_) journal_->Attach(&runner, &plan);
    });
  } else if (shard_ && shard_->count > 1) {
    cli.PrintError(QStringLiteral("nothing to do in shard %1/%2").arg(shard_->index).arg(shard_->count));
  }
  if (journal_) {
    journal_->Sync();
    if (!journal_->writeError().isEmpty()) {
      cli.PrintError(journal_->writeError() + QStringLiteral("; the batch was stopped"));
      if (status == kExitOk) status = kExitFailed;
    }
  }
  if (status == kExitOk && outsideTree_ > 0) status = kExitFailed;
  return status;
}
