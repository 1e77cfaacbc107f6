// "glyphora-cli worker": the hidden worker mode the batch runner starts.
#include "cli/cli_commands.h"

#include "batch/batch_worker.h"
#include "raster/asset_job.h"
#include "raster/raster_job.h"
#include "vector/vectorize_batch.h"

int RunWorkerCommand(const QStringList& args) {
  RegisterRasterJobKinds();
  RegisterAssetJobKind();
  RegisterVectorJobKinds();
  return RunBatchWorker(args);
}
