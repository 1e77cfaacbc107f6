// "Process" of both modes: the window reads its controls, hands the batch a
// copy of its list and options, and shows how it went. The checks, the
// messages, the status text and progress, and the work itself belong to the
// batch session and its runner.
#include "app/main_window.h"

#include "app/batch_session.h"
#include "app/list_page.h"
#include "app/page_widgets.h"
#include "core/appinfo.h"
#include "core/settings_store.h"
#include "i18n/language.h"
#include "raster/asset_job.h"
#include "raster/output_formats.h"
#include "raster/raster_job.h"
#include "ui/message_boxes.h"
#include "vector/vectorize_batch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <algorithm>

namespace {

QStringList PathsOf(const InputRecordList& list) {
  QStringList paths;
  paths.reserve(list.size());
  for (const InputRecord& r : list) paths.append(r.path);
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
  if (!sizeList_->isHidden()) {
    QList<QPair<QString, QString>> rows;
    for (int i = 0; i < sizeList_->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = sizeList_->topLevelItem(i);
      rows.append({item->text(0), item->text(1)});
    }
    o.sizes.listRows = rows;
  }
  // The list holds the formats in table order.
  const int format = std::clamp(ComboBoxOutputFormat->currentIndex(), 0, static_cast<int>(OutputFormats().size()) - 1);
  o.outputFormat = OutputFormats()[static_cast<size_t>(format)].id;
  o.grayscale = CheckBoxGrayscale->isChecked();
  o.overlayPath = EditOverlay->text();
  o.destination = DestinationOf(DestinationText(ComboBoxDestination));
  o.pageTitle = windowTitle();
  o.tempFolder = DataFolder;
  rasterOptions_->FillOutputControl(o);
  return o;
}

TraceOptions TAppForm::CurrentTracerOptions() const { return vectorOptions_->TracerOptions(); }

QString TAppForm::RasterOptionsProblem(QWidget** focus) const {
  // Every size the batch would make: the list's rows while it is in use,
  // else the two numbers.
  auto bad = [](const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return !ok || v <= 0;
  };
  // Only the sides the size mode reads: none for a scale or a resolution.
  const FitMode fit = CurrentRasterOptions().fit;
  const bool readsWidth = fit == FitMode::Box || fit == FitMode::Width;
  const bool readsHeight = fit == FitMode::Box || fit == FitMode::Height;
  if (!readsWidth && !readsHeight) {
    // The drawing's own size: no side to check.
  } else if (!sizeList_->isHidden()) {
    for (int i = 0; i < sizeList_->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = sizeList_->topLevelItem(i);
      if ((readsWidth && bad(item->text(0))) || (readsHeight && bad(item->text(1)))) {
        *focus = sizeList_;
        return TranslateText(QStringLiteral("Every size in the list must be larger than 0: %1 x %2"))
            .arg(item->text(0), item->text(1));
      }
    }
  } else if ((readsWidth && bad(SpinEdit1->text())) || (readsHeight && bad(SpinEdit2->text()))) {
    *focus = readsWidth && bad(SpinEdit1->text()) ? SpinEdit1 : SpinEdit2;
    return TranslateText(QStringLiteral("Width and height must be larger than 0."));
  }
  const QString overlay = EditOverlay->text().trimmed();
  if (!overlay.isEmpty()) {
    *focus = EditOverlay;
    if (!QFileInfo(overlay).isFile())
      return TranslateText(QStringLiteral("The overlay picture does not exist: %1")).arg(overlay);
    if (!QImageReader(overlay).canRead())
      return TranslateText(QStringLiteral("The overlay picture cannot be read: %1")).arg(overlay);
  }
  return {};
}

void TAppForm::ButtonProcessClick() {
  // Options that cannot work are refused before any work starts (a click
  // while a batch runs is its cancel and needs no check).
  // A built-in asset set decides every size itself: nothing of the page to check.
  const QString assetSet = rasterOptions_->AssetSetId();
  if (!BatchSession().isRunning() && !SvgFileList().isEmpty() && assetSet.isEmpty()) {
    QWidget* focus = nullptr;
    const QString problem = RasterOptionsProblem(&focus);
    if (!problem.isEmpty()) {
      PageControlR->setCurrentIndex(1);
      ShowWarningBox(this, problem);
      if (focus) focus->setFocus();
      return;
    }
  }
  ProcessRequest r;
  r.files = PathsOf(SvgFileList());
  r.destinationBox = ComboBoxDestination;
  r.processButton = ButtonProcess;
  r.statusPrefix = QStringLiteral("Resizing ");
  r.showFirstPage = [this] { ShowFirstPage(false); };
  // A folder added with its subfolders keeps its tree in a chosen destination.
  std::optional<QString> treeRoot;
  if (CheckBoxKeepTree->isChecked() && !rasterize_.list->AddedTreeRoot().isEmpty())
    treeRoot = rasterize_.list->AddedTreeRoot();
  r.makePlan = [options = CurrentRasterOptions(), treeRoot, assetSet](const QStringList& files,
                                                                      const std::optional<QString>& destination) mutable {
    options.destination = destination;
    // A set's files go through the same batch as "glyphora-cli assets" does.
    BatchPlan plan = assetSet.isEmpty() ? MakeRasterizePlan(files, options) : MakeAssetPlan(files, assetSet, destination);
    if (destination) plan.treeRoot = treeRoot;
    return plan;
  };
  r.limits = WithMemoryBudgetSetting(MakeRasterizeLimits(0));
  r.limits.tempParent = DataFolder;
  r.showResult = [this](const BatchResult& result, const QString& elapsed) { ShowResultDialog(result, elapsed); };
  BatchSession().Process(r);
}

void TAppForm::Button10Click() {
  ProcessRequest r;
  r.files = PathsOf(ImageFileList());
  r.destinationBox = ComboBoxDestination2;
  r.processButton = Button10;
  r.statusPrefix = QStringLiteral("Vectorizing ");
  r.showFirstPage = [this] { ShowFirstPage(true); };
  const int timeLimitMs = TracerTimeLimitMsFromSettings();
  r.makePlan = [options = CurrentTracerOptions(), folder = TracerFolder(), timeLimitMs,
                naming = vectorOptions_->Naming()](const QStringList& files,
                                                   const std::optional<QString>& destination) {
    return MakeVectorizePlan(files, options, destination, folder, timeLimitMs, naming);
  };
  r.limits = WithMemoryBudgetSetting(MakeVectorizeLimits(0, timeLimitMs));
  r.limits.tempParent = DataFolder;
  r.showResult = [this](const BatchResult& result, const QString& elapsed) { ShowResultDialog(result, elapsed); };
  if (!BatchSession().isRunning()) MemoCMD->clear();
  BatchSession().Process(r);
}
