/*
 * Builds one mode's file-list page: a bar of add, delete and clear buttons, a row-oriented table
 * over a TFileListModel, a Next button and a context menu, all wired to the page's slots. Inputs
 * arrive from a file dialog, folder scans and given paths. Scans run depth-first and share a
 * TScanPacer, which lets events through every 10 ms and shows new rows every 50 ms, and which
 * stops the scan once the pacer reports closing. Clear keeps the removed rows and added folder
 * roots so UndoClear can restore them until new rows arrive. With thumbnails on, the rows on
 * screen are requested once the view has been still for 80 ms, and only from the visible page.
 */
#include "app/list_page.h"

#include "app/page_widgets.h"
#include "i18n/language.h"
#include "lists/input_adders.h"
#include "lists/thumbnails.h"
#include "platform/shell.h"
#include "ui/file_list_model.h"
#include "ui/message_boxes.h"
#include "ui/properties_dialog.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr int kEventsEveryMs = 10;    // a scan lets events through this often
constexpr int kAnnounceEveryMs = 50;  // and shows its new rows and count this often
// Thumbnails are asked for once the rows on screen have stayed put this long.
constexpr int kThumbnailRequestMs = 80;

// A list of rows, not of cells: Tab leaves it for the next control (the
// arrows move inside), and Home and End go to the first and the last row.
class TFileListView : public QTableView {
 public:
  // Tab key navigation is turned off so Tab moves focus out of the table instead of between cells.
  explicit TFileListView(QWidget* parent) : QTableView(parent) { setTabKeyNavigation(false); }

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
    // A table's own Home and End stay in the row; with Control they change rows.
    if (action == MoveHome || action == MoveEnd) modifiers |= Qt::ControlModifier;
    return QTableView::moveCursor(action, modifiers);
  }
};

}  // namespace

// The announce clock starts only if it is not already running, so a scan begun while another's
// rows are pending keeps the same 50 ms cadence.
void TScanPacer::ScanStarts() {
  if (!sinceAnnounce_.isValid()) sinceAnnounce_.start();
}

// Tick returns false once closing. Within 10 ms of the last event pass it returns true and does
// nothing. Otherwise it announces rows when 50 ms have passed since the last announce, then
// processes events. For example, after ScanStarts, calls at 0, 4 and 12 ms process events at 0 and
// 12 ms, and the first announce waits until 50 ms.
bool TScanPacer::Tick() {
  if (closing_) return false;
  if (sinceEvents_.isValid() && sinceEvents_.elapsed() < kEventsEveryMs) return true;
  if (!sinceAnnounce_.isValid() || sinceAnnounce_.elapsed() >= kAnnounceEveryMs) {
    announceAll_();
    sinceAnnounce_.start();
  }
  QCoreApplication::processEvents();
  sinceEvents_.start();
  // Closing may have been set by one of the events just processed, so it is read again here.
  return !closing_;
}

TListPage::TListPage(const ListPageDesign& design, const ListPageCallbacks& hooks, QTabWidget* pages)
    : design_(design), hooks_(hooks), pages_(pages), model_(new TFileListModel(hooks.icons, this)) {
  setObjectName(QLatin1String(design.page));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(3, 0, 3, 0);
  l->setSpacing(0);

  auto* top = new QWidget(this);
  auto* topBar = MakeBar(top);
  const QSize small(90, 29);
  AddFilesButton = MakeButton(top, design.addFiles, QStringLiteral("Add Files"), QStringLiteral("add"), small);
  AddFolderButton =
      MakeButton(top, design.addFolder, QStringLiteral("Add Folder"), QStringLiteral("folder_add"), small);
  DeleteButton = MakeButton(top, design.deleteRows, QStringLiteral("Delete"), QStringLiteral("delete"), small);
  ClearButton = MakeButton(top, design.clear, QStringLiteral("Clear"), QStringLiteral("clear"), small);
  for (QPushButton* b : {AddFilesButton, AddFolderButton, DeleteButton, ClearButton}) topBar->addWidget(b);
  topBar->addStretch(1);
  l->addWidget(top);

  View = new TFileListView(this);
  View->setObjectName(QLatin1String(design.view));
  View->setAccessibleName(QLatin1String(design.viewName));
  View->setModel(model_);
  View->setShowGrid(true);
  View->setSelectionBehavior(QAbstractItemView::SelectRows);
  View->setSelectionMode(QAbstractItemView::ExtendedSelection);
  View->setEditTriggers(QAbstractItemView::NoEditTriggers);
  View->setWordWrap(false);
  View->setTextElideMode(Qt::ElideMiddle);
  View->setIconSize(QSize(16, 16));
  View->verticalHeader()->hide();
  View->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  QFont listFont = View->font();
  listFont.setPixelSize(14);
  View->setFont(listFont);
  // The row height is the font height plus 6 pixels. The sections are fixed so rows never resize
  // to their contents; SetThumbnails uses this height as its minimum.
  rowHeight_ = QFontMetrics(listFont).height() + 6;
  View->verticalHeader()->setDefaultSectionSize(rowHeight_);
  View->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  View->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
  View->horizontalHeader()->resizeSection(1, 150);
  View->horizontalHeader()->setHighlightSections(false);
  View->setContextMenuPolicy(Qt::CustomContextMenu);
  // The filter turns a plain Delete key in the table into DeleteSelected; see eventFilter.
  View->installEventFilter(this);
  l->addWidget(View, 1);

  auto* bottom = new QWidget(this);
  auto* bottomBar = MakeBar(bottom);
  NextButton = MakeButton(bottom, design.next, QStringLiteral("Next"), QStringLiteral("next"), QSize(134, 29));
  NextButton->setLayoutDirection(Qt::RightToLeft);  // the picture right of the caption
  bottomBar->addStretch(1);
  bottomBar->addWidget(NextButton);
  l->addWidget(bottom);

  Menu = new QMenu(View);
  Menu->setObjectName(QLatin1String(design.menu));
  QAction* open = AddMenuItem(Menu, design.open, QStringLiteral("Open"));
  QAction* editor = AddMenuItem(Menu, design.editor, QStringLiteral("Open in Text Editor"));
  QAction* props = AddMenuItem(Menu, design.properties, QStringLiteral("Properties"));
  Menu->addSeparator()->setObjectName(QLatin1String(design.separator));
  QAction* deleteItem = AddMenuItem(Menu, design.deleteItem, QStringLiteral("Delete"), QStringLiteral("delete"));
  QAction* clearItem = AddMenuItem(Menu, design.clearItem, QStringLiteral("Clear"), QStringLiteral("clear"));
  // The request position is in viewport coordinates, so it is mapped from the viewport, not from
  // the view, before the popup.
  connect(View, &QWidget::customContextMenuRequested, Menu,
          [view = View, menu = Menu](const QPoint& pos) { menu->popup(view->viewport()->mapToGlobal(pos)); });

  connect(AddFilesButton, &QPushButton::clicked, this, &TListPage::AddFiles);
  connect(AddFolderButton, &QPushButton::clicked, this, &TListPage::AddFolder);
  connect(DeleteButton, &QPushButton::clicked, this, &TListPage::DeleteSelected);
  connect(ClearButton, &QPushButton::clicked, this, &TListPage::Clear);
  connect(NextButton, &QPushButton::clicked, this, &TListPage::Next);
  connect(View, &QAbstractItemView::doubleClicked, this, &TListPage::OpenSelected);
  connect(open, &QAction::triggered, this, &TListPage::OpenSelected);
  connect(editor, &QAction::triggered, this, &TListPage::OpenSelectedInEditor);
  connect(props, &QAction::triggered, this, &TListPage::ShowSelectedProperties);
  connect(deleteItem, &QAction::triggered, this, &TListPage::DeleteSelected);
  connect(clearItem, &QAction::triggered, this, &TListPage::Clear);
  // Rows added after a Clear: there is nothing to undo any more.
  connect(model_, &QAbstractItemModel::rowsInserted, this, [this] {
    // clearedChanged(0) is emitted only when an undo was actually held.
    if (cleared_.isEmpty()) return;
    cleared_.clear();
    emit clearedChanged(0);
  });

  // start() restarts a running single-shot timer, so each restart pushes the request a full 80 ms
  // further away.
  thumbnailRequest_.setSingleShot(true);
  thumbnailRequest_.setInterval(kThumbnailRequestMs);
  connect(&thumbnailRequest_, &QTimer::timeout, this, &TListPage::RequestThumbnails);
  // Rows drawn without their thumbnail (new rows, rows scrolled to, a
  // page shown, a file changed) ask; scrolling waits until it pauses.
  connect(model_, &TFileListModel::thumbnailMissing, this, [this] { RequestThumbnailsSoon(false); });
  // Scrolling passes restart=true, so the request waits until scrolling pauses.
  connect(View->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { RequestThumbnailsSoon(true); });
  if (hooks_.thumbnails) {
    connect(hooks_.thumbnails, &TThumbnailer::updated, this, [this] {
      // Updated thumbnails repaint only a shown page that has thumbnails on.
      if (thumbnailsOn_ && isVisible()) View->viewport()->update();
    });
  }
}

const InputRecordList& TListPage::Records() const { return model_->Records(); }

// ------------------------------------------------------- adding inputs ----

void TListPage::UpdateCount() {
  // The tab's title carries the row count, for example "Images [12]".
  pages_->setTabText(pages_->indexOf(this), TranslateText(QStringLiteral("Images [%1]")).arg(model_->Count()));
}

void TListPage::AnnounceRows() {
  // Flushes the model's appended rows, then retitles the tab. This is called after each group of
  // Appends.
  model_->Flush();
  UpdateCount();
}

void TListPage::AddFiles() {
  QFileDialog dialog(window());
  dialog.setObjectName(QLatin1String(design_.filesDialog));
  // The dialog opens in the last used folder. The folder of the first selected file is remembered
  // below under the same key.
  SetUpFileDialog(dialog, QStringLiteral("FolderAddFiles"), *hooks_.lastFolder);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  QStringList filters;
  for (const QString& filter : design_.nameFilters) filters << TranslatedNameFilter(filter);
  dialog.setNameFilters(filters);
  if (!design_.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(design_.defaultSuffix);
  if (dialog.exec() != QDialog::Accepted) return;
  if (!dialog.selectedFiles().isEmpty())
    RememberDialogFolder(QStringLiteral("FolderAddFiles"), QFileInfo(dialog.selectedFiles().first()).absolutePath());
  for (const QString& path : dialog.selectedFiles()) model_->Append(path);
  AnnounceRows();
  // Lets the new rows paint before control returns to the click handler.
  QCoreApplication::processEvents();
}

void TListPage::AddFolder() {
  // Several folders may be chosen at once; empty entries are skipped.
  for (const QString& folder : ChooseFolders(window(), *hooks_.lastFolder, true, QStringLiteral("FolderAddFolder"))) {
    if (!folder.isEmpty()) ScanFolder(folder);
  }
}

// Each accepted file is appended to the model as the scan finds it. Whether to descend is read
// through the includeSubfolders function during the scan itself.
void TListPage::ScanFolder(const QString& dirName) {
  FolderScanHooks hooks;
  hooks.accept = design_.accepts;
  hooks.add = [model = model_](const QString& path) { model->Append(path); };
  hooks.descend = hooks_.includeSubfolders;
  // Roots are kept only when subfolders are included, as cleaned absolute paths, for
  // AddedTreeRoot.
  if (hooks_.includeSubfolders && hooks_.includeSubfolders()) trees_.append(QDir::cleanPath(QFileInfo(dirName).absoluteFilePath()));
  // The pacer's Tick is the scan's keep-going test, so a closing window stops the scan.
  hooks.keepGoing = [pacer = hooks_.pacer] { return pacer->Tick(); };
  hooks_.pacer->ScanStarts();
  ScanFolderDepthFirst(dirName, hooks);
  // When the window is closing, the rows are not announced.
  if (!hooks_.pacer->Closing()) AnnounceRows();
}

// Folders are scanned whatever their name; plain files are added only when the design accepts
// them. Returns false if closing stops it before the last name. Rows appended up to that point
// stay in the model, but they are not announced.
bool TListPage::AddPaths(const QStringList& names) {
  for (const QString& name : names) {
    if (hooks_.pacer->Closing()) return false;
    if (QFileInfo(name).isDir()) {
      ScanFolder(name);
    } else if (design_.accepts(name)) {
      model_->Append(name);
    }
  }
  AnnounceRows();
  return true;
}

// ----------------------------------------------------------------- rows ----

QString TListPage::SelectedPath() const {
  // selectedRows has no guaranteed order, so the lowest row number is looked for. An empty
  // selection, or a row past the list, gives an empty path.
  const QModelIndexList rows = View->selectionModel()->selectedRows();
  int first = -1;
  for (const QModelIndex& i : rows) {
    if (first < 0 || i.row() < first) first = i.row();
  }
  const InputRecordList& list = model_->Records();
  return (first >= 0 && first < list.size()) ? list.at(first).path : QString();
}

void TListPage::OpenSelected() {
  const QString path = SelectedPath();
  if (path.isEmpty()) return;
  if (!platform::OpenPath(path)) {
    ShowErrorBox(window(), TranslateText(QStringLiteral("No program could be started to open %1")).arg(path));
  }
}

void TListPage::OpenSelectedInEditor() {
  const QString path = SelectedPath();
  if (path.isEmpty()) return;
  if (!platform::OpenInTextEditor(path)) {
    ShowErrorBox(window(), TranslateText(QStringLiteral("No text editor could be started for %1")).arg(path));
  }
}

void TListPage::ShowSelectedProperties() {
  const QString path = SelectedPath();
  if (!path.isEmpty()) ShowFileProperties(window(), path);
}

void TListPage::DeleteSelected() {
  QSet<int> rows;
  // A set collects each selected row once before they are removed together.
  for (const QModelIndex& i : View->selectionModel()->selectedRows()) rows.insert(i.row());
  model_->RemoveRows(rows);
  View->clearSelection();
  View->viewport()->update();
  UpdateCount();
  // Work for rows that are gone stops: the rows on screen are the wish now.
  RequestThumbnailsSoon(true);
}

void TListPage::Clear() {
  // Thumbnails of the rows that were there are not wanted any more.
  if (thumbnailsOn_ && isVisible()) hooks_.thumbnails->Cancel();
  // A copy is taken because Records returns the model's own list, which Clear empties.
  const InputRecordList rows = model_->Records();
  model_->Clear();
  hooks_.resetIcons();
  View->clearSelection();
  UpdateCount();
  // Clearing an already empty list keeps any undo that is still held.
  if (!rows.isEmpty()) {
    cleared_ = rows;
    // The added folder roots move into the undo as well, leaving trees_ empty.
    clearedTrees_ = std::exchange(trees_, {});
    emit clearedChanged(static_cast<int>(rows.size()));
  }
  QCoreApplication::processEvents();
}

void TListPage::UndoClear() {
  // Undo works only while rows are held and the list is still empty.
  if (cleared_.isEmpty() || model_->Count() > 0) return;
  // cleared_ is emptied before the rows are appended, so the rowsInserted handler finds nothing to
  // drop and does not emit a second time.
  const InputRecordList rows = std::exchange(cleared_, {});
  for (const InputRecord& r : rows) model_->Append(r.path);
  trees_ = std::exchange(clearedTrees_, {});
  AnnounceRows();
  emit clearedChanged(0);
}

// Gives the longest common run of path parts across the added folder roots. For example, /a/b/c
// and /a/b/d give /a/b; /x and /y share only the empty first part, which gives "/". With no roots
// it returns an empty string.
QString TListPage::AddedTreeRoot() const {
  if (trees_.isEmpty()) return {};
  QStringList common = trees_.first().split(QLatin1Char('/'));
  for (const QString& tree : trees_) {
    const QStringList parts = tree.split(QLatin1Char('/'));
    qsizetype same = 0;
    while (same < common.size() && same < parts.size() && common[same] == parts[same]) ++same;
    common.resize(same);
  }
  const QString root = common.join(QLatin1Char('/'));
  return root.isEmpty() ? QStringLiteral("/") : root;
}

void TListPage::Next() {
  if (model_->Count() > 0) {
    // Page index 1 is the page after the list. An empty list beeps instead.
    pages_->setCurrentIndex(1);
  } else {
    QApplication::beep();
  }
}

// ----------------------------------------------------------- thumbnails ----

void TListPage::SetThumbnails(bool on) {
  // Nothing changes without a thumbnailer or when the state is unchanged.
  if (!hooks_.thumbnails || on == thumbnailsOn_) return;
  thumbnailsOn_ = on;
  const int side = on ? kThumbnailSide : 16;
  View->setIconSize(QSize(side, side));
  // With thumbnails on, a row is at least the thumbnail side plus 4 pixels high.
  View->verticalHeader()->setDefaultSectionSize(on ? std::max(rowHeight_, kThumbnailSide + 4) : rowHeight_);
  model_->SetThumbnails(on ? hooks_.thumbnails : nullptr);
}

// rowAt(0) is -1 when no row is at the top, as in an empty list, which gives {-1, -1}. When the
// rows end above the bottom edge, the last row is taken as the last one on screen.
std::pair<int, int> TListPage::RowsOnScreen() const {
  const int first = View->rowAt(0);
  if (first < 0) return {-1, -1};
  int last = View->rowAt(View->viewport()->height() - 1);
  if (last < 0) last = model_->rowCount() - 1;
  return {first, last};
}

void TListPage::RequestThumbnailsSoon(bool restart) {
  // restart=false starts the wait only when idle, so signals about rows missing a thumbnail during
  // repaint cannot keep postponing the request.
  if (thumbnailsOn_ && (restart || !thumbnailRequest_.isActive())) thumbnailRequest_.start();
}

void TListPage::RequestThumbnails() {
  // Only the page on screen asks: the other mode's page keeps still.
  if (!thumbnailsOn_ || !isVisible()) return;
  const auto [first, last] = RowsOnScreen();
  QStringList paths;
  const InputRecordList& list = model_->Records();
  // The loop clamps the range to the list, so {-1, -1} adds no paths.
  for (int row = std::max(first, 0); row <= last && row < list.size(); ++row) paths.append(list.at(row).path);
  hooks_.thumbnails->Request(paths);
}

bool TListPage::eventFilter(QObject* watched, QEvent* event) {
  // Only Delete with no modifiers is taken and consumed; any other key goes on to the table.
  if (watched == View && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
      static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
    DeleteSelected();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
