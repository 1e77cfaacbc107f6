#include "cli/cli_common.h"

#include "batch/destination.h"
#include "lists/folder_scan.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

std::atomic<bool> gInterrupted{false};
extern "C" void OnInterrupt(int) { gInterrupted = true; }

QByteArray Local(const QString& text) { return text.toLocal8Bit(); }
QByteArray FileName(const QString& path) { return QFile::encodeName(path); }

}  // namespace

CliCommandLine::CliCommandLine(const QString& command) : command_(command) {
  parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser_.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
}

void CliCommandLine::AddBatchOptions() {
  parser_.addOptions({
      {QStringLiteral("dest"), QStringLiteral("Folder of the outputs (made when missing); default: beside each input."),
       QStringLiteral("DIR")},
      {QStringLiteral("no-subfolders"), QStringLiteral("Do not walk the subfolders of a folder given.")},
      {QStringLiteral("jobs"), QStringLiteral("Inputs worked on at a time; default: the number of processors."),
       QStringLiteral("N")},
  });
}

bool CliCommandLine::Parse(const QStringList& args) {
  // The parser expects the program's name first.
  if (!parser_.parse(QStringList{QStringLiteral("glyphora-cli")} + args)) {
    const QStringList unknown = parser_.unknownOptionNames();
    UsageError(unknown.isEmpty() ? parser_.errorText()
                                 : QStringLiteral("unknown option %1%2")
                                       .arg(unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--"),
                                            unknown.first()));
    return false;
  }
  if (parser_.optionNames().contains(QStringLiteral("jobs")) && parser_.isSet(QStringLiteral("jobs")) &&
      !PositiveValue(QStringLiteral("jobs"), &jobs_))
    return false;
  return true;
}

void CliCommandLine::PrintError(const QString& text) const {
  std::fprintf(stderr, "glyphora-cli %s: %s\n", Local(command_).constData(), Local(text).constData());
}

int CliCommandLine::UsageError(const QString& text) const {
  PrintError(text);
  std::fputs("(see glyphora-cli --help)\n", stderr);
  return kExitUsage;
}

std::optional<QString> CliCommandLine::destination() const {
  if (!parser_.isSet(QStringLiteral("dest"))) return std::nullopt;
  return parser_.value(QStringLiteral("dest"));
}

bool CliCommandLine::PositiveValue(const QString& option, int* out) {
  const QString value = parser_.value(option);
  bool ok = false;
  const int n = value.toInt(&ok);
  if (!ok || n <= 0) {
    UsageError(QStringLiteral("--%1 needs a positive whole number, not '%2'").arg(option, value));
    return false;
  }
  *out = n;
  return true;
}

bool CliCommandLine::PrepareDestination() {
  const std::optional<QString> dest = destination();
  if (!dest) return true;
  DestinationCheck check = ::PrepareDestination(*dest);
  // Shards of one batch check the same folder at the same moment, and the
  // probe file of one makes the folder look unwritable to another for an
  // instant: look again before giving up.
  for (int i = 0; check == DestinationCheck::NotWritable && i < 20; ++i) {
    QThread::msleep(static_cast<unsigned long>(5 + i));
    check = ::PrepareDestination(*dest);
  }
  if (check == DestinationCheck::Ok) return true;
  const QString problem = DestinationProblemText(check);
  PrintError(dest->isEmpty() ? problem : QStringLiteral("%1: %2").arg(*dest, problem));
  return false;
}

QStringList CollectInputs(const QStringList& paths, bool recurse, const std::function<bool(const QString&)>& wanted,
                          bool filterFiles, const CliCommandLine& cli) {
  QStringList inputs;
  for (const QString& p : paths) {
    if (QFileInfo(p).isDir()) {
      inputs += ScanFolder(p, wanted, [recurse] { return recurse; });
    } else if (!filterFiles || wanted(p)) {
      inputs << p;
    } else {
      cli.PrintError(QStringLiteral("%1: skipped, not a supported picture type").arg(p));
    }
  }
  return inputs;
}

int RunCliBatch(const TBatchPlan& plan, const TBatchLimits& limits, const std::function<void(TBatchRunner&)>& prepare) {
  TBatchRunner runner;
  if (prepare) prepare(runner);
  QObject::connect(&runner, &TBatchRunner::outputWritten, [](int, const QString& path) {
    std::printf("%s\n", FileName(path).constData());
    std::fflush(stdout);
  });
  QObject::connect(&runner, &TBatchRunner::outputFailed, [](const TBatchFailure& f, const QJsonObject& info) {
    const QByteArray source = FileName(f.source);
    if (f.notSupported) {
      std::fprintf(stderr, "glyphora-cli: %s: not an SVG file, skipped\n", source.constData());
    } else if (info.contains(QStringLiteral("width"))) {
      std::fprintf(stderr, "glyphora-cli: %s (%dx%d): %s\n", source.constData(),
                   info.value(QStringLiteral("width")).toInt(), info.value(QStringLiteral("height")).toInt(),
                   Local(f.reason).constData());
    } else {
      std::fprintf(stderr, "glyphora-cli: %s: %s\n", source.constData(), Local(f.reason).constData());
    }
  });
  // Ctrl+C finishes the outputs in progress, like "Cancel" in the window.
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  QTimer interruptPoll;
  QObject::connect(&interruptPoll, &QTimer::timeout, &runner, [&runner] {
    if (gInterrupted.load()) runner.cancel();
  });
  interruptPoll.start(50);
  const TBatchResult r = runner.runToEnd(plan, limits);
  std::fprintf(stderr, "%d file(s), %d output(s) written, %d failed, %s\n", r.files, r.written, r.failed,
               Local(ElapsedText(r.elapsedMs)).constData());
  if (r.cancelled || gInterrupted.load()) {
    std::fputs("glyphora-cli: interrupted\n", stderr);
    return kExitInterrupted;
  }
  return (r.failed == 0 && r.written > 0) ? kExitOk : kExitFailed;
}
