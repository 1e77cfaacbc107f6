#include "cli/cli_inputs.h"

#include "batch/batch_runner.h"
#include "batch/destination.h"
#include "cli/cli_common.h"
#include "platform/platform.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>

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
    if (shard_ && shard_->count > 1 &&
        ShardOfOutput(WantedOutputPath(input, plan->destination, plan->extension, plan->treeRoot), shard_->count) !=
            shard_->index) {
      ++otherShards_;
      continue;
    }
    if (journal_ && journal_->TakeFinished(input)) continue;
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
    if (!journal_->Open(*journalPath_, plan->existing != ExistingFiles::Number, &error)) {
      cli.PrintError(QStringLiteral("cannot use the journal %1").arg(error));
      return false;
    }
    if (journal_->mendedFiles() > 0)
      cli.PrintError(QStringLiteral("%1 output(s) of a run cut off mid-commit removed; their inputs run again")
                         .arg(journal_->mendedFiles()));
  }
  for (const QString& path : paths) Take(path, false, recurse, wanted, filterFiles, cli, plan);
  if (!filesFrom_) return true;

  QFile list;
  const bool fromStdin = *filesFrom_ == QLatin1String("-");
  const bool opened = fromStdin ? list.open(stdin, QIODevice::ReadOnly)
                                : (list.setFileName(*filesFrom_), list.open(QIODevice::ReadOnly));
  if (!opened) {
    cli.PrintError(QStringLiteral("cannot read the list %1: %2").arg(*filesFrom_, list.errorString()));
    return false;
  }
  // One entry at a time: only the entries this run keeps stay in memory.
  const char separator = nul_ ? '\0' : '\n';
  QByteArray pending;
  char buf[1 << 16];
  for (;;) {
    const qint64 n = list.read(buf, sizeof buf);
    if (n < 0) {
      cli.PrintError(QStringLiteral("cannot read the list %1: %2").arg(*filesFrom_, list.errorString()));
      return false;
    }
    if (n == 0) break;
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
      if (buf[i] != separator) continue;
      pending.append(buf + start, i - start);
      if (!nul_ && pending.endsWith('\r')) pending.chop(1);
      if (!pending.isEmpty()) Take(platform::DecodeFileName(pending), true, recurse, wanted, filterFiles, cli, plan);
      pending.clear();
      start = i + 1;
    }
    pending.append(buf + start, n - start);
  }
  if (!nul_ && pending.endsWith('\r')) pending.chop(1);
  if (!pending.isEmpty()) Take(platform::DecodeFileName(pending), true, recurse, wanted, filterFiles, cli, plan);
  return true;
}

int CliScaleOptions::Run(const TBatchPlan& plan, const TBatchLimits& limits, CliCommandLine& cli) {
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
  if (status == kExitOk && outsideTree_ > 0) status = kExitFailed;
  return status;
}
