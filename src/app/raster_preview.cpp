#include "app/raster_preview.h"

#include "app/batch_session.h"
#include "app/preview_pane.h"
#include "core/appinfo.h"
#include "i18n/language.h"
#include "raster/raster_job.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLabel>
#include <QLocale>
#include <QTemporaryDir>

namespace {

// Formats whose file is a picture the preview decodes; the others (HTML,
// PDF) are shown by a PNG of the same options.
bool IsPictureFormat(OutputFormat format) {
  return format == OutputFormat::Png || format == OutputFormat::Webp || format == OutputFormat::Jpg ||
         format == OutputFormat::Bmp || format == OutputFormat::Ico || format == OutputFormat::Avif ||
         format == OutputFormat::Tiff || format == OutputFormat::PngPalette;
}

}  // namespace

TRasterPreview::TRasterPreview(TPreviewPane* pane, std::function<QString()> currentFile,
                               std::function<RasterOptions()> currentOptions, QObject* parent)
    : TPreviewController(pane, std::move(currentFile), parent), currentOptions_(std::move(currentOptions)) {
  connect(&picture_, &TPreviewRun::written, this, [this](const QString& path, const QJsonObject& info) {
    pending_.width = info.value(QStringLiteral("width")).toInt();
    pending_.height = info.value(QStringLiteral("height")).toInt();
    if (IsPictureFormat(pending_.format)) pending_.bytes = QFileInfo(path).size();
    if (TooLargeToShow(info)) {
      pending_.tooLarge = pending_.pictureDone = true;
      ShowWhenComplete();
      return;
    }
    DecodeOffThread(path, picture_.Folder(), [this](const QImage& image, const QImage& reduced) {
      pending_.image = image;
      pending_.reduced = reduced;
      pending_.pictureDone = true;
      if (image.isNull())
        Fail(QStringLiteral("the output cannot be decoded"));
      else
        ShowWhenComplete();
    });
  });
  connect(&bytes_, &TPreviewRun::written, this, [this](const QString& path, const QJsonObject&) {
    pending_.bytes = QFileInfo(path).size();
    pending_.bytesDone = true;
    ShowWhenComplete();
  });
  for (TPreviewRun* run : {&picture_, &bytes_}) connect(run, &TPreviewRun::failed, this, &TRasterPreview::Fail);
}

RasterOptions TRasterPreview::PreviewOptions(int* sizes) const {
  RasterOptions o = currentOptions_();
  *sizes = 1;
  if (o.sizes.listRows && !o.sizes.listRows->isEmpty()) {
    *sizes = static_cast<int>(o.sizes.listRows->size());
    // An ICO file holds every size of the list, and its bytes are the whole
    // file's; the other formats show the first size.
    if (o.outputFormat != OutputFormat::Ico)
      o.sizes.listRows = QList<QPair<QString, QString>>{o.sizes.listRows->first()};
  }
  // Nothing of the batch's naming or destination matters here.
  o.destination.reset();
  o.namePattern = QStringLiteral("{name}");
  o.existing = ExistingFiles::Number;
  return o;
}

QString TRasterPreview::Key(const QString& file) const {
  if (noPreviewReason_ && !noPreviewReason_().isEmpty()) return QStringLiteral("none|") + noPreviewReason_();
  int sizes = 1;
  const RasterOptions o = PreviewOptions(&sizes);
  // The number of sizes too: the caption counts the list as it is.
  return FileStamp(file) + QLatin1Char('|') + FileStamp(o.overlayPath) + QLatin1Char('|') + QString::number(sizes) +
         QLatin1Char('|') + QString::fromUtf8(QJsonDocument(RasterOptionsToJson(o)).toJson(QJsonDocument::Compact));
}

void TRasterPreview::Run(const QString& file) {
  pending_ = Pending{};
  // A picture of the page's options would not be what Process writes.
  if (const QString reason = noPreviewReason_ ? noPreviewReason_() : QString(); !reason.isEmpty()) {
    for (qsizetype i = 0; i < pane_->ViewCount(); ++i) pane_->View(i)->SetText(QString());
    pane_->InfoLabel->clear();
    pane_->ShowMessage(reason);
    return;
  }
  pending_.key = Key(file);
  RasterOptions o = PreviewOptions(&pending_.sizes);
  pending_.format = o.outputFormat;
  const BatchLimits limits = WithMemoryBudgetSetting(MakeRasterizeLimits(1, RenderTimeLimitMs()));
  if (IsPictureFormat(o.outputFormat)) {
    pending_.bytesDone = true;
  } else {
    bytes_.Start(MakeRasterizePlan({file}, o), limits, DataFolder);
    // The picture the page or document holds: a PDF's lies on white unless
    // a background is chosen; the vector PDF and HTML keep transparency.
    if (o.outputFormat == OutputFormat::Pdf && o.encode.background.isEmpty())
      o.encode.background = QStringLiteral("#ffffff");
    o.outputFormat = OutputFormat::Png;
  }
  picture_.Start(MakeRasterizePlan({file}, o), limits, DataFolder);
  pane_->ShowBusy(TranslateText(QLatin1String(previewtext::kRendering)));
}

void TRasterPreview::Abandon() {
  picture_.Stop();
  bytes_.Stop();
}

void TRasterPreview::ShowWhenComplete() {
  if (!pending_.pictureDone || !pending_.bytesDone) return;
  pane_->View(0)->SetImage(pending_.image, pending_.reduced);
  QString figures = TranslateText(QLatin1String(previewtext::kOutputFigures))
                        .arg(FormatInfo(pending_.format).name)
                        .arg(pending_.width)
                        .arg(pending_.height)
                        .arg(QLocale().toString(pending_.bytes));
  if (pending_.sizes > 1)
    figures = TranslateText(QLatin1String(previewtext::kFirstSize)).arg(pending_.sizes) + QStringLiteral(" \u00b7 ") +
              figures;
  Shown(pending_.key);
  pane_->ShowInfo(figures);
  if (pending_.tooLarge)
    pane_->ShowMessage(TranslateText(QLatin1String(previewtext::kTooLarge)).arg(kMaxShownPixels / 1000000));
}

void TRasterPreview::Fail(const QString& reason) {
  Abandon();
  const QString key = pending_.key;
  pending_ = Pending{};
  // Neither a stale picture nor figures that are not this output's.
  pane_->View(0)->SetText(QString());
  pane_->InfoLabel->clear();
  Shown(key);
  pane_->ShowMessage(TranslateText(QLatin1String(previewtext::kFailed)).arg(reason));
}
