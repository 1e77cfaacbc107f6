#include "main_window.h"

#include "appinfo.h"
#include "settings_store.h"
#include "../i18n/language.h"
#include "../platform/platform.h"
#include "../ui/message_boxes.h"

#include <QTimer>

TAppForm::TAppForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("AppForm"));
  FormCreate();
}

TAppForm::~TAppForm() = default;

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
}
