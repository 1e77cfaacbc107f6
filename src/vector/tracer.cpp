/*
 * Builds the tracer program's command line from TraceOptions and runs it. Switches maps enumerated
 * choices, by 1-based position, to named values. TracerSettings lists numeric settings with range,
 * decimals and preset values. TracerSwitches turns both into argument pairs and ParseTracerSwitch
 * reads them back. RunCommandCaptured forks and execs a program with byte-exact arguments, keeps
 * the last 256 KiB of its combined output under an optional time limit, and reports whether it
 * started, timed out, died from a signal or exited with a code. VectorizeFile checks the
 * executable and source, deletes the target, runs the tracer in its own folder and turns the
 * result into a FailureKind, removing the target on every failure.
 */
#include "vector/tracer.h"

#include "batch/batch_runner.h"
#include "platform/platform.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <limits>
#include <vector>

namespace {

QString& TracerFolderOverride() {
  // Empty unless SetTracerFolderOverride has set it; empty means the folder beside the executable.
  static QString folder;
  return folder;
}

// Switch values by position 1, 2, ... of each box; position 0 adds nothing.
struct SwitchTable {
  const char* name;
  std::array<const char*, 4> values;
  // Member of TraceOptions holding the chosen position for this switch.
  int TraceOptions::*field;
};

const std::array<SwitchTable, 4>& Switches() {
  static const std::array<SwitchTable, 4> table = {{
      {"--preset", {"bw", "photo", "poster", "auto"}, &TraceOptions::Preset},
      {"--clustering", {"bw", "color-cluster", "watershed", nullptr}, &TraceOptions::Clustering},
      {"--hierarchical", {"cutout", "stacked", nullptr, nullptr}, &TraceOptions::Hierarchical},
      {"--mode", {"pixel", "polygon", "spline", nullptr}, &TraceOptions::Mode},
  }};
  return table;
}

const char* SwitchValue(const SwitchTable& s, int position) {
  // Example: --hierarchical at position 3 is within the four slots but holds nullptr, so, like 0
  // or 5, it adds no switch.
  if (position < 1 || position > static_cast<int>(s.values.size())) return nullptr;
  return s.values[static_cast<size_t>(position - 1)];
}

// NaN compares unequal to every number, so NormalizedTracerSetting's range check turns it into
// kTracerSettingUnset and no switch is written.
constexpr double kChosen = std::numeric_limits<double>::quiet_NaN();

// A setting's value as the tracer reads it: plain decimals, no exponent, no
// trailing zeros ("0.7", "16").
QString SettingText(const TracerSetting& setting, double value) {
  // Example: 0.7 with 2 decimals prints "0.70" and becomes "0.7"; 1 prints "1.00", becomes "1."
  // and then "1". Without a decimal point, 100 keeps its zeros.
  QString text = QString::number(value, 'f', setting.decimals);
  if (text.contains(QLatin1Char('.'))) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  }
  return text;
}

// Output kept from one run; a chatty tracer must not fill the memory.
constexpr qsizetype kMaxKeptOutput = 256 * 1024;

void RemoveFile(const QString& path) { ::unlink(platform::EncodeFileName(path).constData()); }

void AppendOutput(QByteArray& kept, const QByteArray& chunk) {
  kept += chunk;
  // Keeps the newest bytes: the oldest are dropped once the total passes the limit.
  if (kept.size() > kMaxKeptOutput) kept.remove(0, kept.size() - kMaxKeptOutput);
}

}  // namespace

QString TracerFolder() {
  if (!TracerFolderOverride().isEmpty()) return TracerFolderOverride();
  return platform::ExecutableDir() + QStringLiteral("/vtracer");
}

void SetTracerFolderOverride(const QString& folder) { TracerFolderOverride() = folder; }

QString TracerExecutablePath(const QString& tracerFolder) {
  return tracerFolder + QLatin1Char('/') + QLatin1String(kTracerProgramName);
}

const std::array<TracerSetting, 6>& TracerSettings() {
  // The values are those of the tracer's presets (tracer/src/options.cpp); the tracer's
  // README explains each setting at length.
  static const std::array<TracerSetting, 6> table = {{
      {"colors",
       "TracerColors",
       "Colours:",
       &TraceOptions::Colors,
       2,
       256,
       1,
       0,
       "The most colours the drawing may use; fewer are used when the picture needs fewer.",
       {32, kChosen, 24, 8, kChosen},
       "chosen per picture"},
      {"speckle",
       "TracerSpeckle",
       "Speckle size:",
       &TraceOptions::Speckle,
       0,
       100000,
       1,
       0,
       "Patches smaller than this many pixels are merged into their neighbours (0 keeps every pixel).",
       {kChosen, kChosen, kChosen, kChosen, kChosen},
       "by picture size"},
      {"corner-threshold",
       "TracerCornerThreshold",
       "Corner smoothness:",
       &TraceOptions::CornerThreshold,
       0,
       1.34,
       0.05,
       2,
       "How round corners become: 0 keeps every corner sharp, 1.34 rounds them all.",
       {0.7, 1, 1, 1, kChosen},
       "chosen per picture"},
      {"curve-tolerance",
       "TracerCurveTolerance",
       "Curve tolerance:",
       &TraceOptions::CurveTolerance,
       0,
       5,
       0.05,
       2,
       "How far, in pixels, a curve may stray from the outline when curves are joined; larger gives fewer, "
       "looser curves.",
       {0.2, 0.2, 0.4, 0.2, kChosen},
       "chosen per picture"},
      {"threshold",
       "TracerThreshold",
       "Black-and-white threshold:",
       &TraceOptions::Threshold,
       0,
       255,
       1,
       0,
       "In black and white, pixels at or below this brightness become black.",
       {kChosen, kChosen, kChosen, kChosen, kChosen},
       "from the picture"},
      {"precision",
       "TracerPrecision",
       "Coordinate decimals:",
       &TraceOptions::Precision,
       0,
       3,
       1,
       0,
       "Decimals written for each path coordinate: more follows the outline more closely but makes larger files.",
       {kChosen, 1, 1, 1, kChosen},
       "half pixels from 256 px"},
  }};
  return table;
}

const TracerSetting* FindTracerSetting(const QString& name) {
  for (const TracerSetting& s : TracerSettings())
    if (name == QLatin1String(s.name)) return &s;
  return nullptr;
}

double TracerPresetValue(const TraceOptions& options, const TracerSetting& setting) {
  // A preset outside 0 to kTracerPresetCount - 1 is read as kPresetNone, which also indexes
  // presetValues.
  const int preset = options.Preset >= 0 && options.Preset < kTracerPresetCount ? options.Preset : kPresetNone;
  // Position 1 of --mode is "pixel".
  const bool pixel = options.Mode == 1;
  const QLatin1String name(setting.name);
  // Pixel outlines: whole pixels always; without a preset also every pixel and up to
  // 64 colours.
  if (pixel && name == QLatin1String("precision")) return kChosen;
  // Example: pixel mode without a preset gives colors 64, speckle 0 and precision left to the
  // tracer.
  if (pixel && preset == kPresetNone && name == QLatin1String("colors")) return 64;
  if (pixel && preset == kPresetNone && name == QLatin1String("speckle")) return 0;
  return setting.presetValues[static_cast<size_t>(preset)];
}

QString TracerSettingTooltip(const TracerSetting& setting) {
  // Example for corner-threshold: the explanation, then " Range: 0 to 1.34."
  return QString::fromUtf8(setting.explanation) +
         QStringLiteral(" Range: %1 to %2.")
             .arg(SettingText(setting, setting.minimum), SettingText(setting, setting.maximum));
}

double NormalizedTracerSetting(const TracerSetting& setting, double value) {
  // Written as a negated comparison so that NaN also fails and comes back unset.
  if (!(value >= setting.minimum && value <= setting.maximum)) return kTracerSettingUnset;
  const double scale = std::pow(10.0, setting.decimals);
  // Rounded to the setting's decimals: 0.704 with 2 decimals gives 0.7, and 7.6 with 0 decimals
  // gives 8.
  return std::round(value * scale) / scale;
}

QStringList TracerSwitches(const TraceOptions& options) {
  QStringList out;
  for (const SwitchTable& s : Switches()) {
    // A position with no value writes nothing, so the tracer's own default applies.
    if (const char* value = SwitchValue(s, options.*(s.field))) {
      out << QLatin1String(s.name) << QLatin1String(value);
    }
  }
  for (const TracerSetting& s : TracerSettings()) {
    const double value = NormalizedTracerSetting(s, options.*(s.field));
    // Example: Colors 16 adds "--colors" and "16"; an unset or out-of-range value adds nothing.
    if (value != kTracerSettingUnset) out << QStringLiteral("--") + QLatin1String(s.name) << SettingText(s, value);
  }
  return out;
}

QString TracerSwitchText(const TraceOptions& options) {
  QString text;
  const QStringList parts = TracerSwitches(options);
  // Items are taken in name-value pairs, each pair led by a space: " --mode spline --colors 16".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    text += QLatin1Char(' ') + parts[i] + QLatin1Char(' ') + parts[i + 1];
  }
  return text;
}

QString TracerCommandLine(const QString& SourceFile, const QString& TargetFile, const TraceOptions& options) {
  const QChar q = QLatin1Char('"');
  // Shown to the user and stored as VectorizeResult's commandLine; the program itself runs with
  // TracerArguments.
  return QLatin1String(kTracerProgramName) + QStringLiteral(" -i ") + q + SourceFile + q + QStringLiteral(" -o ") + q +
         TargetFile + q + TracerSwitchText(options);
}

QStringList TracerArguments(const QString& SourceFile, const QString& TargetFile, const TraceOptions& options) {
  return QStringList{QStringLiteral("-i"), SourceFile, QStringLiteral("-o"), TargetFile} + TracerSwitches(options);
}

bool ParseTracerSwitch(const QString& option, const QString& value, TraceOptions* options, QString* error) {
  if (option.startsWith(QStringLiteral("--"))) {
    if (const TracerSetting* s = FindTracerSetting(option.mid(2))) {
      // Plain decimals only: no sign, exponent, "nan" or "inf".
      bool ok = !value.isEmpty() && !value.contains(QRegularExpression(QStringLiteral("[^0-9.]")));
      const double v = ok ? value.toDouble(&ok) : 0;
      const double normalized = ok ? NormalizedTracerSetting(*s, v) : kTracerSettingUnset;
      // Example: --colors 2.5 fails because colors takes whole numbers; --corner-threshold 0.704
      // is stored as 0.7.
      if (!ok || normalized == kTracerSettingUnset || (s->decimals == 0 && v != std::floor(v))) {
        if (error)
          *error = QStringLiteral("%1 needs %2 from %3 to %4, not '%5'")
                       .arg(option, QLatin1String(s->decimals == 0 ? "a whole number" : "a number"),
                            SettingText(*s, s->minimum), SettingText(*s, s->maximum), value);
        return false;
      }
      options->*(s->field) = normalized;
      return true;
    }
  }
  // An option that is not a numeric setting, "--" or not, is looked up among the enumerated
  // switches: "--mode spline" sets Mode to 3.
  for (const SwitchTable& s : Switches()) {
    if (option != QLatin1String(s.name)) continue;
    for (int pos = 1; pos <= static_cast<int>(s.values.size()); ++pos) {
      const char* v = SwitchValue(s, pos);
      if (v && value == QLatin1String(v)) {
        options->*(s.field) = pos;
        return true;
      }
    }
    if (error) *error = QStringLiteral("unknown value '%1' for %2").arg(value, option);
    return false;
  }
  // Matches neither table.
  if (error) *error = QStringLiteral("unknown tracer option %1").arg(option);
  return false;
}

CommandResult RunCommandCaptured(const QString& Program, const QStringList& Arguments, const QString& WorkingFolder,
                                  int TimeLimitMs) {
  CommandResult r;
  // Every word as the bytes it stands for: a file name that is not UTF-8
  // reaches the program as it is on disk (QProcess would replace those bytes).
  // All of it is made before the fork: the child only calls what is safe there.
  std::vector<QByteArray> words{platform::EncodeFileName(Program)};
  for (const QString& a : Arguments) words.push_back(platform::EncodeFileName(a));
  std::vector<char*> argv;
  for (QByteArray& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const QByteArray folder = platform::EncodeFileName(WorkingFolder);
  // A name without a slash is looked up on PATH by execvp; any path with a slash runs as given.
  const bool searchPath = !words.front().contains('/');

  int output[2] = {-1, -1}, execFailed[2] = {-1, -1};
  // Both ends are close-on-exec: a successful exec closes the child's end of execFailed, and a
  // failed one writes errno into it.
  if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(execFailed, O_CLOEXEC) != 0) {
    r.error = platform::ErrorText(errno);
    for (int fd : {output[0], output[1], execFailed[0], execFailed[1]})
      if (fd >= 0) ::close(fd);
    return r;
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child must never outlive us: a killed worker takes its tracer along.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, the child has already been reparented and would
    // never be killed with it.
    if (::getppid() != parent) ::_exit(127);
    // The tracer reads no input: it gets an empty standard input, never ours.
    const int none = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (none >= 0) ::dup2(none, STDIN_FILENO);
    ::dup2(output[1], STDOUT_FILENO);
    ::dup2(output[1], STDERR_FILENO);
    // Signals we ignore or block would stay so across exec.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    // SIGKILL and SIGSTOP cannot be changed, so they are skipped.
    for (int sig = 1; sig < NSIG; ++sig)
      if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
    sigset_t all;
    sigemptyset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    // A failed chdir falls through to the errno report, just like a failed exec.
    if (folder.isEmpty() || ::chdir(folder.constData()) == 0) {
      if (searchPath)
        ::execvp(argv[0], argv.data());
      else
        ::execv(argv[0], argv.data());
    }
    const int err = errno;
    // If this write fails, the parent reads no error and counts the run as started.
    [[maybe_unused]] const ssize_t n = ::write(execFailed[1], &err, sizeof err);
    ::_exit(127);
  }
  // errno is saved now, before the close calls below can change it.
  const int forkErr = errno;
  ::close(output[1]);
  ::close(execFailed[1]);
  if (pid < 0) {
    ::close(output[0]);
    ::close(execFailed[0]);
    r.error = platform::ErrorText(forkErr);
    return r;
  }
  int childErr = 0;
  ssize_t got;
  // Blocks until the child writes an errno or its end closes on exec or exit; that end of file
  // needs the parent's own write end closed first.
  do got = ::read(execFailed[0], &childErr, sizeof childErr);
  while (got < 0 && errno == EINTR);
  ::close(execFailed[0]);
  int status = 0;
  const auto reap = [&] {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  };
  // A complete int means exec failed: the child is reaped so it is not left a zombie.
  if (got == static_cast<ssize_t>(sizeof childErr)) {
    reap();
    ::close(output[0]);
    r.error = platform::ErrorText(childErr);
    return r;
  }
  r.started = true;

  QByteArray kept;
  char buf[1 << 16];
  ::fcntl(output[0], F_SETFL, ::fcntl(output[0], F_GETFL) | O_NONBLOCK);
  const auto drain = [&] {  // reads what is there; false at the end of the output
    for (;;) {
      const ssize_t n = ::read(output[0], buf, sizeof buf);
      if (n > 0) {
        AppendOutput(kept, QByteArray(buf, n));
      } else if (n < 0 && errno == EINTR) {
      } else {
        // EAGAIN means the pipe is open but empty (true); end of file or any other error means the
        // output is over (false).
        return n < 0 && errno == EAGAIN;
      }
    }
  };
  QElapsedTimer clock;
  clock.start();
  bool ended = false;      // reaped
  bool outputOpen = true;  // it may still write
  for (;;) {
    // Without a time limit, the loop still wakes every second to check whether the child has
    // ended.
    int wait = 1000;
    if (TimeLimitMs > 0) {
      const qint64 left = TimeLimitMs - clock.elapsed();
      if (left <= 0) {
        r.timedOut = true;
        ::kill(pid, SIGKILL);
        // The killed child is collected by reap after the loop.
        break;
      }
      // Example: a 5000 ms limit with 4300 ms elapsed waits at most 700 ms.
      wait = static_cast<int>(std::min<qint64>(left, 1000));
    }
    if (outputOpen) {
      pollfd p{output[0], POLLIN, 0};
      const int ready = ::poll(&p, 1, wait);
      if (ready > 0 && !drain()) outputOpen = false;
      // After data, or after an interrupted poll, the loop reads again before checking for exit;
      // only a poll timeout or the end of output goes on to waitpid.
      if (ready != 0 && outputOpen) continue;  // more to read first
    } else {
      ::poll(nullptr, 0, std::min(wait, 20));  // its output has ended: it is ending
    }
    // Something it started may hold the output open after it has ended.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      // Collects anything written between the last read and the exit.
      if (outputOpen) drain();
      ended = true;
      break;
    }
  }
  ::close(output[0]);
  // Blocking wait for a child killed on timeout, or one not yet collected.
  if (!ended) reap();
  r.output = QString::fromLocal8Bit(kept);
  // A child killed for running out of time is reported as timed out, not as crashed.
  r.crashed = !r.timedOut && WIFSIGNALED(status);
  // -1 whenever the child did not exit normally.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

VectorizeResult VectorizeFile(const QString& SourceFile, const QString& TargetFile, const TraceOptions& options,
                               const QString& tracerFolder, int TimeLimitMs, int memoryBudgetMb) {
  VectorizeResult v;
  const QString exe = TracerExecutablePath(tracerFolder);
  // The tracer must be a regular file the process may execute.
  if (!platform::IsRegularFile(exe) || ::access(platform::EncodeFileName(exe).constData(), X_OK) != 0) {
    v.failure = ResultCode{FailureKind::TracerNotFound, exe, {}, {}, {}, 0};
    return v;
  }
  if (const QString problem = platform::RegularFileProblem(SourceFile); !problem.isEmpty()) {
    v.failure = ResultCode{FailureKind::InputUnreadable, SourceFile, problem, {}, {}, 0};
    return v;
  }
  RemoveFile(TargetFile);  // a leftover must never pass for this run's drawing

  // The tracer runs in its own folder: relative paths must not be read from there.
  const QString source = platform::AbsolutePath(SourceFile);
  const QString target = platform::AbsolutePath(TargetFile);
  v.commandLine = TracerCommandLine(source, target, options);
  QStringList arguments = TracerArguments(source, target, options);
  // The tracer's own default is the batch's: the switch only for another budget.
  if (memoryBudgetMb > 0 && memoryBudgetMb != kDefaultMemoryBudgetMb)
    arguments << QStringLiteral("--max-memory") << QString::number(memoryBudgetMb);
  if (options.DownscaleToBudget) arguments << QString::fromLatin1(kDownscaleSwitch);
  if (options.MaxPixels > 0) arguments << QStringLiteral("--max-pixels") << QString::number(options.MaxPixels);
  const CommandResult run = RunCommandCaptured(exe, arguments, tracerFolder, TimeLimitMs);
  v.output = run.output;
  // The last non-blank line of output, at most 300 characters, for the failure report: "a\nerror:
  // x\n" gives "error: x".
  const QString lastLine = run.output.trimmed().section(QLatin1Char('\n'), -1).trimmed().left(300);
  // Checked in order: start failure, time limit, signal, exit code, then missing output; only a
  // run passing all five is ok.
  if (!run.started) {
    v.failure = ResultCode{FailureKind::TracerCannotStart, exe, run.error, {}, {}, 0};
  } else if (run.timedOut) {
    v.failure = ResultCode{FailureKind::TracerTimeLimit, {}, {}, {}, {}, TimeLimitMs};
  } else if (run.crashed) {
    v.failure = ResultCode{FailureKind::TracerCrashed, {}, {}, {}, lastLine, 0};
  } else if (run.exitCode != 0) {
    v.failure = ResultCode{FailureKind::TracerFailed, {}, {}, {}, lastLine, run.exitCode};
  } else if (!platform::IsRegularFile(TargetFile)) {
    v.failure = ResultCode{FailureKind::TracerWroteNothing, {}, {}, {}, lastLine, 0};
  } else {
    v.ok = true;
    return v;
  }
  RemoveFile(TargetFile);  // a half-written drawing is not a result
  return v;
}
