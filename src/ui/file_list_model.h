// The virtual list behind ListView1 and ListView3: the view knows the row
// count and asks for a row's texts and icon only when it draws the row.
//
// With thumbnails on, a row's picture comes from the thumbnailer's cache; a
// row drawn without one says so (thumbnailMissing), and the page asks the
// thumbnailer for the rows on screen.
//
// Rows appended by a scan are announced in batches (Flush), so a folder of
// 100,000 files does not pay one view update per file; the list itself is
// always complete and in order.
#pragma once

#include "lists/input_lists.h"

#include <QAbstractTableModel>
#include <QSet>

class TIconCache;
class TThumbnailer;

class TFileListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TFileListModel(TIconCache* icons, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Every path, including rows not announced yet.
  const InputRecordList& Records() const { return list_; }
  int Count() const { return static_cast<int>(list_.size()); }

  void Append(const QString& path);  // not announced until Flush
  void Flush();                      // the row count := the list's length
  void RemoveRows(const QSet<int>& rows);
  void Clear();

  void SetDisplayIcons(bool on);
  bool DisplayIcons() const { return displayIcons_; }
  // Rows show the thumbnail of their file once Thumbnails has it (a broken
  // mark, with the reason as tooltip, when it could not be made) and their
  // icon until then; null: icons only.
  void SetThumbnails(TThumbnailer* thumbnails);
  TThumbnailer* Thumbnails() const { return thumbnails_; }
  void Repaint();  // every shown row asks again (sizes, icons)

 signals:
  // A row's decoration was asked for while its file had no thumbnail (or
  // one made before the file changed).
  void thumbnailMissing();

 private:
  TIconCache* icons_;
  InputRecordList list_;
  int shown_ = 0;
  bool displayIcons_ = true;
  TThumbnailer* thumbnails_ = nullptr;
};
