/*
 * TIconCache maps each icon key computed by IconKeyOf to an index into a growing list of icons. A
 * key is resolved the first time it is seen, through the MIME database by file extension and then
 * a chain of theme, file-provider and style fallbacks. names_ holds one name for each index, in
 * step with images_. Clear empties all three together, so indexes start again from zero.
 */
#include "ui/icon_cache.h"

#include "lists/input_lists.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QMimeDatabase>
#include <QStyle>

TIconCache::TIconCache() : blank_(QStringLiteral(":/art/clear.svg")), broken_(QStringLiteral(":/art/broken.svg")) {
  // Without a desktop session Qt knows no icon theme; use the one installed.
  if (QIcon::fallbackThemeName().isEmpty()) QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}

QIcon TIconCache::IconForType(const QString& path) {
  static const QMimeDatabase db;
  // MatchExtension reads no file content, so the path may name a file that does not exist.
  const QMimeType type = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
  QIcon icon = QIcon::fromTheme(type.iconName());
  if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
  // Neither theme name gave an icon: fall back to the generic file icon of the file provider, then
  // to the style's.
  if (icon.isNull()) icon = QFileIconProvider().icon(QAbstractFileIconProvider::File);
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  return icon;
}

int TIconCache::GetFileIconIndex(const QString& path) {
  const QString key = IconKeyOf(path);
  const auto it = map_.constFind(key);
  if (it != map_.constEnd()) return it.value();
  // The picture is named after the collection's size before the addition.
  names_.append(QStringLiteral("icon_") + QString::number(images_.size()));
  images_.append(IconForType(path));
  const int index = static_cast<int>(images_.size()) - 1;
  map_.insert(key, index);
  return index;
}

// An index outside the list gives a null QIcon.
QIcon TIconCache::IconAt(int index) const { return images_.value(index); }

void TIconCache::Clear() {
  map_.clear();
  images_.clear();
  names_.clear();
}
