#include "app/main_window.h"

#include "app/mode_button.h"
#include "app/reset.h"
#include "app/result_form.h"
#include "core/appinfo.h"
#include "core/settings_store.h"
#include "core/window_rules.h"
#include "i18n/language.h"
#include "lists/input_adders.h"
#include "platform/platform.h"
#include "platform/shell.h"
#include "raster/output_formats.h"
#include "ui/file_list_model.h"
#include "ui/icon_cache.h"
#include "ui/message_boxes.h"
#include "ui/properties_dialog.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <climits>

#include "online/check.h"
#include "online/update_store.h"
#include "ui/about_box.h"
#include "ui/feedback.h"
#include "ui/newversion.h"
#include "ui/notice_box.h"

namespace {

constexpr int kEventsEveryMs = 10;    // a scan lets events through this often
constexpr int kAnnounceEveryMs = 50;  // and shows its new rows and count this often

const QString kPixels = QStringLiteral("Pixels");
const QString kPercent = QStringLiteral("Percent");

QString S() { return QString::fromLatin1(kSettingsSection); }

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, const QString& picture, QSize size) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QLatin1String(name));
  if (!picture.isEmpty()) b->setIcon(ArtIcon(picture));
  b->setMinimumSize(size);
  b->setAutoDefault(false);
  return b;
}

QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QLatin1String(name));
  c->addItems(items);
  return c;
}

QLabel* MakeLabel(QWidget* parent, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  return l;
}

QComboBox* MakeDestinationBox(QWidget* parent, const char* name) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QLatin1String(name));
  c->setEditable(true);
  c->setInsertPolicy(QComboBox::NoInsert);
  c->addItem(SameFolderText);
  c->setMinimumContentsLength(24);
  c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  return c;
}

// A bar of 35 pixels holding buttons with 3-pixel margins.
QHBoxLayout* MakeBar(QWidget* bar) {
  bar->setFixedHeight(35);
  auto* l = new QHBoxLayout(bar);
  l->setContentsMargins(0, 3, 0, 3);
  l->setSpacing(6);
  return l;
}

QSpinBox* MakeNumber(QWidget* parent, const char* name) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(QLatin1String(name));
  // No bounds: any integer the user types is taken, zero and negatives too.
  s->setRange(INT_MIN, INT_MAX);
  s->setValue(512);
  s->setFixedWidth(90);
  s->setKeyboardTracking(true);
  return s;
}

}  // namespace

TAppForm::TAppForm(QWidget* parent, const TAppFormOptions& options) : QMainWindow(parent) {
  setObjectName(QStringLiteral("AppForm"));
  arguments_ = options.arguments ? *options.arguments : QCoreApplication::arguments().mid(1);
  startMode_ = options.mode;
  QuitApplication = [this] {
    close();
    QCoreApplication::quit();
  };
  icons_ = std::make_unique<TIconCache>();
  svgModel_ = new TFileListModel(icons_.get(), this);
  imageModel_ = new TFileListModel(icons_.get(), this);
  auto* central = new QWidget(this);
  setCentralWidget(central);
  CreateControls(central);
  CreateMenus();
  // The designed client area is 634 x 421 below the menu bar.
  resize(634, 421 + menuBar()->sizeHint().height());

  // Start-up: everything up to the settings store, then what it restores.
  // 1-3: name ourselves from the executable's version block.
  InitAppIdentity(platform::ExecutablePath());
  setWindowTitle(AppTitle);
  // 4: drops are accepted from creation on.
  setAcceptDrops(true);
  // 5-6: data folder and settings store.
  DataFolder = options.dataFolder ? *options.dataFolder
                                  : ChooseDataFolder(platform::ExecutableDir(), platform::UserConfigFolder(),
                                                     AppCompanyName, AppProductName);
  if (!DataFolder.endsWith(QLatin1Char('/'))) DataFolder += QLatin1Char('/');
  QString warning;
  if (OpenSettingsStore(AppSettings(), DataFolder, &warning) == SettingsOpenOutcome::InMemoryOnly) {
    QTimer::singleShot(0, this, [this, warning] { ShowErrorBox(this, warning); });
  }
  SetSettingsWriteErrorReporter([this](const QString& text) { ShowErrorBox(this, text); });
  FormCreate();

  // Centred on the screen at start.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }

  TimerParam = new QTimer(this);
  TimerParam->setObjectName(QStringLiteral("TimerParam"));
  TimerParam->setInterval(1);
  connect(TimerParam, &QTimer::timeout, this, &TAppForm::TimerParamTimer);
  TimerParam->start();
  if (options.startUpdateCheck) CreateUpdateCheckTimer();
}

TAppForm::~TAppForm() {
  closing_ = true;
  // A check still asking the service ends its request at once.
  if (checker_) {
    checker_->Cancel();
    checker_->wait(3000);
  }
  SetSettingsWriteErrorReporter([](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
}

void TAppForm::FormCreate() {
  startupState_ = ComputeStartupState(AppSettings());
  // 7: mode; one asked for on the command line wins for this run only.
  if (startMode_)
    ShowMode(*startMode_ == TAppMode::Vectorize, false);
  else if (startupState_.rasterizeMode)
    ButtonRClick();
  // 8: sizes, without running the numbers' change behaviour.
  {
    const QSignalBlocker b1(ComboBox1), b2(ComboBox2), b3(SpinEdit1), b4(SpinEdit2);
    const int unit = startupState_.unitPercent ? 0 : 1;
    ComboBox1->setCurrentIndex(unit);
    ComboBox2->setCurrentIndex(unit);
    SpinEdit1->setValue(startupState_.width);
    SpinEdit2->setValue(startupState_.height);
  }
  if (!startupState_.keepAspectRatio) {
    CheckBox1->setChecked(false);
    CheckBox1Click();
  }
  // 9: output format, without its change handler.
  {
    const QSignalBlocker b(ComboBoxOutputFormat);
    ComboBoxOutputFormat->setCurrentIndex(startupState_.outputFormatIndex);
  }
  // 10: destinations.
  {
    const QSignalBlocker b1(ComboBoxDestination), b2(ComboBoxDestination2);
    ComboBoxDestination->setEditText(startupState_.destination);
    ComboBoxDestination2->setEditText(startupState_.destinationVector);
  }
  // 11: the icon cache is empty (made with the window).
  // 12: language.
  LoadLanguage();
  // 13-14.
  PageControlR->setCurrentIndex(0);
  ButtonClearClick();
}

// ---------------------------------------------------------------- layout ----

void TAppForm::CreateControls(QWidget* central) {
  resize(634, 421);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  outer->addLayout(row, 1);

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

  QFont pageFont = font();
  pageFont.setFamily(pageFont.family());
  pageFont.setPointSizeF(pageFont.pointSizeF());
  QFont captionFont = font();
  captionFont.setPixelSize(19);

  auto makeGroup = [&](const char* name, const QString& caption, const char* pagesName) {
    auto* g = new QGroupBox(caption, PanelClient);
    g->setObjectName(QLatin1String(name));
    g->setFont(captionFont);
    auto* l = new QVBoxLayout(g);
    l->setContentsMargins(3, 3, 3, 3);
    auto* pages = new QTabWidget(g);
    pages->setObjectName(QLatin1String(pagesName));
    pages->setFont(pageFont);
    l->addWidget(pages);
    client->addWidget(g);
    return std::pair{g, pages};
  };
  std::tie(GroupBoxV, PageControlV) = makeGroup("GroupBoxV", QStringLiteral("Vectorize"), "PageControlV");
  std::tie(GroupBoxR, PageControlR) = makeGroup("GroupBoxR", QStringLiteral("Rasterize"), "PageControlR");
  GroupBoxR->hide();

  TabSheet3 = CreateListPage(true);
  TabSheet4 = CreateVectorOptionsPage();
  PageControlV->addTab(TabSheet3, QStringLiteral("Images [0]"));
  PageControlV->addTab(TabSheet4, QStringLiteral("Options"));
  TabSheet1 = CreateListPage(false);
  TabSheet2 = CreateRasterOptionsPage();
  PageControlR->addTab(TabSheet1, QStringLiteral("Images [0]"));
  PageControlR->addTab(TabSheet2, QStringLiteral("Options"));

  MemoCMD = new QPlainTextEdit(central);
  MemoCMD->setObjectName(QStringLiteral("MemoCMD"));
  MemoCMD->setFixedHeight(89);
  MemoCMD->setReadOnly(true);
  MemoCMD->hide();
  outer->addWidget(MemoCMD);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(true);
  StatusPanel = new QLabel(StatusBar1);
  StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
  StatusPanel->setTextFormat(Qt::PlainText);
  StatusPanel->setMinimumWidth(50);
  StatusBar1->addWidget(StatusPanel, 1);
  setStatusBar(StatusBar1);

  ButtonV->SetImageIndex(0);
  ButtonR->SetImageIndex(3);
}

QWidget* TAppForm::CreateListPage(bool vectorize) {
  auto* page = new QWidget;
  page->setObjectName(vectorize ? QStringLiteral("TabSheet3") : QStringLiteral("TabSheet1"));
  auto* l = new QVBoxLayout(page);
  l->setContentsMargins(3, 0, 3, 0);
  l->setSpacing(0);

  auto* top = new QWidget(page);
  auto* topBar = MakeBar(top);
  const QSize small(90, 29);
  auto* add =
      MakeButton(top, vectorize ? "Button5" : "ButtonFiles", QStringLiteral("Add Files"), QStringLiteral("add"), small);
  auto* folder = MakeButton(top, vectorize ? "Button6" : "ButtonFolder", QStringLiteral("Add Folder"),
                            QStringLiteral("folder_add"), small);
  auto* del = MakeButton(top, vectorize ? "Button7" : "ButtonDelete", QStringLiteral("Delete"),
                         QStringLiteral("delete"), small);
  auto* clear =
      MakeButton(top, vectorize ? "Button8" : "ButtonClear", QStringLiteral("Clear"), QStringLiteral("clear"), small);
  for (QPushButton* b : {add, folder, del, clear}) topBar->addWidget(b);
  topBar->addStretch(1);
  l->addWidget(top);

  auto* view = new QTableView(page);
  view->setObjectName(vectorize ? QStringLiteral("ListView3") : QStringLiteral("ListView1"));
  view->setModel(vectorize ? imageModel_ : svgModel_);
  view->setShowGrid(true);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setWordWrap(false);
  view->setTextElideMode(Qt::ElideMiddle);
  view->setIconSize(QSize(16, 16));
  view->verticalHeader()->hide();
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  QFont listFont = view->font();
  listFont.setPixelSize(14);
  view->setFont(listFont);
  view->verticalHeader()->setDefaultSectionSize(QFontMetrics(listFont).height() + 6);
  view->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  view->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
  view->horizontalHeader()->resizeSection(1, 150);
  view->horizontalHeader()->setHighlightSections(false);
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  view->installEventFilter(this);
  l->addWidget(view, 1);

  auto* bottom = new QWidget(page);
  auto* bottomBar = MakeBar(bottom);
  auto* next = MakeButton(bottom, vectorize ? "Button4" : "ButtonNext", QStringLiteral("Next"), QStringLiteral("next"),
                          QSize(134, 29));
  next->setLayoutDirection(Qt::RightToLeft);  // the picture right of the caption
  bottomBar->addStretch(1);
  bottomBar->addWidget(next);
  l->addWidget(bottom);

  // Context menu.
  auto* menu = new QMenu(view);
  menu->setObjectName(vectorize ? QStringLiteral("PopupMenu3") : QStringLiteral("PopupMenu1"));
  auto item = [&](const char* name, const QString& caption, const QString& picture) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    if (!picture.isEmpty()) a->setIcon(ArtIcon(picture));
    return a;
  };
  QAction* open = item(vectorize ? "MenuItem1" : "Open1", QStringLiteral("Open"), {});
  QAction* editor = item(vectorize ? "MenuItem2" : "OpenwithNotepad1", QStringLiteral("Open with Notepad"), {});
  QAction* props = item(vectorize ? "MenuItem3" : "Properties1", QStringLiteral("Properties"), {});
  menu->addSeparator()->setObjectName(vectorize ? QStringLiteral("MenuItem4") : QStringLiteral("N2"));
  QAction* delItem = item(vectorize ? "MenuItem5" : "Delete1", QStringLiteral("Delete"), QStringLiteral("delete"));
  QAction* clearItem = item(vectorize ? "MenuItem6" : "Clear1", QStringLiteral("Clear"), QStringLiteral("clear"));
  connect(view, &QWidget::customContextMenuRequested, menu,
          [view, menu](const QPoint& pos) { menu->popup(view->viewport()->mapToGlobal(pos)); });

  if (vectorize) {
    Button5 = add, Button6 = folder, Button7 = del, Button8 = clear, ListView3 = view, Button4 = next;
    PopupMenu3 = menu;
    connect(add, &QPushButton::clicked, this, &TAppForm::Button5Click);
    connect(folder, &QPushButton::clicked, this, &TAppForm::Button6Click);
    connect(del, &QPushButton::clicked, this, &TAppForm::Button7Click);
    connect(clear, &QPushButton::clicked, this, &TAppForm::Button8Click);
    connect(next, &QPushButton::clicked, this, &TAppForm::Button4Click);
    connect(view, &QAbstractItemView::doubleClicked, this, &TAppForm::ListView3DblClick);
    connect(open, &QAction::triggered, this, &TAppForm::MenuItem1Click);
    connect(editor, &QAction::triggered, this, &TAppForm::MenuItem2Click);
    connect(props, &QAction::triggered, this, &TAppForm::MenuItem3Click);
    connect(delItem, &QAction::triggered, this, &TAppForm::Button7Click);
    connect(clearItem, &QAction::triggered, this, &TAppForm::Button8Click);
  } else {
    ButtonFiles = add, ButtonFolder = folder, ButtonDelete = del, ButtonClear = clear, ListView1 = view,
    ButtonNext = next;
    PopupMenu1 = menu;
    connect(add, &QPushButton::clicked, this, &TAppForm::ButtonFilesClick);
    connect(folder, &QPushButton::clicked, this, &TAppForm::ButtonFolderClick);
    connect(del, &QPushButton::clicked, this, &TAppForm::ButtonDeleteClick);
    connect(clear, &QPushButton::clicked, this, &TAppForm::ButtonClearClick);
    connect(next, &QPushButton::clicked, this, &TAppForm::ButtonNextClick);
    connect(view, &QAbstractItemView::doubleClicked, this, &TAppForm::ListView1DblClick);
    connect(open, &QAction::triggered, this, &TAppForm::Open1Click);
    connect(editor, &QAction::triggered, this, &TAppForm::OpenwithNotepad1Click);
    connect(props, &QAction::triggered, this, &TAppForm::Properties1Click);
    connect(delItem, &QAction::triggered, this, &TAppForm::ButtonDeleteClick);
    connect(clearItem, &QAction::triggered, this, &TAppForm::ButtonClearClick);
  }
  return page;
}

QWidget* TAppForm::CreateRasterOptionsPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheet2"));
  auto* l = new QVBoxLayout(page);
  l->setContentsMargins(8, 8, 3, 0);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  SpinEdit1 = MakeNumber(page, "SpinEdit1");
  SpinEdit2 = MakeNumber(page, "SpinEdit2");
  ComboBox1 = MakeList(page, "ComboBox1", {kPercent, kPixels});
  ComboBox2 = MakeList(page, "ComboBox2", {kPercent, kPixels});
  ComboBox1->setCurrentIndex(1);
  ComboBox2->setCurrentIndex(1);
  CheckBox1 = new QCheckBox(QStringLiteral("Keep aspect ratio"), page);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setChecked(true);
  Button1 = new QPushButton(page);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setIcon(ArtIcon(QStringLiteral("add")));
  Button1->setToolTip(QStringLiteral("Add multiple dimensions"));
  Button1->setFixedSize(26, 26);
  Button1->setAutoDefault(false);
  ListView2 = new QTreeWidget(page);
  ListView2->setObjectName(QStringLiteral("ListView2"));
  ListView2->setColumnCount(2);
  ListView2->setHeaderLabels({QStringLiteral("Width"), QStringLiteral("Height")});
  ListView2->header()->resizeSection(0, 55);
  ListView2->header()->resizeSection(1, 55);
  ListView2->setRootIsDecorated(false);
  ListView2->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListView2->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView2->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView2->setFixedSize(130, 96);
  ListView2->setContextMenuPolicy(Qt::CustomContextMenu);
  ListView2->hide();
  PopupMenuSizes = new QMenu(ListView2);
  PopupMenuSizes->setObjectName(QStringLiteral("PopupMenu2"));
  QAction* delete2 = PopupMenuSizes->addAction(QStringLiteral("Delete"));
  delete2->setObjectName(QStringLiteral("Delete2"));
  QAction* deleteAll1 = PopupMenuSizes->addAction(QStringLiteral("Delete All"));
  deleteAll1->setObjectName(QStringLiteral("DeleteAll1"));
  connect(delete2, &QAction::triggered, this, &TAppForm::Delete2Click);
  connect(deleteAll1, &QAction::triggered, this, &TAppForm::DeleteAll1Click);
  connect(ListView2, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenuSizes->popup(ListView2->viewport()->mapToGlobal(pos)); });

  grid->addWidget(MakeLabel(page, QStringLiteral("Width:")), 0, 0);
  grid->addWidget(SpinEdit1, 0, 1);
  grid->addWidget(ComboBox1, 0, 2);
  grid->addWidget(MakeLabel(page, QStringLiteral("Height:")), 1, 0);
  grid->addWidget(SpinEdit2, 1, 1);
  grid->addWidget(ComboBox2, 1, 2);
  grid->addWidget(Button1, 1, 3, Qt::AlignLeft);
  grid->addWidget(CheckBox1, 2, 1, 1, 3);
  grid->addWidget(ListView2, 0, 4, 3, 1, Qt::AlignLeft | Qt::AlignTop);
  grid->setColumnStretch(5, 1);
  l->addLayout(grid);
  l->addSpacing(10);

  auto* form = new QGridLayout;
  form->setHorizontalSpacing(8);
  form->setVerticalSpacing(6);
  ComboBoxOutputFormat = MakeList(page, "ComboBoxOutputFormat", OutputFormatNames());
  CheckBoxGrayscale = new QCheckBox(QStringLiteral("Convert to grayscale"), page);
  CheckBoxGrayscale->setObjectName(QStringLiteral("CheckBoxGrayscale"));
  EditOverlay = new QLineEdit(page);
  EditOverlay->setObjectName(QStringLiteral("EditOverlay"));
  ButtonBrowseOverlay =
      MakeButton(page, "ButtonBrowseOverlay", QStringLiteral("Browse..."), QStringLiteral("folder"), QSize(90, 25));
  ComboBoxDestination = MakeDestinationBox(page, "ComboBoxDestination");
  ButtonBrowse = MakeButton(page, "ButtonBrowse", QStringLiteral("Browse..."), QStringLiteral("folder"), QSize(90, 25));
  auto* formatRow = new QHBoxLayout;
  formatRow->addWidget(ComboBoxOutputFormat);
  formatRow->addSpacing(12);
  formatRow->addWidget(CheckBoxGrayscale);
  formatRow->addStretch(1);
  form->addWidget(MakeLabel(page, QStringLiteral("Output Format:")), 0, 0);
  form->addLayout(formatRow, 0, 1, 1, 2);
  form->addWidget(MakeLabel(page, QStringLiteral("Overlay Image:")), 1, 0);
  form->addWidget(EditOverlay, 1, 1);
  form->addWidget(ButtonBrowseOverlay, 1, 2);
  form->addWidget(MakeLabel(page, QStringLiteral("Destination:")), 2, 0);
  form->addWidget(ComboBoxDestination, 2, 1);
  form->addWidget(ButtonBrowse, 2, 2);
  form->setColumnStretch(1, 1);
  l->addLayout(form);
  l->addStretch(1);

  auto* bottom = new QWidget(page);
  auto* bar = MakeBar(bottom);
  ButtonBack = MakeButton(bottom, "ButtonBack", QStringLiteral("Back"), QStringLiteral("previous"), QSize(134, 29));
  ButtonProcess =
      MakeButton(bottom, "ButtonProcess", QStringLiteral("Process"), QStringLiteral("tick_button"), QSize(134, 29));
  bar->addWidget(ButtonBack);
  bar->addStretch(1);
  bar->addWidget(ButtonProcess);
  l->addWidget(bottom);

  connect(SpinEdit1, &QSpinBox::valueChanged, this, &TAppForm::SpinEdit1Change);
  connect(SpinEdit2, &QSpinBox::valueChanged, this, &TAppForm::SpinEdit2Change);
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TAppForm::ComboBox1Change);
  connect(ComboBox2, &QComboBox::currentIndexChanged, this, &TAppForm::ComboBox2Change);
  connect(CheckBox1, &QCheckBox::clicked, this, &TAppForm::CheckBox1Click);
  connect(Button1, &QPushButton::clicked, this, &TAppForm::Button1Click);
  connect(ComboBoxOutputFormat, &QComboBox::currentIndexChanged, this, &TAppForm::ComboBoxOutputFormatChange);
  connect(ComboBoxDestination, &QComboBox::editTextChanged, this, &TAppForm::ComboBoxDestinationChange);
  connect(ButtonBrowse, &QPushButton::clicked, this, &TAppForm::ButtonBrowseClick);
  connect(ButtonBrowseOverlay, &QPushButton::clicked, this, &TAppForm::ButtonBrowseOverlayClick);
  connect(ButtonBack, &QPushButton::clicked, this, &TAppForm::ButtonBackClick);
  connect(ButtonProcess, &QPushButton::clicked, this, &TAppForm::ButtonProcessClick);
  return page;
}

QWidget* TAppForm::CreateVectorOptionsPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheet4"));
  auto* l = new QVBoxLayout(page);
  l->setContentsMargins(8, 8, 3, 0);
  auto* form = new QGridLayout;
  form->setHorizontalSpacing(8);
  form->setVerticalSpacing(6);
  ComboBox3 = MakeList(page, "ComboBox3", {QStringLiteral("SVG")});
  ComboBox4 = MakeList(
      page, "ComboBox4",
      {QStringLiteral("None"), QStringLiteral("Black and White"), QStringLiteral("Photo"), QStringLiteral("Poster")});
  ComboBox5 = MakeList(page, "ComboBox5",
                       {QStringLiteral("None"), QStringLiteral("Black and White"), QStringLiteral("Color Cluster"),
                        QStringLiteral("Watershed")});
  ComboBox6 =
      MakeList(page, "ComboBox6", {QStringLiteral("None"), QStringLiteral("Cutout"), QStringLiteral("Stacked")});
  ComboBox7 =
      MakeList(page, "ComboBox7",
               {QStringLiteral("None"), QStringLiteral("Pixel"), QStringLiteral("Polygon"), QStringLiteral("Spline")});
  ComboBoxDestination2 = MakeDestinationBox(page, "ComboBoxDestination2");
  Button9 = MakeButton(page, "Button9", QStringLiteral("Browse..."), QStringLiteral("folder"), QSize(90, 25));
  int r = 0;
  for (auto [label, box] : {std::pair{QStringLiteral("Output Format:"), ComboBox3},
                            {QStringLiteral("Preset:"), ComboBox4},
                            {QStringLiteral("Clustering:"), ComboBox5},
                            {QStringLiteral("Hierarchical:"), ComboBox6},
                            {QStringLiteral("Mode:"), ComboBox7}}) {
    box->setMinimumWidth(150);
    form->addWidget(MakeLabel(page, label), r, 0);
    form->addWidget(box, r, 1, Qt::AlignLeft);
    ++r;
  }
  form->addWidget(MakeLabel(page, QStringLiteral("Destination:")), r, 0);
  form->addWidget(ComboBoxDestination2, r, 1);
  form->addWidget(Button9, r, 2);
  form->setColumnStretch(1, 1);
  l->addLayout(form);
  l->addStretch(1);

  auto* bottom = new QWidget(page);
  auto* bar = MakeBar(bottom);
  Button11 = MakeButton(bottom, "Button11", QStringLiteral("Back"), QStringLiteral("previous"), QSize(134, 29));
  Button10 = MakeButton(bottom, "Button10", QStringLiteral("Process"), QStringLiteral("tick_button"), QSize(134, 29));
  bar->addWidget(Button11);
  bar->addStretch(1);
  bar->addWidget(Button10);
  l->addWidget(bottom);

  connect(ComboBoxDestination2, &QComboBox::editTextChanged, this, &TAppForm::ComboBoxDestination2Change);
  connect(Button9, &QPushButton::clicked, this, &TAppForm::Button9Click);
  connect(Button11, &QPushButton::clicked, this, &TAppForm::Button11Click);
  connect(Button10, &QPushButton::clicked, this, &TAppForm::Button10Click);
  return page;
}

void TAppForm::CreateMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));
  auto add = [this](QMenu* menu, const char* name, const QString& caption, const QString& picture) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    if (!picture.isEmpty()) a->setIcon(ArtIcon(picture));
    return a;
  };
  QMenu* file = bar->addMenu(QStringLiteral("File"));
  file->setObjectName(QStringLiteral("File1"));
  Clear2 = add(file, "Clear2", QStringLiteral("Clear"), QStringLiteral("clear"));
  file->addSeparator();
  AddFiles1 = add(file, "AddFiles1", QStringLiteral("Add Files..."), QStringLiteral("add"));
  AddFolder1 = add(file, "AddFolder1", QStringLiteral("Add Folder..."), QStringLiteral("folder_add"));
  file->addSeparator();
  Exit1 = add(file, "Exit1", QStringLiteral("Exit"), QStringLiteral("exit"));

  QMenu* settings = bar->addMenu(QStringLiteral("Settings"));
  settings->setObjectName(QStringLiteral("Settings1"));
  DisplayIcons1 = add(settings, "DisplayIcons1", QStringLiteral("Display Icons"), {});
  DisplayIcons1->setCheckable(true);
  DisplayIcons1->setChecked(true);
  IncludeSubfolders1 = add(settings, "IncludeSubfolders1", QStringLiteral("Include Subfolders"), {});
  IncludeSubfolders1->setCheckable(true);
  IncludeSubfolders1->setChecked(true);
  settings->addSeparator();
  ResettoDefaults1 = add(settings, "ResettoDefaults1", QStringLiteral("Reset to Defaults"), {});

  QMenu* help = bar->addMenu(QStringLiteral("Help"));
  help->setObjectName(QStringLiteral("Help1"));
  Help2 = add(help, "Help2", QStringLiteral("Online Help"), QStringLiteral("help"));
  Help2->setShortcut(QKeySequence(Qt::Key_F1));
  Help2->setShortcutContext(Qt::WindowShortcut);
  help->addSeparator();
  UpdateNotifications1 = add(help, "UpdateNotifications1", QStringLiteral("Update Notifications"), {});
  UpdateNotifications1->setCheckable(true);
  UpdateNotifications1->setChecked(true);
  UpdateNotifications1->setEnabled(false);
  UpdateNotificationsBar = help->addSeparator();
  UpdateNotificationsBar->setObjectName(QStringLiteral("UpdateNotificationsBar"));
  SendFeedback1 = add(help, "SendFeedback1", QStringLiteral("Send &Feedback..."), QStringLiteral("feedback"));
  About1 = add(help, "About1", QStringLiteral("&About..."), QStringLiteral("about"));

  // The menu items run the handlers the buttons run (their checkable state
  // is toggled by the handlers themselves).
  for (QAction* a : {DisplayIcons1, IncludeSubfolders1}) a->setCheckable(true);
  connect(Clear2, &QAction::triggered, this, &TAppForm::Clear2Click);
  connect(AddFiles1, &QAction::triggered, this, &TAppForm::AddFiles1Click);
  connect(AddFolder1, &QAction::triggered, this, &TAppForm::AddFolder1Click);
  connect(Exit1, &QAction::triggered, this, &TAppForm::Exit1Click);
  connect(DisplayIcons1, &QAction::triggered, this, &TAppForm::DisplayIcons1Click);
  connect(IncludeSubfolders1, &QAction::triggered, this, &TAppForm::IncludeSubfolders1Click);
  connect(ResettoDefaults1, &QAction::triggered, this, &TAppForm::ResettoDefaults1Click);
  connect(Help2, &QAction::triggered, this, &TAppForm::Help2Click);
  connect(UpdateNotifications1, &QAction::triggered, this, &TAppForm::UpdateNotifications1Click);
  connect(SendFeedback1, &QAction::triggered, this, &TAppForm::SendFeedback1Click);
  connect(About1, &QAction::triggered, this, &TAppForm::About1Click);
}

// ------------------------------------------------------ for the batches ----

bool TAppForm::IsVectorizeMode() const { return GroupBoxV->isVisibleTo(this); }

const TMyRecordList& TAppForm::SvgFileList() const { return svgModel_->Records(); }
const TMyRecordList& TAppForm::ImageFileList() const { return imageModel_->Records(); }

void TAppForm::SetStatusText(const QString& text) { StatusPanel->setText(text); }
QString TAppForm::StatusText() const { return StatusPanel->text(); }

void TAppForm::ShowResultDialog(int count, const QString& elapsedText, const QString& failureSummary) {
  TFormResult dialog([this] { return ResultFolder(); }, this);
  dialog.SetValues(count, elapsedText);
  if (!failureSummary.isEmpty()) dialog.SetFailureSummary(failureSummary);
  dialog.exec();
}

void TAppForm::ShowFirstPage(bool vectorize) { (vectorize ? PageControlV : PageControlR)->setCurrentIndex(0); }

QString TAppForm::ResultFolder() const {
  const bool v = IsVectorizeMode();
  const QString dest = (v ? ComboBoxDestination2 : ComboBoxDestination)->currentText();
  const TMyRecordList& list = v ? ImageFileList() : SvgFileList();
  return ResultFolderFor(dest, list.isEmpty() ? QString() : list.first().FName);
}

// ------------------------------------------------------ mode and pages ----

void TAppForm::ShowMode(bool vectorize, bool store) {
  GroupBoxV->setVisible(vectorize);
  GroupBoxR->setVisible(!vectorize);
  ButtonV->SetImageIndex(vectorize ? 0 : 1);
  ButtonR->SetImageIndex(vectorize ? 3 : 2);
  ShowFirstPage(vectorize);
  if (store)
    StoreSettingString(QStringLiteral("LastTab"),
                       vectorize ? QStringLiteral("Vectorize") : QStringLiteral("Rasterize"));
}

void TAppForm::ButtonVClick() { ShowMode(true); }
void TAppForm::ButtonRClick() { ShowMode(false); }

void TAppForm::NextPage(bool vectorize) {
  if (ModelOf(vectorize)->Count() > 0) {
    (vectorize ? PageControlV : PageControlR)->setCurrentIndex(1);
  } else {
    QApplication::beep();
  }
}

void TAppForm::ButtonNextClick() { NextPage(false); }
void TAppForm::Button4Click() { NextPage(true); }
void TAppForm::ButtonBackClick() { PageControlR->setCurrentIndex(0); }
void TAppForm::Button11Click() { PageControlV->setCurrentIndex(0); }

// ------------------------------------------------------- adding inputs ----

TFileListModel* TAppForm::ModelOf(bool vectorize) const { return vectorize ? imageModel_ : svgModel_; }
QTableView* TAppForm::ViewOf(bool vectorize) const { return vectorize ? ListView3 : ListView1; }

void TAppForm::KacItemVarGuncelle1() {
  PageControlR->setTabText(PageControlR->indexOf(TabSheet1),
                           QStringLiteral("Images [") + QString::number(svgModel_->Count()) + QLatin1Char(']'));
}

void TAppForm::KacItemVarGuncelle2() {
  PageControlV->setTabText(PageControlV->indexOf(TabSheet3),
                           QStringLiteral("Images [") + QString::number(imageModel_->Count()) + QLatin1Char(']'));
}

void TAppForm::AnnounceRows(bool vectorize) {
  ModelOf(vectorize)->Flush();
  if (vectorize)
    KacItemVarGuncelle2();
  else
    KacItemVarGuncelle1();
}

void TAppForm::AddFiles(bool vectorize) {
  QFileDialog dialog(this);
  dialog.setObjectName(vectorize ? QStringLiteral("OpenPictureDialog1") : QStringLiteral("OpenDialog1"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (vectorize) {
    dialog.setNameFilters({QStringLiteral("All (*.webp *.gif *.jpg *.jpeg *.png *.bmp *.ico *.emf *.wmf *.tif *.tiff)"),
                           QStringLiteral("WebP Images (*.webp)"), QStringLiteral("GIF Image (*.gif)"),
                           QStringLiteral("JPEG Image File (*.jpg)"), QStringLiteral("JPEG Image File (*.jpeg)"),
                           QStringLiteral("Portable Network Graphics (*.png)"), QStringLiteral("Bitmaps (*.bmp)"),
                           QStringLiteral("TIFF Images (*.tif)"), QStringLiteral("TIFF Images (*.tiff)")});
  } else {
    dialog.setNameFilters({QStringLiteral("SVG Files (*.svg)"), QStringLiteral("All Files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("svg"));
  }
  if (dialog.exec() != QDialog::Accepted) return;
  for (const QString& path : dialog.selectedFiles()) ModelOf(vectorize)->Append(path);
  AnnounceRows(vectorize);
  QCoreApplication::processEvents();
}

void TAppForm::ButtonFilesClick() { AddFiles(false); }
void TAppForm::Button5Click() { AddFiles(true); }

QStringList TAppForm::ChooseFolders(bool multiple) {
  QFileDialog dialog(this, QStringLiteral("Select folder:"));
  dialog.setObjectName(QStringLiteral("FolderDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
  const QString start = QFileInfo(LastFolder).isDir() ? LastFolder : QDir::homePath();
  dialog.setDirectory(start);
  if (QFileInfo(LastFolder).isDir()) dialog.selectFile(LastFolder);
  if (multiple) {
    for (auto* view : dialog.findChildren<QAbstractItemView*>()) {
      if (qobject_cast<QListView*>(view) || qobject_cast<QTreeView*>(view)) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
      }
    }
  }
  if (dialog.exec() != QDialog::Accepted) return {};
  QStringList chosen = dialog.selectedFiles();
  if (!chosen.isEmpty()) LastFolder = chosen.first();
  return chosen;
}

void TAppForm::AddFolder(bool vectorize) {
  for (const QString& folder : ChooseFolders(true)) {
    if (!folder.isEmpty()) AddMyFolder(vectorize, folder);
  }
}

void TAppForm::ButtonFolderClick() { AddFolder(false); }
void TAppForm::Button6Click() { AddFolder(true); }
void TAppForm::AddFiles1Click() { IsVectorizeMode() ? Button5Click() : ButtonFilesClick(); }
void TAppForm::AddFolder1Click() { IsVectorizeMode() ? Button6Click() : ButtonFolderClick(); }

void TAppForm::AddMyFolder(bool vectorize, const QString& foldername) { ScanFolder(vectorize, foldername); }
void TAppForm::AddMyFolder1(const QString& foldername) { AddAllFilesInDir1(foldername); }
void TAppForm::AddMyFolder2(const QString& foldername) { AddAllFilesInDir2(foldername); }
void TAppForm::AddAllFilesInDir1(const QString& dirName) { ScanFolder(false, dirName); }
void TAppForm::AddAllFilesInDir2(const QString& dirName) { ScanFolder(true, dirName); }

bool TAppForm::ScanTick() {
  if (closing_) return false;
  if (sinceEvents_.isValid() && sinceEvents_.elapsed() < kEventsEveryMs) return true;
  if (!sinceAnnounce_.isValid() || sinceAnnounce_.elapsed() >= kAnnounceEveryMs) {
    AnnounceRows(false);
    AnnounceRows(true);
    sinceAnnounce_.start();
  }
  QCoreApplication::processEvents();
  sinceEvents_.start();
  return !closing_;
}

void TAppForm::ScanFolder(bool vectorize, const QString& dirName) {
  TFileListModel* model = ModelOf(vectorize);
  FolderScanHooks hooks;
  hooks.accept = vectorize ? &Destekleniyormu2 : &Destekleniyormu1;
  hooks.add = [model](const QString& path) { model->Append(path); };
  hooks.descend = [this] { return IncludeSubfolders1->isChecked(); };
  hooks.keepGoing = [this] { return ScanTick(); };
  if (!sinceAnnounce_.isValid()) sinceAnnounce_.start();
  ScanFolderDepthFirst(dirName, hooks);
  if (!closing_) AnnounceRows(vectorize);
}

void TAppForm::IncludeSubfolders1Click() {
  // The action toggled its own check mark; nothing else to do.
}

void TAppForm::AddDroppedPaths(const QStringList& names) {
  const bool v = IsVectorizeMode();
  for (const QString& name : names) {
    if (closing_) return;
    if (QFileInfo(name).isDir()) {
      v ? AddMyFolder2(name) : AddMyFolder1(name);
    } else if (v ? Destekleniyormu2(name) : Destekleniyormu1(name)) {
      ModelOf(v)->Append(name);
    }
  }
  AnnounceRows(v);
  ShowFirstPage(v);
  QCoreApplication::processEvents();
}

void TAppForm::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TAppForm::dropEvent(QDropEvent* event) {
  QStringList names;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) names.append(url.toLocalFile());
  }
  event->acceptProposedAction();
  // The drop source waits for our answer: scan after it has it.
  QTimer::singleShot(0, this, [this, names] { AddDroppedPaths(names); });
}

void TAppForm::TimerParamTimer() {
  TimerParam->stop();
  const bool v = IsVectorizeMode();
  for (const QString& arg : arguments_) {
    if (closing_) return;
    if (QFileInfo(arg).isDir()) {
      v ? AddMyFolder2(arg) : AddMyFolder1(arg);
    } else if (v ? Destekleniyormu2(arg) : Destekleniyormu1(arg)) {
      ModelOf(v)->Append(arg);
    }
  }
  AnnounceRows(v);
  QCoreApplication::processEvents();
}

// ----------------------------------------------------------------- rows ----

QString TAppForm::SelectedPath(bool vectorize) const {
  QTableView* view = ViewOf(vectorize);
  const QModelIndexList rows = view->selectionModel()->selectedRows();
  int first = -1;
  for (const QModelIndex& i : rows) {
    if (first < 0 || i.row() < first) first = i.row();
  }
  const TMyRecordList& list = ModelOf(vectorize)->Records();
  return (first >= 0 && first < list.size()) ? list.at(first).FName : QString();
}

void TAppForm::OpenSelected(bool vectorize) {
  const QString path = SelectedPath(vectorize);
  if (!path.isEmpty()) platform::OpenPath(path);
}

void TAppForm::OpenSelectedInEditor(bool vectorize) {
  const QString path = SelectedPath(vectorize);
  if (path.isEmpty()) return;
  if (!platform::OpenInTextEditor(path)) {
    ShowErrorBox(this, QStringLiteral("No text editor could be started for %1").arg(path));
  }
}

void TAppForm::ShowSelectedProperties(bool vectorize) {
  const QString path = SelectedPath(vectorize);
  if (!path.isEmpty()) ShowFileProperties(this, path);
}

void TAppForm::ListView1DblClick() { OpenSelected(false); }
void TAppForm::ListView3DblClick() { OpenSelected(true); }
void TAppForm::Open1Click() { OpenSelected(false); }
void TAppForm::MenuItem1Click() { OpenSelected(true); }
void TAppForm::OpenwithNotepad1Click() { OpenSelectedInEditor(false); }
void TAppForm::MenuItem2Click() { OpenSelectedInEditor(true); }
void TAppForm::Properties1Click() { ShowSelectedProperties(false); }
void TAppForm::MenuItem3Click() { ShowSelectedProperties(true); }

void TAppForm::DeleteSelected(bool vectorize) {
  QTableView* view = ViewOf(vectorize);
  QSet<int> rows;
  for (const QModelIndex& i : view->selectionModel()->selectedRows()) rows.insert(i.row());
  ModelOf(vectorize)->RemoveRows(rows);
  view->clearSelection();
  view->viewport()->update();
  vectorize ? KacItemVarGuncelle2() : KacItemVarGuncelle1();
}

void TAppForm::ButtonDeleteClick() { DeleteSelected(false); }
void TAppForm::Button7Click() { DeleteSelected(true); }

void TAppForm::ImageListSifirla() {
  icons_->ImageListSifirla();
  // Rows of both lists ask again for their icons when next drawn.
  svgModel_->Repaint();
  imageModel_->Repaint();
}

void TAppForm::ClearList(bool vectorize) {
  ModelOf(vectorize)->Clear();
  ImageListSifirla();
  ViewOf(vectorize)->clearSelection();
  vectorize ? KacItemVarGuncelle2() : KacItemVarGuncelle1();
  QCoreApplication::processEvents();
}

void TAppForm::ButtonClearClick() { ClearList(false); }
void TAppForm::Button8Click() { ClearList(true); }
void TAppForm::Clear2Click() { IsVectorizeMode() ? Button8Click() : ButtonClearClick(); }

void TAppForm::DisplayIcons1Click() {
  // The action has already toggled its check mark.
  const bool on = DisplayIcons1->isChecked();
  svgModel_->SetDisplayIcons(on);
  imageModel_->SetDisplayIcons(on);
}

bool TAppForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
      static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
    if (watched == ListView1) {
      ButtonDeleteClick();
      return true;
    }
    if (watched == ListView3) {
      Button7Click();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// ----------------------------------------------------- rasterize options ----

void TAppForm::SpinEdit1IniKaydet() {
  StoreSettingInteger(
      ComboBox1->currentText() == kPercent ? QStringLiteral("WidthPercent") : QStringLiteral("WidthPixels"),
      SpinEdit1->value());
}

void TAppForm::SpinEdit2IniKaydet() {
  StoreSettingInteger(
      ComboBox2->currentText() == kPercent ? QStringLiteral("HeightPercent") : QStringLiteral("HeightPixels"),
      SpinEdit2->value());
}

void TAppForm::SetNumberSilently(QSpinBox* box, int value) {
  const QSignalBlocker block(box);
  box->setValue(value);
}

void TAppForm::SpinEdit1Change() {
  SpinEdit1IniKaydet();
  if (CheckBox1->isChecked()) {
    SetNumberSilently(SpinEdit2, SpinEdit1->value());
    SpinEdit2IniKaydet();
  }
}

void TAppForm::SpinEdit2Change() {
  SpinEdit2IniKaydet();
  if (CheckBox1->isChecked()) {
    SetNumberSilently(SpinEdit1, SpinEdit2->value());
    SpinEdit1IniKaydet();
  }
}

void TAppForm::UnitChange(bool fromWidth) {
  QComboBox* chosen = fromWidth ? ComboBox1 : ComboBox2;
  QComboBox* other = fromWidth ? ComboBox2 : ComboBox1;
  const bool percent = chosen->currentIndex() == 0;
  {
    const QSignalBlocker block(other);
    other->setCurrentIndex(percent ? 0 : 1);
  }
  StoreSettingString(QStringLiteral("Default"), percent ? kPercent : kPixels);
  // Each load runs the linked-number behaviour when it alters the number.
  const QString s = S();
  if (percent) {
    SpinEdit1->setValue(AppSettings().ReadInteger(s, QStringLiteral("WidthPercent"), 50));
    SpinEdit2->setValue(AppSettings().ReadInteger(s, QStringLiteral("HeightPercent"), 50));
  } else {
    SpinEdit1->setValue(AppSettings().ReadInteger(s, QStringLiteral("WidthPixels"), 50));
    SpinEdit2->setValue(AppSettings().ReadInteger(s, QStringLiteral("HeightPixels"), 50));
  }
  WriteSettingsFile();
}

void TAppForm::ComboBox1Change() { UnitChange(true); }
void TAppForm::ComboBox2Change() { UnitChange(false); }

void TAppForm::CheckBox1Click() {
  StoreSettingString(QStringLiteral("KeepAspectRatio"),
                     CheckBox1->isChecked() ? QStringLiteral("ON") : QStringLiteral("OFF"));
}

void TAppForm::Button1Click() {
  ListView2->show();
  auto* item = new QTreeWidgetItem(ListView2, {SpinEdit1->text(), SpinEdit2->text()});
  ListView2->clearSelection();
  item->setSelected(true);
  ListView2->setCurrentItem(item);
  ListView2->scrollToItem(item);
  ListView2->setFocus();
}

void TAppForm::Delete2Click() {
  qDeleteAll(ListView2->selectedItems());
  if (ListView2->topLevelItemCount() == 0) ListView2->hide();
}

void TAppForm::DeleteAll1Click() {
  ListView2->clear();
  ListView2->hide();
}

void TAppForm::ComboBoxOutputFormatChange() {
  StoreSettingString(QStringLiteral("OutputFormat"), ComboBoxOutputFormat->currentText());
}

void TAppForm::ComboBoxDestinationChange() {
  StoreSettingString(QStringLiteral("Destination"), ComboBoxDestination->currentText());
}

void TAppForm::ComboBoxDestination2Change() {
  StoreSettingString(QStringLiteral("DestinationVector"), ComboBoxDestination2->currentText());
}

void TAppForm::BrowseDestination(QComboBox* box) {
  const QStringList chosen = ChooseFolders(false);
  if (chosen.isEmpty() || chosen.first().isEmpty()) return;
  {
    const QSignalBlocker block(box);
    box->setEditText(chosen.first());
  }
  box == ComboBoxDestination ? ComboBoxDestinationChange() : ComboBoxDestination2Change();
}

void TAppForm::ButtonBrowseClick() { BrowseDestination(ComboBoxDestination); }
void TAppForm::Button9Click() { BrowseDestination(ComboBoxDestination2); }

void TAppForm::ButtonBrowseOverlayClick() {
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("OpenDialogOverlay"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QStringLiteral("PNG File (*.png)"));
  dialog.setDefaultSuffix(QStringLiteral("png"));
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    EditOverlay->setText(dialog.selectedFiles().first());
  }
}

// ButtonProcessClick and Button10Click: main_window_batch.cpp.

// ---------------------------------------------------------------- menus ----

void TAppForm::Exit1Click() {
  if (QuitApplication) QuitApplication();
}

void TAppForm::Help2Click() {
  platform::OpenWebAddress(QUrl(HelpAddress(AppProductName, QStringLiteral(GLYPHORA_VENDOR_HOST))));
}

void TAppForm::ResettoDefaults1Click() { ResetToDefaults(this, QuitApplication); }

// Filled by the online services.
void TAppForm::CreateUpdateCheckTimer() {
  TimerChecker = new QTimer(this);
  TimerChecker->setObjectName(QStringLiteral("TimerChecker"));
  TimerChecker->setInterval(1000);
  connect(TimerChecker, &QTimer::timeout, this, &TAppForm::TimerCheckerTimer);
  TimerChecker->start();
}

void TAppForm::TimerCheckerTimer() {
  if (!checkStarted_) {
    checkStarted_ = true;
    UpdateCheckSetup setup = DefaultUpdateCheckSetup();
    setup.showNotice = [](const QString& notice, const std::atomic<bool>& cancel) { ShowNoticeBox(notice, &cancel); };
    checker_ = StartUpdateCheck(std::move(setup));
    return;
  }
  if (!CheckFinished.load(std::memory_order_acquire)) return;
  TimerChecker->stop();
  const UpdateCheckResults& results = CheckResults();
  UpdateNotifications1->setEnabled(true);
  if (results.ShowUpdate == 0) UpdateNotifications1->setChecked(false);
  if (results.UpdateAvailable) newVer_ = new TNewVer(results.LatestVersion, results.DownloadURL, this);
}

void TAppForm::UpdateNotifications1Click() {
  // The action has already toggled itself: checked now means "was unchecked".
  UpdateStore store(DefaultUpdateStorePath());
  if (store.Open()) store.WriteInteger(QStringLiteral("ShowUpdate"), UpdateNotifications1->isChecked() ? 1 : 0);
}

void TAppForm::SendFeedback1Click() {
  auto* form = new TFeedbackForm(this);  // frees itself when closed
  form->exec();
}

void TAppForm::About1Click() {
  auto* box = new TAboutBox(this);  // frees itself when closed
  box->exec();
}

void TAppForm::closeEvent(QCloseEvent* event) {
  closing_ = true;  // a running scan stops at its next entry
  QMainWindow::closeEvent(event);
}
