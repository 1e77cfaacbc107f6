#include "ui/file_list_model.h"

#include "i18n/language.h"
#include "ui/icon_cache.h"

TFileListModel::TFileListModel(TIconCache* icons, QObject* parent) : QAbstractTableModel(parent), icons_(icons) {}

int TFileListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

int TFileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant TFileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= shown_ || index.row() >= list_.size()) return {};
  const QString& path = list_.at(index.row()).FName;
  if (index.column() == 0) {
    if (role == Qt::DisplayRole) return path;
    if (role == Qt::DecorationRole) {
      if (!displayIcons_) return icons_->BlankIcon();
      return icons_->IconAt(icons_->GetFileIconIndex(path));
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

void TFileListModel::Append(const QString& path) { list_.append(TMyRecord{path}); }

void TFileListModel::Flush() {
  const int n = static_cast<int>(list_.size());
  if (n > shown_) {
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

void TFileListModel::Repaint() {
  if (shown_ > 0) emit dataChanged(index(0, 0), index(shown_ - 1, 1));
}
