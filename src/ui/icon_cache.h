// The file-type icon cache shared by both list views: one picture per icon
// key (IconIndexMap: key -> index), so ten thousand SVG rows cost one lookup.
#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>

class TIconCache {
 public:
  TIconCache();

  // Index of Path's icon, adding it under the next "icon_N" when its key is new.
  int GetFileIconIndex(const QString& path);
  QIcon IconAt(int index) const;
  // Empties the pictures and the map (both "Clear" operations call this).
  void Clear();
  // The blank page shown on every row while "Display Icons" is off.
  QIcon BlankIcon() const { return blank_; }
  // The mark of a file whose thumbnail could not be made.
  QIcon BrokenIcon() const { return broken_; }

  int Count() const { return static_cast<int>(images_.size()); }
  const QHash<QString, int>& IconIndexMap() const { return map_; }
  QString NameAt(int index) const { return names_.value(index); }

 private:
  static QIcon IconForType(const QString& path);

  QHash<QString, int> map_;
  QList<QIcon> images_;
  QStringList names_;
  QIcon blank_;
  QIcon broken_;
};
