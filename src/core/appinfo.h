// Process-wide values set once at start and only read afterwards (also by
// the update check's worker thread, without locks).
#pragma once

#include <QString>

class TSettingsStore;

extern QString AppCompanyName;
extern QString AppProductName;
extern QString AppShortVersion;       // "%d.%d" of the file version
extern QString AppTitle;              // AppCompanyName + " - " + AppProductName
extern QString DataFolder;            // ends with "/"; holds settings.ini and temporary files
extern const QString SameFolderText;  // "Same Folder as Original": stored as is; the window shows it translated

// The one settings store of the process, section "Settings".
TSettingsStore& AppSettings();
inline const char* const kSettingsSection = "Settings";

// Reads the running executable's version block into the four names above.
// Missing information leaves empty names and the version "65535.65535".
void InitAppIdentity(const QString& executablePath);
