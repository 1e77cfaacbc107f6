/*
 * Reads and checks the options that spread a batch over listed inputs, shards, a mirrored tree and
 * a journal, then fills a BatchPlan from them and runs it. The calls go in order: Add before
 * TCliCommandLine::Parse, Read after it, Gather once the plan's destination is set, then Run.
 * Gather sends every PATH argument and every --files-from entry through Take, where each input
 * gets its place in the whole list and then goes to a shard list, is left to another shard, is
 * skipped as done by the journal, or is appended to the plan. The counters Take and TakeEntry keep
 * (outsideTree_, otherShards_, interrupted_) later decide Run's exit status and leftOutAny.
 */
#include "cli/cli_inputs.h"

#include "batch/batch_runner.h"
#include "batch/destination.h"
#include "batch/list_reader.h"
#include "cli/cli_common.h"
#include "cli/cli_split.h"
#include "platform/platform.h"

#include <QFileInfo>
#include <QThread>
#include <cstdio>
#include <cstring>

void TCliScaleOptions::Add(TCliCommandLine& cli) {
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
      {QStringLiteral("wait-lock"), QStringLiteral("Wait while another run uses the --journal FILE.")},
      {QStringLiteral("numbered-list"),
       QStringLiteral("Each --files-from entry is its position in the whole list, a space and the path, "
                      "as split-list writes them (with the PATH arguments, which are then not taken again).")},
      {QStringLiteral("retry-failed"),
       QStringLiteral("Run again the inputs the --journal FILE shows with a failed output (their outputs go first).")},
  });
  // Set by split-list.
  for (const char* name : {"split-into", "split-shards"}) {
    // Each takes a value and is hidden from --help, so these two never show among a command's own
    // options.
    QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("VALUE"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    cli.parser().addOption(option);
  }
}

// The checks run in order and the first that fails prints its usage error and returns false;
// fields read before it stay set. For example "--null" without "--files-from" fails at the first
// check.
bool TCliScaleOptions::Read(TCliCommandLine& cli) {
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
    // --dest is checked before the folder itself, so a missing --dest is reported even when ROOT
    // does not exist.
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
  waitLock_ = p.isSet(QStringLiteral("wait-lock"));
  retryFailed_ = p.isSet(QStringLiteral("retry-failed"));
  // Both options only act on a journal; the error names the first of them that is set.
  for (const char* option : {"wait-lock", "retry-failed"}) {
    if (!journalPath_ && p.isSet(QString::fromLatin1(option))) {
      cli.UsageError(QStringLiteral("--%1 needs --journal").arg(QString::fromLatin1(option)));
      return false;
    }
  }
  numbered_ = p.isSet(QStringLiteral("numbered-list"));
  if (numbered_ && !filesFrom_) {
    cli.UsageError(QStringLiteral("--numbered-list needs --files-from"));
    return false;
  }
  if (p.isSet(QStringLiteral("split-into"))) {
    // The split mode only reads a plain list, so it refuses any option that would drop or renumber
    // entries.
    if (!filesFrom_ || shard_ || journalPath_ || numbered_) {
      cli.UsageError(QStringLiteral("split-list reads a --files-from list, without --shard, --journal or "
                                    "--numbered-list"));
      return false;
    }
    splitInto_ = p.value(QStringLiteral("split-into"));
    // toInt gives 0 for a missing or non-numeric value, so both fail the check below.
    splitShards_ = p.value(QStringLiteral("split-shards")).toInt();
    if (splitShards_ < 1) {
      cli.UsageError(QStringLiteral("--shards needs a positive whole number"));
      return false;
    }
  }
  return true;
}

bool TCliScaleOptions::TakeEntry(const QByteArray& entry, bool recurse,
                                const std::function<bool(const QString&)>& wanted, bool filterFiles,
                                TCliCommandLine& cli, BatchPlan* plan) {
  // An unnumbered entry is the whole path, decoded from its bytes.
  if (!numbered_) return Take(platform::DecodeFileName(entry), true, recurse, wanted, filterFiles, cli, plan);
  // For "12 photos/a.png" the space is at 2, the position 12, nextPosition_ becomes 11 and the
  // path "photos/a.png". No space (-1) or a leading space (0) leaves ok false.
  const qsizetype space = entry.indexOf(' ');
  bool ok = false;
  const int position = space > 0 ? entry.left(space).toInt(&ok) : 0;
  if (!ok || position < 1) {
    cli.PrintError(QStringLiteral("%1: an entry without its position, skipped").arg(platform::DecodeFileName(entry)));
    ++outsideTree_;  // counts as a failure of the run
    // True keeps the list reading going; only a failed shard list stops it.
    return true;
  }
  nextPosition_ = position - 1;  // written from 1
  return Take(platform::DecodeFileName(entry.mid(space + 1)), true, recurse, wanted, filterFiles, cli, plan);
}

bool TCliScaleOptions::Take(const QString& path, bool listed, bool recurse,
                           const std::function<bool(const QString&)>& wanted, bool filterFiles, TCliCommandLine& cli,
                           BatchPlan* plan) {
  // A listed name of the command's type is taken as a file without asking
  // the file system: every task of a sharded run reads the whole list, and a
  // lookup per line on a shared file system would cost more than the shard.
  const QStringList inputs =
      wanted(path) ? QStringList{path} : CollectInputs({path}, recurse, wanted, filterFiles, cli);
  for (const QString& input : inputs) {
    // An input outside ROOT is counted before it gets a position, so it moves no later input's
    // place.
    if (treeRoot_ && !FolderInsideTree(*treeRoot_, input)) {
      cli.PrintError(QStringLiteral("%1: not inside the --keep-tree folder %2, skipped").arg(input, *treeRoot_));
      ++outsideTree_;
      continue;
    }
    // The input's place in the whole list, counted before the shard and the
    // journal leave inputs out: {index} and the shard count it.
    const int position = nextPosition_++;
    if (splitter_) {
      // Written from 1, as --numbered-list reads it.
      if (!splitter_->Add(ShardOfInput(*plan, input, position, splitter_->shards()), position + 1,
                          platform::EncodeFileName(input)))
        return false;
      // Nothing runs here while splitting, so every written entry counts as left to other shards.
      ++otherShards_;
      continue;
    }
    // With one shard (or none) every input stays.
    if (shard_ && shard_->count > 1 && ShardOfInput(*plan, input, position, shard_->count) != shard_->index) {
      ++otherShards_;
      continue;
    }
    // A finished input is not counted in otherShards_; the journal's skipped() reports it instead.
    if (journal_ && journal_->TakeFinished(input)) continue;
    // The condition does not change during Gather, so positions either stays empty or has one
    // entry per file, in the same order.
    if (shard_ || journal_ || numbered_) plan->positions << position;
    plan->files << input;
  }
  return true;
}

bool TCliScaleOptions::Gather(const QStringList& paths, bool recurse, const std::function<bool(const QString&)>& wanted,
                             bool filterFiles, TCliCommandLine& cli, BatchPlan* plan) {
  plan->treeRoot = treeRoot_;
  if (journalPath_) {
    journal_ = std::make_unique<TBatchJournal>();
    if (waitLock_) {
      // The wait message is printed once (while told is false), tries come 200 ms apart, and the
      // result turns false once a stop signal has arrived.
      journal_->setLockWait([&cli, this](bool told) {
        if (!told) cli.PrintError(QStringLiteral("waiting for the run using the journal %1").arg(*journalPath_));
        QThread::msleep(200);
        return CliStopSignal() == 0;
      });
    }
    journal_->setRetryFailed(retryFailed_);
    QString error;
    // The journal is opened before any input is taken, since Take looks each input up in it.
    if (!journal_->Open(*journalPath_, plan->destination, plan->existing != ExistingFiles::Number, &error)) {
      cli.PrintError(QStringLiteral("cannot use the journal %1").arg(error));
      return false;
    }
    if (journal_->retried() > 0)
      cli.PrintError(QStringLiteral("%1 input(s) with a failed output run again; their outputs removed")
                         .arg(journal_->retried()));
  }
  if (splitInto_) {
    splitter_ = std::make_unique<TShardListWriter>();
    QString error;
    if (!splitter_->Open(*splitInto_, splitShards_, nul_ ? '\0' : '\n', &error)) {
      cli.PrintError(error);
      return false;
    }
  }
  // A numbered list is one split-list wrote: the PATH arguments are in it.
  if (!numbered_)
    for (const QString& path : paths) Take(path, false, recurse, wanted, filterFiles, cli, plan);
  if (filesFrom_) {
    // One entry at a time: only the entries this run keeps stay in memory.
    // A shard list that cannot be written ends the reading too.
    QString error;
    bool splitFailed = false;
    int stoppedBy = 0;
    // -1 marks a failed split, a value no signal number has.
    const bool read = ReadInputList(
        *filesFrom_, nul_, [&splitFailed] { return splitFailed ? -1 : CliStopSignal(); },
        [&](const QByteArray& entry) {
          if (!splitFailed && !TakeEntry(entry, recurse, wanted, filterFiles, cli, plan)) splitFailed = true;
        },
        &stoppedBy, &error);
    // A failed split is handled first, whatever the reader itself returned.
    if (splitFailed) return SplitFailed(cli);
    if (!read) {
      cli.PrintError(error);
      return false;
    }
    // Run sees this and returns 128 + the signal.
    interrupted_ = stoppedBy;
    if (interrupted_ != 0) {
      // An interrupted split is never marked complete: its lists stay partial.
      plan->files.clear();
      plan->positions.clear();
      return true;
    }
  }
  if (splitter_) {
    QString error;
    // Finish is reached only after the whole list was read without a stop signal.
    if (!splitter_->Finish(&error)) {
      cli.PrintError(QStringLiteral("cannot write the shard lists: %1").arg(error));
      return false;
    }
  }
  if (journal_) {
    // Mend runs once the plan is complete, so it can tell this batch's inputs from those the
    // journal names that are not in it.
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

bool TCliScaleOptions::SplitFailed(TCliCommandLine& cli) {
  QString error;
  // Finish is called to fetch its error text; its own result is ignored and the call always
  // returns false.
  splitter_->Finish(&error);
  cli.PrintError(QStringLiteral("cannot write the shard lists: %1").arg(error));
  return false;
}

int TCliScaleOptions::Run(const BatchPlan& plan, const BatchLimits& limits, TCliCommandLine& cli) {
  // A stopped reading wins over everything below: neither the split summary nor the batch happens.
  if (interrupted_ != 0) {
    std::fprintf(stderr, "glyphora-cli: interrupted (%s)\n", ::strsignal(interrupted_));
    return 128 + interrupted_;
  }
  if (splitter_) {
    std::fprintf(stderr, "glyphora-cli split-list: %lld input(s) in %d shard list(s) in %s\n",
                 static_cast<long long>(splitter_->entries()), splitter_->shards(),
                 OutputLineText(*splitInto_).constData());
    // Entries skipped for lacking a position or lying outside ROOT fail the split.
    return outsideTree_ > 0 ? kExitFailed : kExitOk;
  }
  if (journal_ && journal_->skipped() > 0)
    cli.PrintError(QStringLiteral("%1 input(s) already done by the journal, skipped").arg(journal_->skipped()));
  int status = kExitOk;
  if (!plan.files.isEmpty()) {
    BatchLimits runLimits = limits;
    if (journal_) runLimits.oneInputHere = false;
    // The journal attaches to the runner before the batch starts, so it sees every output.
    status = RunCliBatch(plan, runLimits, [this, &plan](TBatchRunner& runner) {
      if (journal_) journal_->Attach(&runner, &plan);
    });
  } else if (shard_ && shard_->count > 1) {
    cli.PrintError(QStringLiteral("nothing to do in shard %1/%2").arg(shard_->index).arg(shard_->count));
  }
  if (journal_) {
    // A journal write error turns success into kExitFailed but leaves a failure or 128 + signal
    // status as it was.
    journal_->Sync();
    if (!journal_->writeError().isEmpty()) {
      cli.PrintError(journal_->writeError() + QStringLiteral("; the batch was stopped"));
      if (status == kExitOk) status = kExitFailed;
    }
  }
  // Skipped entries fail a run that otherwise succeeded.
  if (status == kExitOk && outsideTree_ > 0) status = kExitFailed;
  return status;
}
