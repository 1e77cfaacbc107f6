// "Process" of both modes: the window reads its controls, hands the batch a
// copy of its list and options, and shows how it went. The checks, the
// messages, the status text and progress, and the work itself belong to the
// batch session and its runner.
#include "app/main_window.h"

#include "app/batch_session.h"
#include "core/appinfo.h"
#include "core/settings_store.h"
#include "raster/raster_job.h"
#include "vector/vectorize_batch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

namespace {

QStringList PathsOf(const TMyRecordList& list) {
  QStringList paths;
  paths.reserve(list.size());
  for (const TMyRecord& r : list) paths.append(r.FName);
  return paths;
}

// The per-picture limit of the tracer: the setting's whole seconds.
int TracerTimeLimitMsFromSettings() {
  return TracerTimeLimitMs(AppSettings().ReadInteger(
      QString::fromLatin1(kSettingsSection), QString::fromLatin1(kTracerTimeLimitKey), kDefaultTracerTimeLimitSeconds));
}

}  // namespace

TBatchSession& TAppForm::BatchSession() {
  if (!batch_) {
    batch_ = new TBatchSession(
        this, StatusBar1, [this](const QString& text) { SetStatusText(text); }, this);
    // The hidden output box gets the tracer's console output, as it came.
    connect(&batch_->runner(), &TBatchRunner::jobLog, this,
            [this](int, const QString& text) { MemoCMD->setPlainText(text); });
  }
  return *batch_;
}

RasterOptions TAppForm::CurrentRasterOptions() const {
  RasterOptions o;
  o.sizes.widthPercent = ComboBox1->currentIndex() == 0;
  o.sizes.heightPercent = ComboBox2->currentIndex() == 0;
  o.sizes.widthText = SpinEdit1->text();
  o.sizes.heightText = SpinEdit2->text();
  // The size list is in use exactly while it is shown (it holds rows).
  if (!ListView2->isHidden()) {
    QList<QPair<QString, QString>> rows;
    for (int i = 0; i < ListView2->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = ListView2->topLevelItem(i);
      rows.append({item->text(0), item->text(1)});
    }
    o.sizes.listRows = rows;
  }
  o.outputFormat = ComboBoxOutputFormat->currentText();
  o.grayscale = CheckBoxGrayscale->isChecked();
  o.overlayPath = EditOverlay->text();
  o.destination = DestinationOf(ComboBoxDestination->currentText());
  o.pageTitle = windowTitle();
  o.tempFolder = DataFolder;
  rasterOptions_->FillOutputControl(o);
  return o;
}

TTracerOptions TAppForm::CurrentTracerOptions() const {
  return TTracerOptions{ComboBox4->currentIndex(), ComboBox5->currentIndex(), ComboBox6->currentIndex(),
                        ComboBox7->currentIndex()};
}

void TAppForm::ButtonProcessClick() {
  TProcessRequest r;
  r.files = PathsOf(SvgFileList());
  r.destinationBox = ComboBoxDestination;
  r.processButton = ButtonProcess;
  r.statusPrefix = QStringLiteral("Resizing ");
  r.showFirstPage = [this] { ShowFirstPage(false); };
  r.makePlan = [options = CurrentRasterOptions()](const QStringList& files,
                                                  const std::optional<QString>& destination) mutable {
    options.destination = destination;
    return MakeRasterizePlan(files, options);
  };
  r.limits = MakeRasterizeLimits(0);
  r.limits.tempParent = DataFolder;
  r.showResult = [this](const TBatchResult& result, const QString& elapsed) {
    ShowResultDialog(result.files, elapsed, FailureSummary(result));
  };
  BatchSession().Process(r);
}

void TAppForm::Button10Click() {
  TProcessRequest r;
  r.files = PathsOf(ImageFileList());
  r.destinationBox = ComboBoxDestination2;
  r.processButton = Button10;
  r.statusPrefix = QStringLiteral("Vectorizing ");
  r.showFirstPage = [this] { ShowFirstPage(true); };
  const int timeLimitMs = TracerTimeLimitMsFromSettings();
  r.makePlan = [options = CurrentTracerOptions(), folder = TracerFolder(), timeLimitMs](
                   const QStringList& files, const std::optional<QString>& destination) {
    return MakeVectorizePlan(files, options, destination, folder, timeLimitMs);
  };
  r.limits = MakeVectorizeLimits(0, timeLimitMs);
  r.limits.tempParent = DataFolder;
  r.showResult = [this](const TBatchResult& result, const QString& elapsed) {
    ShowResultDialog(result.files, elapsed, FailureSummary(result));
  };
  if (!BatchSession().isRunning()) MemoCMD->clear();
  BatchSession().Process(r);
}
