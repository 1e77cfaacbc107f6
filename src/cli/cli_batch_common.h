// Pieces shared by the batch commands of glyphora-cli.
#pragma once

#include "../batch/batch_runner.h"

#include <QString>
#include <QStringList>

// Checks and prepares --dest the way the window's "Process" does: an empty
// text, a folder that cannot be made or one we cannot write to is an error
// (message in *error). SameFolderText needs nothing.
bool PrepareDestination(const QString& destination, QString* error);

// Runs the plan, printing each written output on standard output and each
// failure on standard error as they are committed (in list order). Returns
// the exit status: 0 when every output was written, 1 otherwise.
int RunCliBatch(const TBatchPlan& plan, const TBatchLimits& limits);

// Parses a positive integer option value; false with *error set otherwise.
bool ParsePositive(const QString& option, const QString& value, int* out, QString* error);
