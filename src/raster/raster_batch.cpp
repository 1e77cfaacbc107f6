/*
 * Turns one input file into its rendering jobs and renders one job into a temporary file.
 * PlanInput takes the sizes from the size settings and, in any fit mode but Box, refits them
 * against the drawing's own proportions. It then makes one job per size, or a single job carrying
 * every size for ICO. RenderOneOutput reserves an exclusive temporary file first and then hands it
 * to ResizeSVGFile, removing the file again when rendering fails. A path that is not SVG gives a
 * plan with no jobs and no error.
 */
#include "raster/raster_batch.h"

#include "batch/output_naming.h"
#include "batch/result_words.h"
#include "raster/output_formats.h"
#include "raster/pixel_density.h"
#include "raster/resize_svg.h"
#include "raster/svg_path.h"

#include <QDir>
#include <QFile>

namespace {

// Ends with a slash so callers can append a file name directly; an empty tempFolder falls back to
// QDir::tempPath().
QString TempFolderOf(const RasterOptions& o) {
  QString f = !o.tempFolder.isEmpty() ? o.tempFolder : QDir::tempPath();
  if (!f.endsWith(QLatin1Char('/'))) f += QLatin1Char('/');
  return f;
}

}  // namespace

InputPlan PlanInput(int index, const QString& path, const RasterOptions& o) {
  InputPlan plan;
  plan.isSvg = IsSvgPath(path);
  // A non-SVG path leaves isSvg false, jobs empty and error empty; the caller turns that into "not
  // supported".
  if (!plan.isSvg) return plan;
  // The intrinsic size only matters for percent sides; skip the parse otherwise.
  const QSize intrinsic = SizesNeedIntrinsic(o.sizes) ? DrawingSize(path) : QSize(0, 0);
  QList<QSize> sizes = OutputSizes(o.sizes, intrinsic);
  if (o.fit != FitMode::Box) {
    // One side, a scale or a resolution: the drawing's own proportions decide.
    const SvgDocument doc = LoadSvgDocument(path);
    const NaturalSize natural = doc.naturalSize(), css = CssNaturalSize(doc);
    // Scale and Dpi ignore the configured sizes: the list collapses to one empty size, so exactly
    // one output is fitted from the drawing alone, while Width and Height fit one side of each
    // listed size.
    if (o.fit == FitMode::Scale || o.fit == FitMode::Dpi) sizes = {QSize()};
    for (QSize& size : sizes) {
      FitRequest request;
      request.mode = o.fit;
      request.width = size.width();
      request.height = size.height();
      request.scale = o.scale;
      // A recorded dpi of 0 means none, but the Dpi fit still needs a resolution, so 0 falls back
      // to kDefaultDpi (96).
      request.dpi = o.encode.dpi > 0 ? o.encode.dpi : kDefaultDpi;
      const FitSize fitted = ComputeFitSize(request, QSizeF(natural.width, natural.height), QSizeF(css.width, css.height));
      // The first size that cannot be fitted ends the plan with no jobs. An unreadable file is
      // blamed first, then a file that did not parse, and only otherwise the fit's own message.
      if (!fitted.error.isEmpty()) {
        plan.failure = !doc.readOk   ? ResultCode{FailureKind::DrawingUnreadable, path, doc.readError, {}, {}, 0}
                       : !doc.handle ? ResultCode{FailureKind::NotADrawing, path, {}, doc.parseError, {}, 0}
                                     : MessageCode(fitted.error);
        plan.error = ResultText(plan.failure);
        return plan;
      }
      size = fitted.size;
    }
  }
  const QString temp = TempFolderOf(o);
  EncodeSettings encode = o.encode;
  // The overlay's decode budget rides inside the encode settings, so each job carries everything
  // its render needs.
  encode.overlayBudgetBytes = o.decodeBudgetBytes;
  if (o.outputFormat == OutputFormat::Ico) {
    // An ICO with no sizes returns a plan that is SVG but has no jobs and no error.
    if (sizes.isEmpty()) return plan;
    // Picks the largest size by pixel area, multiplied in long long so width times height cannot
    // overflow int; on a tie the earliest size stays. The single job renders at that size and
    // carries the whole list.
    QSize largest = sizes.first();
    for (const QSize& s : sizes)
      if (static_cast<long long>(s.width()) * s.height() > static_cast<long long>(largest.width()) * largest.height())
        largest = s;
    plan.jobs.append(OutputJob{index, 0, path, largest, o.outputFormat, o.grayscale, o.overlayPath, o.pageTitle, temp,
                               encode, sizes});
    return plan;
  }
  // One job per size, with sizeIndex k following the order of sizes.
  for (int k = 0; k < sizes.size(); ++k)
    plan.jobs.append(
        OutputJob{index, k, path, sizes[k], o.outputFormat, o.grayscale, o.overlayPath, o.pageTitle, temp, encode, {}});
  return plan;
}

OutputRender RenderOneOutput(const OutputJob& job) {
  OutputRender r;
  QString error;
  const QString temp = CreateExclusiveFile(
      job.tempFolder + job.tempStem + QLatin1Char('.') + FormatInfo(job.outputFormat).extension, &error);
  // CreateExclusiveFile gives an empty path on failure and fills error, which becomes both the
  // text and the code.
  if (temp.isEmpty()) {
    r.error = error;
    r.failure = MessageCode(error);
    return r;
  }
  const RasterResult res = ResizeSVGFile(job, temp);
  if (!res.ok) {
    // The reserved file is removed so a failed render leaves nothing in the temporary folder.
    QFile::remove(temp);
    r.error = res.error;
    r.failure = res.failure;
    return r;
  }
  r.ok = true;
  r.tempPath = temp;
  r.notice = res.notice;
  return r;
}
