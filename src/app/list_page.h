// The file-list page of a mode: the "Add Files", "Add Folder", "Delete" and
// "Clear" buttons, the list view with its model and context menu, and
// "Next". The main window builds one per mode from a ListPageDesign.
#pragma once

#include "lists/input_lists.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <tuple>
#include <utility>

class QAction;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableView;
class TFileListModel;
class TIconCache;
class TThumbnailer;

// A row's thumbnail, in the window's pixels (the thumbnailer makes them at
// this size times the screen's scale).
inline constexpr int kThumbnailSide = 48;

// What differs between the two list pages: the object names of the window
// design, the "Add Files" dialog and the type test of scans, drops and the
// command line.
struct ListPageDesign {
  const char* page;  // the tab sheet
  const char* addFiles;
  const char* addFolder;
  const char* deleteRows;
  const char* clear;
  const char* view;
  const char* next;
  // The context menu and its items.
  const char* menu;
  const char* open;
  const char* editor;
  const char* properties;
  const char* separator;
  const char* deleteItem;
  const char* clearItem;
  // The "Add Files" dialog.
  const char* filesDialog;
  QStringList nameFilters;
  QString defaultSuffix;  // none when empty
  // IsSupportedRasterizeInput or IsSupportedVectorizeInput.
  bool (*accepts)(const QString&);
  // What a screen reader calls the list view.
  const char* viewName;
};

// Paces the folder scans of both lists, which run on the window's thread:
// events get through every 10 ms, new rows and counts show every 50 ms, and
// a closing window ends every scan at its next entry.
class TScanPacer {
 public:
  explicit TScanPacer(std::function<void()> announceAll) : announceAll_(std::move(announceAll)) {}
  // A scan begins; the first rows show 50 ms after the first scan began.
  void ScanStarts();
  // Between two entries of a scan; false ends it.
  bool Tick();
  void Close() { closing_ = true; }
  bool Closing() const { return closing_; }

 private:
  std::function<void()> announceAll_;
  bool closing_ = false;
  QElapsedTimer sinceEvents_;
  QElapsedTimer sinceAnnounce_;
};

// What a list page takes from its window.
struct ListPageCallbacks {
  TIconCache* icons = nullptr;
  // The folder shared by all the window's folder dialogs.
  QString* lastFolder = nullptr;
  // "Include Subfolders" at this moment.
  std::function<bool()> includeSubfolders;
  // Resets the shared icon cache (both lists ask again for their icons).
  std::function<void()> resetIcons;
  TScanPacer* pacer = nullptr;
  // Shared by both lists; asked for the rows on screen while thumbnails are on.
  TThumbnailer* thumbnails = nullptr;
};

class TListPage : public QWidget {
  Q_OBJECT
 public:
  // design: kept by reference, so it lives as long as the program.
  // pages: the tab widget this page is the first page of (its caption
  // shows the count; "Next" moves to the second page).
  TListPage(const ListPageDesign& design, const ListPageCallbacks& hooks, QTabWidget* pages);

  QPushButton* AddFilesButton = nullptr;
  QPushButton* AddFolderButton = nullptr;
  QPushButton* DeleteButton = nullptr;
  QPushButton* ClearButton = nullptr;
  QTableView* View = nullptr;
  QPushButton* NextButton = nullptr;
  QMenu* Menu = nullptr;
  // The controls above, in this order.
  auto Controls() const {
    return std::tuple{AddFilesButton, AddFolderButton, DeleteButton, ClearButton, View, NextButton, Menu};
  }

  TFileListModel& Model() const { return *model_; }
  const InputRecordList& Records() const;

  // Adding: the picker's files unchecked; the chosen folders, or one
  // folder, scanned for the page's type.
  void AddFiles();
  void AddFolder();
  void ScanFolder(const QString& dirName);
  // Drops and command-line arguments: a folder is scanned, a file of the
  // page's type appended, anything else skipped; then the rows show. False
  // when the window closed on the way (nothing more is done then).
  bool AddPaths(const QStringList& names);
  // The model shows its new rows and the caption its count.
  void AnnounceRows();
  // The caption "Images [count]".
  void UpdateCount();

  // "View" -> "Thumbnails": rows as tall as a thumbnail, which they show
  // once it is made; off, the rows of before.
  void SetThumbnails(bool on);

  // Rows.
  void DeleteSelected();
  // Empties the list; while it stays empty, UndoClear brings the rows back.
  void Clear();
  bool CanUndoClear() const { return !cleared_.isEmpty(); }
  void UndoClear();
  // The folder whose tree holds every folder added with its subfolders
  // (their deepest common folder); empty when none was since the list was
  // last cleared.
  QString AddedTreeRoot() const;
  void OpenSelected();
  void OpenSelectedInEditor();
  void ShowSelectedProperties();
  // "Next": the options page when the list has rows, else a beep.
  void Next();

 signals:
  // The list was emptied by Clear (count: the rows it held), or the rows
  // came back (count 0): what Undo can do has changed.
  void clearedChanged(int count);

 protected:
  // The Delete key in the list deletes the selected rows.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString SelectedPath() const;
  // The rows on screen, first and last (-1, -1 when none).
  std::pair<int, int> RowsOnScreen() const;
  // Asks the thumbnailer for the rows on screen a moment later. Restart:
  // the moment starts again (scrolling asks once it pauses); otherwise a
  // wait already running is kept (rows drawn while a scan adds rows below).
  void RequestThumbnailsSoon(bool restart);
  void RequestThumbnails();

  const ListPageDesign& design_;
  ListPageCallbacks hooks_;
  QTabWidget* pages_;
  TFileListModel* model_;
  // The rows the last Clear removed, while the list has stayed empty.
  InputRecordList cleared_;
  // The folders added with their subfolders, and those of the rows cleared.
  QStringList trees_, clearedTrees_;
  bool thumbnailsOn_ = false;
  int rowHeight_ = 0;  // without thumbnails
  QTimer thumbnailRequest_;
};
