#include "main_window.h"

#include "appinfo.h"
#include "settings_store.h"
#include "../i18n/language.h"
#include "../platform/platform.h"
#include "../ui/message_boxes.h"

#include <QTimer>

#include "../about/about_box.h"
#include "../online/check.h"
#include "../online/feedback.h"
#include "../online/newversion.h"
#include "../online/notice_box.h"
#include "../online/update_store.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

TAppForm::TAppForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("AppForm"));
  FormCreate();
}

TAppForm::~TAppForm() {
  // A check still asking the service ends its request at once.
  if (checker_) {
    checker_->Cancel();
    checker_->wait(3000);
  }
}

void TAppForm::FormCreate() {
  // 1-3: name ourselves from the executable's version block.
  InitAppIdentity(platform::ExecutablePath());
  setWindowTitle(AppTitle);
  resize(634, 421);
  // 4: drops are accepted from creation on.
  setAcceptDrops(true);
  // 5-6: data folder and settings store.
  DataFolder = ChooseDataFolder(platform::ExecutableDir(), platform::UserConfigFolder(), AppCompanyName,
                                AppProductName);
  QString warning;
  if (OpenSettingsStore(AppSettings(), DataFolder, &warning) == SettingsOpenOutcome::InMemoryOnly) {
    QTimer::singleShot(0, this, [this, warning] { ShowErrorBox(this, warning); });
  }
  SetSettingsWriteErrorReporter([this](const QString& text) { ShowErrorBox(this, text); });
  // 7-10: what the stored settings make the controls show.
  startupState_ = ComputeStartupState(AppSettings());
  if (startupState_.rasterizeMode) StoreSettingString(QStringLiteral("LastTab"), QStringLiteral("Rasterize"));
  if (!startupState_.keepAspectRatio) StoreSettingString(QStringLiteral("KeepAspectRatio"), QStringLiteral("OFF"));
  // 12: language.
  LoadLanguage();
  CreateOnlineHelpItems();
}

// ---- online services and about box ---------------------------------------------

void TAppForm::CreateOnlineHelpItems() {
  UpdateNotifications1 = findChild<QAction*>(QStringLiteral("UpdateNotifications1"));
  if (!UpdateNotifications1) {
    // The Help menu's items, when the window does not have them yet.
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    UpdateNotifications1 = help->addAction(QStringLiteral("Update Notifications"));
    UpdateNotifications1->setObjectName(QStringLiteral("UpdateNotifications1"));
    help->addSeparator()->setObjectName(QStringLiteral("UpdateNotificationsBar"));
    QAction* feedback = help->addAction(QStringLiteral("Send &Feedback..."));
    feedback->setObjectName(QStringLiteral("SendFeedback1"));
    QAction* about = help->addAction(QStringLiteral("&About..."));
    about->setObjectName(QStringLiteral("About1"));
    connect(feedback, &QAction::triggered, this, &TAppForm::SendFeedback1Click);
    connect(about, &QAction::triggered, this, &TAppForm::About1Click);
  }
  UpdateNotifications1->setCheckable(true);
  UpdateNotifications1->setChecked(true);
  UpdateNotifications1->setEnabled(false);
  connect(UpdateNotifications1, &QAction::triggered, this, &TAppForm::UpdateNotifications1Click,
          Qt::UniqueConnection);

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

void TAppForm::UpdateNotifications1Click() {
  // The action has already toggled itself: checked now means "was unchecked".
  UpdateStore store(DefaultUpdateStorePath());
  if (store.Open()) store.WriteInteger(QStringLiteral("ShowUpdate"), UpdateNotifications1->isChecked() ? 1 : 0);
}

void TAppForm::SendFeedback1Click() {
  auto* form = new TFeedbackForm(this);  // frees itself when closed
  form->exec();
}

void TAppForm::About1Click() {
  auto* box = new TAboutBox(this);  // frees itself when closed
  box->exec();
}
