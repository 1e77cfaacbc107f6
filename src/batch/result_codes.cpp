#include "batch/result_codes.h"

#include "batch/result_words.h"

#include <initializer_list>
#include <utility>

namespace {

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
    {FailureKind::DrawingUnreadable, "drawingUnreadable"},
    {FailureKind::NotADrawing, "notADrawing"},
    {FailureKind::SizeNotPositive, "sizeNotPositive"},
    {FailureKind::PictureTooLarge, "pictureTooLarge"},
    {FailureKind::PictureNoMemory, "pictureNoMemory"},
    {FailureKind::EncodeNoMemory, "encodeNoMemory"},
    {FailureKind::OutputCannotCreate, "outputCannotCreate"},
    {FailureKind::OutputCannotWrite, "outputCannotWrite"},
    {FailureKind::UnknownExtension, "unknownExtension"},
    {FailureKind::GrayscaleVectorPdf, "grayscaleVectorPdf"},
    {FailureKind::NotAColour, "notAColour"},
};

const QString kKind = QStringLiteral("kind");
const QString kPath = QStringLiteral("path");
const QString kSystemError = QStringLiteral("systemError");
const QString kDetail = QStringLiteral("detail");
const QString kContext = QStringLiteral("context");
const QString kNumber = QStringLiteral("number");
const QString kAfterEarlier = QStringLiteral("afterEarlierFailure");
const QString kText = QStringLiteral("text");
const QString kWidth = QStringLiteral("width");
const QString kHeight = QStringLiteral("height");
const QString kLimit = QStringLiteral("limit");

}  // namespace

QJsonObject ResultCodeToJson(const ResultCode& code) {
  QJsonObject json;
  for (const auto& [kind, word] : kKindWords)
    if (kind == code.kind) json[kKind] = QLatin1String(word);
  if (!code.path.isEmpty()) json[kPath] = code.path;
  if (!code.systemError.isEmpty()) json[kSystemError] = code.systemError;
  if (!code.detail.isEmpty()) json[kDetail] = code.detail;
  if (!code.context.isEmpty()) json[kContext] = code.context;
  if (code.number != 0) json[kNumber] = static_cast<double>(code.number);
  if (code.afterEarlierFailure) json[kAfterEarlier] = true;
  if (code.width != 0) json[kWidth] = code.width;
  if (code.height != 0) json[kHeight] = code.height;
  if (code.limit != 0) json[kLimit] = static_cast<double>(code.limit);
  // For a reader that does not know the kind.
  json[kText] = ResultText(code);
  return json;
}

ResultCode ResultCodeFromJson(const QJsonObject& json) {
  const QString word = json.value(kKind).toString();
  for (const auto& [kind, w] : kKindWords) {
    if (word != QLatin1String(w)) continue;
    ResultCode code;
    code.kind = kind;
    code.path = json.value(kPath).toString();
    code.systemError = json.value(kSystemError).toString();
    code.detail = json.value(kDetail).toString();
    code.context = json.value(kContext).toString();
    code.number = static_cast<qint64>(json.value(kNumber).toDouble());
    code.afterEarlierFailure = json.value(kAfterEarlier).toBool();
    code.width = json.value(kWidth).toInt();
    code.height = json.value(kHeight).toInt();
    code.limit = static_cast<qint64>(json.value(kLimit).toDouble());
    return code;
  }
  return MessageCode(json.value(kText).toString());
}
