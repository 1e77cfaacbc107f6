/*
 * Converts a ResultCode to and from the worker protocol's JSON. The kind travels as a fixed word
 * from kKindWords, each other field only when it is set, plus the English text from ResultText.
 * Reading maps the word back to its kind; a word not in the table gives a Message code holding
 * that text, so a code from a differing worker still reads as words.
 */
#include "batch/result_codes.h"

#include "batch/result_words.h"

#include <initializer_list>
#include <utility>

namespace {

// One table serves both directions. A kind missing from it is written without a "kind" key, and on
// reading it comes back as a Message code carrying its text.
const std::initializer_list<std::pair<FailureKind, const char*>> kKindWords = {
    {FailureKind::Message, "message"},
    {FailureKind::NotSupported, "notSupported"},
    {FailureKind::NoOutput, "noOutput"},
    {FailureKind::TempFolder, "tempFolder"},
    {FailureKind::WorkerStopped, "workerStopped"},
    {FailureKind::WorkerCrashed, "workerCrashed"},
    {FailureKind::WorkerExited, "workerExited"},
    {FailureKind::WorkerCannotStart, "workerCannotStart"},
    {FailureKind::WorkerBrokenAnswer, "workerBrokenAnswer"},
    {FailureKind::TimeLimit, "timeLimit"},
    {FailureKind::RendererCrashed, "rendererCrashed"},
    {FailureKind::OutOfMemory, "outOfMemory"},
    {FailureKind::UnknownJobKind, "unknownJobKind"},
    {FailureKind::TracerNotFound, "tracerNotFound"},
    {FailureKind::InputUnreadable, "inputUnreadable"},
    {FailureKind::TracerCannotStart, "tracerCannotStart"},
    {FailureKind::TracerTimeLimit, "tracerTimeLimit"},
    {FailureKind::TracerCrashed, "tracerCrashed"},
    {FailureKind::TracerFailed, "tracerFailed"},
    {FailureKind::TracerWroteNothing, "tracerWroteNothing"},
    {FailureKind::ThumbnailUnreadable, "thumbnailUnreadable"},
};

const QString kKind = QStringLiteral("kind");
const QString kPath = QStringLiteral("path");
const QString kSystemError = QStringLiteral("systemError");
const QString kDetail = QStringLiteral("detail");
const QString kContext = QStringLiteral("context");
const QString kNumber = QStringLiteral("number");
const QString kAfterEarlier = QStringLiteral("afterEarlierFailure");
const QString kText = QStringLiteral("text");

}  // namespace

QJsonObject ResultCodeToJson(const ResultCode& code) {
  QJsonObject json;
  for (const auto& [kind, word] : kKindWords)
    if (kind == code.kind) json[kKind] = QLatin1String(word);
  if (!code.path.isEmpty()) json[kPath] = code.path;
  if (!code.systemError.isEmpty()) json[kSystemError] = code.systemError;
  if (!code.detail.isEmpty()) json[kDetail] = code.detail;
  if (!code.context.isEmpty()) json[kContext] = code.context;
  // JSON numbers are doubles, so magnitudes beyond 2^53 lose precision on the way.
  if (code.number != 0) json[kNumber] = static_cast<double>(code.number);
  if (code.afterEarlierFailure) json[kAfterEarlier] = true;
  // For a reader that does not know the kind.
  json[kText] = ResultText(code);
  return json;
}

ResultCode ResultCodeFromJson(const QJsonObject& json) {
  const QString word = json.value(kKind).toString();
  for (const auto& [kind, w] : kKindWords) {
    // The first entry whose word matches decides the kind.
    if (word != QLatin1String(w)) continue;
    ResultCode code;
    code.kind = kind;
    code.path = json.value(kPath).toString();
    code.systemError = json.value(kSystemError).toString();
    code.detail = json.value(kDetail).toString();
    code.context = json.value(kContext).toString();
    // A missing number reads as 0, which matches the writer leaving out a zero.
    code.number = static_cast<qint64>(json.value(kNumber).toDouble());
    code.afterEarlierFailure = json.value(kAfterEarlier).toBool();
    return code;
  }
  // For an unknown or missing kind the text becomes the detail; with no text as well, the detail
  // is empty.
  return MessageCode(json.value(kText).toString());
}
