// Start-up decisions that do not need a window: where the data lives and
// how the settings file is opened and written.
#pragma once

#include <QString>
#include <functional>

class TSettingsStore;

// True when a new file can be created in Folder: creates "chk.tmp"
// exclusively and removes it at once. An existing "chk.tmp" makes it false.
bool IsFolderWritable(const QString& Folder);

// True when the program in Folder is an installed one: the folder lies under
// a system prefix (/usr, /opt, ...; symbolic links resolved) or belongs to
// another user than the one running it. An installed program never keeps
// its settings beside itself, even when it could write there (as root).
bool IsInstalledProgramFolder(const QString& folder);

// The program's folder (with "/") when it is not installed and is writable,
// else the per-user folder UserConfig/Company/Product/ (each level created
// when missing; UserConfig itself with mode 0700).
QString ChooseDataFolder(const QString& programFolder, const QString& userConfigFolder, const QString& company,
                         const QString& product);

enum class SettingsOpenOutcome { Loaded, RecreatedAfterError, InMemoryOnly };

// Opens store on Folder + "settings.ini". A file that cannot be read or is
// not valid UTF-8 is deleted and the store starts empty. If even that fails
// the store stays in memory only; *warning then holds a text for the user.
SettingsOpenOutcome OpenSettingsStore(TSettingsStore& store, const QString& dataFolder, QString* warning = nullptr);

// Writes through: the key goes into the store and the whole file is
// rewritten at once. A failed write is reported through the reporter set
// below (the window shows a message box); the change stays in memory.
void StoreSettingString(const QString& key, const QString& value);
void StoreSettingInteger(const QString& key, int value);
bool WriteSettingsFile();
void SetSettingsWriteErrorReporter(std::function<void(const QString&)> reporter);
