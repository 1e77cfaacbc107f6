#include "raster/raster_batch.h"

#include "batch/output_naming.h"
#include "raster/output_formats.h"
#include "raster/resize_svg.h"

#include <QDir>
#include <QFile>

namespace {

QString TempFolderOf(const RasterOptions& o) {
  QString f = !o.tempFolder.isEmpty() ? o.tempFolder : QDir::tempPath();
  if (!f.endsWith(QLatin1Char('/'))) f += QLatin1Char('/');
  return f;
}

}  // namespace

InputPlan PlanInput(int index, const QString& path, const RasterOptions& o) {
  InputPlan plan;
  plan.isSvg = path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
  if (!plan.isSvg) return plan;
  // The intrinsic size only matters for percent sides; skip the parse otherwise.
  const QSize intrinsic = SizesNeedIntrinsic(o.sizes) ? DrawingSize(path) : QSize(0, 0);
  const QList<QSize> sizes = OutputSizes(o.sizes, intrinsic);
  const QString temp = TempFolderOf(o);
  EncodeSettings encode = o.encode;
  encode.overlayBudgetBytes = o.decodeBudgetBytes;
  if (o.outputFormat == QLatin1String("ICO")) {
    if (sizes.isEmpty()) return plan;
    QSize largest = sizes.first();
    for (const QSize& s : sizes)
      if (static_cast<long long>(s.width()) * s.height() > static_cast<long long>(largest.width()) * largest.height())
        largest = s;
    plan.jobs.append(OutputJob{index, 0, path, largest, o.outputFormat, o.grayscale, o.overlayPath, o.pageTitle, temp,
                               encode, sizes});
    return plan;
  }
  for (int k = 0; k < sizes.size(); ++k)
    plan.jobs.append(
        OutputJob{index, k, path, sizes[k], o.outputFormat, o.grayscale, o.overlayPath, o.pageTitle, temp, encode, {}});
  return plan;
}

OutputRender RenderOneOutput(const OutputJob& job) {
  OutputRender r;
  QString error;
  const OutputFormatInfo* format = FindOutputFormat(job.outputFormat);
  const QString temp = CreateExclusiveFile(
      job.tempFolder + job.tempStem + QLatin1Char('.') + (format ? format->extension : job.outputFormat.toLower()), &error);
  if (temp.isEmpty()) {
    r.error = error;
    return r;
  }
  const RasterResult res =
      job.outputFormat == QLatin1String("ICO")
          ? WriteIcoFile(job.sourcePath, job.overlayPath, temp, job.icoSizes, job.grayscale, job.encode)
          : ResizeSVGFile(job.sourcePath, job.overlayPath, temp, job.size.width(), job.size.height(), job.outputFormat,
                          job.grayscale, job.pageTitle, job.tempFolder, job.encode);
  if (!res.ok) {
    QFile::remove(temp);
    r.error = res.error;
    return r;
  }
  r.ok = true;
  r.tempPath = temp;
  return r;
}
