// Start-up of the main window, once it is built: the program's identity,
// the data folder and settings file, the controls as the settings left
// them, the language, and the two timers that start work once the window is
// up (the command-line arguments, the update check).
#include "app/main_window.h"

#include "app/batch_session.h"
#include "app/page_widgets.h"
#include "app/window_texts.h"
#include "core/appinfo.h"
#include "core/settings_store.h"
#include "core/window_rules.h"
#include "i18n/language.h"
#include "lists/thumbnails.h"
#include "online/update_check.h"
#include "platform/platform.h"
#include "ui/message_boxes.h"
#include "ui/newversion.h"
#include "ui/notice_box.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLayout>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTranslator>
#include <QTreeWidget>

void TAppForm::StartUp(const AppFormOptions& options) {
  arguments_ = options.arguments ? *options.arguments : QCoreApplication::arguments().mid(1);
  startMode_ = options.mode;
  if (options.languagesFolder) languagesFolder_ = *options.languagesFolder;

  // Name ourselves from the executable's version block.
  InitAppIdentity(platform::ExecutablePath());
  setWindowTitle(AppTitle);
  // Drops are accepted from creation on.
  setAcceptDrops(true);
  // The data folder and the settings store in it.
  DataFolder = options.dataFolder ? *options.dataFolder
                                  : ChooseDataFolder(platform::ExecutableDir(), platform::UserConfigFolder(),
                                                     AppCompanyName, AppProductName);
  if (!DataFolder.endsWith(QLatin1Char('/'))) DataFolder += QLatin1Char('/');
  QString warning;
  if (OpenSettingsStore(AppSettings(), DataFolder, &warning) == SettingsOpenOutcome::InMemoryOnly) {
    QTimer::singleShot(0, this, [this, warning] { ShowErrorBox(this, warning); });
  }
  SetSettingsWriteErrorReporter([this](const QString& text) { ShowErrorBox(this, text); });
  thumbnails_->SetMemoryBudgetMb(MemoryBudgetMbSetting());
  RestoreControls();
  WidenForPreview();
  FitBothModes();

  PlaceOnScreen();

  TimerParam = new QTimer(this);
  TimerParam->setObjectName(QStringLiteral("TimerParam"));
  TimerParam->setInterval(1);
  connect(TimerParam, &QTimer::timeout, this, &TAppForm::TimerParamTimer);
  TimerParam->start();
  if (options.startUpdateCheck) CreateUpdateCheckTimer();
}

namespace {

// Qt's own texts (file dialog, standard buttons) in the language loaded,
// when the system has Qt's translations; once per process.
void LoadQtTranslations(const QString& tag) {
  static QTranslator* installed = nullptr;
  if (installed || tag.isEmpty()) return;
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (translator->load(QLocale(tag), QStringLiteral("qt"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
    installed = translator;
  } else {
    delete translator;
  }
}

}  // namespace

void TAppForm::FitBothModes() {
  // Room for the larger of the two modes from the start, so that switching
  // modes never has to make the window larger.
  const ModeParts& shown = ShownMode();
  QSize fit = size();
  for (const ModeParts* mode : {&vectorize_, &rasterize_}) {
    for (const ModeParts* other : {&vectorize_, &rasterize_}) other->group->setVisible(other == mode);
    if (QLayout* l = layout()) l->activate();
    fit = fit.expandedTo(minimumSizeHint());
    // The Rasterize form scrolls only where the screen is too small for it:
    // the window asks for all of it (the placement keeps it on the screen).
    if (mode == &rasterize_) fit = fit.expandedTo(minimumSizeHint() + QSize(0, rasterOptions_->ScrolledFormHeight()));
  }
  for (const ModeParts* mode : {&vectorize_, &rasterize_}) mode->group->setVisible(mode == &shown);
  if (QLayout* l = layout()) l->activate();
  resize(fit);
}

void TAppForm::PlaceOnScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // Before the window is shown its frame is not known yet: allow for a
  // usual title bar and border; once shown, the real frame is checked.
  const QMargins frame =
      isVisible()
          ? QMargins(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                     frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom())
          : QMargins(4, 30, 4, 4);
  const QRect area = screen->availableGeometry();
  // The first placement centres; later ones only pull the window back in.
  const QRect wanted = isVisible() ? geometry() : QRect(QPoint(0, 0), size());
  const QRect placed = PlaceWindowInArea(wanted.size(), frame, area);
  if (isVisible() && area.marginsRemoved(frame).contains(geometry())) return;
  resize(placed.size());
  move(placed.topLeft() - QPoint(frame.left(), frame.top()));
}

void TAppForm::FitVectorOptions() {
  if (!isVisible() || !vectorOptions_->isVisible() || !PanelAdvanced->isVisible()) return;
  // Again while the window still grows: a preview below the options takes
  // part of each new height.
  for (int round = 0; round < 3; ++round) {
    const int missing = vectorOptions_->MissingFormHeight();
    if (missing <= 0) return;
    const int was = height();
    resize(width(), height() + missing);
    PlaceOnScreen();
    layout()->activate();
    vectorOptions_->GiveFormRoom();
    if (height() <= was) return;  // the screen is full: the form scrolls
  }
}

void TAppForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (placedAfterShow_) return;
  placedAfterShow_ = true;
  // The window manager adds its frame a moment after the window is shown.
  QTimer::singleShot(100, this, [this] {
    PlaceOnScreen();
    settledAfterShow_ = true;
  });
}

void TAppForm::RestoreControls() {
  startupState_ = ComputeStartupState(AppSettings());
  // The mode; one asked for on the command line wins for this run only.
  if (startMode_)
    ShowMode(ModeOf(*startMode_ == TAppMode::Vectorize), false);
  else if (startupState_.rasterizeMode)
    ButtonRClick();
  ShowRasterSettings(startupState_);
  // Both destinations.
  {
    const QSignalBlocker b1(ComboBoxDestination), b2(ComboBoxDestination2);
    SetDestinationText(ComboBoxDestination, startupState_.destination);
    SetDestinationText(ComboBoxDestination2, startupState_.destinationVector);
  }
  CheckBoxKeepTree->setChecked(startupState_.keepFolderStructure);
  rasterOptions_->ShowKeepTree();
  // The options added to the file later: the two settings of the menu and
  // the tracer's lists.
  IncludeSubfolders1->setChecked(startupState_.includeSubfolders);
  UseNativeDialogs1->setChecked(startupState_.nativeDialogs);
  if (!startupState_.displayIcons) {
    DisplayIcons1->setChecked(false);
    DisplayIcons1Click();
  }
  if (startupState_.thumbnails) {
    Thumbnails1->setChecked(true);
    Thumbnails1Click();
  }
  // The tracer's lists without their change handlers (a preset chosen would
  // clear the fine settings), then its fine settings.
  QComboBox* const trace[4] = {ComboBox4, ComboBox5, ComboBox6, ComboBox7};
  for (int i = 0; i < 4; ++i) {
    const QSignalBlocker block(trace[i]);
    trace[i]->setCurrentIndex(startupState_.trace[i]);
  }
  vectorOptions_->RestoreTracerSettings(startupState_.tracer, startupState_.tracerAdvancedOpen);
  RememberOptions();
  // The icon cache is empty already (made with the window); then the
  // language, for the messages, the window's own texts and Qt's dialogs.
  if (languagesFolder_.isEmpty())
    LoadLanguage();
  else
    LoadLanguageFromFolder(languagesFolder_);
  TranslateWindowTexts(this);
  ListRasterProfiles();
  ListVectorProfiles();
  vectorOptions_->FormResized();  // its texts' new widths
  // The list tabs' captions carry their counts: write them in the language.
  KacItemVarGuncelle1();
  KacItemVarGuncelle2();
  LoadQtTranslations(CurrentLanguageTag());
  // The Rasterize file list shown and emptied.
  PageControlR->setCurrentIndex(0);
  ButtonClearClick();
}

void TAppForm::ShowRasterSettings(const StartupState& st) {
  // The sizes, without running the numbers' change behaviour.
  {
    const QSignalBlocker b1(ComboBox1), b2(ComboBox2), b3(SpinEdit1), b4(SpinEdit2);
    const int unit = st.unitPercent ? 0 : 1;
    ComboBox1->setCurrentIndex(unit);
    ComboBox2->setCurrentIndex(unit);
    SpinEdit1->setValue(st.width);
    SpinEdit2->setValue(st.height);
  }
  if (CheckBox1->isChecked() != st.keepAspectRatio) {
    CheckBox1->setChecked(st.keepAspectRatio);
    CheckBox1Click();
  }
  // The output format, without its change handler.
  {
    const QSignalBlocker b(ComboBoxOutputFormat);
    ComboBoxOutputFormat->setCurrentIndex(st.outputFormatIndex);
  }
  rasterOptions_->ShowOutputControl(st.raster);
  {
    const QSignalBlocker b1(CheckBoxGrayscale), b2(EditOverlay);
    CheckBoxGrayscale->setChecked(st.grayscale);
    EditOverlay->setText(st.overlay);
  }
  sizeList_->clear();
  for (const auto& [w, h] : st.sizes) new QTreeWidgetItem(sizeList_, {w, h});
  sizeList_->setVisible(sizeList_->topLevelItemCount() > 0);
}

void TAppForm::RememberOptions() {
  auto onOff = [](bool on) { return on ? QStringLiteral("ON") : QStringLiteral("OFF"); };
  connect(CheckBoxGrayscale, &QCheckBox::toggled, this,
          [onOff](bool on) { StoreSettingString(QStringLiteral("Grayscale"), onOff(on)); });
  connect(EditOverlay, &QLineEdit::textChanged, this,
          [](const QString& text) { StoreSettingString(QStringLiteral("Overlay"), text); });
  connect(IncludeSubfolders1, &QAction::toggled, this,
          [onOff](bool on) { StoreSettingString(QStringLiteral("IncludeSubfolders"), onOff(on)); });
  connect(UseNativeDialogs1, &QAction::toggled, this,
          [onOff](bool on) { StoreSettingString(QStringLiteral("NativeDialogs"), onOff(on)); });
  connect(DisplayIcons1, &QAction::toggled, this,
          [onOff](bool on) { StoreSettingString(QStringLiteral("DisplayIcons"), onOff(on)); });
  connect(Thumbnails1, &QAction::toggled, this,
          [onOff](bool on) { StoreSettingString(QStringLiteral("Thumbnails"), onOff(on)); });
  QComboBox* const trace[4] = {ComboBox4, ComboBox5, ComboBox6, ComboBox7};
  for (int i = 0; i < 4; ++i) {
    connect(trace[i], &QComboBox::currentIndexChanged, this,
            [i](int index) { StoreSettingInteger(QLatin1String(kTraceKeys[i]), index); });
  }
  // The size list, whenever a row comes or goes.
  auto storeSizes = [this] {
    QList<QPair<QString, QString>> rows;
    for (int i = 0; i < sizeList_->topLevelItemCount(); ++i)
      rows.append({sizeList_->topLevelItem(i)->text(0), sizeList_->topLevelItem(i)->text(1)});
    StoreSettingString(QStringLiteral("Sizes"), SizesText(rows));
  };
  QAbstractItemModel* sizes = sizeList_->model();
  connect(sizes, &QAbstractItemModel::rowsInserted, this, storeSizes);
  connect(sizes, &QAbstractItemModel::rowsRemoved, this, storeSizes);
  connect(sizes, &QAbstractItemModel::modelReset, this, storeSizes);
}

// The command-line arguments, once, on the first tick after the window is up.
// Files go to the mode that reads them (the desktop entry passes SVGs and
// pictures alike): all SVGs to Rasterize, all pictures to Vectorize, a mix to
// the mode of the majority. --mode wins; neither choice is stored.
void TAppForm::TimerParamTimer() {
  TimerParam->stop();
  int svgs = 0, pictures = 0, unknown = 0;
  for (const QString& name : arguments_) {
    if (QFileInfo(name).isDir())
      continue;
    else if (IsSupportedRasterizeInput(name))
      ++svgs;
    else if (IsSupportedVectorizeInput(name))
      ++pictures;
    else
      ++unknown;
  }
  if (!startMode_ && svgs != pictures) ShowMode(ModeOf(pictures > svgs), false);
  AddToShownList(arguments_, false);
  const bool vectorize = IsVectorizeMode();
  const int leftOut = (vectorize ? svgs : pictures) + unknown;
  if (leftOut > 0) {
    SetStatusText(TranslateText(vectorize ? QStringLiteral("%1 file(s) of the command line left out: Vectorize takes "
                                                           "pictures (PNG, JPG, TIF, BMP, GIF, WEBP) only.")
                                          : QStringLiteral("%1 file(s) of the command line left out: Rasterize takes "
                                                           "SVG drawings only."))
                      .arg(leftOut));
  }
}

void TAppForm::CreateUpdateCheckTimer() {
  TimerChecker = new QTimer(this);
  TimerChecker->setObjectName(QStringLiteral("TimerChecker"));
  TimerChecker->setInterval(1000);
  connect(TimerChecker, &QTimer::timeout, this, &TAppForm::TimerCheckerTimer);
  TimerChecker->start();
}

void TAppForm::TimerCheckerTimer() {
  if (!checkStarted_) {
    checkStarted_ = true;
    UpdateCheckSetup setup = DefaultUpdateCheckSetup();
    setup.showNotice = [](const QString& notice, const std::atomic<bool>& cancel) { ShowNoticeBox(notice, &cancel); };
    checker_ = StartUpdateCheck(std::move(setup));
    return;
  }
  if (!CheckFinished.load(std::memory_order_acquire)) return;
  TimerChecker->stop();
  const UpdateCheckResults& results = CheckResults();
  UpdateNotifications1->setEnabled(true);
  if (results.ShowUpdate == 0) UpdateNotifications1->setChecked(false);
  if (results.UpdateAvailable) newVer_ = new TNewVer(results.LatestVersion, results.DownloadURL, this);
}
