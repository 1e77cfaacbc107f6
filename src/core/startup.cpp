/*
 * Picks the data folder and opens and writes the settings file for the process. ChooseDataFolder
 * uses the program folder only when IsInstalledProgramFolder says no and IsFolderWritable says
 * yes, and a per-user folder otherwise. OpenSettingsStore tries the file, deletes it and retries
 * once on failure, then falls back to a memory-only store. StoreSettingString and
 * StoreSettingInteger change AppSettings and then rewrite the whole file through
 * WriteSettingsFile, which reports failures through a replaceable reporter.
 */
#include "core/startup.h"

#include "core/appinfo.h"
#include "core/settings_store.h"
#include "platform/platform.h"

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

bool IsFolderWritable(const QString& Folder) {
  QString path = Folder;
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  path += QStringLiteral("chk.tmp");
  const int fd = platform::CreateExclusive(path, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(platform::EncodeFileName(path).constData());
  return true;
}

bool IsInstalledProgramFolder(const QString& folder) {
  const QFileInfo info(folder);
  // canonicalFilePath resolves symbolic links and is empty for a path that does not exist.
  const QString real = info.canonicalFilePath();
  if (real.isEmpty()) return false;  // gone: nothing is written there anyway
  for (const char* prefix : {"/usr", "/opt", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/snap"}) {
    const QString p = QLatin1String(prefix);
    // Whole path parts only: "/opt" and "/opt/app" match "/opt", while "/optical" does not.
    if (real == p || real.startsWith(p + QLatin1Char('/'))) return true;
  }
  return QFileInfo(real).ownerId() != ::geteuid();
}

QString ChooseDataFolder(const QString& programFolder, const QString& userConfigFolder, const QString& company,
                         const QString& product) {
  // The installed check comes first, so a system folder that is writable, as when running as root,
  // is still not used.
  if (!programFolder.isEmpty() && !IsInstalledProgramFolder(programFolder) && IsFolderWritable(programFolder)) {
    return programFolder.endsWith(QLatin1Char('/')) ? programFolder : programFolder + QLatin1Char('/');
  }
  // A fresh account may have no configuration folder yet (nothing has written
  // one): make it, private as the XDG rules ask, or no setting could be saved.
  if (!userConfigFolder.isEmpty() && !QFileInfo(userConfigFolder).isDir() && QDir().mkpath(userConfigFolder))
    QFile::setPermissions(userConfigFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString companyFolder = userConfigFolder + QLatin1Char('/') + company;
  const QString productFolder = companyFolder + QLatin1Char('/') + product;
  QDir().mkdir(companyFolder);  // single-level creations; failures show up at the first write
  QDir().mkdir(productFolder);
  return productFolder + QLatin1Char('/');
}

SettingsOpenOutcome OpenSettingsStore(TSettingsStore& store, const QString& dataFolder, QString* warning) {
  const QString path = dataFolder + QStringLiteral("settings.ini");
  // An earlier call may have left the store memory-only.
  store.setInMemoryOnly(false);
  try {
    store.Open(path);
    return SettingsOpenOutcome::Loaded;
  } catch (const TSettingsLoadError&) {
  }
  // Once the unreadable file is removed, the next Open sees no file and gives an empty store; if
  // the removal failed, it throws again.
  QFile::remove(path);
  try {
    store.Open(path);
    return SettingsOpenOutcome::RecreatedAfterError;
  } catch (const TSettingsLoadError& e) {
    store.Clear();
    // The store stays bound to the path, so path() still names it in messages, but UpdateFile
    // writes nothing.
    store.setInMemoryOnly(true);
    if (warning) {
      *warning = QStringLiteral(
                     "The settings file %1 cannot be read or replaced (%2). "
                     "Your choices will be used in this session but not saved.")
                     .arg(QDir::toNativeSeparators(path), QString::fromStdString(e.what()));
    }
    return SettingsOpenOutcome::InMemoryOnly;
  }
}

namespace {
std::function<void(const QString&)>& Reporter() {
  // By default failures go to standard error; SetSettingsWriteErrorReporter replaces this.
  static std::function<void(const QString&)> r = [](const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
  };
  return r;
}
}  // namespace

void SetSettingsWriteErrorReporter(std::function<void(const QString&)> reporter) { Reporter() = std::move(reporter); }

bool WriteSettingsFile() {
  // One box per run of failures: typing a path into a destination box writes
  // on every keystroke, and a box per character would bury the window.
  static bool lastWriteFailed = false;
  QString error;
  if (AppSettings().UpdateFile(&error)) {
    lastWriteFailed = false;
    return true;
  }
  // Only the first failure after a success is reported; a success resets the flag.
  if (!lastWriteFailed) {
    Reporter()(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(AppSettings().path()), error));
  }
  lastWriteFailed = true;
  return false;
}

// Every call rewrites the whole file, even when the value is unchanged.
void StoreSettingString(const QString& key, const QString& value) {
  AppSettings().WriteString(QString::fromLatin1(kSettingsSection), key, value);
  WriteSettingsFile();
}

void StoreSettingInteger(const QString& key, int value) {
  AppSettings().WriteInteger(QString::fromLatin1(kSettingsSection), key, value);
  WriteSettingsFile();
}
