/*
 * Stores named profiles as one INI file each in a "profiles" folder under the settings folder,
 * beside built-in profiles kept in memory. FileNameFor turns a name into a file name by
 * percent-escaping bytes; ReadFile parses a file through TSettingsStore, taking Name and Page from
 * the Profile section and the values from the Settings section, and Write builds the same layout.
 * Read, Write and Remove look at the built-ins first by case-insensitive name, and Write checks
 * NameProblem before touching the disk. List puts the built-ins before the readable saved files,
 * which are sorted by name.
 */
#include "core/profile_store.h"

#include "core/settings_store.h"
#include "platform/platform.h"

#include <QDir>
#include <QSaveFile>
#include <algorithm>

namespace {

const QString kProfileSection = QStringLiteral("Profile");
const QString kValuesSection = QStringLiteral("Settings");
const QString kExtension = QStringLiteral(".ini");
// A profile file is a few hundred bytes; anything far larger is not one.
constexpr qint64 kMaxProfileBytes = 1 << 20;

bool SameKey(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

// Linear scan in stored order; with keys that differ only in letter case, the first one wins.
QString Profile::Value(const QString& key, const QString& def) const {
  for (const auto& [k, v] : values)
    if (SameKey(k, key)) return v;
  return def;
}

// The slash is added only when missing, so "/cfg" and "/cfg/" both give "/cfg/profiles".
TProfileStore::TProfileStore(const QString& settingsFolder, QList<Profile> builtIns)
    : folder_(settingsFolder + (settingsFolder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
              QStringLiteral("profiles")),
      builtIns_(std::move(builtIns)) {
  // Marked here whatever the caller passed, so every entry of builtIns_ reads as read-only.
  for (Profile& p : builtIns_) p.builtIn = true;
}

QString TProfileStore::FileNameFor(const QString& name) {
  QString file;
  const QByteArray utf8 = name.toUtf8();
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // A space is kept except as the first byte: " x" becomes "%20x.ini". "%" itself is escaped as
    // "%25", which keeps the mapping one-to-one.
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || (c == ' ' && i > 0);
    // Two upper-case hex digits per byte: "/" gives "%2F", and "é" (UTF-8 C3 A9) gives "%C3%A9".
    file += keep ? QString(QLatin1Char(static_cast<char>(c))) : QStringLiteral("%%1").arg(static_cast<int>(c), 2, 16, QLatin1Char('0')).toUpper();
  }
  return file + kExtension;
}

// Checks run in order and the first failing one is returned; an empty result means the name may be
// saved.
QString TProfileStore::NameProblem(const QString& name) const {
  if (name.trimmed().isEmpty()) return QStringLiteral("a profile needs a name");
  // The file keeps values trimmed: a name with spaces around could not be found again.
  if (name.trimmed() != name) return QStringLiteral("a profile name cannot begin or end with a space");
  // size() counts UTF-16 code units.
  if (name.size() > kMaxProfileNameLength)
    return QStringLiteral("a profile name has at most %1 characters").arg(kMaxProfileNameLength);
  // Surrogates are refused, so any character outside the Basic Multilingual Plane is rejected as
  // well.
  for (const QChar c : name)
    if (c.category() == QChar::Other_Control || c.isNonCharacter() || c.isSurrogate())
      return QStringLiteral("a profile name cannot hold control characters");
  if (FindBuiltIn(name)) return QStringLiteral("\"%1\" is a built-in profile and cannot be changed").arg(name);
  return {};
}

const Profile* TProfileStore::FindBuiltIn(const QString& name) const {
  for (const Profile& p : builtIns_)
    if (SameKey(p.name, name)) return &p;
  return nullptr;
}

std::optional<Profile> TProfileStore::ReadFile(const QString& path, QString* error) const {
  const platform::FileBytes bytes = platform::ReadRegularFile(path, kMaxProfileBytes);
  if (!bytes.ok) {
    if (error) *error = QStringLiteral("cannot read %1: %2").arg(path, bytes.error);
    return std::nullopt;
  }
  TSettingsStore ini;
  QString text = QString::fromUtf8(bytes.bytes);
  // A leading U+FEFF is dropped before parsing; Serialize writes a byte-order mark at the start of
  // each file.
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  ini.LoadFromText(text);
  Profile p;
  p.name = ini.ReadString(kProfileSection, QStringLiteral("Name"), {});
  // Files saved before Vectorize had profiles carry no page: they are Rasterize ones.
  p.page = ini.ReadString(kProfileSection, QStringLiteral("Page"), QString::fromLatin1(kProfilePageRasterize));
  if (p.name.isEmpty() ||
      (p.page != QLatin1String(kProfilePageRasterize) && p.page != QLatin1String(kProfilePageVectorize))) {
    if (error) *error = QStringLiteral("%1 is not a profile (its Name is missing or its Page unknown)").arg(path);
    return std::nullopt;
  }
  for (const QString& key : ini.Keys(kValuesSection)) p.values.append({key, ini.ReadString(kValuesSection, key, {})});
  return p;
}

QList<Profile> TProfileStore::List(QStringList* problems) const {
  QList<Profile> saved;
  const QStringList files =
      QDir(folder_).entryList({QStringLiteral("*") + kExtension}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& file : files) {
    QString error;
    if (std::optional<Profile> p = ReadFile(folder_ + QLatin1Char('/') + file, &error))
      saved.append(*p);
    else if (problems)
      problems->append(error);
  }
  // Only saved profiles are sorted; built-ins keep the order they were given in and stay first.
  std::sort(saved.begin(), saved.end(), [](const Profile& a, const Profile& b) {
    return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
  });
  return builtIns_ + saved;
}

std::optional<Profile> TProfileStore::Read(const QString& name, QString* error) const {
  // Built-ins are found without regard to letter case and before the disk is looked at, so a saved
  // file can never stand in for a built-in.
  if (const Profile* p = FindBuiltIn(name)) return *p;
  // Names that NameProblem refuses for being blank or too long cannot have a file, so they are
  // answered without touching the disk.
  if (name.trimmed().isEmpty() || name.size() > kMaxProfileNameLength) {
    if (error) *error = QStringLiteral("there is no profile \"%1\"").arg(name);
    return std::nullopt;
  }
  const QString path = folder_ + QLatin1Char('/') + FileNameFor(name);
  if (!platform::IsRegularFile(path)) {
    if (error) *error = QStringLiteral("there is no profile \"%1\" in %2").arg(name, folder_);
    return std::nullopt;
  }
  std::optional<Profile> p = ReadFile(path, error);
  // The Name stored in the file must match exactly, letter case included; a file whose Name
  // differs is refused.
  if (p && p->name != name) {
    if (error) *error = QStringLiteral("%1 holds the profile \"%2\", not \"%3\"").arg(path, p->name, name);
    return std::nullopt;
  }
  return p;
}

bool TProfileStore::Write(const Profile& profile, QString* error) const {
  if (const QString problem = NameProblem(profile.name); !problem.isEmpty()) {
    if (error) *error = problem;
    return false;
  }
  if (profile.page != QLatin1String(kProfilePageRasterize) && profile.page != QLatin1String(kProfilePageVectorize)) {
    if (error) *error = QStringLiteral("a profile belongs to the Rasterize or the Vectorize page");
    return false;
  }
  if (!platform::MakeFolders(folder_)) {
    if (error) *error = QStringLiteral("cannot make the folder %1").arg(folder_);
    return false;
  }
  TSettingsStore ini;
  ini.WriteString(kProfileSection, QStringLiteral("Name"), profile.name);
  ini.WriteString(kProfileSection, QStringLiteral("Page"), profile.page);
  for (const auto& [key, value] : profile.values) ini.WriteString(kValuesSection, key, value);
  // Written beside the final name and renamed over it in one step.
  QSaveFile f(folder_ + QLatin1Char('/') + FileNameFor(profile.name));
  const QByteArray bytes = ini.Serialize();
  // A short write or a failed commit gives an error and leaves any earlier file as it was, since
  // QSaveFile replaces the target only on commit.
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
    if (error) *error = QStringLiteral("cannot save the profile \"%1\": %2").arg(profile.name, f.errorString());
    return false;
  }
  return true;
}

bool TProfileStore::Remove(const QString& name, QString* error) const {
  if (FindBuiltIn(name)) {
    if (error) *error = QStringLiteral("\"%1\" is a built-in profile and cannot be deleted").arg(name);
    return false;
  }
  // Read must succeed first, so a missing or mismatched file reports Read's error and nothing is
  // deleted.
  if (!Read(name, error)) return false;
  if (!QFile::remove(folder_ + QLatin1Char('/') + FileNameFor(name))) {
    if (error) *error = QStringLiteral("cannot delete the profile \"%1\"").arg(name);
    return false;
  }
  return true;
}
