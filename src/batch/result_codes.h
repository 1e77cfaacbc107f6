// Why an output (or a whole input) gave nothing, as a code with its fields:
// the engine states what happened, the window words it in the user's
// language and the command line in English (result_words.h).
#pragma once

#include <QJsonObject>
#include <QString>

enum class FailureKind {
  Message,              // Detail: a library's or the system's own words, shown as they are
  NotSupported,         // the input is not of the batch's type (not an SVG)
  NoOutput,             // the job made no output
  TempFolder,           // Path: where the batch's temporary folder should go; SystemError
  WorkerStopped,        // Detail: the signal; Context: the worker's last line (may be empty)
  WorkerCrashed,        // the same
  WorkerExited,         // Number: the exit code; Context
  WorkerCannotStart,    // Path: the worker program; SystemError
  WorkerBrokenAnswer,   // Detail: what was wrong with it
  TimeLimit,            // Number: the limit in milliseconds
  RendererCrashed,      // Detail: the signal's description
  OutOfMemory,          // Number: the limit in MB
  UnknownJobKind,       // Detail: the kind
  TracerNotFound,       // Path: the tracer program
  InputUnreadable,      // SystemError: why the input cannot be read
  TracerCannotStart,    // SystemError
  TracerTimeLimit,      // Number: the limit in milliseconds
  TracerCrashed,        // Context: the tracer's last line (may be empty)
  TracerFailed,         // Number: the exit code; Context
  TracerWroteNothing,   // Context
  ThumbnailUnreadable,  // the thumbnail made cannot be read back
};

struct ResultCode {
  FailureKind kind = FailureKind::Message;
  QString path;
  QString systemError;
  QString detail;
  QString context;  // what the failing program said last
  qint64 number = 0;
  // Not made because an earlier output of the same input failed so (the
  // worker died during it): the fields are that failure's.
  bool afterEarlierFailure = false;

  bool operator==(const ResultCode&) const = default;
};

// A library's or the system's own words.
inline ResultCode MessageCode(const QString& text) { return ResultCode{FailureKind::Message, {}, {}, text, {}, 0}; }

// The code in the worker protocol's JSON, and back. An unknown kind (a
// worker of another build) comes back as its English text, when it sent one.
QJsonObject ResultCodeToJson(const ResultCode& code);
ResultCode ResultCodeFromJson(const QJsonObject& json);
