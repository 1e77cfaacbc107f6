/*
 * Holds the single loaded translation in three file-scope globals and decides which file fills
 * them. LoadLanguageFromFolder turns each of the user's interface tags into a Windows language
 * identifier through ICU. It tries that identifier first, then others listed in LanguageCodes.csv
 * with the same primary language. LoadLanguageFrom maps an identifier to a "*lang.txt" file
 * through that table and reads its lines. TranslateText then searches those lines. Every load
 * begins by clearing the state, so a failed load leaves English.
 */
#include "i18n/language.h"

#include "platform/platform.h"

#include <unicode/uloc.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>

namespace {

// An empty file path means no translation is loaded; the three globals are always set or cleared
// together.
QString g_currentLanguageFile;
QStringList g_languageLines;
QString g_currentLanguageTag;

// CRLF and lone CR both become LF; only one trailing empty line, left by a final newline, is
// dropped.
QStringList SplitLines(const QString& text) {
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = t.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// Decodes by byte-order mark, else as the system's code page (UTF-8 here).
QString DecodeWithBom(const QByteArray& bytes) {
  if (auto enc = QStringConverter::encodingForData(bytes)) {
    QStringDecoder d(*enc);
    QString s = d.decode(bytes);
    // The decoder may keep the byte-order mark as U+FEFF, so it is removed here.
    if (!s.isEmpty() && s.front() == QChar(0xFEFF)) s.remove(0, 1);
    return s;
  }
  return QString::fromLocal8Bit(bytes);
}

QString TrimSpacesAndControls(const QString& s) {
  // Every code unit up to 32 (space and the C0 controls) counts as trimmable.
  qsizetype b = 0, e = s.size();
  while (b < e && s[b].unicode() <= 32) ++b;
  while (e > b && s[e - 1].unicode() <= 32) --e;
  return s.mid(b, e - b);
}

bool EqualFoldingAsciiLetters(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    char16_t x = a[i].unicode(), y = b[i].unicode();
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// "de_DE.UTF-8@euro" -> "de-DE"
QString TagOfLocaleName(QString tag) {
  // Cuts at the first '.', then at the first '@' of what remains.
  for (QChar stop : {QLatin1Char('.'), QLatin1Char('@')}) {
    const qsizetype cut = tag.indexOf(stop);
    if (cut >= 0) tag.truncate(cut);
  }
  tag.replace(QLatin1Char('_'), QLatin1Char('-'));
  return tag;
}

// The identifiers LanguageCodes.csv lists, in its order.
QList<unsigned> ListedIds(const QString& languagesFolder) {
  // A missing file gives an empty list; lines without a comma, or whose first field is not an
  // unsigned number, are skipped.
  QList<unsigned> ids;
  QFile f(languagesFolder + QStringLiteral("/LanguageCodes.csv"));
  if (!f.open(QIODevice::ReadOnly)) return ids;
  const QStringList lines = SplitLines(DecodeWithBom(f.readAll()));
  for (const QString& line : lines) {
    const qsizetype comma = line.indexOf(QLatin1Char(','));
    if (comma < 0) continue;
    bool ok = false;
    const unsigned id = TrimSpacesAndControls(line.left(comma)).toUInt(&ok);
    if (ok) ids.append(id);
  }
  return ids;
}

}  // namespace

void UnloadLanguage() {
  g_currentLanguageFile.clear();
  g_languageLines.clear();
  g_currentLanguageTag.clear();
}

QString CurrentLanguageTag() { return g_currentLanguageTag; }

QString CurrentLanguageFile() { return g_currentLanguageFile; }

void LoadLanguageFrom(const QString& languagesFolder, unsigned languageId) {
  UnloadLanguage();
  const QDir dir(languagesFolder);
  if (!QFileInfo(languagesFolder).isDir()) return;
  // QDir::Unsorted leaves the listing order, so when names differ only in case, which one matches
  // first depends on that order.
  const QStringList names =
      dir.entryList({QStringLiteral("*lang.txt")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
  const QString table = languagesFolder + QStringLiteral("/LanguageCodes.csv");
  QString chosen;
  if (QFileInfo::exists(table)) {
    QFile f(table);
    QStringList lines;
    if (f.open(QIODevice::ReadOnly)) lines = SplitLines(DecodeWithBom(f.readAll()));
    const QString wantedId = QString::number(languageId);
    QString wanted;
    for (const QString& line : lines) {
      const qsizetype comma = line.indexOf(QLatin1Char(','));
      if (comma < 0) continue;
      // The first row whose trimmed first field equals the decimal identifier supplies the file
      // name: the rest of the line after the comma, trimmed.
      if (TrimSpacesAndControls(line.left(comma)) == wantedId) {
        wanted = TrimSpacesAndControls(line.mid(comma + 1));
        break;
      }
    }
    if (!wanted.isEmpty()) {
      for (const QString& n : names) {
        // The file name is compared with ASCII letters folded, so the case used in the table does
        // not need to match the file system.
        if (EqualFoldingAsciiLetters(n, wanted)) {
          chosen = n;
          break;
        }
      }
    }
  }
  // No table, no row, or no matching file leaves the language unloaded.
  if (chosen.isEmpty()) return;
  const QString file = languagesFolder + QLatin1Char('/') + chosen;
  QFile f(file);
  if (!QFileInfo(file).isFile() || !f.open(QIODevice::ReadOnly)) return;  // stays English
  QByteArray bytes = f.readAll();
  // A UTF-8 byte-order mark is stripped; the file is always decoded as UTF-8, unlike the table.
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  g_currentLanguageFile = file;
  g_languageLines = SplitLines(QString::fromUtf8(bytes));
}

void LoadLanguage() { LoadLanguageFromFolder(platform::ExecutableDir() + QStringLiteral("/Languages")); }

void LoadLanguageFromFolder(const QString& languagesFolder) {
  UnloadLanguage();
  const QList<unsigned> listed = ListedIds(languagesFolder);
  // Identifier → ICU locale name → BCP 47 tag; any ICU failure gives an empty tag.
  auto tagOf = [](unsigned id) {
    char name[ULOC_FULLNAME_CAPACITY] = {}, tag[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getLocaleForLCID(id, name, sizeof name, &status);
    if (U_FAILURE(status)) return QString();
    uloc_toLanguageTag(name, tag, sizeof tag, false, &status);
    return U_FAILURE(status) ? QString() : QString::fromLatin1(tag);
  };
  for (const QString& tag : UserUiLanguageTags()) {
    const unsigned id = LanguageIdForTag(tag);
    if (id == 0) continue;
    // The primary language is the identifier's low ten bits.
    const unsigned primary = id & 0x3FF;
    // English ends the whole search, even when a later tag would have a file.
    if (primary == 0x09) return;  // English: the program's own texts
    QList<unsigned> tries{id};
    for (unsigned other : listed) {
      // The exact identifier is tried first, then siblings in table order.
      if ((other & 0x3FF) == primary && other != id) tries.append(other);
    }
    for (unsigned t : tries) {
      LoadLanguageFrom(languagesFolder, t);
      if (!g_currentLanguageFile.isEmpty()) {
        g_currentLanguageTag = tagOf(t);
        return;
      }
    }
  }
}

QStringList UserUiLanguageTags() {
  QStringList tags;
  // Every entry of LANGUAGE is kept in order, but only the first non-empty locale variable is
  // added.
  const QString language = QString::fromLocal8Bit(qgetenv("LANGUAGE"));
  for (const QString& entry : language.split(QLatin1Char(':'), Qt::SkipEmptyParts)) tags.append(TagOfLocaleName(entry));
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const QByteArray v = qgetenv(var);
    if (!v.isEmpty()) {
      tags.append(TagOfLocaleName(QString::fromLatin1(v)));
      break;
    }
  }
  return tags;
}

QString TranslateText(const QString& Source) {
  if (g_currentLanguageFile.isEmpty()) return Source;
  const QString prefix = QLatin1Char('{') + Source + QLatin1Char('}');
  // The first line starting with "{Source}" wins. The translation is everything after that line's
  // first '}', so "{Open}Öffnen" gives "Öffnen".
  for (const QString& line : g_languageLines) {
    if (line.startsWith(prefix)) {
      const QString rest = line.mid(line.indexOf(QLatin1Char('}')) + 1);
      return rest.isEmpty() ? Source : rest;
    }
  }
  return Source;
}

unsigned LanguageIdForTag(const QString& tag) {
  // Empty, "C" and "POSIX" map to 1033 without calling ICU.
  if (tag.isEmpty() || tag == QLatin1String("C") || tag == QLatin1String("POSIX")) return 1033;
  char localeId[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  int32_t parsed = 0;
  const QByteArray t = tag.toLatin1();
  uloc_forLanguageTag(t.constData(), localeId, sizeof localeId, &parsed, &status);
  if (U_FAILURE(status)) return 0;
  // Whatever uloc_getLCID returns is passed on, including 0 for a locale it cannot map.
  return uloc_getLCID(localeId);
}

unsigned UserUiLanguageId() {
  // The first of the user's interface languages: LANGUAGE, then the locale.
  const QByteArray language = qgetenv("LANGUAGE");
  QString tag;
  // Only the first entry of LANGUAGE is used; when it is empty, the locale variables decide.
  if (!language.isEmpty()) tag = QString::fromLatin1(language.split(':').first());
  if (tag.isEmpty()) {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const QByteArray v = qgetenv(var);
      if (!v.isEmpty()) {
        tag = QString::fromLatin1(v);
        break;
      }
    }
  }
  // "de_DE.UTF-8@euro" → "de-DE"
  for (QChar stop : {QLatin1Char('.'), QLatin1Char('@')}) {
    const qsizetype cut = tag.indexOf(stop);
    if (cut >= 0) tag.truncate(cut);
  }
  tag.replace(QLatin1Char('_'), QLatin1Char('-'));
  return LanguageIdForTag(tag);
}
