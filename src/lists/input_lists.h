// The two input lists and the rules that do not need a window: which files a
// mode accepts, the icon key of a path, and the size column's text.
#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

// One row of an input list: the path exactly as it was added.
struct InputRecord {
  QString path;
  bool operator==(const InputRecord&) const = default;
};
using InputRecordList = QList<InputRecord>;

// The extension of Path's file name from its last "." (dot included), with
// only the letters A to Z folded to lower case; empty when the name has none.
QString LowerAsciiExtension(const QString& path);

// Rasterize accepts ".svg".
bool IsSupportedRasterizeInput(const QString& path);
// Vectorize accepts ".png", ".jpg", ".jpeg", ".tif", ".tiff", ".bmp", ".gif", ".webp".
bool IsSupportedVectorizeInput(const QString& path);

// Key of the shared icon cache: the lower-case extension; programs (".exe",
// ".scr") keep the whole path so each gets its own entry; "<noext>" otherwise.
QString IconKeyOf(const QString& path);

// Size in bytes of the file or folder entry at Path, -1 when nothing is there.
qint64 FileSizeOf(const QString& path);
// FileSizeOf formatted without decimals, digits grouped by the locale.
QString FileSizeText(const QString& path, const QLocale& locale = QLocale());
