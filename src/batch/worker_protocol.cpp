/*
 * Translates the batch messages between their typed form and JSON, and frames the JSON for the
 * pipes between runner and workers. A sender goes Message, ToJson, EncodeFrame (Encode does both);
 * a receiver appends pipe bytes to a TFrameReader and calls Next until it returns false, which
 * cuts one frame, parses it and hands the object to FromJson. Both directions share the key and
 * name strings below.
 */
#include "batch/worker_protocol.h"

#include "platform/platform.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace batchproto {

namespace {

// Every key of the protocol, once.
const QString kType = QStringLiteral("type");
const QString kKind = QStringLiteral("kind");
const QString kIndex = QStringLiteral("index");
const QString kSource = QStringLiteral("source");
const QString kTempBase = QStringLiteral("tempBase");
const QString kExtension = QStringLiteral("extension");
const QString kOptions = QStringLiteral("options");
const QString kOutcome = QStringLiteral("outcome");
const QString kTemp = QStringLiteral("temp");
const QString kMessage = QStringLiteral("message");
const QString kLog = QStringLiteral("log");
const QString kInfo = QStringLiteral("info");
const QString kCancelled = QStringLiteral("cancelled");

const QString kJob = QStringLiteral("job");
const QString kCancel = QStringLiteral("cancel");
const QString kOutput = QStringLiteral("output");
const QString kDone = QStringLiteral("done");

// Values of kOutcome; a name the reader does not know reads as Failed.
const QString kWritten = QStringLiteral("written");
const QString kFailed = QStringLiteral("failed");
const QString kNotSupported = QStringLiteral("not-supported");
const QString kPlanned = QStringLiteral("planned");

// Failed, and any value outside the four named ones, ends at the return after the switch as
// "failed".
QString OutcomeName(OutputMessage::Outcome o) {
  switch (o) {
    case OutputMessage::Outcome::Written:
      return kWritten;
    case OutputMessage::Outcome::Failed:
      break;
    case OutputMessage::Outcome::NotSupported:
      return kNotSupported;
    case OutputMessage::Outcome::Planned:
      return kPlanned;
  }
  return kFailed;
}

// The inverse of OutcomeName: a missing or unknown name becomes Failed, so a garbled outcome never
// counts as written.
OutputMessage::Outcome OutcomeOf(const QString& name) {
  if (name == kWritten) return OutputMessage::Outcome::Written;
  if (name == kNotSupported) return OutputMessage::Outcome::NotSupported;
  if (name == kPlanned) return OutputMessage::Outcome::Planned;
  return OutputMessage::Outcome::Failed;
}

// JSON text is Unicode: a path whose name is not UTF-8 travels as the bytes
// of its name, in Base64, so the worker opens the very same file.
const QString kSourceBytes = QStringLiteral("sourceBytes");

struct ToJsonVisitor {
  QJsonObject operator()(const JobRequest& j) const {
    QJsonObject json{{kType, kJob},           {kKind, j.kind},           {kIndex, j.index},    {kSource, j.source},
                     {kTempBase, j.tempBase}, {kExtension, j.extension}, {kOptions, j.options}};
    // When decoding the name's bytes as UTF-8 does not give back the same text, the exact bytes go
    // along as sourceBytes; a plain UTF-8 name is sent as source alone.
    const QByteArray bytes = platform::EncodeFileName(j.source);
    if (QString::fromUtf8(bytes) != j.source) json[kSourceBytes] = QString::fromLatin1(bytes.toBase64());
    return json;
  }
  QJsonObject operator()(const CancelRequest&) const { return {{kType, kCancel}}; }
  QJsonObject operator()(const OutputMessage& o) const {
    QJsonObject json{{kType, kOutput}, {kOutcome, OutcomeName(o.outcome)}, {kTemp, o.temp}, {kMessage, o.message}};
    // Written only when non-empty; FromJson reads a missing one back as an empty text or object,
    // so both forms mean the same.
    if (!o.log.isEmpty()) json[kLog] = o.log;
    if (!o.info.isEmpty()) json[kInfo] = o.info;
    return json;
  }
  QJsonObject operator()(const DoneMessage& d) const {
    QJsonObject json{{kType, kDone}};
    if (d.cancelled) json[kCancelled] = true;
    return json;
  }
};

}  // namespace

QJsonObject ToJson(const Message& message) { return std::visit(ToJsonVisitor{}, message); }

bool FromJson(const QJsonObject& json, Message* message, QString* error) {
  const QString type = json.value(kType).toString();
  // Missing fields read as defaults (empty texts, index 0); sourceBytes, when present, takes
  // precedence over source.
  if (type == kJob) {
    *message = JobRequest{
        json.value(kKind).toString(),
        json.value(kIndex).toInt(),
        json.contains(kSourceBytes)
            ? platform::DecodeFileName(QByteArray::fromBase64(json.value(kSourceBytes).toString().toLatin1()))
            : json.value(kSource).toString(),
        json.value(kTempBase).toString(),
        json.value(kExtension).toString(),
        json.value(kOptions).toObject()};
  } else if (type == kCancel) {
    *message = CancelRequest{};
  } else if (type == kOutput) {
    *message =
        OutputMessage{OutcomeOf(json.value(kOutcome).toString()), json.value(kTemp).toString(),
                      json.value(kMessage).toString(), json.value(kLog).toString(), json.value(kInfo).toObject()};
  } else if (type == kDone) {
    *message = DoneMessage{json.value(kCancelled).toBool()};
  } else {
    if (error) *error = QStringLiteral("unknown message type '%1'").arg(type);
    return false;
  }
  return true;
}

QByteArray EncodeFrame(const QJsonObject& json) {
  const QByteArray body = QJsonDocument(json).toJson(QJsonDocument::Compact);
  // Example: a 300-byte body gives n = 0x12C and the header bytes 00 00 01 2C, most significant
  // first.
  const quint32 n = static_cast<quint32>(body.size());
  QByteArray frame;
  frame.reserve(body.size() + 4);
  frame.append(static_cast<char>((n >> 24) & 0xff));
  frame.append(static_cast<char>((n >> 16) & 0xff));
  frame.append(static_cast<char>((n >> 8) & 0xff));
  frame.append(static_cast<char>(n & 0xff));
  frame.append(body);
  return frame;
}

bool TFrameReader::Next(QJsonObject* message, QString* error) {
  // No complete length yet: false with *error untouched, meaning more bytes are needed.
  if (buffer_.size() < 4) return false;
  const auto* b = reinterpret_cast<const unsigned char*>(buffer_.constData());
  const quint32 n = (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
  // The length is checked before waiting for the body, so a corrupt header fails at once instead
  // of buffering up to 4 GiB.
  if (n > kMaxFrameBytes) {
    if (error) *error = QStringLiteral("message too large (%1 bytes)").arg(n);
    return false;
  }
  // A partial frame stays buffered for the next Append; 4 + n cannot wrap, as n is at most
  // kMaxFrameBytes here.
  if (static_cast<quint32>(buffer_.size()) < 4 + n) return false;
  QJsonParseError pe{};
  const QJsonDocument doc = QJsonDocument::fromJson(buffer_.mid(4, n), &pe);
  // The frame is removed before the parse result is checked, so a malformed frame is dropped and
  // the next call starts at the following one.
  buffer_.remove(0, 4 + n);
  if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
    if (error) *error = QStringLiteral("malformed message: %1").arg(pe.errorString());
    return false;
  }
  *message = doc.object();
  return true;
}

// Framing, parse and type errors all come back as false with *error set; false with no error still
// means more bytes are needed.
bool TFrameReader::Next(Message* message, QString* error) {
  QJsonObject json;
  if (!Next(&json, error)) return false;
  return FromJson(json, message, error);
}

}  // namespace batchproto
