#include "raster_batch.h"

#include "../app/startup.h"
#include "output_naming.h"
#include "resize_svg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

QString TempFolderOf(const RasterOptions& o) {
  QString f = !o.tempFolder.isEmpty() ? o.tempFolder : !DataFolder.isEmpty() ? DataFolder : QDir::tempPath();
  if (!f.endsWith(QLatin1Char('/'))) f += QLatin1Char('/');
  return f;
}

}  // namespace

InputPlan PlanInput(int index, const QString& path, const RasterOptions& o) {
  InputPlan plan;
  plan.isSvg = path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
  if (!plan.isSvg) return plan;
  // The intrinsic size only matters for percent sides; skip the parse otherwise.
  const TMyDimension intrinsic = SizesNeedIntrinsic(o.sizes) ? SVGDimensionHesapla(path) : TMyDimension{};
  const QList<QSize> sizes = OutputSizes(o.sizes, intrinsic);
  const QString title = o.pageTitle.isNull() ? AppTitle : o.pageTitle;
  const QString temp = TempFolderOf(o);
  for (int k = 0; k < sizes.size(); ++k)
    plan.jobs.append(OutputJob{index, k, path, sizes[k], o.outputFormat, o.grayscale, o.overlayPath, title, temp});
  return plan;
}

OutputRender RenderOneOutput(const OutputJob& job) {
  OutputRender r;
  QString error;
  const QString temp = CreateExclusiveFile(job.tempFolder + QStringLiteral("temp.") + job.outputFormat.toLower(), &error);
  if (temp.isEmpty()) {
    r.error = error;
    return r;
  }
  const RasterResult res = ResizeSVGFile(job.sourcePath, job.overlayPath, temp, job.size.width(), job.size.height(),
                                         job.outputFormat, job.grayscale, job.pageTitle, job.tempFolder);
  if (!res.ok) {
    QFile::remove(temp);
    r.error = res.error;
    return r;
  }
  r.ok = true;
  r.tempPath = temp;
  return r;
}

QString OutputFolderFor(const QString& destination, const QString& inputPath) {
  if (destination == SameFolderText) return QFileInfo(inputPath).absolutePath() + QLatin1Char('/');
  return destination.endsWith(QLatin1Char('/')) ? destination : destination + QLatin1Char('/');
}

RasterOutputReport CommitOutput(const OutputJob& job, const OutputRender& render, const RasterOptions& o) {
  RasterOutputReport rep;
  rep.inputIndex = job.inputIndex;
  rep.inputPath = job.sourcePath;
  rep.size = job.size;
  if (!render.ok) {
    rep.error = render.error;
    return rep;
  }
  const QString wanted = OutputFileName(OutputFolderFor(o.destination, job.sourcePath), job.sourcePath, o.outputFormat);
  const CommitResult c = CommitExclusive(render.tempPath, wanted);
  rep.ok = c.ok;
  rep.outputPath = c.path;
  rep.error = c.error;
  return rep;
}

DestinationCheck PrepareDestination(const QString& destination) {
  if (destination == SameFolderText) return DestinationCheck::Ok;
  if (destination.isEmpty()) return DestinationCheck::Empty;
  if (!QFileInfo(destination).isDir()) QDir().mkpath(destination);
  if (!QFileInfo(destination).isDir()) return DestinationCheck::Missing;
  if (!IsFolderWritable(destination)) return DestinationCheck::NotWritable;
  return DestinationCheck::Ok;
}

namespace {

struct RenderedInput {
  bool ready = false;
  InputPlan plan;
  std::vector<OutputRender> renders;
};

RenderedInput RenderInput(int index, const QString& path, const RasterOptions& o) {
  RenderedInput r;
  r.plan = PlanInput(index, path, o);
  for (const OutputJob& job : r.plan.jobs) r.renders.push_back(RenderOneOutput(job));
  r.ready = true;
  return r;
}

void DiscardRenders(RenderedInput& r) {
  for (const OutputRender& out : r.renders)
    if (out.ok) QFile::remove(out.tempPath);
  r.renders.clear();
}

}  // namespace

RasterBatchSummary RunRasterizeBatch(const QStringList& inputs, const RasterOptions& options, int jobs,
                                     const RasterBatchCallbacks& cb) {
  RasterBatchSummary sum;
  const int n = static_cast<int>(inputs.size());
  sum.inputs = n;
  jobs = std::clamp(jobs, 1, std::max(1, n));

  std::vector<RenderedInput> rendered(static_cast<size_t>(n));
  std::mutex m;
  std::condition_variable cv;
  int nextInput = 0, committed = 0;
  bool stop = false;
  const int window = jobs * 4;  // inputs rendered ahead of the commit, at most

  std::vector<std::thread> workers;
  if (jobs > 1) {
    for (int t = 0; t < jobs; ++t)
      workers.emplace_back([&] {
        for (;;) {
          int i;
          {
            std::unique_lock lk(m);
            cv.wait(lk, [&] { return stop || nextInput >= n || nextInput < committed + window; });
            if (stop || nextInput >= n) return;
            i = nextInput++;
          }
          RenderedInput r = RenderInput(i, inputs[i], options);
          {
            std::lock_guard lk(m);
            rendered[static_cast<size_t>(i)] = std::move(r);
          }
          cv.notify_all();
        }
      });
  }

  for (int i = 0; i < n && !sum.cancelled; ++i) {
    if (cb.inputStarted) cb.inputStarted(i, inputs[i]);
    RenderedInput r;
    if (jobs > 1) {
      std::unique_lock lk(m);
      cv.wait(lk, [&] { return rendered[static_cast<size_t>(i)].ready; });
      r = std::move(rendered[static_cast<size_t>(i)]);
      rendered[static_cast<size_t>(i)] = {};
    } else {
      r = RenderInput(i, inputs[i], options);
    }
    if (!r.plan.isSvg) {
      ++sum.skipped;
      RasterOutputReport rep;
      rep.inputIndex = i;
      rep.inputPath = inputs[i];
      rep.skipped = true;
      if (cb.outputDone) cb.outputDone(rep);
    }
    for (qsizetype k = 0; k < r.plan.jobs.size(); ++k) {
      if (cb.cancelled && cb.cancelled()) {
        sum.cancelled = true;
        break;
      }
      const RasterOutputReport rep = CommitOutput(r.plan.jobs[k], r.renders[static_cast<size_t>(k)], options);
      r.renders[static_cast<size_t>(k)].ok = false;  // committed or failed: the temp file is gone
      rep.ok ? ++sum.written : ++sum.failed;
      if (cb.outputDone) cb.outputDone(rep);
    }
    DiscardRenders(r);
    {
      std::lock_guard lk(m);
      committed = i + 1;
      if (sum.cancelled) stop = true;
    }
    cv.notify_all();
  }

  {
    std::lock_guard lk(m);
    stop = true;
  }
  cv.notify_all();
  for (std::thread& t : workers) t.join();
  for (RenderedInput& r : rendered) DiscardRenders(r);  // rendered ahead of a cancel
  return sum;
}
