// Start-up of the main window, once it is built: the program's identity,
// the data folder and settings file, the controls as the settings left
// them, the language, and the two timers that start work once the window is
// up (the command-line arguments, the update check).
#include "app/main_window.h"

#include "core/appinfo.h"
#include "core/settings_store.h"
#include "i18n/language.h"
#include "online/check.h"
#include "platform/platform.h"
#include "ui/message_boxes.h"
#include "ui/newversion.h"
#include "ui/notice_box.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

void TAppForm::StartUp(const TAppFormOptions& options) {
  arguments_ = options.arguments ? *options.arguments : QCoreApplication::arguments().mid(1);
  startMode_ = options.mode;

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
  RestoreControls();

  // Centred on the screen at start.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }

  TimerParam = new QTimer(this);
  TimerParam->setObjectName(QStringLiteral("TimerParam"));
  TimerParam->setInterval(1);
  connect(TimerParam, &QTimer::timeout, this, &TAppForm::TimerParamTimer);
  TimerParam->start();
  if (options.startUpdateCheck) CreateUpdateCheckTimer();
}

void TAppForm::RestoreControls() {
  startupState_ = ComputeStartupState(AppSettings());
  // The mode; one asked for on the command line wins for this run only.
  if (startMode_)
    ShowMode(ModeOf(*startMode_ == TAppMode::Vectorize), false);
  else if (startupState_.rasterizeMode)
    ButtonRClick();
  // The sizes, without running the numbers' change behaviour.
  {
    const QSignalBlocker b1(ComboBox1), b2(ComboBox2), b3(SpinEdit1), b4(SpinEdit2);
    const int unit = startupState_.unitPercent ? 0 : 1;
    ComboBox1->setCurrentIndex(unit);
    ComboBox2->setCurrentIndex(unit);
    SpinEdit1->setValue(startupState_.width);
    SpinEdit2->setValue(startupState_.height);
  }
  if (!startupState_.keepAspectRatio) {
    CheckBox1->setChecked(false);
    CheckBox1Click();
  }
  // The output format, without its change handler.
  {
    const QSignalBlocker b(ComboBoxOutputFormat);
    ComboBoxOutputFormat->setCurrentIndex(startupState_.outputFormatIndex);
  }
  rasterOptions_->LoadOutputControl();
  // Both destinations.
  {
    const QSignalBlocker b1(ComboBoxDestination), b2(ComboBoxDestination2);
    ComboBoxDestination->setEditText(startupState_.destination);
    ComboBoxDestination2->setEditText(startupState_.destinationVector);
  }
  // The icon cache is empty already (made with the window); then the language.
  LoadLanguage();
  // The Rasterize file list shown and emptied.
  PageControlR->setCurrentIndex(0);
  ButtonClearClick();
}

// The command-line arguments, once, on the first tick after the window is up.
void TAppForm::TimerParamTimer() {
  TimerParam->stop();
  AddToShownList(arguments_, false);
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
