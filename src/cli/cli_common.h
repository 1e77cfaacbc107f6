// What the batch commands of glyphora-cli share: the command line and its
// common options, the inputs named by PATH arguments, and one run of a batch
// with its printed results and exit status.
#pragma once

#include "batch/batch_runner.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Exit statuses of every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;         // some output was not written
inline constexpr int kExitUsage = 2;          // the command line is wrong
inline constexpr int kExitInterrupted = 130;  // 128 + the signal: 129 SIGHUP, 130 SIGINT, 143 SIGTERM

class TCliCommandLine {
 public:
  // Command: "rasterize", "vectorize", ... (for messages).
  explicit TCliCommandLine(const QString& command);

  QCommandLineParser& parser() { return parser_; }
  // --dest, --no-subfolders, --jobs and --max-memory, shared by the batch
  // commands. Also from here on SIGINT, SIGTERM and SIGHUP stop the batch
  // gently (see RunCliBatch) instead of ending the program at once.
  void AddBatchOptions();

  // Reads Args (the words after the command); "--" ends the options. False
  // after a usage error has been printed: the command then exits with
  // kExitUsage. A lone "--help" prints every option and ends the program.
  bool Parse(const QStringList& args);
  // What "--help" shows after "[options]" (default "[--] PATH..."), and a
  // text printed after the options (the choices of an argument).
  void SetHelpArguments(const QString& arguments, const QString& after = {}) {
    helpArguments_ = arguments;
    helpAfter_ = after;
  }

  // Prints "glyphora-cli COMMAND: Text" on standard error.
  void PrintError(const QString& text) const;
  // Prints the error and a pointer to --help; returns kExitUsage.
  int UsageError(const QString& text) const;

  // Values of the shared options, after Parse.
  std::optional<QString> destination() const;
  bool recurse() const { return !parser_.isSet(QStringLiteral("no-subfolders")); }
  int jobs() const { return jobs_; }  // 0: one per processor
  int memoryBudgetMb() const { return memoryBudgetMb_; }
  // Limits with the --max-memory budget (and a worker address space that fits it).
  BatchLimits WithBudget(BatchLimits limits) const;

  // A whole number of 1 or more; false after a usage error for Option.
  bool PositiveValue(const QString& option, int* out);

  // Prepares the destination (creating it when missing). False after the
  // problem has been printed: the command then exits with kExitFailed.
  bool PrepareDestination();

 private:
  QString helpArguments_ = QStringLiteral("[--] PATH...");
  QString helpAfter_;
  QString command_;
  QCommandLineParser parser_;
  int jobs_ = 0;
  int memoryBudgetMb_ = kDefaultMemoryBudgetMb;
};

// The stop signal (SIGINT, SIGTERM, SIGHUP) received since AddBatchOptions; 0: none.
int CliStopSignal();

// A path as one line of output: its bytes as they are on disk, except that a
// backslash becomes "\\", a line break "\n", other control characters and
// bytes that are not UTF-8 "\xHH", so every output stays one line.
QByteArray OutputLineText(const QString& path);

// The inputs of PATH arguments: folders are walked like "Add Folder"
// (subfolders too when Recurse) for files that Wanted accepts; other paths
// are taken as they stand, or, when FilterFiles, only when Wanted accepts
// them (the others are reported on standard error as skipped).
QStringList CollectInputs(const QStringList& paths, bool recurse, const std::function<bool(const QString&)>& wanted,
                          bool filterFiles, const TCliCommandLine& cli);

// Runs the plan: each written output on a line of standard output, each
// failure on standard error, in list order, then a summary line on standard
// error. Ctrl+C (or SIGTERM, SIGHUP) finishes the outputs in progress, starts
// no more, and the batch's temporary files go; a batch of one input is
// stopped at once instead (TBatchRunner::stop). Returns the exit status:
// kExitOk when every output was written (or skipped as asked), 128 + the
// signal after one, else kExitFailed. Prepare, when given, sees the runner
// before the batch starts (a journal attaches there).
int RunCliBatch(const BatchPlan& plan, const BatchLimits& limits,
                const std::function<void(TBatchRunner&)>& prepare = {});
