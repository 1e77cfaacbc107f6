/*
 * Holds the process-wide identity strings and the one settings store, built on the first call to
 * AppSettings. InitAppIdentity fills the company and product names from the executable's version
 * block and reads the short version separately; a std::system_error while reading keeps both names
 * empty.
 */
#include "core/appinfo.h"

#include "core/settings_store.h"
#include "core/versioninfo.h"

#include <system_error>

QString AppCompanyName;
QString AppProductName;
QString AppShortVersion;
QString AppTitle;
QString DataFolder;
const QString SameFolderText = QStringLiteral("Same Folder as Original");

TSettingsStore& AppSettings() {
  static TSettingsStore store;
  return store;
}

void InitAppIdentity(const QString& executablePath) {
  ExeVersionData data;
  try {
    data = ReadExeVersionData(ExeVersionData{}, executablePath);
  } catch (const std::system_error&) {
    // No block: the names stay empty, exactly as a missing resource leaves them.
  }
  AppCompanyName = data.CompanyName;
  AppProductName = data.ProductName;
  AppShortVersion = ShortVersionOf(executablePath);
  AppTitle = AppCompanyName + QStringLiteral(" - ") + AppProductName;
}
