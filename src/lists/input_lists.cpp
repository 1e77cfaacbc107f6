/*
 * Decides by extension which files each mode takes, which key the icon cache uses, and what the
 * size column shows. LowerAsciiExtension feeds both type tests and IconKeyOf, and FileSizeText
 * formats what FileSizeOf returns.
 */
#include "lists/input_lists.h"

#include "platform/platform.h"

#include <sys/stat.h>

#include <QFile>

namespace {
// Only A to Z are folded, by adding 32, so non-ASCII letters keep their case whatever the locale.
QChar FoldAscii(QChar c) { return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ? QChar(c.unicode() + 32) : c; }
}  // namespace

QString LowerAsciiExtension(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  // A dot before the last slash belongs to a folder name: "dir.v2/Photo" has no extension, while
  // "dir.v2/Photo.JPG" gives ".jpg".
  if (dot < 0 || dot < slash) return QString();
  QString ext = path.mid(dot);
  for (QChar& c : ext) c = FoldAscii(c);
  return ext;
}

bool IsSupportedRasterizeInput(const QString& path) { return LowerAsciiExtension(path) == QLatin1String(".svg"); }

bool IsSupportedVectorizeInput(const QString& path) {
  static const QStringList accepted = {QStringLiteral(".png"), QStringLiteral(".jpg"),  QStringLiteral(".jpeg"),
                                       QStringLiteral(".tif"), QStringLiteral(".tiff"), QStringLiteral(".bmp"),
                                       QStringLiteral(".gif"), QStringLiteral(".webp")};
  return accepted.contains(LowerAsciiExtension(path));
}

QString IconKeyOf(const QString& path) {
  const QString ext = LowerAsciiExtension(path);
  if (ext.isEmpty()) return QStringLiteral("<noext>");
  if (ext == QLatin1String(".exe") || ext == QLatin1String(".scr")) return path;
  return ext;
}

qint64 FileSizeOf(const QString& path) {
  if (path.isEmpty()) return -1;
  struct stat st {};
  // stat follows links, so a link reports its target's size; any failure, a dangling link
  // included, gives -1.
  if (::stat(platform::EncodeFileName(path).constData(), &st) != 0) return -1;
  return static_cast<qint64>(st.st_size);
}

// A missing file shows as -1 in the locale's digits.
QString FileSizeText(const QString& path, const QLocale& locale) { return locale.toString(FileSizeOf(path)); }
