#include "app/preview_run.h"

#include "app/preview_pane.h"
#include "app/result_form.h"
#include "batch/output_naming.h"
#include "batch/result_words.h"
#include "i18n/language.h"
#include "platform/platform.h"
#include "raster/encode_avif.h"
#include "raster/encode_tiff.h"
#include "raster/overlay.h"
#include "raster/picture_decoder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QTemporaryDir>

// ------------------------------------------------------------------ run ----

TPreviewRun::TPreviewRun(QObject* parent) : QObject(parent) {}

TPreviewRun::~TPreviewRun() {
  // The worker is stopped with its runner, now.
  delete runner_.data();
}

void TPreviewRun::Start(BatchPlan plan, BatchLimits limits, const QString& tempParent) {
  Stop();
  const QString parent = tempParent.isEmpty() ? QDir::tempPath() : tempParent;
  folder_ = std::make_shared<QTemporaryDir>(QDir(parent).filePath(QStringLiteral("glyphora-preview-XXXXXX")));
  if (!folder_->isValid()) {
    emit failed(
        ResultText(ResultCode{FailureKind::TempFolder, parent, folder_->errorString(), {}, {}, 0}, TranslateText));
    return;
  }
  plan.destination = folder_->path();
  plan.treeRoot.reset();
  plan.namePattern = QString::fromLatin1(kDefaultNamePattern);
  plan.existing = ExistingFiles::Number;
  limits.jobs = 1;
  limits.tempParent = parent;
  auto* runner = new TBatchRunner(this);
  runner_ = runner;
  // The folder stays while its runner lives: an abandoned worker may still
  // be writing into it.
  connect(runner, &QObject::destroyed, [keep = folder_] {});
  connect(runner, &TBatchRunner::outputWritten, this,
          [this](int, const QString& path, const QJsonObject& info) { emit written(path, info); });
  connect(runner, &TBatchRunner::outputFailed, this,
          [this](const BatchFailure& failure, const QJsonObject&) { emit failed(ResultReasonText(failure.reason)); });
  connect(runner, &TBatchRunner::finished, this, [this, runner] {
    if (runner_ == runner) runner_ = nullptr;
    runner->deleteLater();
  });
  runner->start(plan, limits);
}

void TPreviewRun::Stop() {
  if (!runner_) return;
  TBatchRunner* runner = runner_;
  runner_ = nullptr;
  runner->disconnect(this);
  // Deleted from the event loop: Stop may come from one of its own signals.
  // Its destructor stops the worker.
  runner->deleteLater();
}

// --------------------------------------------------------------- decode ----

QImage DecodePictureFile(const QString& path) {
  RasterPicture picture;
  OverlayResult decoded = DecodeOverlayFile(path, picture, kMaxShownPixels * kOverlayBytesPerPixel);
  if (decoded.overBudget) return {};
  if (!decoded.ok) {
    // AVIF (which no image plugin here reads) and TIFF outputs by their own decoders.
    const platform::FileBytes file = platform::ReadRegularFile(path, 1LL << 31);
    if (file.ok && LooksLikeAvif(file.bytes.left(16)))
      decoded.ok = DecodeAvif(file.bytes, picture, nullptr, kMaxShownPixels);
    else if (file.ok && LooksLikeTiff(file.bytes.left(4)))
      decoded.ok = DecodeTiff(file.bytes, picture, nullptr, kMaxShownPixels);
  }
  if (decoded.ok) {
    // B,G,R,A premultiplied, top-down: Qt's premultiplied ARGB in memory.
    // The picture hands its pixels over rather than being copied.
    auto* pixels = new PixelBuffer(std::move(picture.pixels));
    return QImage(
        pixels->data(), picture.width, picture.height, picture.width * 4, QImage::Format_ARGB32_Premultiplied,
        [](void* buffer) { delete static_cast<PixelBuffer*>(buffer); }, pixels);
  }
  QImageReader reader(path);
  reader.setAutoTransform(false);  // as the tracer reads it
  const QSize size = reader.size();
  if (size.isValid() && static_cast<qint64>(size.width()) * size.height() > kMaxShownPixels) return {};
  return reader.read();
}

QString FileStamp(const QString& path) {
  const QFileInfo info(path);
  return path + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('@') +
         QString::number(info.lastModified().toMSecsSinceEpoch());
}

// ----------------------------------------------------------- controller ----

namespace {
int& RenderLimitOverride() {
  static int ms = 0;
  return ms;
}
}  // namespace

int TPreviewController::RenderTimeLimitMs() { return RenderLimitOverride() > 0 ? RenderLimitOverride() : 30000; }
void TPreviewController::SetRenderTimeLimitMs(int ms) { RenderLimitOverride() = ms; }

TPreviewController::TPreviewController(TPreviewPane* pane, std::function<QString()> currentFile, QObject* parent)
    : QObject(parent), pane_(pane), currentFile_(std::move(currentFile)) {
  debounce_.setSingleShot(true);
  debounce_.setInterval(kDebounceMs);
  connect(&debounce_, &QTimer::timeout, this, &TPreviewController::StartNow);
  connect(pane_, &TPreviewPane::shownChanged, this, [this](bool shown) {
    if (shown)
      Schedule();
    else
      Stop();  // out of sight: no work for nothing
  });
  connect(pane_, &TPreviewPane::stopRequested, this, [this] {
    Stop();
    pane_->ShowMessage(TranslateText(QLatin1String(previewtext::kStopped)));
  });
  // Decoding and comparing, one preview after another.
  pool_.setMaxThreadCount(2);
}

TPreviewController::~TPreviewController() {
  ++generation_;
  pool_.clear();
  pool_.waitForDone();
}

void TPreviewController::Schedule() { debounce_.start(); }

void TPreviewController::Stop() {
  // A preview shown stays shown (and is not made again when the pane comes
  // back); one in progress has no key yet and is made again.
  debounce_.stop();
  ++generation_;
  Abandon();
}

void TPreviewController::StartNow() {
  if (!pane_->isVisible()) return;
  const QString file = currentFile_();
  const QString key = file.isEmpty() ? QString() : Key(file);
  if (!key.isEmpty() && key == shownKey_) return;  // shown already
  ++generation_;
  shownKey_.clear();
  Abandon();
  if (file.isEmpty()) {
    for (qsizetype i = 0; i < pane_->ViewCount(); ++i) pane_->View(i)->SetText(QString());
    pane_->InfoLabel->clear();
    pane_->ShowMessage(TranslateText(QLatin1String(previewtext::kNoFiles)));
    return;
  }
  Run(file);
}

void TPreviewController::OffThread(std::function<std::function<void()>()> work) {
  const int started = generation_;
  pool_.start([this, started, work = std::move(work)] {
    std::function<void()> done = work();
    // Posted to this object: dropped if it is gone by then (its destructor
    // waits for the pool, so it is still here now).
    QMetaObject::invokeMethod(
        this,
        [this, started, done = std::move(done)] {
          if (started == generation_ && done) done();
        },
        Qt::QueuedConnection);
  });
}

void TPreviewController::DecodeOffThread(const QString& path, std::shared_ptr<QTemporaryDir> keep,
                                         std::function<void(const QImage&, const QImage&)> done) {
  OffThread([path, keep = std::move(keep), done = std::move(done)] {
    QImage image = DecodePictureFile(path);
    QImage reduced = ReducedForView(image);
    return std::function<void()>([image, reduced, done] { done(image, reduced); });
  });
}

bool TPreviewController::TooLargeToShow(const QJsonObject& info) {
  return static_cast<qint64>(info.value(QStringLiteral("width")).toInt()) *
             info.value(QStringLiteral("height")).toInt() >
         kMaxShownPixels;
}
