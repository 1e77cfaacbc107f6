/*
 * Shows the input files as a two-column table of path and size. Append only stores a record in
 * list_; rows reach views when Flush raises shown_, so many paths can be added with one
 * notification. Decorations come from the thumbnailer when one is set, with the icon cache as
 * fallback, and a missing thumbnail is signalled through thumbnailMissing.
 */
#include "ui/file_list_model.h"

#include "i18n/language.h"
#include "lists/thumbnails.h"
#include "ui/icon_cache.h"

#include <QFileInfo>
#include <QPixmap>

// data dereferences icons_ for every decoration, so icons must not be null.
TFileListModel::TFileListModel(TIconCache* icons, QObject* parent) : QAbstractTableModel(parent), icons_(icons) {}

int TFileListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

int TFileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant TFileListModel::data(const QModelIndex& index, int role) const {
  // Rows beyond shown_ get no answer even when list_ already holds them.
  if (!index.isValid() || index.row() >= shown_ || index.row() >= list_.size()) return {};
  const QString& path = list_.at(index.row()).path;
  if (index.column() == 0) {
    if (role == Qt::DisplayRole) return path;
    if (role == Qt::DecorationRole) {
      if (thumbnails_) {
        const TThumbnailer::Thumbnail t = thumbnails_->Find(path);
        if (t.state == TThumbnailer::Thumbnail::State::Ready) return QIcon(QPixmap::fromImage(t.image));
        if (t.state == TThumbnailer::Thumbnail::State::Broken) return icons_->BrokenIcon();
        // data is const, so the cast is needed to signal that a thumbnail is wanted; the file icon
        // is shown meanwhile.
        emit const_cast<TFileListModel*>(this)->thumbnailMissing();
      }
      if (!displayIcons_) return icons_->BlankIcon();
      return icons_->IconAt(icons_->GetFileIconIndex(path));
    }
    if (role == Qt::ToolTipRole && thumbnails_) {
      const TThumbnailer::Thumbnail t = thumbnails_->Find(path);
      if (t.state != TThumbnailer::Thumbnail::State::Broken) return {};
      // The row shows the path: the reason names the file alone. Rich text
      // wraps in a tooltip (at the first line's width); the texts in it stay
      // plain (escaped).
      const QString reason = QString(t.reason).replace(path, QFileInfo(path).fileName());
      return QStringLiteral("<p style=\"white-space:pre\">%1</p><p>%2</p>")
          .arg(TranslateText(QStringLiteral("Broken file: no thumbnail could be made.")).toHtmlEscaped(),
               reason.toHtmlEscaped());
    }
  } else {
    if (role == Qt::DisplayRole) return FileSizeText(path);
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  }
  return {};
}

QVariant TFileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole)
    return TranslateText(section == 0 ? QStringLiteral("Filename") : QStringLiteral("Size (bytes)"));
  if (role == Qt::TextAlignmentRole && section == 1) return int(Qt::AlignCenter);
  return {};
}

void TFileListModel::Append(const QString& path) { list_.append(InputRecord{path}); }

void TFileListModel::Flush() {
  const int n = static_cast<int>(list_.size());
  if (n > shown_) {
    // Growth is announced as inserted rows, so views keep their selection and scrolling: with
    // shown_ at 10 and 15 records, rows 10 to 14 are inserted. Shrinking resets the model.
    beginInsertRows({}, shown_, n - 1);
    shown_ = n;
    endInsertRows();
  } else if (n < shown_) {
    beginResetModel();
    shown_ = n;
    endResetModel();
  }
}

void TFileListModel::RemoveRows(const QSet<int>& rows) {
  if (rows.isEmpty()) return;
  beginResetModel();
  // From the end, so the rows not yet visited keep their positions.
  for (int i = static_cast<int>(list_.size()) - 1; i >= 0; --i) {
    if (rows.contains(i)) list_.removeAt(i);
  }
  shown_ = static_cast<int>(list_.size());
  endResetModel();
}

void TFileListModel::Clear() {
  beginResetModel();
  list_.clear();
  shown_ = 0;
  endResetModel();
}

void TFileListModel::SetDisplayIcons(bool on) {
  displayIcons_ = on;
  Repaint();
}

void TFileListModel::SetThumbnails(TThumbnailer* thumbnails) {
  thumbnails_ = thumbnails;
  Repaint();
}

void TFileListModel::Repaint() {
  // Covers both columns of every shown row. An empty model sends nothing, because index(-1, 0)
  // would be invalid.
  if (shown_ > 0) emit dataChanged(index(0, 0), index(shown_ - 1, 1));
}
