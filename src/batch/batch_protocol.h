// The small protocol between the batch runner and its worker processes:
// each message is a 4-byte big-endian length followed by that many bytes of
// compact JSON. The runner sends one job; the worker answers with zero or
// more "output" messages and one "done".
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace batchproto {

// Larger frames are a broken peer, not a message.
inline constexpr quint32 kMaxFrameBytes = 64u * 1024u * 1024u;

QByteArray EncodeFrame(const QJsonObject& message);

// Collects bytes and hands out complete messages.
class FrameReader {
 public:
  void Append(const QByteArray& bytes) { buffer_ += bytes; }
  // True with *message set when a whole frame was waiting. False when more
  // bytes are needed, or with *error set when the stream is broken.
  bool Next(QJsonObject* message, QString* error);

 private:
  QByteArray buffer_;
};

}  // namespace batchproto
