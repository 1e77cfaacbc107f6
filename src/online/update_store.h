// TUpdateStore: the update check's own per-user store (not settings.ini), an
// INI file read and written through QSettings, group "Settings".
#pragma once

#include <QString>

class TUpdateStore {
 public:
  explicit TUpdateStore(QString path) : path_(std::move(path)) {}

  // Creates the folder when missing; false when the store cannot be used
  // (then reads give their defaults and writes are dropped).
  bool Open();
  bool isOpen() const { return open_; }
  const QString& path() const { return path_; }

  QString ReadString(const QString& key, const QString& def) const;
  // Decimal text; the default when missing or not a number.
  int ReadInteger(const QString& key, int def) const;
  bool WriteString(const QString& key, const QString& value);
  bool WriteInteger(const QString& key, int value);

 private:
  QString path_;
  bool open_ = false;
};

// The store of this user: <config>/<company>/<product>/updates.conf.
QString DefaultUpdateStorePath();
