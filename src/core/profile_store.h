// Saved profiles: every option of one options page (Rasterize or Vectorize)
// as the key/values settings.ini stores them, one file per profile in the
// "profiles" subfolder of the settings folder. Built-in profiles (the asset
// sets) are listed with them and are read-only.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// The page a profile belongs to, as written in its file.
inline const char* const kProfilePageRasterize = "Rasterize";
inline const char* const kProfilePageVectorize = "Vectorize";

struct Profile {
  QString name;  // as the user typed it; the file name is made from it
  QString page;  // kProfilePageRasterize or kProfilePageVectorize
  QList<QPair<QString, QString>> values;  // settings.ini keys and values, in order
  bool builtIn = false;                   // read-only
  QString description;                    // built-in profiles: what they write

  // The value of Key (compared without regard to letter case), or Def.
  QString Value(const QString& key, const QString& def = {}) const;
};

// The longest profile name, in characters.
inline constexpr int kMaxProfileNameLength = 100;

class TProfileStore {
 public:
  // SettingsFolder: the folder of settings.ini; the profiles live in its
  // "profiles" subfolder (made at the first save). BuiltIns come first in
  // List and cannot be written or deleted.
  explicit TProfileStore(const QString& settingsFolder, QList<Profile> builtIns = {});

  QString Folder() const { return folder_; }

  // The built-in profiles, then the saved ones sorted by name (any letter case). A file that
  // cannot be read is left out and named in *Problems.
  QList<Profile> List(QStringList* problems = nullptr) const;
  // The profile of that exact name; nothing (and *error) when there is none
  // or its file cannot be read.
  std::optional<Profile> Read(const QString& name, QString* error = nullptr) const;
  // Saves Profile, replacing a saved one of the same name. The file is
  // written beside its final name and renamed over it, so a reader sees the
  // old profile or the new one, never half of one.
  bool Write(const Profile& profile, QString* error = nullptr) const;
  bool Remove(const QString& name, QString* error = nullptr) const;

  // Why Name cannot name a profile (empty, spaces around it, too long, a
  // control character, a built-in's name); empty when it can.
  QString NameProblem(const QString& name) const;
  // The file name a profile's name gets: letters, digits, " ", "-" and "_"
  // kept, every other byte of its UTF-8 as "%HH" (so "/", "\", a leading "."
  // and ".." can never leave the folder), then ".ini". Distinct names give
  // distinct files.
  static QString FileNameFor(const QString& name);

 private:
  std::optional<Profile> ReadFile(const QString& path, QString* error) const;
  const Profile* FindBuiltIn(const QString& name) const;

  QString folder_;
  QList<Profile> builtIns_;
};
