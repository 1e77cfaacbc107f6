/*
 * Shows one picture beside its trace: the tracer runs in a worker under a time limit, and the
 * trace file is rendered back to PNG in a second worker. Both images are decoded off the window's
 * thread. Run clears pending_ and starts the input decode (skipped while the file's stamp is
 * unchanged) and the trace. TraceWritten starts the render, and each decode or failure handler
 * marks its half done and calls ShowWhenComplete. That call shows the result only once both halves
 * are done, adding PSNR when both images exist, and reports the run's key through Shown.
 */
#include "app/trace_preview.h"

#include "app/preview_pane.h"
#include "core/appinfo.h"
#include "core/settings_store.h"
#include "i18n/language.h"
#include "raster/fidelity.h"
#include "raster/raster_job.h"
#include "vector/vectorize_batch.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

namespace {

// Function-local static shared by all previews; 0 means no override.
int& TraceLimitOverride() {
  static int ms = 0;
  return ms;
}

}  // namespace

int TTracePreview::TraceTimeLimitMs() {
  // A positive override wins outright: after SetTraceTimeLimitMs(2000) this returns 2000 whatever
  // the setting says.
  if (TraceLimitOverride() > 0) return TraceLimitOverride();
  const int batch = TracerTimeLimitMs(AppSettings().ReadInteger(
      QString::fromLatin1(kSettingsSection), QString::fromLatin1(kTracerTimeLimitKey), kDefaultTracerTimeLimitSeconds));
  // The setting is converted by TracerTimeLimitMs, then capped: a setting giving 120000 ms yields
  // 60000.
  return std::min(batch, kMaxTraceTimeLimitMs);
}

void TTracePreview::SetTraceTimeLimitMs(int ms) { TraceLimitOverride() = ms; }

TTracePreview::TTracePreview(TPreviewPane* pane, std::function<QString()> currentFile,
                             std::function<TraceOptions()> currentOptions, QObject* parent)
    : TPreviewController(pane, std::move(currentFile), parent), currentOptions_(std::move(currentOptions)) {
  // Half a second, so the shown whole seconds never lag by a full second.
  ticker_.setInterval(500);
  connect(&ticker_, &QTimer::timeout, this, &TTracePreview::ShowTicking);
  connect(&trace_, &TPreviewRun::written, this, &TTracePreview::TraceWritten);
  // A tracer failure leaves nothing to render: stop the ticker and any render, blank the trace
  // view and figures, and still report the key as shown.
  connect(&trace_, &TPreviewRun::failed, this, [this](const QString& reason) {
    ticker_.stop();
    render_.Stop();
    pane_->View(1)->SetText(QString());
    pane_->InfoLabel->clear();
    Shown(pending_.key);
    pane_->ShowMessage(TranslateText(QLatin1String(previewtext::kTraceFailed)).arg(reason));
  });
  connect(&render_, &TPreviewRun::written, this, [this](const QString& path, const QJsonObject& info) {
    // Past the pixel limit the PNG is never decoded; setting traceDone with a message still lets
    // ShowWhenComplete show the figures.
    if (TooLargeToShow(info)) {
      pending_.message = TranslateText(QLatin1String(previewtext::kTooLarge)).arg(kMaxShownPixels / 1000000);
      pending_.traceDone = true;
      ShowWhenComplete();
      return;
    }
    DecodeOffThread(path, render_.Folder(), [this](const QImage& image, const QImage& reduced) {
      pending_.trace = image;
      pending_.reduced = reduced;
      // A null image routes ShowWhenComplete into its message branch.
      if (image.isNull()) pending_.message = NotDrawn(QStringLiteral("the drawing cannot be decoded"));
      pending_.traceDone = true;
      ShowWhenComplete();
    });
  });
  connect(&render_, &TPreviewRun::failed, this, [this](const QString& reason) {
    pending_.message = NotDrawn(reason);
    pending_.traceDone = true;
    ShowWhenComplete();
  });
}

QString TTracePreview::Key(const QString& file) const {
  const TraceOptions options = currentOptions_();
  // The key changes with the file stamp, any tracer switch, the downscale flag or the time limit,
  // e.g. "stamp|switches down|30000".
  return FileStamp(file) + QLatin1Char('|') + TracerSwitchText(options) +
         (options.DownscaleToBudget ? QLatin1String(" down|") : QLatin1String("|")) + QString::number(TraceTimeLimitMs());
}

void TTracePreview::Run(const QString& file) {
  pending_ = Pending{};
  pending_.key = Key(file);
  // The picture itself, decoded once while it stays the same.
  const QString inputKey = FileStamp(file);
  // Same stamp as the last decode: the cached input_ stands and this half is done at once.
  if (inputKey == inputKey_) {
    pending_.inputDone = true;
  } else {
    pane_->View(0)->SetText(QString());
    DecodeOffThread(file, nullptr, [this, inputKey](const QImage& image, const QImage& reduced) {
      input_ = image;
      // inputKey_ is set only once the decode finishes, so a run starting before then decodes the
      // picture again.
      inputKey_ = inputKey;
      if (image.isNull())
        pane_->View(0)->SetText(TranslateText(QLatin1String(previewtext::kInputNotShown)));
      else
        pane_->View(0)->SetImage(image, reduced);
      pending_.inputDone = true;
      ShowWhenComplete();
    });
  }
  // Read once so the plan and the limits get the same value.
  const int limitMs = TraceTimeLimitMs();
  trace_.Start(MakeVectorizePlan({file}, currentOptions_(), std::nullopt, TracerFolder(), limitMs),
               MakeVectorizeLimits(1, limitMs), DataFolder);
  sinceStart_.start();
  // Shows 0 seconds at once instead of waiting for the first tick.
  ShowTicking();
  ticker_.start();
}

void TTracePreview::ShowTicking() {
  // Integer division: 2700 ms elapsed shows 2.
  pane_->ShowBusy(TranslateText(QLatin1String(previewtext::kTracing)).arg(sinceStart_.elapsed() / 1000));
}

void TTracePreview::TraceWritten(const QString& path, const QJsonObject& info) {
  ticker_.stop();
  pending_.paths = info.value(QStringLiteral("paths")).toInt();
  pending_.traceMs = info.value(QStringLiteral("traceMs")).toInteger();
  pending_.bytes = QFileInfo(path).size();
  // "scaled down from 6000x4000 to 5180x3453 pixels ...": the second size.
  const QRegularExpressionMatch scaled = QRegularExpression(QStringLiteral(" to (\\d+)x(\\d+) pixels"))
                                             .match(info.value(QStringLiteral("note")).toString());
  // Given the note's example, the captures are 5180 and 3453; with no match scaledDown stays empty
  // and Figures leaves it out.
  if (scaled.hasMatch())
    pending_.scaledDown =
        TranslateText(QLatin1String(previewtext::kTraceScaledDown)).arg(scaled.captured(1), scaled.captured(2));
  // Drawn back at the picture's own size (the trace's width and height).
  RasterOptions back;
  // Both sizes as 100 percent, so the render keeps the trace's own width and height.
  back.sizes.widthPercent = back.sizes.heightPercent = true;
  back.sizes.widthText = back.sizes.heightText = QStringLiteral("100");
  back.outputFormat = QStringLiteral("PNG");
  render_.Start(MakeRasterizePlan({path}, back), MakeRasterizeLimits(1, RenderTimeLimitMs()), DataFolder);
  pane_->ShowBusy(TranslateText(QLatin1String(previewtext::kDrawingTrace)));
}

QString TTracePreview::NotDrawn(const QString& reason) {
  return TranslateText(QLatin1String(previewtext::kTraceNotDrawn)).arg(reason);
}

QString TTracePreview::Figures() const {
  const QString figures = TranslateText(QLatin1String(previewtext::kTraceFigures))
                              .arg(pending_.paths)
                              .arg(QLocale().toString(pending_.bytes))
                              .arg(QLocale().toString(pending_.traceMs / 1000.0, 'f', 2));
  return pending_.scaledDown.isEmpty() ? figures : figures + QStringLiteral("; ") + pending_.scaledDown;
}

void TTracePreview::ShowWhenComplete() {
  // Called by every handler; only the last of the input and trace halves to finish gets past here.
  if (!pending_.inputDone || !pending_.traceDone) return;
  pane_->View(1)->SetImage(pending_.trace, pending_.reduced);
  if (!pending_.message.isEmpty()) {
    Shown(pending_.key);
    pane_->ShowInfo(Figures());
    pane_->ShowMessage(pending_.message);
    return;
  }
  if (input_.isNull()) {
    Shown(pending_.key);
    pane_->ShowInfo(Figures());
    return;
  }
  // Comparing a wallpaper's pixels takes a moment: off the window's thread.
  OffThread([this, input = input_, trace = pending_.trace] {
    const std::optional<double> psnr = PsnrOnWhite(input, trace);
    return std::function<void()>([this, psnr] {
      QString figures = Figures();
      if (psnr) {
        // An infinite PSNR gets the "identical" text; an empty optional adds nothing to the
        // figures.
        figures += QStringLiteral(" \u00b7 ") +
                   (std::isinf(*psnr)
                        ? TranslateText(QLatin1String(previewtext::kPsnrIdentical))
                        : TranslateText(QLatin1String(previewtext::kPsnr)).arg(QLocale().toString(*psnr, 'f', 1)));
      }
      Shown(pending_.key);
      pane_->ShowInfo(figures);
    });
  });
}

// Stops the ticker and both workers; pending_ is left as it is until the next Run clears it.
void TTracePreview::Abandon() {
  ticker_.stop();
  trace_.Stop();
  render_.Stop();
}
