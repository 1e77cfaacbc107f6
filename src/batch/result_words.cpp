/*
 * Puts result codes into words. SourceOf gives each kind's English template; ResultText optionally
 * translates it, then fills its %1 and %2 from the code's fields; ResultTextSources lists every
 * template for the language files. The file also formats elapsed times and time limits, and builds
 * FailureSummary, a plain-English account of a BatchResult for logs.
 */
#include "batch/result_words.h"

#include "batch/batch_runner.h"

#include <QFileInfo>
#include <QLocale>

namespace {

// The English text of each kind; the fields go in as ResultText says.
const char* SourceOf(FailureKind kind) {
  // Every enumerator returns; the final "%1" only covers a value outside the enum.
  switch (kind) {
    case FailureKind::Message:
      return "%1";
    case FailureKind::NotSupported:
      return "Not an SVG file: nothing was rendered";
    case FailureKind::NoOutput:
      return "No output was made";
    case FailureKind::TempFolder:
      return "Cannot create a temporary folder in %1: %2";
    case FailureKind::WorkerStopped:
      return "The worker was stopped (%1)";
    case FailureKind::WorkerCrashed:
      return "The worker crashed (%1)";
    case FailureKind::WorkerExited:
      return "The worker ended unexpectedly (exit code %1)";
    case FailureKind::WorkerCannotStart:
      return "The worker program %1 cannot be started: %2";
    case FailureKind::WorkerBrokenAnswer:
      return "The worker sent a broken answer (%1)";
    case FailureKind::TimeLimit:
      return "Stopped after the time limit of %1 seconds";
    case FailureKind::RendererCrashed:
      return "The renderer crashed (%1)";
    case FailureKind::OutOfMemory:
      return "Out of memory (the limit is %1 MB)";
    case FailureKind::UnknownJobKind:
      return "Unknown job kind '%1'";
    case FailureKind::TracerNotFound:
      return "The tracer was not found: %1";
    case FailureKind::InputUnreadable:
      return "Cannot read the file: %1";
    case FailureKind::TracerCannotStart:
      return "The tracer could not be started: %1";
    case FailureKind::TracerTimeLimit:
      return "The tracer was stopped after the time limit of %1 seconds";
    case FailureKind::TracerCrashed:
      return "The tracer crashed";
    case FailureKind::TracerFailed:
      return "The tracer failed (exit code %1)";
    case FailureKind::TracerWroteNothing:
      return "The tracer wrote no SVG file";
    case FailureKind::ThumbnailUnreadable:
      return "The thumbnail cannot be read back";
  }
  return "%1";
}

const char* const kAfterEarlierSource = "Not made: an earlier output of this file failed (%1)";

// Leaves out Message, whose template "%1" has no words to translate. Any other kind missing here
// would have its text absent from the language files.
const FailureKind kAllKinds[] = {
    FailureKind::NotSupported,       FailureKind::NoOutput,
    FailureKind::TempFolder,         FailureKind::WorkerStopped,
    FailureKind::WorkerCrashed,      FailureKind::WorkerExited,
    FailureKind::WorkerCannotStart,  FailureKind::WorkerBrokenAnswer,
    FailureKind::TimeLimit,          FailureKind::RendererCrashed,
    FailureKind::OutOfMemory,        FailureKind::UnknownJobKind,
    FailureKind::TracerNotFound,     FailureKind::InputUnreadable,
    FailureKind::TracerCannotStart,  FailureKind::TracerTimeLimit,
    FailureKind::TracerCrashed,      FailureKind::TracerFailed,
    FailureKind::TracerWroteNothing, FailureKind::ThumbnailUnreadable,
};

// Without a translate function the English source is the result.
QString Words(const char* english, const TTranslate& translate) {
  const QString source = QString::fromUtf8(english);
  return translate ? translate(source) : source;
}

}  // namespace

// 'g' with six significant digits drops trailing zeros: 1500 ms gives "1.5", 300000 ms gives
// "300".
QString LimitSecondsText(qint64 ms) { return QString::number(static_cast<double>(ms) / 1000.0, 'g', 6); }

// The template is translated before the fields are filled in, so the translation must keep the
// same %1 and %2 placeholders.
QString ResultText(const ResultCode& code, const TTranslate& translate) {
  const QString text = Words(SourceOf(code.kind), translate);
  QString words;
  switch (code.kind) {
    // A Message code's detail is shown as it is and never passes through translate.
    case FailureKind::Message:
      words = code.detail;
      break;
    case FailureKind::NotSupported:
    case FailureKind::NoOutput:
    case FailureKind::TracerCrashed:
    case FailureKind::TracerWroteNothing:
    case FailureKind::ThumbnailUnreadable:
      words = text;
      break;
    case FailureKind::TempFolder:
    case FailureKind::WorkerCannotStart:
      words = text.arg(code.path, code.systemError);
      break;
    case FailureKind::WorkerStopped:
    case FailureKind::WorkerCrashed:
    case FailureKind::WorkerBrokenAnswer:
    case FailureKind::RendererCrashed:
    case FailureKind::UnknownJobKind:
      words = text.arg(code.detail);
      break;
    case FailureKind::WorkerExited:
    case FailureKind::OutOfMemory:
    case FailureKind::TracerFailed:
      words = text.arg(code.number);
      break;
    case FailureKind::TimeLimit:
    case FailureKind::TracerTimeLimit:
      // Limits are stored in milliseconds and shown in seconds: 30000 gives "Stopped after the
      // time limit of 30 seconds".
      words = text.arg(LimitSecondsText(code.number));
      break;
    case FailureKind::TracerNotFound:
      words = text.arg(code.path);
      break;
    case FailureKind::InputUnreadable:
    case FailureKind::TracerCannotStart:
      words = text.arg(code.systemError);
      break;
  }
  // What the failing program said last, in its own words.
  if (!code.context.isEmpty()) words += QStringLiteral(": ") + code.context;
  // The whole text, context included, goes inside the wrapper: "Not made: an earlier output of
  // this file failed (Stopped after the time limit of 30 seconds)".
  if (code.afterEarlierFailure) words = Words(kAfterEarlierSource, translate).arg(words);
  return words;
}

QList<const char*> ResultTextSources() {
  QList<const char*> sources;
  for (FailureKind kind : kAllKinds) sources << SourceOf(kind);
  // The wrapper's template is listed too, since ResultText translates it separately.
  sources << kAfterEarlierSource;
  return sources;
}

QString ElapsedText(quint32 elapsedMs, const QLocale& locale) {
  // A copy, so the caller's locale keeps its options. With grouping off, 12345678 ms gives
  // "12345.678 seconds" in an English locale; the word "seconds" is always English.
  QLocale l = locale;
  l.setNumberOptions(QLocale::OmitGroupSeparator);
  return l.toString(elapsedMs / 1000.0, 'f', 3) + QStringLiteral(" seconds");
}

QString ElapsedText(quint32 elapsedMs) { return ElapsedText(elapsedMs, QLocale()); }

QString FailureSummary(const BatchResult& result, int maxLines) {
  // Empty only when nothing failed, was skipped or was cancelled, and something was written or the
  // batch had no files. A batch of files that wrote nothing still gets a summary.
  if (result.failed == 0 && result.skipped == 0 && !result.cancelled && (result.written > 0 || result.files == 0))
    return {};
  QString text = QStringLiteral("Outputs written: %1. ").arg(result.written);
  if (result.skipped > 0) text += QStringLiteral("Skipped (the file existed): %1. ").arg(result.skipped);
  text += QStringLiteral("Failed: %1.").arg(result.failed);
  if (result.written == 0 && result.skipped == 0 && result.files > 0) text += QStringLiteral(" Nothing was written.");
  if (result.cancelled) {
    text += QStringLiteral("\nCancelled: %1 file(s) were not processed.").arg(result.notProcessed);
  }
  int shown = 0;
  for (const BatchFailure& f : result.failures) {
    // Once maxLines reasons are listed, a single count line closes the list: 25 failures with
    // maxLines 20 give 20 lines, then "... and 5 more.". With maxLines 0 only that count line
    // appears; a negative value never matches, so every failure is listed.
    if (shown == maxLines) {
      text += QStringLiteral("\n... and %1 more.").arg(result.failures.size() - shown);
      break;
    }
    // Only the input's file name is shown, not its folder.
    text += QStringLiteral("\n") + QFileInfo(f.source).fileName() + QStringLiteral(": ") + ResultText(f.reason);
    ++shown;
  }
  return text;
}
