// The main window: two modes (Vectorize, Rasterize), each a two-page wizard
// of a file list and an options page, with the menus and the status bar.
//
// The mode rule: Vectorize is the current mode exactly when GroupBoxV is
// visible; every mode-dependent command routes by IsVectorizeMode().
#pragma once

#include "app/raster_options_page.h"
#include "app/startup_state.h"
#include "app/vector_options_page.h"
#include "core/startup.h"
#include "lists/input_lists.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableView;
class QTimer;
class QWidget;
class TIconCache;
class TListPage;
class TScanPacer;
class TThumbnailer;
struct ListPageCallbacks;
class TUpdateChecker;
class TNewVer;
class TModeButton;
class TBatchSession;
class TPreviewPane;
class TRasterPreview;
class TTracePreview;
struct RasterOptions;
struct BatchResult;
struct TraceOptions;

// The two modes of the window.
enum class TAppMode { Rasterize, Vectorize };

// How the window starts; the defaults are those of the real program.
struct AppFormOptions {
  // Folder of settings.ini; by default the program's folder or the per-user one.
  std::optional<QString> dataFolder;
  // Paths given on the command line; by default the process's arguments.
  std::optional<QStringList> arguments;
  // Ask the vendor's service for updates about a second after start.
  bool startUpdateCheck = true;
  // The mode to start in ("glyphora --mode"), instead of the one restored
  // from settings.ini. It is not stored: only a click on a mode button is.
  std::optional<TAppMode> mode;
  // Folder of the language files; by default "Languages" beside the program.
  std::optional<QString> languagesFolder;
};

// The options pages' controls are the window's too, under the names of the
// window design (SpinEdit1, ComboBox4, ButtonProcess, ...): see
// RasterOptionsControls and VectorOptionsControls.
class TAppForm : public QMainWindow, public RasterOptionsControls, public VectorOptionsControls {
  Q_OBJECT
 public:
  explicit TAppForm(QWidget* parent = nullptr, const AppFormOptions& options = {});
  ~TAppForm() override;

  // Saved profiles of the options pages (main_window_profiles.cpp): every
  // option of the page saved under Name (replacing a saved one of that
  // name), or a saved profile's options shown and stored as the page's.
  // Choosing a built-in asset set on the Rasterize page hands its sizes,
  // format and names to the set until the page's options are chosen again.
  // False, with the reason in *Error (English), when it cannot be done.
  bool SaveRasterProfile(const QString& name, QString* error = nullptr);
  bool ChooseRasterProfile(const QString& name, QString* error = nullptr);
  bool SaveVectorProfile(const QString& name, QString* error = nullptr);
  bool ChooseVectorProfile(const QString& name, QString* error = nullptr);
  // "Save as profile…": asks for a name, then saves.
  void ButtonSaveProfileClick();
  void ButtonSaveProfileVClick();
  // "Use the page's options": the chosen asset set left.
  void LeaveAssetSet();
  // The choosers list the saved profiles of their page, showing Current
  // (the Rasterize one then the built-in asset sets).
  void ListRasterProfiles(const QString& current = {});
  void ListVectorProfiles(const QString& current = {});

  // What start-up restored from settings.ini (the controls show it).
  const StartupState& startupState() const { return startupState_; }
  // True once the placement that follows the first show (when the window
  // manager's frame is known) has run.
  bool PlacementSettled() const { return settledAfterShow_; }

  // ---- For the batches ----------------------------------------------------
  bool IsVectorizeMode() const;
  // The inputs of each mode, in list order (rows still being announced by a
  // running scan included).
  const InputRecordList& SvgFileList() const;
  const InputRecordList& ImageFileList() const;
  // Text of the status bar's panel (shown as plain text).
  void SetStatusText(const QString& text);
  QString StatusText() const;
  // The result dialog, modal; returns when the user closes it. A failure
  // summary, when given, is shown below the two values.
  void ShowResultDialog(int count, const QString& elapsedText, const QString& failureSummary = {});
  // The same for a finished batch: every count of it, and what went wrong.
  void ShowResultDialog(const BatchResult& result, const QString& elapsedText);
  // What makes the Rasterize options unusable (empty: nothing), with the
  // control to correct it.
  QString RasterOptionsProblem(QWidget** focus) const;
  // The batch of either mode (one at a time); created on first use.
  TBatchSession& BatchSession();
  // The options the controls show now, as the batches take them.
  RasterOptions CurrentRasterOptions() const;
  TraceOptions CurrentTracerOptions() const;
  // Shows page 1 (the file list) of a mode's pages.
  void ShowFirstPage(bool vectorize);
  // The folder "Open Folder" of the result dialog opens now (empty: none).
  QString ResultFolder() const;
  // Stores the width (height) number under the key of its unit and saves.
  void SpinEdit1IniKaydet();
  void SpinEdit2IniKaydet();

  // Shared folder of the four folder dialogs; empty at start, never stored.
  QString LastFolder;

  // What ends the program ("Exit", "Reset to Defaults"); tests replace it.
  std::function<void()> QuitApplication;

  // ---- Controls, named as in the window design ----------------------------
  // (those of the options pages come with RasterOptionsControls and
  // VectorOptionsControls)
  QFrame* PanelLeft = nullptr;
  TModeButton* ButtonV = nullptr;
  TModeButton* ButtonR = nullptr;
  QWidget* PanelClient = nullptr;
  QGroupBox* GroupBoxV = nullptr;
  QGroupBox* GroupBoxR = nullptr;
  QTabWidget* PageControlV = nullptr;
  QTabWidget* PageControlR = nullptr;
  QWidget* TabSheet1 = nullptr;
  QWidget* TabSheet2 = nullptr;
  QWidget* TabSheet3 = nullptr;
  QWidget* TabSheet4 = nullptr;
  QPlainTextEdit* MemoCMD = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QLabel* StatusPanel = nullptr;

  // Rasterize list page
  QPushButton* ButtonFiles = nullptr;
  QPushButton* ButtonFolder = nullptr;
  QPushButton* ButtonDelete = nullptr;
  QPushButton* ButtonClear = nullptr;
  QTableView* ListView1 = nullptr;
  QPushButton* ButtonNext = nullptr;
  // Vectorize list page
  QPushButton* Button5 = nullptr;
  QPushButton* Button6 = nullptr;
  QPushButton* Button7 = nullptr;
  QPushButton* Button8 = nullptr;
  QTableView* ListView3 = nullptr;
  QPushButton* Button4 = nullptr;
  // Menus
  QAction* Clear2 = nullptr;
  // "Undo Clear" (Ctrl+Z): the rows "Clear" removed from the list shown,
  // while that list has stayed empty.
  QAction* UndoClear1 = nullptr;
  QAction* AddFiles1 = nullptr;
  QAction* AddFolder1 = nullptr;
  QAction* Exit1 = nullptr;
  // "View" -> "Thumbnails": a small picture of each file in both lists;
  // off by default.
  QAction* Thumbnails1 = nullptr;
  QAction* DisplayIcons1 = nullptr;
  QAction* IncludeSubfolders1 = nullptr;
  QAction* ResettoDefaults1 = nullptr;
  // The desktop's own file dialogs instead of Qt's; off by default.
  QAction* UseNativeDialogs1 = nullptr;
  QAction* Help2 = nullptr;
  QAction* UpdateNotifications1 = nullptr;
  QAction* UpdateNotificationsBar = nullptr;
  QAction* SendFeedback1 = nullptr;
  QAction* About1 = nullptr;
  // Ctrl+Return: "Process" of the mode shown.
  QAction* ProcessShortcut = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QMenu* PopupMenu3 = nullptr;
  QTimer* TimerParam = nullptr;
  // Starts the update check on its first tick (1000 ms) and polls for its end.
  QTimer* TimerChecker = nullptr;
  // The size list under the window design's name, for the window's tests.
  QTreeWidget*& ListView2 = sizeList_;  // design name

  // The previews beside the options of each mode (main_window_preview.cpp).
  TPreviewPane* RasterPreviewPane = nullptr;
  TPreviewPane* TracePreviewPane = nullptr;

  TIconCache& IconCache() { return *icons_; }
  TThumbnailer& Thumbnailer() { return *thumbnails_; }

 public slots:
  // Mode and pages
  void ButtonVClick();
  void ButtonRClick();
  void ButtonNextClick();
  void Button4Click();
  void ButtonBackClick();
  void Button11Click();
  // Adding inputs
  void ButtonFilesClick();
  void Button5Click();
  void ButtonFolderClick();
  void Button6Click();
  void AddFiles1Click();
  void AddFolder1Click();
  void AddMyFolder1(const QString& foldername);
  void AddMyFolder2(const QString& foldername);
  void AddAllFilesInDir1(const QString& dirName);
  void AddAllFilesInDir2(const QString& dirName);
  void TimerParamTimer();
  void IncludeSubfolders1Click();
  // Adds dropped paths as a drop onto the window does (files and folders).
  void AddDroppedPaths(const QStringList& names);
  // Rows
  void ButtonDeleteClick();
  void Button7Click();
  void ButtonClearClick();
  void Button8Click();
  void Clear2Click();
  void UndoClear1Click();
  void ListView1DblClick();
  void ListView3DblClick();
  void Open1Click();
  void MenuItem1Click();
  void OpenwithNotepad1Click();
  void MenuItem2Click();
  void Properties1Click();
  void MenuItem3Click();
  void DisplayIcons1Click();
  void Thumbnails1Click();
  void KacItemVarGuncelle1();
  void KacItemVarGuncelle2();
  void ImageListSifirla();
  // Rasterize options
  void SpinEdit1Change();
  void SpinEdit2Change();
  void ComboBox1Change();
  void ComboBox2Change();
  void CheckBox1Click();
  void Button1Click();
  void Delete2Click();
  void DeleteAll1Click();
  void ComboBoxOutputFormatChange();
  void ComboBoxDestinationChange();
  void ButtonBrowseClick();
  void ButtonBrowseOverlayClick();
  void ButtonProcessClick();
  // Vectorize options
  void ComboBoxDestination2Change();
  void Button9Click();
  void Button10Click();
  // Menus
  void Exit1Click();
  void Help2Click();
  void ResettoDefaults1Click();
  void UpdateNotifications1Click();
  void SendFeedback1Click();
  void About1Click();
  void TimerCheckerTimer();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // What one mode is made of; both modes are built alike.
  struct ModeParts {
    QString name;  // "Vectorize" or "Rasterize": the group's caption and the "LastTab" value
    TModeButton* button = nullptr;
    int picture = 0;  // the button's coloured picture; its grey one is the next
    QGroupBox* group = nullptr;
    QTabWidget* pages = nullptr;
    TListPage* list = nullptr;
    QComboBox* destination = nullptr;
  };

  void CreateControls(QWidget* central);
  void CreatePreviews();
  // The window's first size leaves room for the preview unless it is hidden.
  void WidenForPreview();
  void CreateMenus();
  ListPageCallbacks ListPageHooks();

  // Start-up (main_window_startup.cpp): everything after the window is
  // built, in the order the program starts.
  void StartUp(const AppFormOptions& options);
  void RestoreControls();
  // The Rasterize page's options as State holds them (at start, and when a
  // profile is chosen).
  void ShowRasterSettings(const StartupState& state);
  // Asks for a profile's name (Suggested first); null when cancelled.
  QString AskProfileName(const QString& suggested);
  void CreateUpdateCheckTimer();
  // Keeps the window, frame included, on the screen's free area.
  void PlaceOnScreen();
  void FitBothModes();
  // Makes the window higher, as far as the screen allows, when the Vectorize
  // options are shown with their Advanced section open and do not fit.
  void FitVectorOptions();
  // Stores every later change of the options the settings file did not
  // always hold (grayscale, overlay, sizes, menu settings, tracer lists).
  void RememberOptions();

  const ModeParts& ModeOf(bool vectorize) const;
  const ModeParts& ShownMode() const;
  // Shows a mode; Store: remember it as the mode to start in next time.
  void ShowMode(const ModeParts& shown, bool store = true);
  // Drops and command-line arguments go into the list of the mode shown
  // now; a drop also shows that mode's list page.
  void AddToShownList(const QStringList& names, bool showListPage);
  // "Undo Clear" is offered for the list shown when it can be done.
  void ShowUndoClear();
  // A list was cleared (count: its rows) or got rows again (0).
  void ListCleared(int count);

  StartupState startupState_;
  QStringList arguments_;
  std::optional<TAppMode> startMode_;
  QString languagesFolder_;
  std::unique_ptr<TIconCache> icons_;
  std::unique_ptr<TThumbnailer> thumbnails_;
  std::unique_ptr<TScanPacer> pacer_;
  ModeParts vectorize_;
  ModeParts rasterize_;
  TRasterOptionsPage* rasterOptions_ = nullptr;
  TVectorOptionsPage* vectorOptions_ = nullptr;
  TBatchSession* batch_ = nullptr;
  TRasterPreview* rasterPreview_ = nullptr;
  TTracePreview* tracePreview_ = nullptr;
  // What the status bar says after a Clear, until the rows come back.
  QString undoMessage_;

  // Online services
  bool placedAfterShow_ = false;
  bool settledAfterShow_ = false;
  bool checkStarted_ = false;
  QPointer<TUpdateChecker> checker_;
  QPointer<TNewVer> newVer_;
};
