// Small builders shared by the main window and its pages, so that both
// modes' pages get the same buttons, bars, menu items and destination
// boxes, and the one folder dialog that all of them share.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

class QAction;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QWidget;

// A push button with a picture by name (none when empty) and at least size.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, const QString& picture, QSize size);
// A drop-down list of fixed items.
QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items);
// A caption shown as plain text; a screen reader speaks it as the name of
// buddy (when given).
QLabel* MakeLabel(QWidget* parent, const QString& text, QWidget* buddy = nullptr);
// An editable destination box holding "Same Folder as Original". The box
// shows that choice in the user's language; the settings and the batches
// keep the English text (SameFolderText), read and set through these two.
QComboBox* MakeDestinationBox(QWidget* parent, const char* name);
QString DestinationText(const QComboBox* box);
// A file dialog's filter with its name in the user's language and its
// patterns as they are: "All (*.png *.jpg)" -> "Tous (*.png *.jpg)".
QString TranslatedNameFilter(const QString& filter);
// The names of every filter the window's file dialogs show (the keys).
QStringList NameFilterNames();
void SetDestinationText(QComboBox* box, const QString& text);
// A bar of 35 pixels holding buttons with 3-pixel margins.
QHBoxLayout* MakeBar(QWidget* bar);
// A menu item with a picture by name (none when empty).
QAction* AddMenuItem(QMenu* menu, const char* name, const QString& caption, const QString& picture = {});

// The folder dialog of "Add Folder" and of the destinations' "Browse...":
// starts at the folder last chosen in it (stored under folderKey), else at
// lastFolder, and sets both to the first folder chosen. Returns the chosen
// folders (none when cancelled).
QStringList ChooseFolders(QWidget* parent, QString& lastFolder, bool multiple, const QString& folderKey);

// Every file dialog: the desktop's own when "Use Native Dialogs" is on (its
// bookmarks and recent places), else Qt's; it opens in the folder stored
// under folderKey when that still exists, else in fallback.
void SetUpFileDialog(class QFileDialog& dialog, const QString& folderKey, const QString& fallback = {});
// Stores the folder a dialog was left in, for its next opening.
void RememberDialogFolder(const QString& folderKey, const QString& folder);
