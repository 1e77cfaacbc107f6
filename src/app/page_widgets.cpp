/*
 * Builds the widgets the pages share and runs their folder and file dialogs. The factories name
 * each widget and attach art by name; the destination box keeps a "same folder" item 0, and
 * DestinationText and SetDestinationText convert between that item's shown text and
 * SameFolderText. The dialog helpers choose native or Qt dialogs from settings, and they read and
 * store the last folder under a settings key.
 */
#include "app/page_widgets.h"

#include "app/mode_button.h"
#include "core/appinfo.h"
#include "core/settings_store.h"
#include "core/startup.h"
#include "i18n/language.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, const QString& picture, QSize size) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QLatin1String(name));
  if (!picture.isEmpty()) b->setIcon(ArtIcon(picture));
  b->setMinimumSize(size);
  // Not made auto-default, so focusing the button does not make it the one Enter presses.
  b->setAutoDefault(false);
  return b;
}

QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QLatin1String(name));
  c->addItems(items);
  return c;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, QWidget* buddy) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  if (buddy) l->setBuddy(buddy);
  return l;
}

QComboBox* MakeDestinationBox(QWidget* parent, const char* name) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QLatin1String(name));
  c->setEditable(true);
  // NoInsert: a typed folder stays in the edit line and is never added as an item, so item 0 stays
  // the only item.
  c->setInsertPolicy(QComboBox::NoInsert);
  c->addItem(SameFolderText);
  c->setProperty("sameFolderItem", true);  // item 0 is translated with the window's texts
  // The folder is typed in the box's own line.
  c->lineEdit()->setAccessibleName(QStringLiteral("Destination folder"));
  c->setMinimumContentsLength(24);
  c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  return c;
}

QString TranslatedNameFilter(const QString& filter) {
  // Only the text before the last " (" is translated; the pattern keeps its form, e.g. "PNG File
  // (*.png)" gives open 8, and "PNG File" is translated with " (*.png)" added back. With no " ("
  // (-1) or one at 0, the whole filter is translated.
  const qsizetype open = filter.lastIndexOf(QStringLiteral(" ("));
  if (open <= 0) return TranslateText(filter);
  return TranslateText(filter.left(open)) + filter.mid(open);
}

QStringList NameFilterNames() {
  return {QStringLiteral("All"),
          QStringLiteral("WebP Images"),
          QStringLiteral("GIF Image"),
          QStringLiteral("JPEG Image File"),
          QStringLiteral("Portable Network Graphics"),
          QStringLiteral("Bitmaps"),
          QStringLiteral("TIFF Images"),
          QStringLiteral("SVG Files"),
          QStringLiteral("All Files"),
          QStringLiteral("PNG File")};
}

QString DestinationText(const QComboBox* box) {
  const QString shown = box->currentText();
  // Item 0's shown text, however it is translated, is stored as SameFolderText; any other text is
  // kept as typed.
  return (shown == box->itemText(0) || shown == SameFolderText) ? SameFolderText : shown;
}

void SetDestinationText(QComboBox* box, const QString& text) {
  // The inverse of DestinationText: SameFolderText is shown as item 0's current text.
  box->setEditText(text == SameFolderText ? box->itemText(0) : text);
}

QHBoxLayout* MakeBar(QWidget* bar) {
  // 35 pixels minus the 3-pixel top and bottom margins leaves 29, the height of the 134 x 29 bar
  // buttons.
  bar->setFixedHeight(35);
  auto* l = new QHBoxLayout(bar);
  l->setContentsMargins(0, 3, 0, 3);
  l->setSpacing(6);
  return l;
}

QAction* AddMenuItem(QMenu* menu, const char* name, const QString& caption, const QString& picture) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(QLatin1String(name));
  if (!picture.isEmpty()) a->setIcon(ArtIcon(picture));
  return a;
}

void SetUpFileDialog(QFileDialog& dialog, const QString& folderKey, const QString& fallback) {
  const QString S = QString::fromLatin1(kSettingsSection);
  // Qt's own dialog unless NativeDialogs is exactly "ON"; a missing setting reads as empty.
  if (AppSettings().ReadString(S, QStringLiteral("NativeDialogs"), QString()) != QLatin1String("ON"))
    dialog.setOption(QFileDialog::DontUseNativeDialog);
  const QString stored = AppSettings().ReadString(S, folderKey, QString());
  // The stored folder wins if it still exists, then the fallback; if neither exists, the dialog's
  // folder stays as it was.
  if (!stored.isEmpty() && QFileInfo(stored).isDir())
    dialog.setDirectory(stored);
  else if (!fallback.isEmpty() && QFileInfo(fallback).isDir())
    dialog.setDirectory(fallback);
}

void RememberDialogFolder(const QString& folderKey, const QString& folder) {
  if (!folder.isEmpty()) StoreSettingString(folderKey, folder);
}

QStringList ChooseFolders(QWidget* parent, QString& lastFolder, bool multiple, const QString& folderKey) {
  QFileDialog dialog(parent, TranslateText(QStringLiteral("Select folder:")));
  dialog.setObjectName(QStringLiteral("FolderDialog"));
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setLabelText(QFileDialog::Accept, TranslateText(QStringLiteral("Select")));
  const QString stored = AppSettings().ReadString(QString::fromLatin1(kSettingsSection), folderKey, QString());
  // Folder order: the stored one under folderKey, then the shared lastFolder, then the home
  // folder.
  const QString last = QFileInfo(stored).isDir() ? stored : lastFolder;
  dialog.setDirectory(QFileInfo(last).isDir() ? last : QDir::homePath());
  SetUpFileDialog(dialog, QStringLiteral("-"));  // the native choice; the folder is set above
  if (QFileInfo(last).isDir()) dialog.selectFile(last);
  if (multiple) {
    // Extended selection is set on every list and tree view the dialog holds as children.
    for (auto* view : dialog.findChildren<QAbstractItemView*>()) {
      if (qobject_cast<QListView*>(view) || qobject_cast<QTreeView*>(view)) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
      }
    }
  }
  // Cancelling returns an empty list and leaves lastFolder and the settings unchanged.
  if (dialog.exec() != QDialog::Accepted) return {};
  QStringList chosen = dialog.selectedFiles();
  if (!chosen.isEmpty()) {
    // The first chosen folder becomes the shared last folder and is stored under folderKey.
    lastFolder = chosen.first();
    RememberDialogFolder(folderKey, chosen.first());
  }
  return chosen;
}
