/*
 * Glue for the batch commands: turns a destination check into a message, parses positive numbers,
 * and runs a plan while printing its outputs, failures and a summary.
 */
#include "cli_batch_common.h"

#include "../app/appinfo.h"
#include "../raster/raster_batch.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <cstdio>

bool PrepareDestination(const QString& destination, QString* error) {
  // Every case but Ok writes a message to *error, which must not be null, and falls through to
  // false.
  switch (PrepareDestination(destination)) {
    case DestinationCheck::Ok:
      return true;
    case DestinationCheck::Empty:
      *error = QStringLiteral("Unable to create directory");
      break;
    case DestinationCheck::Missing:
      *error = QStringLiteral("Directory does not exist! (%1)").arg(destination);
      break;
    case DestinationCheck::NotWritable:
      *error = QStringLiteral("Unable to write to directory! (%1)").arg(destination);
      break;
  }
  return false;
}

int RunCliBatch(const TBatchPlan& plan, const TBatchLimits& limits) {
  TBatchRunner runner;
  // Each written path is flushed at once, so a reader of standard output sees it as soon as it is
  // committed.
  QObject::connect(&runner, &TBatchRunner::outputWritten, [](int, const QString& path) {
    std::printf("%s\n", QFile::encodeName(path).constData());
    std::fflush(stdout);
  });
  QObject::connect(&runner, &TBatchRunner::outputFailed, [](int, const QString& source, const QString& reason) {
    std::fprintf(stderr, "glyphora-cli: %s: %s\n", QFile::encodeName(source).constData(), reason.toLocal8Bit().constData());
  });
  const TBatchResult r = runner.runToEnd(plan, limits);
  std::fprintf(stderr, "%d file(s), %d output(s) written, %d failed, %s\n", r.files, r.written, r.failed,
               ElapsedText(r.elapsedMs).toLocal8Bit().constData());
  // Exit 1 also when nothing failed but nothing was written either.
  return (r.failed == 0 && r.written > 0) ? 0 : 1;
}

bool ParsePositive(const QString& option, const QString& value, int* out, QString* error) {
  bool ok = false;
  const int n = value.toInt(&ok);
  // Text toInt rejects, zero and negative numbers all give the error.
  if (!ok || n <= 0) {
    *error = QStringLiteral("%1 needs a positive whole number, not '%2'").arg(option, value);
    return false;
  }
  *out = n;
  return true;
}
