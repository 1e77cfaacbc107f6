// The protocol between the batch runner and its worker processes. Each
// message is a 4-byte big-endian length followed by that many bytes of
// compact JSON. The runner sends jobs (a worker holds up to two: the one in
// progress and the next) and may send a cancel; the worker answers each job
// with zero or more outputs and one done.
//
// The messages are typed here, with their JSON form in this file alone.
#pragma once

#include "batch/result_codes.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <variant>

namespace batchproto {

// Larger frames are a broken peer, not a message.
inline constexpr quint32 kMaxFrameBytes = 64u * 1024u * 1024u;

// Runner to worker: one input to run through the job kind.
struct JobRequest {
  QString kind;         // a kind registered with the worker ("render", "trace")
  int index = 0;        // the input's position in the batch
  QString source;       // the input
  QString tempBase;     // outputs go to files starting with this path
  QString extension;    // of every output: lower case, no dot
  QJsonObject options;  // the kind's own options
};

// Runner to worker: the jobs waiting behind the one in progress end as
// cancelled instead of running.
struct CancelRequest {};

// Worker to runner: one finished output of the job in progress.
struct OutputMessage {
  enum class Outcome {
    Written,       // Temp holds the finished file
    Failed,        // Failure says why
    NotSupported,  // the input is not of the kind's type: nothing to make
    // Not an output yet: one that the job is going to make, with its info,
    // sent for each before the first is made. When the worker dies in the
    // middle, the runner reports every planned output not yet made.
    Planned,
  };
  Outcome outcome = Outcome::Failed;
  QString temp;
  ResultCode failure;  // why not, when Failed or NotSupported
  QString log;       // what the job printed (may be empty)
  QJsonObject info;  // passed to the runner's signals unchanged (e.g. the size)
};

// Worker to runner: the job in progress is over.
struct DoneMessage {
  bool cancelled = false;  // it never ran: a cancel came first
};

using Message = std::variant<JobRequest, CancelRequest, OutputMessage, DoneMessage>;

QJsonObject ToJson(const Message& message);
// False with *error set for a message of no known type.
bool FromJson(const QJsonObject& json, Message* message, QString* error);

QByteArray EncodeFrame(const QJsonObject& json);
inline QByteArray Encode(const Message& message) { return EncodeFrame(ToJson(message)); }

// Collects bytes and hands out complete messages.
class TFrameReader {
 public:
  void Append(const QByteArray& bytes) { buffer_ += bytes; }
  void Append(const char* bytes, qsizetype n) { buffer_.append(bytes, n); }
  // True with *message set when a whole frame was waiting. False when more
  // bytes are needed, or with *error set when the stream is broken.
  bool Next(QJsonObject* message, QString* error);
  bool Next(Message* message, QString* error);

 private:
  QByteArray buffer_;
};

}  // namespace batchproto
