/*
 * Builds the main window of the two modes, Vectorize and Rasterize, and sends its menu items,
 * buttons, drops and keys to the parts that do the work. Each mode is a ModeParts: a group box
 * holding a tab widget whose first page is a TListPage and whose second is an options page. Only
 * one group is visible at a time, and that visibility is what IsVectorizeMode reads. The icon
 * cache, the thumbnailer and the scan pacer are created first, because ListPageHooks hands
 * pointers to them to both list pages. CreateControls must run before CreateMenus, since the menus
 * set tooltips on option-page buttons that only exist once CreateControls has copied them into the
 * window.
 */
#include "app/main_window.h"

#include "app/list_page.h"
#include "app/mode_button.h"
#include "app/page_widgets.h"
#include "app/reset.h"
#include "app/result_form.h"
#include "core/appinfo.h"
#include "core/window_rules.h"
#include "i18n/language.h"
#include "lists/input_lists.h"
#include "lists/thumbnails.h"
#include "online/update_check.h"
#include "online/update_store.h"
#include "platform/platform.h"
#include "platform/shell.h"
#include "ui/about_box.h"
#include "ui/feedback.h"
#include "ui/file_list_model.h"
#include "ui/icon_cache.h"
#include "ui/message_boxes.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QtMath>
#include <cstdio>

namespace {

// What differs between the two list pages.
const ListPageDesign& VectorizeListDesign() {
  // A function-local static is built once, on the first call. TListPage keeps the design by
  // reference, and the static lives as long as the program. The empty defaultSuffix means the
  // dialog adds no suffix.
  static const ListPageDesign design{
      .page = "TabSheet3",
      .addFiles = "Button5",
      .addFolder = "Button6",
      .deleteRows = "Button7",
      .clear = "Button8",
      .view = "ListView3",
      .next = "Button4",
      .menu = "PopupMenu3",
      .open = "MenuItem1",
      .editor = "MenuItem2",
      .properties = "MenuItem3",
      .separator = "MenuItem4",
      .deleteItem = "MenuItem5",
      .clearItem = "MenuItem6",
      .filesDialog = "OpenPictureDialog1",
      .nameFilters = {QStringLiteral("All (*.webp *.gif *.jpg *.jpeg *.png *.bmp *.ico *.emf *.wmf *.tif *.tiff)"),
                      QStringLiteral("WebP Images (*.webp)"), QStringLiteral("GIF Image (*.gif)"),
                      QStringLiteral("JPEG Image File (*.jpg)"), QStringLiteral("JPEG Image File (*.jpeg)"),
                      QStringLiteral("Portable Network Graphics (*.png)"), QStringLiteral("Bitmaps (*.bmp)"),
                      QStringLiteral("TIFF Images (*.tif)"), QStringLiteral("TIFF Images (*.tiff)")},
      .defaultSuffix = QString(),
      .accepts = &IsSupportedVectorizeInput,
      .viewName = "Pictures to convert"};
  return design;
}

const ListPageDesign& RasterizeListDesign() {
  // Differs from the Vectorize design in its object names, in a filter list that ends with "All
  // Files (*)", in the "svg" default suffix and in its accepts test.
  static const ListPageDesign design{
      .page = "TabSheet1",
      .addFiles = "ButtonFiles",
      .addFolder = "ButtonFolder",
      .deleteRows = "ButtonDelete",
      .clear = "ButtonClear",
      .view = "ListView1",
      .next = "ButtonNext",
      .menu = "PopupMenu1",
      .open = "Open1",
      .editor = "OpenwithNotepad1",
      .properties = "Properties1",
      .separator = "N2",
      .deleteItem = "Delete1",
      .clearItem = "Clear1",
      .filesDialog = "OpenDialog1",
      .nameFilters = {QStringLiteral("SVG Files (*.svg)"), QStringLiteral("All Files (*)")},
      .defaultSuffix = QStringLiteral("svg"),
      .accepts = &IsSupportedRasterizeInput,
      .viewName = "SVG files to convert"};
  return design;
}

}  // namespace

// The steps run in this order because CreateControls passes pointers to icons_, thumbnails_ and
// pacer_ to the list pages, so those must exist first.
TAppForm::TAppForm(QWidget* parent, const AppFormOptions& options) : QMainWindow(parent) {
  setObjectName(QStringLiteral("AppForm"));
  // Closing the window runs closeEvent, which stops scans and thumbnails, and then the event loop
  // is told to quit. ResetToDefaults receives this same function.
  QuitApplication = [this] {
    close();
    QCoreApplication::quit();
  };
  icons_ = std::make_unique<TIconCache>();
  // The thumbnailer works in device pixels, so the side is 48 times the screen scale, rounded up:
  // a scale of 1.25 gives 60 and 1.5 gives 72.
  thumbnails_ = std::make_unique<TThumbnailer>(qCeil(kThumbnailSide * devicePixelRatioF()));
  // One pacer paces the scans of both lists, so when it announces, both lists show their new rows
  // and counts.
  pacer_ = std::make_unique<TScanPacer>([this] {
    rasterize_.list->AnnounceRows();
    vectorize_.list->AnnounceRows();
  });
  auto* central = new QWidget(this);
  setCentralWidget(central);
  CreateControls(central);
  CreateMenus();
  // The designed client area is 634 x 421 below the menu bar.
  resize(634, 421 + menuBar()->sizeHint().height());
  // Runs last, once every control and menu item it may touch exists.
  StartUp(options);
}

TAppForm::~TAppForm() {
  // The size list empties itself as it is destroyed: that is no change to store.
  sizeList_->model()->disconnect(this);
  // A folder scan that is still running ends at its next entry rather than going on into a
  // half-destroyed window.
  pacer_->Close();
  // A check still asking the service ends its request at once.
  if (checker_) {
    checker_->Cancel();
    // Waits at most 3000 ms for the check's thread after cancelling it.
    checker_->wait(3000);
  }
  // From here on, errors while writing settings are printed to standard error instead of being
  // reported in the window, which is going away.
  SetSettingsWriteErrorReporter([](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
}

// ---------------------------------------------------------------- layout ----

void TAppForm::CreateControls(QWidget* central) {
  // A first size before any layout exists. The constructor resizes again once the menu bar's
  // height is known.
  resize(634, 421);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  outer->addLayout(row, 1);

  // A grey strip, 86 pixels wide, that holds the two mode buttons above a stretch.
  PanelLeft = new QFrame(central);
  PanelLeft->setObjectName(QStringLiteral("PanelLeft"));
  PanelLeft->setFixedWidth(86);
  PanelLeft->setAutoFillBackground(true);
  {
    QPalette pal = PanelLeft->palette();
    pal.setColor(QPalette::Window, QColor(106, 106, 106));
    PanelLeft->setPalette(pal);
  }
  auto* left = new QVBoxLayout(PanelLeft);
  left->setContentsMargins(3, 3, 3, 3);
  left->setSpacing(2);
  ButtonV = new TModeButton(QStringLiteral("Image to SVG (Vectorize)"), PanelLeft);
  ButtonV->setObjectName(QStringLiteral("ButtonV"));
  ButtonV->setToolTip(QStringLiteral("Vectorize"));
  ButtonR = new TModeButton(QStringLiteral("SVG to Image (Rasterize)"), PanelLeft);
  ButtonR->setObjectName(QStringLiteral("ButtonR"));
  ButtonR->setToolTip(QStringLiteral("Rasterize"));
  left->addWidget(ButtonV);
  left->addWidget(ButtonR);
  left->addStretch(1);
  row->addWidget(PanelLeft);
  connect(ButtonV, &QAbstractButton::clicked, this, &TAppForm::ButtonVClick);
  connect(ButtonR, &QAbstractButton::clicked, this, &TAppForm::ButtonRClick);

  PanelClient = new QWidget(central);
  PanelClient->setObjectName(QStringLiteral("PanelClient"));
  auto* client = new QHBoxLayout(PanelClient);
  client->setContentsMargins(0, 0, 0, 0);
  row->addWidget(PanelClient, 1);

  // The group boxes get a 19-pixel caption font, which their children would inherit. Giving the
  // tab widgets an explicit copy of the window's font keeps the pages at normal size.
  QFont pageFont = font();
  pageFont.setFamily(pageFont.family());
  pageFont.setPointSizeF(pageFont.pointSizeF());
  QFont captionFont = font();
  captionFont.setPixelSize(19);

  // Each mode: a group box captioned with its name, holding its two pages.
  auto makeGroup = [&](ModeParts& mode, const QString& name, TModeButton* button, int picture, const char* groupName,
                       const char* pagesName) {
    mode.name = name;
    mode.button = button;
    mode.picture = picture;
    mode.group = new QGroupBox(name, PanelClient);
    mode.group->setObjectName(QLatin1String(groupName));
    mode.group->setFont(captionFont);
    auto* l = new QVBoxLayout(mode.group);
    l->setContentsMargins(3, 3, 3, 3);
    mode.pages = new QTabWidget(mode.group);
    mode.pages->setObjectName(QLatin1String(pagesName));
    mode.pages->setFont(pageFont);
    l->addWidget(mode.pages);
    client->addWidget(mode.group);
  };
  makeGroup(vectorize_, QStringLiteral("Vectorize"), ButtonV, 0, "GroupBoxV", "PageControlV");
  makeGroup(rasterize_, QStringLiteral("Rasterize"), ButtonR, 2, "GroupBoxR", "PageControlR");
  // Each line assigns two members through the comma operator.
  GroupBoxV = vectorize_.group, PageControlV = vectorize_.pages;
  GroupBoxR = rasterize_.group, PageControlR = rasterize_.pages;
  // Only Vectorize is visible at first, so IsVectorizeMode is true until something calls ShowMode.
  GroupBoxR->hide();

  // Each mode's pages: its file list, then its options.
  vectorize_.list = new TListPage(VectorizeListDesign(), ListPageHooks(), PageControlV);
  vectorOptions_ = new TVectorOptionsPage(LastFolder);
  TabSheet3 = vectorize_.list;
  TabSheet4 = vectorOptions_;
  // UpdateCount rewrites this caption with the real row count.
  PageControlV->addTab(TabSheet3, QStringLiteral("Images [0]"));
  PageControlV->addTab(TabSheet4, QStringLiteral("Options"));
  rasterize_.list = new TListPage(RasterizeListDesign(), ListPageHooks(), PageControlR);
  rasterOptions_ = new TRasterOptionsPage(LastFolder);
  TabSheet1 = rasterize_.list;
  TabSheet2 = rasterOptions_;
  PageControlR->addTab(TabSheet1, QStringLiteral("Images [0]"));
  PageControlR->addTab(TabSheet2, QStringLiteral("Options"));

  // The pages' controls under the names of the window design.
  std::tie(Button5, Button6, Button7, Button8, ListView3, Button4, PopupMenu3) = vectorize_.list->Controls();
  std::tie(ButtonFiles, ButtonFolder, ButtonDelete, ButtonClear, ListView1, ButtonNext, PopupMenu1) =
      rasterize_.list->Controls();
  // Whenever either list is cleared or restored, ListCleared updates the Undo item and the status
  // text.
  for (TListPage* list : {vectorize_.list, rasterize_.list})
    connect(list, &TListPage::clearedChanged, this, &TAppForm::ListCleared);
  // Copies of the options pages' sets of controls (the window's bases).
  static_cast<VectorOptionsControls&>(*this) = *vectorOptions_;
  static_cast<RasterOptionsControls&>(*this) = *rasterOptions_;
  vectorize_.destination = ComboBoxDestination2;
  rasterize_.destination = ComboBoxDestination;
  // The buttons that lead off the options pages.
  connect(Button11, &QPushButton::clicked, this, &TAppForm::Button11Click);
  connect(Button10, &QPushButton::clicked, this, &TAppForm::Button10Click);
  connect(ButtonBack, &QPushButton::clicked, this, &TAppForm::ButtonBackClick);
  connect(ButtonProcess, &QPushButton::clicked, this, &TAppForm::ButtonProcessClick);
  connect(ButtonSaveProfile, &QPushButton::clicked, this, &TAppForm::ButtonSaveProfileClick);
  // If choosing the profile fails, the error is shown and the combo's list is built again.
  connect(ComboBoxProfile, &QComboBox::activated, this, [this](int index) {
    QString error;
    if (!ChooseRasterProfile(ComboBoxProfile->itemData(index).toString(), &error)) {
      ShowWarningBox(this, error);
      ListRasterProfiles();
    }
  });
  connect(ButtonLeaveAssetSet, &QPushButton::clicked, this, &TAppForm::LeaveAssetSet);
  connect(ButtonSaveProfileV, &QPushButton::clicked, this, &TAppForm::ButtonSaveProfileVClick);
  connect(ComboBoxProfileV, &QComboBox::activated, this, [this](int index) {
    QString error;
    if (!ChooseVectorProfile(ComboBoxProfileV->itemData(index).toString(), &error)) {
      ShowWarningBox(this, error);
      ListVectorProfiles();
    }
  });
  // The Vectorize form, grown (its Advanced section open, the note on Auto
  // shown), gets room where the screen has it.
  connect(vectorOptions_, &TOptionsPage::formResized, this, &TAppForm::FitVectorOptions);
  connect(PageControlV, &QTabWidget::currentChanged, this, &TAppForm::FitVectorOptions);
  CreatePreviews();

  // Tracer output appears in a hidden, read-only box of fixed height below both panels.
  MemoCMD = new QPlainTextEdit(central);
  MemoCMD->setObjectName(QStringLiteral("MemoCMD"));
  MemoCMD->setFixedHeight(89);
  MemoCMD->setReadOnly(true);
  MemoCMD->setAccessibleName(QStringLiteral("Tracer output"));
  MemoCMD->hide();
  outer->addWidget(MemoCMD);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(true);
  StatusBar1->setAccessibleName(QStringLiteral("Status"));
  // The label takes the status bar's stretch. Plain text keeps any markup-like characters in a
  // message showing exactly as written.
  StatusPanel = new QLabel(StatusBar1);
  StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
  StatusPanel->setTextFormat(Qt::PlainText);
  StatusPanel->setMinimumWidth(50);
  StatusBar1->addWidget(StatusPanel, 1);
  setStatusBar(StatusBar1);

  // Starting images follow ShowMode's rule: Vectorize is shown with picture 0, and Rasterize is
  // hidden with 2 + 1 = 3.
  ButtonV->SetImageIndex(0);
  ButtonR->SetImageIndex(3);
}

// The lambdas capture the window and read its state only when they are called. A list page
// therefore sees the Include Subfolders setting as it is at the moment of each scan.
ListPageCallbacks TAppForm::ListPageHooks() {
  ListPageCallbacks hooks;
  hooks.icons = icons_.get();
  hooks.lastFolder = &LastFolder;
  hooks.includeSubfolders = [this] { return IncludeSubfolders1->isChecked(); };
  hooks.resetIcons = [this] { ImageListSifirla(); };
  hooks.pacer = pacer_.get();
  hooks.thumbnails = thumbnails_.get();
  return hooks;
}

void TAppForm::CreateMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("File1"));
  // "Clear" is not the menu's first item, which Alt+F, Enter would run.
  AddFiles1 = AddMenuItem(file, "AddFiles1", QStringLiteral("&Add Files..."), QStringLiteral("add"));
  AddFolder1 = AddMenuItem(file, "AddFolder1", QStringLiteral("Add F&older..."), QStringLiteral("folder_add"));
  file->addSeparator();
  Clear2 = AddMenuItem(file, "Clear2", QStringLiteral("&Clear"), QStringLiteral("clear"));
  UndoClear1 = AddMenuItem(file, "UndoClear1", QStringLiteral("&Undo Clear"));
  // The Undo key works anywhere in the window. The item starts disabled, and ShowUndoClear enables
  // it while the shown list has rows to restore.
  UndoClear1->setShortcut(QKeySequence::Undo);
  UndoClear1->setShortcutContext(Qt::WindowShortcut);
  UndoClear1->setEnabled(false);
  file->addSeparator();
  Exit1 = AddMenuItem(file, "Exit1", QStringLiteral("E&xit"), QStringLiteral("exit"));

  QMenu* view = bar->addMenu(QStringLiteral("&View"));
  view->setObjectName(QStringLiteral("View1"));
  Thumbnails1 = AddMenuItem(view, "Thumbnails1", QStringLiteral("&Thumbnails"));
  Thumbnails1->setCheckable(true);

  QMenu* settings = bar->addMenu(QStringLiteral("&Settings"));
  settings->setObjectName(QStringLiteral("Settings1"));
  // Display Icons and Include Subfolders start checked, while Thumbnails starts unchecked.
  DisplayIcons1 = AddMenuItem(settings, "DisplayIcons1", QStringLiteral("&Display Icons"));
  DisplayIcons1->setCheckable(true);
  DisplayIcons1->setChecked(true);
  IncludeSubfolders1 = AddMenuItem(settings, "IncludeSubfolders1", QStringLiteral("&Include Subfolders"));
  IncludeSubfolders1->setCheckable(true);
  IncludeSubfolders1->setChecked(true);
  UseNativeDialogs1 = AddMenuItem(settings, "UseNativeDialogs1", QStringLiteral("Use &Native Dialogs"));
  UseNativeDialogs1->setCheckable(true);
  settings->addSeparator();
  ResettoDefaults1 = AddMenuItem(settings, "ResettoDefaults1", QStringLiteral("&Reset to Defaults"));

  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("Help1"));
  Help2 = AddMenuItem(help, "Help2", QStringLiteral("Online &Help"), QStringLiteral("help"));
  Help2->setShortcut(QKeySequence(Qt::Key_F1));
  help->addSeparator();
  UpdateNotifications1 = AddMenuItem(help, "UpdateNotifications1", QStringLiteral("&Update Notifications"));
  UpdateNotifications1->setCheckable(true);
  UpdateNotifications1->setChecked(true);
  // The Update Notifications item starts checked but disabled.
  UpdateNotifications1->setEnabled(false);
  UpdateNotificationsBar = help->addSeparator();
  UpdateNotificationsBar->setObjectName(QStringLiteral("UpdateNotificationsBar"));
  SendFeedback1 = AddMenuItem(help, "SendFeedback1", QStringLiteral("Send &Feedback..."), QStringLiteral("feedback"));
  About1 = AddMenuItem(help, "About1", QStringLiteral("&About..."), QStringLiteral("about"));

  // The desktop's usual keys; they work wherever the focus is in the window.
  AddFiles1->setShortcut(QKeySequence::Open);
  AddFolder1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
  Exit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  for (QAction* a : {AddFiles1, AddFolder1, Exit1, Help2}) a->setShortcutContext(Qt::WindowShortcut);
  // "Process" of the mode shown, from any page; the numeric pad's Enter too.
  ProcessShortcut = new QAction(this);
  ProcessShortcut->setObjectName(QStringLiteral("ProcessShortcut"));
  // Two key sequences, one for the main Return key and one for the numeric pad's Enter, trigger
  // the same action.
  ProcessShortcut->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  ProcessShortcut->setShortcutContext(Qt::WindowShortcut);
  addAction(ProcessShortcut);
  connect(ProcessShortcut, &QAction::triggered, this, [this] {
    // The mode is looked up at each key press, so the key always processes the mode that is
    // visible.
    if (IsVectorizeMode())
      Button10Click();
    else
      ButtonProcessClick();
  });
  // These buttons come from the options pages that CreateControls copied in, which is why this
  // method must run after it.
  ButtonProcess->setToolTip(QStringLiteral("Convert the files of the list (Ctrl+Return)"));
  Button10->setToolTip(QStringLiteral("Convert the files of the list (Ctrl+Return)"));
  // F10 opens the menu bar, as on other desktops.
  auto* menuKey = new QAction(this);
  menuKey->setObjectName(QStringLiteral("MenuBarShortcut"));
  menuKey->setShortcut(QKeySequence(Qt::Key_F10));
  menuKey->setShortcutContext(Qt::WindowShortcut);
  addAction(menuKey);
  // Gives the menu bar focus and highlights "File" without opening it.
  connect(menuKey, &QAction::triggered, this, [this, file] {
    menuBar()->setFocus(Qt::ShortcutFocusReason);
    menuBar()->setActiveAction(file->menuAction());
  });

  // The menu items run the handlers the buttons run (their checkable state
  // is toggled by the handlers themselves).
  for (QAction* a : {DisplayIcons1, IncludeSubfolders1}) a->setCheckable(true);
  connect(Clear2, &QAction::triggered, this, &TAppForm::Clear2Click);
  connect(UndoClear1, &QAction::triggered, this, &TAppForm::UndoClear1Click);
  connect(AddFiles1, &QAction::triggered, this, &TAppForm::AddFiles1Click);
  connect(AddFolder1, &QAction::triggered, this, &TAppForm::AddFolder1Click);
  connect(Exit1, &QAction::triggered, this, &TAppForm::Exit1Click);
  connect(DisplayIcons1, &QAction::triggered, this, &TAppForm::DisplayIcons1Click);
  connect(Thumbnails1, &QAction::triggered, this, &TAppForm::Thumbnails1Click);
  connect(IncludeSubfolders1, &QAction::triggered, this, &TAppForm::IncludeSubfolders1Click);
  connect(ResettoDefaults1, &QAction::triggered, this, &TAppForm::ResettoDefaults1Click);
  connect(Help2, &QAction::triggered, this, &TAppForm::Help2Click);
  connect(UpdateNotifications1, &QAction::triggered, this, &TAppForm::UpdateNotifications1Click);
  connect(SendFeedback1, &QAction::triggered, this, &TAppForm::SendFeedback1Click);
  connect(About1, &QAction::triggered, this, &TAppForm::About1Click);
}

// ------------------------------------------------------ for the batches ----

bool TAppForm::IsVectorizeMode() const { return GroupBoxV->isVisibleTo(this); }

// Each mode's records belong to its own list page; the window keeps no copy.
const InputRecordList& TAppForm::SvgFileList() const { return rasterize_.list->Records(); }
const InputRecordList& TAppForm::ImageFileList() const { return vectorize_.list->Records(); }

void TAppForm::SetStatusText(const QString& text) { StatusPanel->setText(text); }
QString TAppForm::StatusText() const { return StatusPanel->text(); }

// The dialog is modal. Its folder function calls ResultFolder when the dialog asks, so it reflects
// the mode shown at that moment.
void TAppForm::ShowResultDialog(int count, const QString& elapsedText, const QString& failureSummary) {
  TFormResult dialog([this] { return ResultFolder(); }, this);
  dialog.SetValues(count, elapsedText);
  if (!failureSummary.isEmpty()) dialog.SetFailureSummary(failureSummary);
  dialog.exec();
}

void TAppForm::ShowResultDialog(const BatchResult& result, const QString& elapsedText) {
  TFormResult dialog([this] { return ResultFolder(); }, this);
  dialog.SetResult(result, elapsedText);
  dialog.exec();
}

void TAppForm::ShowFirstPage(bool vectorize) { ModeOf(vectorize).pages->setCurrentIndex(0); }

// Combines the shown mode's destination with the path of the first row. An empty list passes an
// empty path.
QString TAppForm::ResultFolder() const {
  const ModeParts& mode = ShownMode();
  const InputRecordList& list = mode.list->Records();
  return ResultFolderFor(DestinationText(mode.destination), list.isEmpty() ? QString() : list.first().path);
}

// ------------------------------------------------------ mode and pages ----

const TAppForm::ModeParts& TAppForm::ModeOf(bool vectorize) const { return vectorize ? vectorize_ : rasterize_; }
const TAppForm::ModeParts& TAppForm::ShownMode() const { return ModeOf(IsVectorizeMode()); }

// When store is true, the shown mode's name is saved as "LastTab".
void TAppForm::ShowMode(const ModeParts& shown, bool store) {
  // The other mode goes first: were both shown for a moment, the layout
  // would ask for room for both and the window would grow at each switch.
  const QSize before = size();
  for (const ModeParts* mode : {&vectorize_, &rasterize_}) {
    if (mode != &shown) mode->group->hide();
  }
  shown.group->show();
  // The size is adjusted only once the window is visible or has been given a size.
  if (isVisible() || testAttribute(Qt::WA_Resized)) {
    // Keep the user's size; only a page that cannot fit makes it larger.
    if (QLayout* l = layout()) l->activate();
    // For example, a window of 634 x 440 whose minimum size hint is 700 x 400 becomes 700 x 440.
    resize(before.expandedTo(minimumSizeHint()));
  }
  for (const ModeParts* mode : {&vectorize_, &rasterize_}) {
    // The shown mode's button displays its own picture, and the other displays the picture that
    // follows it.
    mode->button->SetImageIndex(mode == &shown ? mode->picture : mode->picture + 1);
  }
  shown.button->setChecked(true);  // the other one is unchecked by it
  shown.pages->setCurrentIndex(0);
  // Each list keeps its own cleared rows, so whether Undo Clear is available changes along with
  // the mode.
  ShowUndoClear();
  if (store) StoreSettingString(QStringLiteral("LastTab"), shown.name);
}

void TAppForm::ButtonVClick() { ShowMode(vectorize_); }
void TAppForm::ButtonRClick() { ShowMode(rasterize_); }
void TAppForm::ButtonNextClick() { rasterize_.list->Next(); }
void TAppForm::Button4Click() { vectorize_.list->Next(); }
void TAppForm::ButtonBackClick() { ShowFirstPage(false); }
void TAppForm::Button11Click() { ShowFirstPage(true); }

// ------------------------------------------------ drops and arguments ----

void TAppForm::IncludeSubfolders1Click() {
  // The action toggled its own check mark; nothing else to do.
}

// Nothing more is done if the pacer closed during the scan. Processing events afterwards lets the
// new rows draw before the caller continues.
void TAppForm::AddToShownList(const QStringList& names, bool showListPage) {
  const ModeParts& mode = ShownMode();
  if (!mode.list->AddPaths(names)) return;  // the window is closing
  if (showListPage) mode.pages->setCurrentIndex(0);
  QCoreApplication::processEvents();
}

// Folders always count as kept. For example, three SVG files dropped on Vectorize give kept 0,
// unknown 0 and otherMode 3, so the switch is offered. Two SVGs with one PNG give kept 1, so no
// question is asked: the PNG is added and two files are reported as ignored.
void TAppForm::AddDroppedPaths(const QStringList& names) {
  // Files of the other mode's type would be dropped without a word: count
  // them, and when they are all there is, offer that mode instead.
  const bool vectorize = IsVectorizeMode();
  bool (*own)(const QString&) = vectorize ? &IsSupportedVectorizeInput : &IsSupportedRasterizeInput;
  bool (*other)(const QString&) = vectorize ? &IsSupportedRasterizeInput : &IsSupportedVectorizeInput;
  int kept = 0, otherMode = 0, unknown = 0;
  for (const QString& name : names) {
    if (QFileInfo(name).isDir() || own(name))
      ++kept;
    else if (other(name))
      ++otherMode;
    else
      ++unknown;
  }
  const ModeParts& otherOne = ModeOf(!vectorize);
  if (kept == 0 && unknown == 0 && otherMode > 0) {
    const QString question =
        TranslateText(vectorize ? QStringLiteral("The dropped files are SVG drawings, which Rasterize converts. "
                                                 "Switch to Rasterize and add them there?")
                                : QStringLiteral("The dropped files are pictures, which Vectorize converts. "
                                                 "Switch to Vectorize and add them there?"));
    const int answer = ShowConfirmDialog(this, question, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                                         {TranslateText(QStringLiteral("Yes")), TranslateText(QStringLiteral("No"))},
                                         TranslateText(QStringLiteral("Confirmation")));
    // Only this answer switches modes. Any other answer falls through, and the files are added to
    // the current list, where they are skipped and counted as ignored.
    if (answer == 6) {
      ShowMode(otherOne);
      AddToShownList(names, true);
      return;
    }
  }
  AddToShownList(names, true);
  // The count is based on the mode that was shown when the drop arrived.
  const int ignored = otherMode + unknown;
  if (ignored > 0) {
    SetStatusText(TranslateText(vectorize ? QStringLiteral("%1 dropped file(s) ignored: Vectorize takes pictures "
                                                           "(PNG, JPG, TIF, BMP, GIF, WEBP) only.")
                                          : QStringLiteral("%1 dropped file(s) ignored: Rasterize takes SVG "
                                                           "drawings only."))
                      .arg(ignored));
  }
}

void TAppForm::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

// Only local files are kept; any other URL is dropped without a word.
void TAppForm::dropEvent(QDropEvent* event) {
  QStringList names;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) names.append(url.toLocalFile());
  }
  event->acceptProposedAction();
  // The drop source waits for our answer: scan after it has it.
  QTimer::singleShot(0, this, [this, names] { AddDroppedPaths(names); });
}

// ---------------------------------------------------------- list pages ----

// The list pages' actions under the handler names of the window design.
void TAppForm::KacItemVarGuncelle1() { rasterize_.list->UpdateCount(); }
// The window design's handlers pass straight through: those ending in 1, or the Button/ListView1
// names, go to Rasterize, and those ending in 2, 3 or a MenuItem go to Vectorize.
void TAppForm::KacItemVarGuncelle2() { vectorize_.list->UpdateCount(); }
void TAppForm::ButtonFilesClick() { rasterize_.list->AddFiles(); }
void TAppForm::Button5Click() { vectorize_.list->AddFiles(); }
void TAppForm::ButtonFolderClick() { rasterize_.list->AddFolder(); }
void TAppForm::Button6Click() { vectorize_.list->AddFolder(); }
// The menu items act on whichever mode is shown when they run.
void TAppForm::AddFiles1Click() { ShownMode().list->AddFiles(); }
void TAppForm::AddFolder1Click() { ShownMode().list->AddFolder(); }
void TAppForm::AddMyFolder1(const QString& foldername) { AddAllFilesInDir1(foldername); }
void TAppForm::AddMyFolder2(const QString& foldername) { AddAllFilesInDir2(foldername); }
void TAppForm::AddAllFilesInDir1(const QString& dirName) { rasterize_.list->ScanFolder(dirName); }
void TAppForm::AddAllFilesInDir2(const QString& dirName) { vectorize_.list->ScanFolder(dirName); }
void TAppForm::ListView1DblClick() { rasterize_.list->OpenSelected(); }
void TAppForm::ListView3DblClick() { vectorize_.list->OpenSelected(); }
void TAppForm::Open1Click() { rasterize_.list->OpenSelected(); }
void TAppForm::MenuItem1Click() { vectorize_.list->OpenSelected(); }
void TAppForm::OpenwithNotepad1Click() { rasterize_.list->OpenSelectedInEditor(); }
void TAppForm::MenuItem2Click() { vectorize_.list->OpenSelectedInEditor(); }
void TAppForm::Properties1Click() { rasterize_.list->ShowSelectedProperties(); }
void TAppForm::MenuItem3Click() { vectorize_.list->ShowSelectedProperties(); }
void TAppForm::ButtonDeleteClick() { rasterize_.list->DeleteSelected(); }
void TAppForm::Button7Click() { vectorize_.list->DeleteSelected(); }
void TAppForm::ButtonClearClick() { rasterize_.list->Clear(); }
void TAppForm::Button8Click() { vectorize_.list->Clear(); }
void TAppForm::Clear2Click() { ShownMode().list->Clear(); }
void TAppForm::UndoClear1Click() { ShownMode().list->UndoClear(); }

void TAppForm::ShowUndoClear() {
  // Does nothing until CreateMenus has created the item.
  if (UndoClear1) UndoClear1->setEnabled(ShownMode().list->CanUndoClear());
}

// A positive count saves its message so that it can be recognised later. A count of 0 clears the
// status only while it still shows that message, so a newer message is left in place.
void TAppForm::ListCleared(int count) {
  ShowUndoClear();
  if (count > 0) {
    undoMessage_ =
        TranslateText(QStringLiteral("Files removed from the list: %1. Undo Clear (Ctrl+Z) brings them back."))
            .arg(count);
    SetStatusText(undoMessage_);
  } else if (!undoMessage_.isEmpty() && StatusText() == undoMessage_) {
    SetStatusText(QString());
  }
}

// The cache is shared by both lists, so after it is emptied both models are repainted, and their
// rows ask again for their icons.
void TAppForm::ImageListSifirla() {
  icons_->Clear();
  // Rows of both lists ask again for their icons when next drawn.
  rasterize_.list->Model().Repaint();
  vectorize_.list->Model().Repaint();
}

void TAppForm::DisplayIcons1Click() {
  // The action has already toggled its check mark.
  const bool on = DisplayIcons1->isChecked();
  // The same setting applies to both lists, including the one that is hidden.
  rasterize_.list->Model().SetDisplayIcons(on);
  vectorize_.list->Model().SetDisplayIcons(on);
}

void TAppForm::Thumbnails1Click() {
  // The action has already toggled its check mark.
  const bool on = Thumbnails1->isChecked();
  // When thumbnails are turned off, pending thumbnail work is cancelled before the lists go back
  // to their usual row height.
  if (!on) thumbnails_->Cancel();
  rasterize_.list->SetThumbnails(on);
  vectorize_.list->SetThumbnails(on);
}

// ------------------------------------------------------------- options ----

void TAppForm::SpinEdit1IniKaydet() { rasterOptions_->StoreWidth(); }
void TAppForm::SpinEdit2IniKaydet() { rasterOptions_->StoreHeight(); }
void TAppForm::SpinEdit1Change() { rasterOptions_->WidthChanged(); }
void TAppForm::SpinEdit2Change() { rasterOptions_->HeightChanged(); }
void TAppForm::ComboBox1Change() { rasterOptions_->UnitChanged(true); }
void TAppForm::ComboBox2Change() { rasterOptions_->UnitChanged(false); }
void TAppForm::CheckBox1Click() { rasterOptions_->KeepAspectRatioClicked(); }
void TAppForm::Button1Click() { rasterOptions_->AddSize(); }
void TAppForm::Delete2Click() { rasterOptions_->DeleteSelectedSizes(); }
void TAppForm::DeleteAll1Click() { rasterOptions_->DeleteAllSizes(); }
void TAppForm::ComboBoxOutputFormatChange() { rasterOptions_->OutputFormatChanged(); }
void TAppForm::ComboBoxDestinationChange() { rasterOptions_->DestinationChanged(); }
void TAppForm::ButtonBrowseClick() { rasterOptions_->BrowseDestination(); }
void TAppForm::ButtonBrowseOverlayClick() { rasterOptions_->BrowseOverlay(); }
void TAppForm::ComboBoxDestination2Change() { vectorOptions_->DestinationChanged(); }
void TAppForm::Button9Click() { vectorOptions_->BrowseDestination(); }

// ButtonProcessClick and Button10Click: main_window_batch.cpp.

// ---------------------------------------------------------------- menus ----

void TAppForm::Exit1Click() {
  // The check leaves Exit doing nothing while QuitApplication is empty.
  if (QuitApplication) QuitApplication();
}

namespace {

// README.md as installed with the program ("doc" beside it), empty if missing.
QString LocalDocumentation() {
  // Looks in a "doc" folder beside the executable and returns the path only if a regular file
  // exists there.
  const QString readme = platform::ExecutableDir() + QStringLiteral("/doc/README.md");
  return QFileInfo(readme).isFile() ? readme : QString();
}

void ShowDocumentationWindow(QWidget* parent, const QString& readme) {
  // The window is not modal and deletes itself when it closes, so the main window can stay in use
  // alongside it.
  auto* window = new QDialog(parent);
  window->setObjectName(QStringLiteral("DocumentationWindow"));
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(AppTitle);
  auto* text = new QTextBrowser(window);
  text->setObjectName(QStringLiteral("DocumentationText"));
  // Web addresses go to a browser, if one ever starts; the local pages stay here.
  text->setOpenExternalLinks(true);
  // The file is loaded as Markdown, not as HTML or plain text.
  text->setSource(QUrl::fromLocalFile(readme), QTextDocument::MarkdownResource);
  auto* close = new QDialogButtonBox(QDialogButtonBox::Close, window);
  close->button(QDialogButtonBox::Close)->setText(TranslateText(QStringLiteral("Close")));
  QObject::connect(close, &QDialogButtonBox::rejected, window, &QDialog::reject);
  auto* layout = new QVBoxLayout(window);
  layout->addWidget(text);
  layout->addWidget(close);
  window->resize(720, 560);
  window->show();
}

}  // namespace

void TAppForm::Help2Click() {
  // The address is built from the product name and the vendor host given at build time.
  const QUrl help(HelpAddress(AppProductName, QStringLiteral(GLYPHORA_VENDOR_HOST)));
  if (platform::OpenWebAddress(help)) return;
  // Nothing opened the address: say so, and offer the pages installed with
  // the program instead.
  const QString problem =
      TranslateText(QStringLiteral("No web browser could be started to open %1.")).arg(help.toString());
  const QString readme = LocalDocumentation();
  // With no local documentation, a plain warning is shown in place of the offer.
  if (readme.isEmpty()) {
    ShowWarningBox(this, problem);
    return;
  }
  const int answer =
      ShowConfirmDialog(this,
                        problem + QStringLiteral("\n\n") +
                            TranslateText(QStringLiteral("Show the documentation installed with Glyphora instead?")),
                        QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No,
                        {TranslateText(QStringLiteral("Yes")), TranslateText(QStringLiteral("No"))},
                        TranslateText(QStringLiteral("WARNING")));
  if (answer == 6) ShowDocumentationWindow(this, readme);
}

void TAppForm::ResettoDefaults1Click() { ResetToDefaults(this, QuitApplication); }

void TAppForm::UpdateNotifications1Click() {
  // The action has already toggled itself: checked now means "was unchecked".
  TUpdateStore store(DefaultUpdateStorePath());
  // If the store does not open, nothing is written, though the check mark stays toggled.
  if (store.Open()) store.WriteInteger(QStringLiteral("ShowUpdate"), UpdateNotifications1->isChecked() ? 1 : 0);
}

void TAppForm::SendFeedback1Click() {
  // exec() keeps the form modal until it closes.
  auto* form = new TFeedbackForm(this);  // frees itself when closed
  form->exec();
}

void TAppForm::About1Click() {
  auto* box = new TAboutBox(this);  // frees itself when closed
  box->exec();
}

void TAppForm::closeEvent(QCloseEvent* event) {
  // Closing the pacer also makes any running AddPaths return false, so callers such as
  // AddToShownList stop early.
  pacer_->Close();  // a running scan stops at its next entry
  thumbnails_->Cancel();
  // The base class handles the event once the background work has been told to stop.
  QMainWindow::closeEvent(event);
}
