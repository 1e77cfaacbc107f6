/*
 * Builds the thumbnail batch plan and runs each thumbnail job inside a worker. An SVG source is
 * rendered by ResizeSVGFile straight into the output file. Any other picture goes through
 * PictureThumbnail, which decodes it, box-scales it and centres it in a transparent square, then
 * through EncodePng. Output goes to an exclusively created temporary file; that file is removed on
 * any failure, and on success it is reported through the sink with the side as both width and
 * height.
 */
#include "raster/thumbnail_job.h"

#include "batch/output_naming.h"
#include "platform/platform.h"
#include "raster/encoders.h"
#include "raster/picture_decoder.h"
#include "raster/resize_svg.h"
#include "raster/svg_path.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The source pixels under each of Dst output pixels of a box filter over Src
// pixels, with the share of each: every source pixel counts by how much of it
// the output pixel covers.
struct Taps {
  // first is the index of the first source pixel under the output pixel; weights[k] is the share
  // of source pixel first + k.
  int first = 0;
  std::vector<float> weights;
};
// Output pixel i covers the source span [i*scale, (i+1)*scale). Each overlapped source pixel gets
// its overlap divided by scale, so the weights sum to 1. Example, src 5 and dst 2 (scale 2.5):
// pixel 0 gets first 0 with weights 0.4, 0.4, 0.2; pixel 1 gets first 2 with weights 0.2, 0.4,
// 0.4.
std::vector<Taps> BoxTaps(int src, int dst) {
  const double scale = static_cast<double>(src) / dst;
  std::vector<Taps> taps(static_cast<size_t>(dst));
  for (int i = 0; i < dst; ++i) {
    const double a = i * scale, b = (i + 1) * scale;
    Taps& t = taps[static_cast<size_t>(i)];
    t.first = static_cast<int>(std::floor(a));
    // The min keeps the last tap inside the source when the end of the span rounds past it.
    const int last = std::min(src, static_cast<int>(std::ceil(b)));
    for (int s = t.first; s < last; ++s)
      t.weights.push_back(static_cast<float>((std::min(b, s + 1.0) - std::max(a, static_cast<double>(s))) / scale));
  }
  return taps;
}

// In scaled to W x H by the box filter: every source pixel counts, so no
// detail is skipped however large the reduction. Premultiplied colours
// average correctly as they are.
void ScaleBox(const RasterPicture& in, int w, int h, RasterPicture& out) {
  const std::vector<Taps> tx = BoxTaps(in.width, w), ty = BoxTaps(in.height, h);
  // The filter runs in two separable passes: horizontal into this float buffer (in.height rows of
  // w pixels), then vertical. Sums stay fractional until one final rounding. The vector starts at
  // zero, so += accumulates from nothing.
  std::vector<float> rows(static_cast<size_t>(in.height) * w * 4);
  for (int y = 0; y < in.height; ++y) {
    const std::uint8_t* src = in.row(y);
    float* d = rows.data() + static_cast<size_t>(y) * w * 4;
    for (int x = 0; x < w; ++x, d += 4) {
      const Taps& t = tx[static_cast<size_t>(x)];
      for (size_t k = 0; k < t.weights.size(); ++k)
        for (int c = 0; c < 4; ++c) d[c] += t.weights[k] * src[(t.first + static_cast<int>(k)) * 4 + c];
    }
  }
  out.allocate(w, h);
  for (int y = 0; y < h; ++y) {
    const Taps& t = ty[static_cast<size_t>(y)];
    std::uint8_t* dst = out.row(y);
    for (int x = 0; x < w; ++x) {
      float v[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < t.weights.size(); ++k) {
        const float* s = rows.data() + (static_cast<size_t>(t.first) + k) * w * 4 + static_cast<size_t>(x) * 4;
        for (int c = 0; c < 4; ++c) v[c] += t.weights[k] * s[c];
      }
      // Rounded once and clamped, because float sums can drift just past 0 or 255.
      for (int c = 0; c < 4; ++c) dst[x * 4 + c] = static_cast<std::uint8_t>(std::clamp(std::lround(v[c]), 0L, 255L));
    }
  }
}

}  // namespace

BatchPlan MakeThumbnailPlan(const QStringList& files, int side, const QString& destination) {
  BatchPlan plan;
  plan.kind = QString::fromLatin1(kThumbnailJobKind);
  plan.files = files;
  // ThumbnailJob reads this value back and clamps it.
  plan.options = QJsonObject{{QStringLiteral("side"), side}};
  plan.destination = destination;
  plan.extension = QStringLiteral("png");
  // Short names that never need shortening, whatever the input's name.
  plan.namePattern = QStringLiteral("{index}");
  plan.anyOrder = true;
  return plan;
}

bool PictureThumbnail(const QString& path, int side, qint64 budgetBytes, RasterPicture& out, QString* error) {
  RasterPicture full;
  OverlayResult r;
  try {
    // An allocation failure becomes an ordinary failure with a message, so the worker reports it
    // instead of ending on the exception.
    r = DecodePictureFile(path, full, budgetBytes, side);
  } catch (const std::bad_alloc&) {
    r.ok = false;
    r.error = QStringLiteral("not enough memory to decode the picture");
  }
  if (!r.ok) {
    *error = r.error;
    return false;
  }
  // Fitted by the file's own size (a JPEG may have come at a reduced scale).
  const double scale = std::min(1.0, static_cast<double>(side) / std::max(r.width, r.height));
  const int w = std::clamp(static_cast<int>(std::lround(r.width * scale)), 1, side);
  const int h = std::clamp(static_cast<int>(std::lround(r.height * scale)), 1, side);
  RasterPicture scaled;
  try {
    // The decoded size is compared, not r's, because full may be smaller than r.width x r.height.
    // At the target size it is moved without a scaling pass.
    if (full.width == w && full.height == h)
      scaled = std::move(full);
    else
      ScaleBox(full, w, h, scaled);
  } catch (const std::bad_alloc&) {
    *error = QStringLiteral("not enough memory to scale the picture");
    return false;
  }
  // A freshly allocated picture is all zero, that is transparent. Centring example: 256x128 in 256
  // gives x 0, y 64.
  out.allocate(side, side);
  const int x = (side - w) / 2, y = (side - h) / 2;
  for (int row = 0; row < h; ++row)
    std::memcpy(out.row(y + row) + static_cast<size_t>(x) * 4, scaled.row(row), static_cast<size_t>(w) * 4);
  return true;
}

void ThumbnailJob(const batchproto::JobRequest& job, const TJobOutputSink& emitOutput) {
  // A missing or non-numeric "side" reads as 0 and is clamped up to 1.
  const int side = std::clamp(job.options.value(QStringLiteral("side")).toInt(), 1, kMaxThumbnailSide);
  QString error;
  // Created before any work so the output name is claimed; every failure path below removes it.
  const QString temp = CreateExclusiveFile(job.tempBase + QStringLiteral(".png"), &error);
  if (temp.isEmpty()) {
    emitOutput(FailedOutput(MessageCode(error)));
    return;
  }
  if (IsSvgPath(job.source)) {
    OutputJob png;
    png.sourcePath = job.source;
    png.size = QSize(side, side);
    const RasterResult r = ResizeSVGFile(png, temp);
    if (!r.ok) {
      QFile::remove(temp);
      emitOutput(FailedOutput(r.failure));
      return;
    }
  } else {
    RasterPicture picture;
    QByteArray png;
    // The && stops at the first failure, which has already set error; the write runs only after
    // both steps succeed. Its returned string is treated as an error when non-empty.
    if (PictureThumbnail(job.source, side, static_cast<qint64>(WorkerMemoryBudgetMb()) << 20, picture, &error) &&
        EncodePng(picture, png, &error))
      error = platform::WriteWholeFile(temp, png);
  }
  // One check covers the picture path's three failure points.
  if (!error.isEmpty()) {
    QFile::remove(temp);
    emitOutput(FailedOutput(MessageCode(error)));
    return;
  }
  emitOutput(WrittenOutput(temp, QJsonObject{{QStringLiteral("width"), side}, {QStringLiteral("height"), side}}));
}
