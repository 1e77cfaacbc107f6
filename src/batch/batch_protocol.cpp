/*
 * Frames JSON objects for the worker pipe as a four-byte big-endian length followed by compact
 * JSON text. FrameReader::Next reads that length back and, once the whole body has been appended,
 * parses and consumes exactly one frame.
 */
#include "batch_protocol.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace batchproto {

QByteArray EncodeFrame(const QJsonObject& message) {
  const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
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

bool FrameReader::Next(QJsonObject* message, QString* error) {
  if (buffer_.size() < 4) return false;
  const auto* b = reinterpret_cast<const unsigned char*>(buffer_.constData());
  // Example: the bytes 00 00 01 02 give n = 258, so the whole frame spans 262 bytes.
  const quint32 n = (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
  if (n > kMaxFrameBytes) {
    if (error) *error = QStringLiteral("message too large (%1 bytes)").arg(n);
    return false;
  }
  if (static_cast<quint32>(buffer_.size()) < 4 + n) return false;
  QJsonParseError pe{};
  const QJsonDocument doc = QJsonDocument::fromJson(buffer_.mid(4, n), &pe);
  // Consumed before the parse is checked, so a malformed frame is still dropped and the next call
  // reads the frame after it.
  buffer_.remove(0, 4 + n);
  if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
    if (error) *error = QStringLiteral("malformed message: %1").arg(pe.errorString());
    return false;
  }
  *message = doc.object();
  return true;
}

}  // namespace batchproto
