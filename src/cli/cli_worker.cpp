// "glyphora-cli worker": the hidden worker mode the batch runner starts.
#include "cli_commands.h"

#include "../batch/batch_worker.h"

int RunWorkerCommand(const QStringList& args) { return RunBatchWorker(args); }
