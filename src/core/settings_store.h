// The settings file: a small INI store that keeps its whole document in memory
// and rewrites the file at once on every change.
//
// Format written: UTF-8 with a byte-order mark, CR LF line ends, each section
// as "[Name]", "Key=Value" lines and one empty line. Reading trims lines,
// skips empty and ";" lines, splits at the first "=", compares section and key
// names without regard to letter case and keeps unknown sections and keys:
// every line read is written back exactly as it was until its value changes.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>
#include <vector>

class TSettingsLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TSettingsStore {
 public:
  TSettingsStore() = default;

  // Binds the store to Path and loads it. A missing file gives an empty
  // store. An unreadable file, one that is not a regular file (a FIFO, a
  // device), one above 16 MB or one that is not valid UTF-8 throws
  // TSettingsLoadError and leaves the store empty but bound to Path.
  void Open(const QString& path);
  // Parses text that is already decoded (for tests and Open).
  void LoadFromText(const QString& text);

  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  // Decimal, or hexadecimal after "0x"; anything else gives def.
  int ReadInteger(const QString& section, const QString& key, int def) const;
  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  bool ValueExists(const QString& section, const QString& key) const;

  // Rewrites the whole file. On failure returns false and sets *error to
  // the system's text; the in-memory document keeps every change.
  bool UpdateFile(QString* error = nullptr) const;
  // The exact bytes UpdateFile writes.
  QByteArray Serialize() const;

  QString path() const { return path_; }
  // An in-memory store never touches the disk (used when the file cannot
  // be opened even after it was deleted).
  void setInMemoryOnly(bool on) { inMemoryOnly_ = on; }
  bool inMemoryOnly() const { return inMemoryOnly_; }
  void Clear();

  static int ParseInteger(const QString& text, int def);

 private:
  struct Entry {
    QString key;
    QString value;
    QString line;  // the line as read, written back until the value changes
  };
  struct Section {
    QString name;
    std::vector<Entry> entries;
  };
  Section* find(const QString& name);
  Section* addSection(const QString& name);
  const Section* find(const QString& name) const;

  QString path_;
  std::vector<Section> sections_;
  QHash<QString, size_t> sectionIndex_;  // case-folded name -> position in sections_
  bool inMemoryOnly_ = false;
};
