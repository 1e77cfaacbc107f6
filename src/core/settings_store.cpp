/*
 * Keeps an INI document in memory as sections in file order, with a hash from case-folded section
 * name to position so lookups ignore letter case. Open reads a size-bounded regular file, strips
 * the UTF-8 byte-order mark, decodes strictly and passes the text to LoadFromText, which rebuilds
 * every section from scratch. Each entry keeps its raw line until WriteString changes its value,
 * so Serialize reproduces unchanged lines. UpdateFile writes Serialize's bytes through QSaveFile
 * unless the store is memory-only.
 */
#include "core/settings_store.h"

#include "platform/platform.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {
// 16 MB: 16 << 20 = 16,777,216 bytes.
constexpr qint64 kMaxSettingsFileBytes = 16LL << 20;
bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
}  // namespace

TSettingsStore::Section* TSettingsStore::find(const QString& name) {
  const auto it = sectionIndex_.constFind(name.toCaseFolded());
  // The returned pointer points into sections_, so addSection's push_back can move the section; a
  // pointer is only good until the next new section.
  return it == sectionIndex_.constEnd() ? nullptr : &sections_[*it];
}

const TSettingsStore::Section* TSettingsStore::find(const QString& name) const {
  const auto it = sectionIndex_.constFind(name.toCaseFolded());
  return it == sectionIndex_.constEnd() ? nullptr : &sections_[*it];
}

void TSettingsStore::Open(const QString& path) {
  path_ = path;
  Clear();
  const QFileInfo info(path);
  // A missing path gives an empty store. A dangling symbolic link fails exists() but is not
  // skipped: it goes on to the read, which fails and throws.
  if (!info.exists() && !info.isSymLink()) return;
  // A regular file of sane size only: a FIFO would block the start, a link to
  // an endless device would fill the memory.
  platform::FileBytes file = platform::ReadRegularFile(path, kMaxSettingsFileBytes);
  if (!file.ok) throw TSettingsLoadError("Cannot read " + path.toStdString() + ": " + file.error.toStdString());
  QByteArray& bytes = file.bytes;
  // The mark is removed as bytes before decoding, so it never reaches the text.
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  // Any invalid UTF-8 sequence rejects the whole file; the store stays cleared.
  if (decoder.hasError()) {
    throw TSettingsLoadError("Not valid UTF-8: " + path.toStdString());
  }
  LoadFromText(text);
}

void TSettingsStore::LoadFromText(const QString& text) {
  Clear();
  Section* current = nullptr;
  QString normalized = text;
  // CR LF first, then lone CR, so "a\r\nb" splits into two lines, not three with an empty one
  // between.
  normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const QStringList lines = normalized.split(QLatin1Char('\n'));
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    // Empty and ";" lines are not stored, so Serialize does not write them back.
    if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      const QString name = line.mid(1, line.size() - 2).trimmed();
      // A repeated section name, in any letter case, adds its entries to the first section of that
      // name.
      current = find(name);
      if (!current) current = addSection(name);
      continue;
    }
    if (!current) continue;  // lines before the first section have no home
    // Split at the first "=": "a = b=c" gives key "a" and value "b=c"; a line without "=" becomes
    // a key with an empty value.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    Entry e;
    // The untrimmed line, indentation included, is what Serialize writes back.
    e.line = raw;
    if (eq < 0) {
      e.key = line;
    } else {
      e.key = line.left(eq).trimmed();
      e.value = line.mid(eq + 1).trimmed();
    }
    current->entries.push_back(e);
  }
}

// With a key repeated, the first matching entry wins.
QString TSettingsStore::ReadString(const QString& section, const QString& key, const QString& def) const {
  if (const Section* s = find(section))
    for (const auto& e : s->entries)
      if (SameName(e.key, key)) return e.value;
  return def;
}

bool TSettingsStore::ValueExists(const QString& section, const QString& key) const {
  if (const Section* s = find(section))
    for (const auto& e : s->entries)
      if (SameName(e.key, key)) return true;
  return false;
}

// Examples: "0X1f" gives 31, "+7" gives 7, while "-", " 7" (a space is not a digit) and
// "2147483648" (above INT_MAX) give def.
int TSettingsStore::ParseInteger(const QString& t, int def) {
  if (t.isEmpty()) return def;
  bool ok = false;
  qlonglong v;
  if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    const QString digits = t.mid(2);
    if (digits.isEmpty()) return def;
    for (QChar c : digits)
      if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))) return def;
    v = digits.toLongLong(&ok, 16);
    // Hex values up to 0xFFFFFFFF are accepted; 0x100000000 gives def.
    if (!ok || v > 0xFFFFFFFFLL) return def;
    return static_cast<int>(static_cast<unsigned>(v));  // 0xFFFFFFFF reads as -1, like a 32-bit cast
  }
  qsizetype i = 0;
  if (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+')) i = 1;
  if (i >= t.size()) return def;
  for (qsizetype k = i; k < t.size(); ++k)
    if (t[k] < QLatin1Char('0') || t[k] > QLatin1Char('9')) return def;
  v = t.toLongLong(&ok, 10);
  if (!ok || v < INT_MIN || v > INT_MAX) return def;
  return static_cast<int>(v);
}

int TSettingsStore::ReadInteger(const QString& section, const QString& key, int def) const {
  if (!ValueExists(section, key)) return def;
  return ParseInteger(ReadString(section, key, QString()), def);
}

void TSettingsStore::WriteString(const QString& section, const QString& key, const QString& value) {
  Section* s = find(section);
  if (!s) s = addSection(section);
  for (auto& e : s->entries) {
    // The first matching entry is changed and keeps its key's original spelling; clearing line
    // makes Serialize rebuild it as key=value.
    if (SameName(e.key, key)) {
      e.value = value;
      e.line.clear();
      return;
    }
  }
  // A new key goes to the end of its section; a new section goes to the end of the file.
  s->entries.push_back({key, value, {}});
}

void TSettingsStore::WriteInteger(const QString& section, const QString& key, int value) {
  WriteString(section, key, QString::number(value));
}

QByteArray TSettingsStore::Serialize() const {
  QString text;
  for (const auto& s : sections_) {
    text += QLatin1Char('[') + s.name + QLatin1String("]\r\n");
    for (const auto& e : s.entries)
      text += (e.line.isEmpty() ? e.key + QLatin1Char('=') + e.value : e.line) + QLatin1String("\r\n");
    text += QLatin1String("\r\n");
  }
  return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

bool TSettingsStore::UpdateFile(QString* error) const {
  if (inMemoryOnly_) return true;
  // Write beside the file and rename, so a full disk never leaves half a file.
  QSaveFile f(path_);
  // If no temporary file can be made beside the target, QSaveFile writes the target directly
  // instead of failing.
  f.setDirectWriteFallback(true);
  if (!f.open(QIODevice::WriteOnly)) {
    if (error) *error = f.errorString();
    return false;
  }
  const QByteArray bytes = Serialize();
  if (f.write(bytes) != bytes.size() || !f.commit()) {
    if (error) *error = f.errorString();
    return false;
  }
  return true;
}

TSettingsStore::Section* TSettingsStore::addSection(const QString& name) {
  // sections_.size() before push_back is the new section's position, which the index stores.
  sectionIndex_.insert(name.toCaseFolded(), sections_.size());
  sections_.push_back({name, {}});
  return &sections_.back();
}

// Index and sections are cleared together; path_ and the memory-only flag stay as they are.
void TSettingsStore::Clear() {
  sections_.clear();
  sectionIndex_.clear();
}
