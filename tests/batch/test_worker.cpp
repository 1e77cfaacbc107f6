// The worker program of the runner's tests: the real worker loop with the
// real job kinds, plus "test" (test_job.h).
#include "raster/raster_job.h"
#include "test_job.h"
#include "vector/vectorize_batch.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = QCoreApplication::arguments().mid(1);
  if (args.value(0) == QLatin1String("worker")) args.removeFirst();
  RegisterRasterJobKinds();
  RegisterVectorJobKinds();
  RegisterJobKind(QStringLiteral("test"), TestJob);
  return RunBatchWorker(args);
}
