/*
 * Holds the program's identity strings, the data folder and the one settings store, with the steps
 * that open and write it. InitAppIdentity fills the names from the executable's version data,
 * ChooseDataFolder picks the folder for settings.ini, and OpenSettingsStore loads the file,
 * falling back to a fresh file and then to memory only. StoreSettingString and StoreSettingInteger
 * write one key and then the whole file, reporting failures once per run through a replaceable
 * reporter. ComputeStartupState reads the keys that set the window's first state.
 */
#include "startup.h"

#include "appinfo.h"
#include "settings_store.h"
#include "../about/versioninfo.h"
#include "../platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <unistd.h>

// These start empty; InitAppIdentity fills the first four.
QString AppCompanyName;
QString AppProductName;
QString AppShortVersion;
QString AppTitle;
QString DataFolder;
// The destination shown when no stored folder is found.
const QString SameFolderText = QStringLiteral("Same Folder as Original");

// A function-local static: built on first call, one store for the whole process.
SettingsStore& AppSettings() {
  static SettingsStore store;
  return store;
}

void InitAppIdentity(const QString& executablePath) {
  TEXEVersionData data;
  try {
    data = ReadExeVersionData(TEXEVersionData{}, executablePath);
  } catch (const std::system_error&) {
    // No block: the names stay empty, exactly as a missing resource leaves them.
  }
  AppCompanyName = data.CompanyName;
  AppProductName = data.ProductName;
  AppShortVersion = ShortVersionOf(executablePath);
  // "A" and "B" give "A - B"; with no version block the title is " - ".
  AppTitle = AppCompanyName + QStringLiteral(" - ") + AppProductName;
}

// Probes by creating chk.tmp exclusively with mode 0600, then closing and deleting it.
bool IsFolderWritable(const QString& Folder) {
  QString path = Folder;
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  path += QStringLiteral("chk.tmp");
  const int fd = platform::CreateExclusive(path, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(QFile::encodeName(path).constData());
  return true;
}

QString ChooseDataFolder(const QString& programFolder, const QString& userConfigFolder,
                         const QString& company, const QString& product) {
  // A writable program folder wins; otherwise company and product folders under the user's
  // configuration folder. Either way the result ends in '/': "/opt/app" gives "/opt/app/".
  if (!programFolder.isEmpty() && IsFolderWritable(programFolder)) {
    return programFolder.endsWith(QLatin1Char('/')) ? programFolder : programFolder + QLatin1Char('/');
  }
  const QString companyFolder = userConfigFolder + QLatin1Char('/') + company;
  const QString productFolder = companyFolder + QLatin1Char('/') + product;
  QDir().mkdir(companyFolder);  // single-level creations; failures show up at the first write
  QDir().mkdir(productFolder);
  return productFolder + QLatin1Char('/');
}

SettingsOpenOutcome OpenSettingsStore(SettingsStore& store, const QString& dataFolder, QString* warning) {
  const QString path = dataFolder + QStringLiteral("settings.ini");
  // Writing to disk is switched back on before each attempt, undoing a memory-only state such as
  // the one ResetToDefaults sets.
  store.setInMemoryOnly(false);
  try {
    store.Open(path);
    return SettingsOpenOutcome::Loaded;
  } catch (const SettingsLoadError&) {
  }
  // An unreadable file is deleted and opened once more; a second failure clears the store, keeps
  // it in memory only and fills the warning when one is asked for.
  QFile::remove(path);
  try {
    store.Open(path);
    return SettingsOpenOutcome::RecreatedAfterError;
  } catch (const SettingsLoadError& e) {
    store.Clear();
    store.setInMemoryOnly(true);
    if (warning) {
      *warning = QStringLiteral("The settings file %1 cannot be read or replaced (%2). "
                                "Your choices will be used in this session but not saved.")
                     .arg(QDir::toNativeSeparators(path), QString::fromStdString(e.what()));
    }
    return SettingsOpenOutcome::InMemoryOnly;
  }
}

namespace {
// Printing to stderr until SetSettingsWriteErrorReporter replaces it; the static lives inside a
// function so it exists on first use.
std::function<void(const QString&)>& Reporter() {
  static std::function<void(const QString&)> r = [](const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
  };
  return r;
}
}  // namespace

void SetSettingsWriteErrorReporter(std::function<void(const QString&)> reporter) {
  Reporter() = std::move(reporter);
}

bool WriteSettingsFile() {
  // One box per run of failures: typing a path into a destination box writes
  // on every keystroke, and a box per character would bury the window.
  static bool lastWriteFailed = false;
  QString error;
  if (AppSettings().UpdateFile(&error)) {
    lastWriteFailed = false;
    return true;
  }
  // Only the first failure after a success is reported: three failures, a success, then a failure
  // give two messages.
  if (!lastWriteFailed) {
    Reporter()(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(AppSettings().path()), error));
  }
  lastWriteFailed = true;
  return false;
}

void StoreSettingString(const QString& key, const QString& value) {
  // Each stored value rewrites the whole file at once.
  AppSettings().WriteString(QString::fromLatin1(kSettingsSection), key, value);
  WriteSettingsFile();
}

void StoreSettingInteger(const QString& key, int value) {
  AppSettings().WriteInteger(QString::fromLatin1(kSettingsSection), key, value);
  WriteSettingsFile();
}

// StartupState::outputFormatIndex indexes this list; "PNG" at 0 is its default.
const QStringList& OutputFormatNames() {
  static const QStringList names = {QStringLiteral("PNG"), QStringLiteral("WEBP"), QStringLiteral("JPG"),
                                    QStringLiteral("BMP"), QStringLiteral("HTML"), QStringLiteral("PDF")};
  return names;
}

StartupState ComputeStartupState(const SettingsStore& store,
                                 const std::function<bool(const QString&)>& folderExists) {
  const QString S = QString::fromLatin1(kSettingsSection);
  // With no check given, a path counts as existing when it is a directory.
  auto exists = folderExists ? folderExists : [](const QString& p) { return QFileInfo(p).isDir(); };
  StartupState st;
  st.rasterizeMode = store.ReadString(S, QStringLiteral("LastTab"), QString()) == QLatin1String("Rasterize");

  const QString unit = store.ReadString(S, QStringLiteral("Default"), QStringLiteral("Pixels"));
  // A unit that is neither "Pixels" nor "Percent" keeps the defaults: pixels, 512 x 512.
  if (unit == QLatin1String("Pixels")) {
    st.width = store.ReadInteger(S, QStringLiteral("WidthPixels"), 512);
    st.height = store.ReadInteger(S, QStringLiteral("HeightPixels"), 512);
  } else if (unit == QLatin1String("Percent")) {
    st.unitPercent = true;
    st.width = store.ReadInteger(S, QStringLiteral("WidthPercent"), 50);
    st.height = store.ReadInteger(S, QStringLiteral("HeightPercent"), 50);
  }
  st.keepAspectRatio = store.ReadString(S, QStringLiteral("KeepAspectRatio"), QString()) != QLatin1String("OFF");

  const QString format = store.ReadString(S, QStringLiteral("OutputFormat"), QString());
  if (!format.isEmpty()) {
    const qsizetype i = OutputFormatNames().indexOf(format);  // exact, letter case counts
    if (i >= 0) st.outputFormatIndex = static_cast<int>(i);
  }

  st.destination = SameFolderText;
  st.destinationVector = SameFolderText;
  const QString d = store.ReadString(S, QStringLiteral("Destination"), QString());
  // A stored folder that no longer exists falls back to SameFolderText.
  if (!d.isEmpty() && exists(d)) st.destination = d;
  const QString dv = store.ReadString(S, QStringLiteral("DestinationVector"), QString());
  if (!dv.isEmpty() && exists(dv)) st.destinationVector = dv;
  return st;
}
