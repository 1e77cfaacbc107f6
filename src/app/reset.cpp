#include "app/reset.h"

#include "core/appinfo.h"
#include "core/settings_store.h"
#include "i18n/language.h"
#include "platform/platform.h"
#include "platform/shell.h"
#include "ui/message_boxes.h"

#include <QCoreApplication>
#include <QFile>

bool ResetToDefaults(QWidget* parent, const std::function<void()>& quit) {
  const int answer = ShowConfirmDialog(parent, TranslateText(QStringLiteral("Restart Application?")),
                                       QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                                       {TranslateText(QStringLiteral("Yes")), TranslateText(QStringLiteral("No"))},
                                       TranslateText(QStringLiteral("Confirmation")));
  if (answer != 6) return false;
  // From here on this copy must not write the file back: a change handler
  // running while events are let through would otherwise recreate it with
  // the old choices.
  AppSettings().Clear();
  AppSettings().setInMemoryOnly(true);
  QFile::remove(DataFolder + QStringLiteral("settings.ini"));
  QCoreApplication::processEvents();
  platform::StartDetached(platform::ExecutablePath(), {});
  if (quit) quit();
  return true;
}
