/*
 * Keeps the update check's values in an INI file through QSettings, all under one group. Open only
 * checks that the file and its folder are usable and sets a flag; every read and write then opens
 * its own QSettings on the path, and each write syncs at once.
 */
#include "online/update_store.h"

#include "core/appinfo.h"
#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {
const QString kGroup = QStringLiteral("Settings");
}

bool TUpdateStore::Open() {
  open_ = false;
  const QFileInfo info(path_);
  // The folder is created before anything else; an empty path or a folder that cannot be made
  // leaves the store closed.
  if (path_.isEmpty() || !QDir().mkpath(info.absolutePath())) return false;
  if (info.exists()) {
    if (!info.isFile() || !info.isReadable() || !info.isWritable()) return false;
  } else if (!QFileInfo(info.absolutePath()).isWritable()) {
    return false;
  }
  QSettings s(path_, QSettings::IniFormat);
  if (s.status() != QSettings::NoError) return false;
  open_ = true;
  return true;
}

QString TUpdateStore::ReadString(const QString& key, const QString& def) const {
  if (!open_) return def;
  QSettings s(path_, QSettings::IniFormat);
  s.beginGroup(kGroup);
  const QVariant v = s.value(key);
  return v.isValid() ? v.toString() : def;
}

int TUpdateStore::ReadInteger(const QString& key, int def) const {
  bool ok = false;
  // Integers are kept as decimal text; surrounding blanks are ignored, and text such as abc gives
  // the default.
  const int n = ReadString(key, QString()).trimmed().toInt(&ok);
  return ok ? n : def;
}

bool TUpdateStore::WriteString(const QString& key, const QString& value) {
  if (!open_) return false;
  QSettings s(path_, QSettings::IniFormat);
  s.beginGroup(kGroup);
  s.setValue(key, value);
  s.endGroup();
  s.sync();
  return s.status() == QSettings::NoError;
}

bool TUpdateStore::WriteInteger(const QString& key, int value) { return WriteString(key, QString::number(value)); }

QString DefaultUpdateStorePath() {
  const QString company = AppCompanyName.isEmpty() ? QStringLiteral("Glyphora") : AppCompanyName;
  const QString product = AppProductName.isEmpty() ? QStringLiteral("Glyphora") : AppProductName;
  return platform::UserConfigFolder() + QLatin1Char('/') + company + QLatin1Char('/') + product +
         QStringLiteral("/updates.conf");
}
