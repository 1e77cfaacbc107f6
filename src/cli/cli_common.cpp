#include "cli/cli_common.h"

#include "batch/destination.h"
#include "batch/output_folders.h"
#include "batch/output_naming.h"
#include "batch/result_words.h"
#include "lists/folder_scan.h"
#include "platform/platform.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<int> gStopSignal{0};
extern "C" void OnStopSignal(int sig) { gStopSignal = sig; }

void InstallStopSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

QByteArray Local(const QString& text) { return text.toLocal8Bit(); }
QByteArray FileName(const QString& path) { return OutputLineText(path); }
// Messages name paths too: written as the output lines write them, so a name
// reads the same in both and its bytes that are not UTF-8 show as "\xHH".
QByteArray MessageText(const QString& text) { return OutputLineText(text); }

}  // namespace

TCliCommandLine::TCliCommandLine(const QString& command) : command_(command) {
  parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser_.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
}

void TCliCommandLine::AddBatchOptions() {
  InstallStopSignalHandlers();
  parser_.addOptions({
      {QStringLiteral("max-memory"),
       QStringLiteral("Memory budget of one picture in MB (default 1024): larger pictures are refused."),
       QStringLiteral("MB")},
      {QStringLiteral("dest"), QStringLiteral("Folder of the outputs (made when missing); default: beside each input."),
       QStringLiteral("DIR")},
      {QStringLiteral("no-subfolders"), QStringLiteral("Do not walk the subfolders of a folder given.")},
      {QStringLiteral("jobs"), QStringLiteral("Inputs worked on at a time; default: the number of processors."),
       QStringLiteral("N")},
  });
}

bool TCliCommandLine::Parse(const QStringList& args) {
  // "COMMAND --help": every option this command's parser knows, from the
  // parser itself, so no option can be missing from it.
  if (args.size() == 1 && (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h"))) {
    QString help = parser_.helpText();
    help.replace(QRegularExpression(QStringLiteral("^Usage: \\S+")),
                 QStringLiteral("Usage: glyphora-cli ") + command_);
    help.replace(QStringLiteral("[options]"), QStringLiteral("[options] ") + helpArguments_);
    if (!helpAfter_.isEmpty()) help += QLatin1Char('\n') + helpAfter_;
    std::fputs(Local(help).constData(), stdout);
    std::fflush(stdout);
    std::_Exit(kExitOk);
  }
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
  if (parser_.optionNames().contains(QStringLiteral("max-memory")) &&
      !PositiveValue(QStringLiteral("max-memory"), &memoryBudgetMb_))
    return false;
  return true;
}

BatchLimits TCliCommandLine::WithBudget(BatchLimits limits) const {
  limits.memoryBudgetMb = memoryBudgetMb_;
  limits.memoryLimitMb = WorkerMemoryLimitMbFor(memoryBudgetMb_);
  return limits;
}

int CliStopSignal() { return gStopSignal.load(); }

QByteArray OutputLineText(const QString& path) {
  QByteArray out;
  out.reserve(path.size());
  qsizetype plain = 0;  // start of the characters not yet written
  auto flush = [&](qsizetype upTo) { out += QStringView(path).mid(plain, upTo - plain).toUtf8(); };
  auto hex = [&out](unsigned c) { out += "\\x" + QByteArray::number(c, 16).rightJustified(2, '0'); };
  for (qsizetype i = 0; i < path.size(); ++i) {
    const char16_t c = path[i].unicode();
    const bool notUtf8 = c >= 0xDC80 && c <= 0xDCFF && !(i > 0 && path[i - 1].isHighSurrogate());
    if (!notUtf8 && c != u'\\' && c >= 0x20 && c != 0x7F) continue;
    flush(i);
    plain = i + 1;
    if (notUtf8)
      hex(c - 0xDC00);  // the byte as it is on disk
    else if (c == u'\\')
      out += "\\\\";
    else if (c == u'\n')
      out += "\\n";
    else
      hex(c);
  }
  flush(path.size());
  return out;
}

void TCliCommandLine::PrintError(const QString& text) const {
  std::fprintf(stderr, "glyphora-cli %s: %s\n", Local(command_).constData(), MessageText(text).constData());
}

int TCliCommandLine::UsageError(const QString& text) const {
  PrintError(text);
  std::fputs("(see glyphora-cli --help)\n", stderr);
  return kExitUsage;
}

std::optional<QString> TCliCommandLine::destination() const {
  if (!parser_.isSet(QStringLiteral("dest"))) return std::nullopt;
  return parser_.value(QStringLiteral("dest"));
}

bool TCliCommandLine::PositiveValue(const QString& option, int* out) {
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

bool TCliCommandLine::PrepareDestination() {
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
  // The system's own reason when there is one ("Permission denied").
  if (const QString reason = dest->trimmed().isEmpty() ? QString() : FolderWriteProblem(*dest); !reason.isEmpty()) {
    PrintError(QStringLiteral("cannot write to %1: %2").arg(*dest, reason));
    return false;
  }
  const QString problem = DestinationProblemText(check);
  PrintError(dest->isEmpty() ? problem : QStringLiteral("\"%1\": %2").arg(*dest, problem));
  return false;
}

QStringList CollectInputs(const QStringList& paths, bool recurse, const std::function<bool(const QString&)>& wanted,
                          bool filterFiles, const TCliCommandLine& cli) {
  QStringList inputs;
  for (const QString& p : paths) {
    if (platform::IsFolder(p)) {
      inputs += ScanFolder(p, wanted, [recurse] { return recurse; });
    } else if (!filterFiles || wanted(p)) {
      inputs << p;
    } else {
      cli.PrintError(QStringLiteral("%1: skipped, not a supported picture type").arg(p));
    }
  }
  return inputs;
}

namespace {

QByteArray FailureLine(const BatchFailure& f, const QJsonObject& info) {
  const QByteArray source = FileName(f.source);
  if (f.notSupported) return "glyphora-cli: " + source + ": not an SVG file, skipped\n";
  if (info.contains(QStringLiteral("width")))
    return "glyphora-cli: " + source + " (" + QByteArray::number(info.value(QStringLiteral("width")).toInt()) + "x" +
           QByteArray::number(info.value(QStringLiteral("height")).toInt()) +
           "): " + MessageText(ResultText(f.reason)) + "\n";
  return "glyphora-cli: " + source + ": " + MessageText(ResultText(f.reason)) + "\n";
}

// The summary up to the elapsed time.
QByteArray SummaryHead(const BatchResult& r) {
  const QByteArray skipped =
      r.skipped > 0 ? QByteArray(", ") + QByteArray::number(r.skipped) + " skipped" : QByteArray();
  return QByteArray::number(r.files) + " file(s), " + QByteArray::number(r.written) + " output(s) written" + skipped +
         ", " + QByteArray::number(r.failed) + " failed, ";
}

}  // namespace

int RunCliBatch(const BatchPlan& plan, const BatchLimits& limits, const std::function<void(TBatchRunner&)>& prepare) {
  // Every output folder takes new files, or nothing starts.
  if (const QList<FolderProblem> folders = UnwritableOutputFolders(plan); !folders.isEmpty()) {
    for (const FolderProblem& f : folders)
      std::fprintf(stderr, "glyphora-cli: cannot write to %s: %s\n", FileName(f.folder).constData(),
                   Local(f.reason).constData());
    return kExitFailed;
  }
  TBatchRunner runner;
  if (prepare) prepare(runner);
  QObject::connect(&runner, &TBatchRunner::outputWritten, [](int, const QString& path, const QJsonObject& info) {
    std::printf("%s\n", FileName(path).constData());
    std::fflush(stdout);
    // A picture traced scaled down to fit the memory budget says so.
    if (const QString note = info.value(QStringLiteral("note")).toString(); !note.isEmpty())
      std::fprintf(stderr, "glyphora-cli: %s: %s\n", FileName(path).constData(), Local(note).constData());
    if (info.value(QStringLiteral("nameShortened")).toBool())
      std::fprintf(stderr, "glyphora-cli: %s: the name was shortened to fit the file system's limit of %d bytes\n",
                   FileName(path).constData(), kMaxFileNameBytes);
  });
  QObject::connect(&runner, &TBatchRunner::outputFailed, [](const BatchFailure& f, const QJsonObject& info) {
    std::fputs(FailureLine(f, info).constData(), stderr);
  });
  // When the one drawing of a batch run in this process takes it down, the
  // same lines as any failure and the summary are what remains.
  LastWords lastWords;
  lastWords.text = [](const BatchFailure& f, const BatchResult& r) { return FailureLine(f, {}) + SummaryHead(r); };
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  lastWords.decimalPoint = Local(locale.decimalPoint());
  lastWords.tail = " seconds\n";
  runner.setLastWords(lastWords);
  QObject::connect(&runner, &TBatchRunner::outputSkipped, [](int, const QString& path) {
    std::fprintf(stderr, "glyphora-cli: %s: exists, skipped\n", FileName(path).constData());
  });
  // A stopping signal finishes the outputs in progress, like "Cancel" in the
  // window; the runner then reaps its workers and removes its temporary folder.
  QTimer interruptPoll;
  // With a single input, the output in progress is all there is: it is
  // stopped rather than waited for.
  const bool oneInput = plan.files.size() == 1;
  QObject::connect(&interruptPoll, &QTimer::timeout, &runner, [&runner, oneInput] {
    if (gStopSignal.load() == 0) return;
    if (oneInput)
      runner.stop();
    else
      runner.cancel();
  });
  interruptPoll.start(50);
  const BatchResult r = runner.runToEnd(plan, limits);
  std::fputs((SummaryHead(r) + Local(ElapsedText(r.elapsedMs)) + "\n").constData(), stderr);
  if (const int sig = gStopSignal.load(); sig != 0) {
    std::fprintf(stderr, "glyphora-cli: interrupted (%s)\n", ::strsignal(sig));
    return 128 + sig;
  }
  // Outputs left alone on request are no failure.
  return (r.failed == 0 && r.written + r.skipped > 0) ? kExitOk : kExitFailed;
}
