/*
 * Builds and runs the Rasterize options page: width and height with their units, an optional list
 * of extra sizes, the fit mode with scale or DPI, then format, overlay, naming, encoding,
 * background and destination. Most handlers store their control at once. The size numbers and
 * units go under keys that depend on the unit. The output control goes as one RasterOptions,
 * filled by FillOutputControl and written by StoreOutputControl. ShowOutputControl loads a
 * RasterOptions back with the controls' signals blocked, so loading stores nothing. ShowFitMode
 * and ShowAssetSet decide which controls are visible and enabled. Three index tables map list
 * positions to enum values, and back through std::find.
 */
#include "app/raster_options_page.h"

#include "app/mode_button.h"
#include "app/page_widgets.h"
#include "app/window_texts.h"
#include "batch/output_naming.h"
#include "core/appinfo.h"
#include "core/settings_store.h"
#include "core/startup.h"
#include "raster/colour.h"
#include "raster/fit_size.h"
#include "raster/output_formats.h"
#include "raster/pixel_density.h"
#include "raster/raster_job.h"
#include "raster/raster_option_table.h"
#include "ui/contrast.h"

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <tuple>

namespace {

// These texts are both the unit lists' items and what StoreWidth and StoreHeight compare
// currentText against, so the two must stay the same.
const QString kPixels = QStringLiteral("Pixels");
const QString kPercent = QStringLiteral("Percent");

QSpinBox* MakeNumber(QWidget* parent, const char* name) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(QLatin1String(name));
  // No bounds: any integer the user types is taken, zero and negatives too.
  s->setRange(INT_MIN, INT_MAX);
  // A box starts at 512 until a stored value is loaded.
  s->setValue(512);
  s->setFixedWidth(90);
  // With keyboard tracking each typed digit emits valueChanged, so every keystroke stores the
  // number and, with the ratio kept, copies it to the other box.
  s->setKeyboardTracking(true);
  return s;
}

void SetNumberSilently(QSpinBox* box, int value) {
  // Blocked for the call only, so copying a number into the partner box does not run that box's
  // own handler and bounce back.
  const QSignalBlocker block(box);
  box->setValue(value);
}

}  // namespace

TRasterOptionsPage::TRasterOptionsPage(QString& lastFolder) : TOptionsPage("TabSheet2", lastFolder, "Destination") {
  QGridLayout* grid = MakeForm();
  SpinEdit1 = MakeNumber(this, "SpinEdit1");
  SpinEdit2 = MakeNumber(this, "SpinEdit2");
  ComboBox1 = MakeList(this, "ComboBox1", {kPercent, kPixels});
  ComboBox2 = MakeList(this, "ComboBox2", {kPercent, kPixels});
  // Index 1 is Pixels: UnitChanged treats index 0 as percent and anything else as pixels.
  ComboBox1->setCurrentIndex(1);
  ComboBox2->setCurrentIndex(1);
  CheckBox1 = new QCheckBox(QStringLiteral("Keep aspect ratio"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setChecked(true);
  Button1 = new QPushButton(this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setIcon(ArtIcon(QStringLiteral("add")));
  Button1->setToolTip(QStringLiteral("Add multiple dimensions"));
  Button1->setAccessibleName(QStringLiteral("Add this size to the list"));
  Button1->setFixedSize(26, 26);
  Button1->setAutoDefault(false);
  sizeList_ = new QTreeWidget(this);
  sizeList_->setObjectName(QStringLiteral("ListView2"));
  sizeList_->setAccessibleName(QStringLiteral("Output sizes"));
  sizeList_->setColumnCount(2);
  sizeList_->setHeaderLabels({QStringLiteral("Width"), QStringLiteral("Height")});
  sizeList_->header()->resizeSection(0, 55);
  sizeList_->header()->resizeSection(1, 55);
  sizeList_->setRootIsDecorated(false);
  sizeList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  sizeList_->setSelectionBehavior(QAbstractItemView::SelectRows);
  sizeList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sizeList_->setFixedSize(130, 96);
  sizeList_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Hidden until AddSize puts the first extra size in it.
  sizeList_->hide();
  PopupMenuSizes = new QMenu(sizeList_);
  PopupMenuSizes->setObjectName(QStringLiteral("PopupMenu2"));
  QAction* delete2 = AddMenuItem(PopupMenuSizes, "Delete2", QStringLiteral("Delete"));
  QAction* deleteAll1 = AddMenuItem(PopupMenuSizes, "DeleteAll1", QStringLiteral("Delete All"));
  connect(delete2, &QAction::triggered, this, &TRasterOptionsPage::DeleteSelectedSizes);
  connect(deleteAll1, &QAction::triggered, this, &TRasterOptionsPage::DeleteAllSizes);
  connect(sizeList_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenuSizes->popup(sizeList_->viewport()->mapToGlobal(pos)); });

  // Saved profiles: the whole page under a name (the window fills and wires them).
  ComboBoxProfile = new QComboBox(this);
  ComboBoxProfile->setObjectName(QStringLiteral("ComboBoxProfile"));
  ComboBoxProfile->setPlaceholderText(QStringLiteral("Choose a profile"));
  ComboBoxProfile->setMinimumContentsLength(16);
  ComboBoxProfile->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // Choosing a profile is not itself an option the preview follows.
  ComboBoxProfile->setProperty("notPreviewed", true);
  // A width of 0 leaves the width to the caption; only the height of 25 is imposed.
  ButtonSaveProfile = MakeButton(this, "ButtonSaveProfile", QStringLiteral("Save as profile…"), QString(), QSize(0, 25));
  ButtonSaveProfile->setAutoDefault(false);
  auto* profileRow = new QHBoxLayout;
  profileRow->addWidget(MakeLabel(this, QStringLiteral("Profile:"), ComboBoxProfile));
  profileRow->addWidget(ComboBoxProfile);
  profileRow->addWidget(ButtonSaveProfile);
  profileRow->addStretch(1);
  pageLayout_->addLayout(profileRow);
  // Shown while a built-in asset set is chosen.
  LabelAssetSet = new QLabel(this);
  LabelAssetSet->setObjectName(QStringLiteral("LabelAssetSet"));
  LabelAssetSet->setWordWrap(true);  // a long translation must not widen the window
  LabelAssetSet->hide();
  ButtonLeaveAssetSet =
      MakeButton(this, "ButtonLeaveAssetSet", QStringLiteral("Use the page's options"), QString(), QSize(0, 25));
  ButtonLeaveAssetSet->setAutoDefault(false);
  ButtonLeaveAssetSet->hide();
  auto* assetRow = new QHBoxLayout;
  assetRow->addWidget(LabelAssetSet, 1);
  assetRow->addWidget(ButtonLeaveAssetSet, 0, Qt::AlignTop);
  pageLayout_->addLayout(assetRow);
  pageLayout_->addSpacing(6);

  int row = 0;
  // Both rows come from one loop: caption, number box, hidden unit caption and unit list, at rows
  // 0 and 1.
  for (auto [label, number, unitName, unit] :
       {std::tuple{QStringLiteral("Width:"), SpinEdit1, QStringLiteral("Width unit"), ComboBox1},
        {QStringLiteral("Height:"), SpinEdit2, QStringLiteral("Height unit"), ComboBox2}}) {
    grid->addWidget(MakeLabel(this, label, number), row, 0);
    grid->addWidget(number, row, 1);
    grid->addWidget(unit, row, 2);
    // The unit's caption is the row's: a screen reader finds it by this
    // label, which is never shown.
    QLabel* unitLabel = MakeLabel(this, unitName, unit);
    // Hidden and placed in the same cell as the unit list, so it names the list for a screen
    // reader and takes no room.
    unitLabel->hide();
    grid->addWidget(unitLabel, row, 2);
    ++row;
  }
  // The add button sits at the end of the height row, in column 3.
  grid->addWidget(Button1, 1, 3, Qt::AlignLeft);
  // Below both sizes, spanning the number, unit and button columns.
  grid->addWidget(CheckBox1, 2, 1, 1, 3);

  // How the size follows from the drawing; the box is today's way.
  ComboBoxFitMode = MakeList(this, "ComboBoxFitMode",
                             {QStringLiteral("Box"), QStringLiteral("Width, height follows"),
                              QStringLiteral("Height, width follows"), QStringLiteral("Scale"), QStringLiteral("DPI")});
  // The items are English keys, translated for display; the mode is read by index through
  // kFitByIndex.
  ComboBoxFitMode->setProperty("translateItems", true);
  ComboBoxFitMode->setToolTip(QStringLiteral("Box: the drawing fitted into width x height"));
  SpinScale = new QDoubleSpinBox(this);
  SpinScale->setObjectName(QStringLiteral("SpinScale"));
  SpinScale->setToolTip(QStringLiteral("The drawing's own size times this number"));
  SpinScale->setDecimals(2);
  SpinScale->setRange(0.01, 1000);
  SpinScale->setSingleStep(0.5);
  // Starts at the default RasterOptions scale, so the box and an unset option agree.
  SpinScale->setValue(RasterOptions{}.scale);
  SpinScale->setFixedWidth(90);
  SpinDpi = new QSpinBox(this);
  SpinDpi->setObjectName(QStringLiteral("SpinDpi"));
  SpinDpi->setToolTip(QStringLiteral("The drawing's physical size at this resolution; recorded in the file"));
  SpinDpi->setRange(1, kMaxDpi);
  SpinDpi->setValue(kDefaultDpi);
  SpinDpi->setFixedWidth(90);
  CheckBoxTrim = new QCheckBox(QStringLiteral("Trim transparent margins"), this);
  CheckBoxTrim->setObjectName(QStringLiteral("CheckBoxTrim"));
  auto* fitRow = new QHBoxLayout;
  fitRow->addWidget(ComboBoxFitMode);
  fitRow->addWidget(SpinScale);
  fitRow->addWidget(SpinDpi);
  // Each number's caption, for a screen reader only: the list beside it says what it is.
  for (auto [caption, number] : {std::pair{QStringLiteral("Scale factor"), static_cast<QWidget*>(SpinScale)},
                                 {QStringLiteral("Resolution in dots per inch"), static_cast<QWidget*>(SpinDpi)}}) {
    QLabel* label = MakeLabel(this, caption, number);
    label->hide();
    fitRow->addWidget(label);
  }
  fitRow->addStretch(1);
  grid->addWidget(MakeLabel(this, QStringLiteral("Size:"), ComboBoxFitMode), 3, 0);
  grid->addLayout(fitRow, 3, 1, 1, 4);
  grid->addWidget(CheckBoxTrim, 4, 1, 1, 4);
  // The size list spans the two size rows and the ratio row, at the right of the grid.
  grid->addWidget(sizeList_, 0, 4, 3, 1, Qt::AlignLeft | Qt::AlignTop);
  // The empty column 5 takes the spare width, keeping the controls at their own widths on the
  // left.
  grid->setColumnStretch(5, 1);
  pageLayout_->addLayout(grid);
  pageLayout_->addSpacing(10);

  QGridLayout* form = MakeForm();
  ComboBoxOutputFormat = MakeList(this, "ComboBoxOutputFormat", OutputFormatNames());
  CheckBoxGrayscale = new QCheckBox(QStringLiteral("Convert to grayscale"), this);
  CheckBoxGrayscale->setObjectName(QStringLiteral("CheckBoxGrayscale"));
  EditOverlay = new QLineEdit(this);
  EditOverlay->setObjectName(QStringLiteral("EditOverlay"));
  ButtonBrowseOverlay =
      MakeButton(this, "ButtonBrowseOverlay", QStringLiteral("Browse..."), QStringLiteral("folder"), QSize(90, 25));
  ButtonBrowseOverlay->setAccessibleDescription(QStringLiteral("Choose the overlay picture"));
  ComboBoxDestination = MakeDestinationBox(this, "ComboBoxDestination");
  ButtonBrowse = MakeButton(this, "ButtonBrowse", QStringLiteral("Browse..."), QStringLiteral("folder"), QSize(90, 25));
  auto* formatRow = new QHBoxLayout;
  formatRow->addWidget(ComboBoxOutputFormat);
  formatRow->addSpacing(12);
  formatRow->addWidget(CheckBoxGrayscale);
  formatRow->addStretch(1);
  form->addWidget(MakeLabel(this, QStringLiteral("Output Format:"), ComboBoxOutputFormat), 0, 0);
  form->addLayout(formatRow, 0, 1, 1, 2);
  form->addWidget(MakeLabel(this, QStringLiteral("Overlay Image:"), EditOverlay), 1, 0);
  form->addWidget(EditOverlay, 1, 1);
  form->addWidget(ButtonBrowseOverlay, 1, 2);

  // Output control: names, existing files, quality, background, PDF page.
  EditNamePattern = new QLineEdit(QString::fromLatin1(kDefaultNamePattern), this);
  EditNamePattern->setObjectName(QStringLiteral("EditNamePattern"));
  EditNamePattern->setToolTip(
      QStringLiteral("Fields: {name}, {width}, {height}, {format}, {index}; for example {name}-{width}x{height}"));
  ComboBoxExisting = MakeList(this, "ComboBoxExisting",
                              {QStringLiteral("Add a number"), QStringLiteral("Skip"), QStringLiteral("Replace")});
  // Names never change what an output looks like.
  for (QWidget* w : {static_cast<QWidget*>(EditNamePattern), static_cast<QWidget*>(ComboBoxExisting)})
    w->setProperty("notPreviewed", true);
  // One choice a row: the page stays narrow enough for a small screen at a
  // scale factor of 2 (its height scrolls).
  // A row of the form: its caption (the label of Control for a screen
  // reader), then Control and what goes Beside it, at their own widths.
  const auto addRow = [this, form](int row, const QString& caption, QWidget* control, QWidget* beside = nullptr) {
    auto* line = new QHBoxLayout;
    line->addWidget(control);
    if (beside) {
      line->addSpacing(12);
      line->addWidget(beside);
    }
    line->addStretch(1);
    form->addWidget(MakeLabel(this, caption, control), row, 0);
    form->addLayout(line, row, 1, 1, 2);
  };
  form->addWidget(MakeLabel(this, QStringLiteral("Name Pattern:"), EditNamePattern), 2, 0);
  form->addWidget(EditNamePattern, 2, 1, 1, 2);
  addRow(3, QStringLiteral("Existing files:"), ComboBoxExisting);

  SpinQuality = new QSpinBox(this);
  SpinQuality->setObjectName(QStringLiteral("SpinQuality"));
  // The quality box takes its range from the raster option table, so it allows exactly what the
  // table allows.
  const RasterOptionRow& quality = *FindRasterOption(QStringLiteral("quality"));
  SpinQuality->setRange(quality.minimum, quality.maximum);
  SpinQuality->setValue(RasterOptions{}.encode.quality);
  SpinQuality->setToolTip(QStringLiteral("JPG and WEBP quality"));
  CheckBoxLossless = new QCheckBox(QStringLiteral("Lossless WEBP"), this);
  CheckBoxLossless->setObjectName(QStringLiteral("CheckBoxLossless"));
  CheckBoxBackground = new QCheckBox(QStringLiteral("Background:"), this);
  CheckBoxBackground->setObjectName(QStringLiteral("CheckBoxBackground"));
  CheckBoxBackground->setToolTip(QStringLiteral("Off: white for JPG and PDF, transparent for the other formats"));
  ButtonBackground = new QPushButton(this);
  ButtonBackground->setObjectName(QStringLiteral("ButtonBackground"));
  ButtonBackground->setFixedSize(QSize(90, 25));
  ComboBoxPdfPage = MakeList(this, "ComboBoxPdfPage",
                             {QStringLiteral("A4"), QStringLiteral("Letter"), QStringLiteral("Picture's own size")});
  // Both lists are stored by position: their items are captions to translate.
  for (QComboBox* box : {ComboBoxExisting, ComboBoxPdfPage}) box->setProperty("translateItems", true);
  addRow(4, QStringLiteral("Quality:"), SpinQuality, CheckBoxLossless);
  addRow(5, QStringLiteral("PDF page:"), ComboBoxPdfPage);
  // The background on a row of its own keeps the page narrow enough for an
  // 800-pixel screen.
  auto* backgroundRow = new QHBoxLayout;
  backgroundRow->addWidget(CheckBoxBackground);
  backgroundRow->addWidget(ButtonBackground);
  backgroundRow->addStretch(1);
  form->addLayout(backgroundRow, 6, 1, 1, 2);
  // White is the colour shown until a stored or chosen one replaces it; the check box still
  // decides whether it is used.
  background_ = QStringLiteral("#ffffff");
  ShowBackground();

  // The folders below an added folder made again in the destination.
  CheckBoxKeepTree = new QCheckBox(QStringLiteral("Keep folder structure"), this);
  CheckBoxKeepTree->setObjectName(QStringLiteral("CheckBoxKeepTree"));
  CheckBoxKeepTree->setToolTip(
      QStringLiteral("Outputs of a folder added with its subfolders go to the same subfolders of the destination"));
  CheckBoxKeepTree->setChecked(true);
  CheckBoxKeepTree->setProperty("notPreviewed", true);
  form->addWidget(CheckBoxKeepTree, 7, 1, 1, 2);

  // The form scrolls on a small screen; Back and Process stay below it in view.
  const Foot foot = FinishPage(form, 8, ComboBoxDestination, ButtonBrowse, "ButtonBack", "ButtonProcess", true);
  ButtonBack = foot.back;
  ButtonProcess = foot.process;
  // Tab goes as the eye reads: the sizes (the size list last, beside them),
  // then each row of the form from left to right.
  formTabOrder_ << ComboBoxProfile << ButtonSaveProfile << ButtonLeaveAssetSet << SpinEdit1 << ComboBox1 << SpinEdit2 << ComboBox2 << Button1 << CheckBox1 << sizeList_
                << ComboBoxFitMode << SpinScale << SpinDpi << CheckBoxTrim
                << ComboBoxOutputFormat << CheckBoxGrayscale << EditOverlay << ButtonBrowseOverlay << EditNamePattern
                << ComboBoxExisting << SpinQuality << CheckBoxLossless << ComboBoxPdfPage << CheckBoxBackground
                << ButtonBackground << CheckBoxKeepTree;

  connect(SpinEdit1, &QSpinBox::valueChanged, this, &TRasterOptionsPage::WidthChanged);
  connect(SpinEdit2, &QSpinBox::valueChanged, this, &TRasterOptionsPage::HeightChanged);
  // Either unit list runs the same handler, told which side changed.
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { UnitChanged(true); });
  connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] { UnitChanged(false); });
  connect(CheckBox1, &QCheckBox::clicked, this, &TRasterOptionsPage::KeepAspectRatioClicked);
  connect(Button1, &QPushButton::clicked, this, &TRasterOptionsPage::AddSize);
  connect(ComboBoxOutputFormat, &QComboBox::currentIndexChanged, this, &TRasterOptionsPage::OutputFormatChanged);
  connect(ButtonBrowseOverlay, &QPushButton::clicked, this, &TRasterOptionsPage::BrowseOverlay);
  // The pattern is stored when editing finishes (Enter or leaving the box), not at each keystroke.
  connect(EditNamePattern, &QLineEdit::editingFinished, this, &TRasterOptionsPage::StoreOutputControl);
  connect(ComboBoxExisting, &QComboBox::currentIndexChanged, this, &TRasterOptionsPage::StoreOutputControl);
  connect(SpinQuality, &QSpinBox::valueChanged, this, &TRasterOptionsPage::StoreOutputControl);
  connect(CheckBoxLossless, &QCheckBox::clicked, this, &TRasterOptionsPage::StoreOutputControl);
  connect(CheckBoxBackground, &QCheckBox::clicked, this, &TRasterOptionsPage::StoreOutputControl);
  connect(ButtonBackground, &QPushButton::clicked, this, &TRasterOptionsPage::ChooseBackground);
  connect(ComboBoxPdfPage, &QComboBox::currentIndexChanged, this, &TRasterOptionsPage::StoreOutputControl);
  connect(ComboBoxFitMode, &QComboBox::currentIndexChanged, this, &TRasterOptionsPage::FitModeChanged);
  connect(CheckBoxKeepTree, &QCheckBox::clicked, this, [this](bool on) {
    // Stored as the words ON or OFF, like the aspect ratio check box.
    StoreSettingString(QStringLiteral("KeepFolderStructure"), on ? QStringLiteral("ON") : QStringLiteral("OFF"));
  });
  connect(ComboBoxDestination, &QComboBox::editTextChanged, this, &TRasterOptionsPage::ShowKeepTree);
  // Called once at start too, so the check box matches the destination the page opened with.
  ShowKeepTree();
  connect(SpinScale, &QDoubleSpinBox::valueChanged, this, &TRasterOptionsPage::StoreOutputControl);
  connect(SpinDpi, &QSpinBox::valueChanged, this, &TRasterOptionsPage::StoreOutputControl);
  connect(CheckBoxTrim, &QCheckBox::clicked, this, &TRasterOptionsPage::StoreOutputControl);
  // Applies the initial mode's visibility (Box: no scale or DPI box, both sides enabled).
  ShowFitMode();
}

namespace {
// Each table lists the enum values in the order of its list's items; reordering either breaks the
// mapping both ways.
const ExistingFiles kExistingByIndex[] = {ExistingFiles::Number, ExistingFiles::Skip, ExistingFiles::Replace};
const PdfPage kPageByIndex[] = {PdfPage::A4, PdfPage::Letter, PdfPage::Picture};
const FitMode kFitByIndex[] = {FitMode::Box, FitMode::Width, FitMode::Height, FitMode::Scale, FitMode::Dpi};
}  // namespace

// The clamp turns -1 (no item) into Box and keeps any larger index inside the table.
int TRasterOptionsPage::FitModeIndex() const { return std::clamp(ComboBoxFitMode->currentIndex(), 0, 4); }

void TRasterOptionsPage::ShowFitMode() {
  // Read before the early return; while an asset set is chosen, every control it covers stays
  // disabled and hidden boxes stay hidden.
  const FitMode fit = kFitByIndex[FitModeIndex()];
  if (!assetSet_.isEmpty()) return;  // the set's controls stay disabled
  SpinScale->setVisible(fit == FitMode::Scale);
  SpinDpi->setVisible(fit == FitMode::Dpi);
  // The sides the mode does not read are greyed out.
  const bool ownSize = fit == FitMode::Scale || fit == FitMode::Dpi;
  for (QWidget* w : {static_cast<QWidget*>(SpinEdit1), static_cast<QWidget*>(ComboBox1)})
    w->setEnabled(!ownSize && fit != FitMode::Height);
  for (QWidget* w : {static_cast<QWidget*>(SpinEdit2), static_cast<QWidget*>(ComboBox2)})
    w->setEnabled(!ownSize && fit != FitMode::Width);
  for (QWidget* w : {static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(Button1), static_cast<QWidget*>(sizeList_)})
    w->setEnabled(!ownSize);
}

void TRasterOptionsPage::ShowAssetSet(const QString& id, const QString& why) {
  assetSet_ = id;
  const bool chosen = !id.isEmpty();
  LabelAssetSet->setText(why);
  LabelAssetSet->setVisible(chosen);
  ButtonLeaveAssetSet->setVisible(chosen);
  // The set decides the sizes, the format, the names and how each file is
  // encoded; the destination and the folder tree stay the user's.
  for (QWidget* w : std::initializer_list<QWidget*>{
           SpinEdit1, ComboBox1, SpinEdit2, ComboBox2, CheckBox1, Button1, sizeList_, ComboBoxFitMode, SpinScale,
           SpinDpi, CheckBoxTrim, ComboBoxOutputFormat, CheckBoxGrayscale, EditOverlay, ButtonBrowseOverlay,
           EditNamePattern, ComboBoxExisting, SpinQuality, CheckBoxLossless, CheckBoxBackground, ButtonBackground,
           ComboBoxPdfPage, ButtonSaveProfile})
    w->setEnabled(!chosen);
  // Leaving a set has just enabled every control, so ShowFitMode greys out again the sides the
  // mode does not read.
  if (!chosen) ShowFitMode();
  // The label and button have appeared or gone, which changes the form's height.
  FormResized();
}

void TRasterOptionsPage::ShowKeepTree() {
  // When outputs go beside their originals there is no destination tree to keep, so the check box
  // is disabled.
  CheckBoxKeepTree->setEnabled(DestinationText(ComboBoxDestination) != SameFolderText);
}

void TRasterOptionsPage::FitModeChanged() {
  // In the DPI mode its field holds the resolution (it shows the recorded one).
  if (kFitByIndex[FitModeIndex()] == FitMode::Dpi) recordedDpi_ = 0;
  ShowFitMode();
  StoreOutputControl();
}

void TRasterOptionsPage::ShowOutputControl(const RasterOptions& o) {
  // All ten controls are blocked, so none of their handlers stores a half-loaded set of options
  // while the fields are filled.
  const QSignalBlocker b1(EditNamePattern), b2(ComboBoxExisting), b3(SpinQuality), b4(CheckBoxLossless),
      b5(CheckBoxBackground), b6(ComboBoxPdfPage), b7(ComboBoxFitMode), b8(SpinScale), b9(SpinDpi), b10(CheckBoxTrim);
  EditNamePattern->setText(o.namePattern);
  ComboBoxExisting->setCurrentIndex(static_cast<int>(
      std::find(std::begin(kExistingByIndex), std::end(kExistingByIndex), o.existing) - std::begin(kExistingByIndex)));
  SpinQuality->setValue(o.encode.quality);
  CheckBoxLossless->setChecked(o.encode.lossless);
  CheckBoxBackground->setChecked(!o.encode.background.isEmpty());
  // A set without a background keeps the last colour in background_, so the button still shows it
  // while the check box is off.
  if (!o.encode.background.isEmpty()) background_ = o.encode.background;
  ShowBackground();
  ComboBoxPdfPage->setCurrentIndex(static_cast<int>(
      std::find(std::begin(kPageByIndex), std::end(kPageByIndex), o.encode.page) - std::begin(kPageByIndex)));
  ComboBoxFitMode->setCurrentIndex(
      static_cast<int>(std::find(std::begin(kFitByIndex), std::end(kFitByIndex), o.fit) - std::begin(kFitByIndex)));
  SpinScale->setValue(o.scale);
  // A resolution of zero or less leaves the DPI box as it was.
  if (o.encode.dpi > 0) SpinDpi->setValue(o.encode.dpi);
  // Box with a dpi of 300 keeps 300 for FillOutputControl; DPI mode keeps 0, since the box holds
  // the value; a negative dpi becomes 0.
  recordedDpi_ = o.fit == FitMode::Dpi ? 0 : std::max(0, o.encode.dpi);
  CheckBoxTrim->setChecked(o.encode.trim);
  // Signals were blocked, so FitModeChanged did not run; the controls for the loaded mode are
  // shown here.
  ShowFitMode();
}

void TRasterOptionsPage::StoreOutputControl() {
  // A fresh RasterOptions is filled from the controls that FillOutputControl reads and then
  // written to the settings file as a whole.
  RasterOptions o;
  FillOutputControl(o);
  WriteRasterSettings(AppSettings(), o, QString::fromLatin1(kSettingsSection));
  WriteSettingsFile();
}

void TRasterOptionsPage::FillOutputControl(RasterOptions& o) const {
  o.namePattern = EditNamePattern->text();
  // The clamps keep an index of -1 or out of range inside the tables: -1 becomes the first entry.
  o.existing = kExistingByIndex[std::clamp(ComboBoxExisting->currentIndex(), 0, 2)];
  o.encode.quality = SpinQuality->value();
  o.encode.lossless = CheckBoxLossless->isChecked();
  // An empty value means the format's own ground, as without the key.
  o.encode.background = CheckBoxBackground->isChecked() ? background_ : QString();
  o.encode.page = kPageByIndex[std::clamp(ComboBoxPdfPage->currentIndex(), 0, 2)];
  o.fit = kFitByIndex[FitModeIndex()];
  o.scale = SpinScale->value();
  // The resolution is the DPI mode's; the other modes record the one their
  // setting or profile brought (none when chosen here, as before).
  o.encode.dpi = o.fit == FitMode::Dpi ? SpinDpi->value() : recordedDpi_;
  o.encode.trim = CheckBoxTrim->isChecked();
}

void TRasterOptionsPage::ChooseBackground() {
  // Qt's own colour dialog, opened on the current colour and owned by the page's window.
  const QColor chosen = QColorDialog::getColor(QColor::fromString(background_), window(), QStringLiteral("Background"),
                                               QColorDialog::DontUseNativeDialog);
  // A cancelled dialog returns an invalid colour, which changes nothing.
  if (!chosen.isValid()) return;
  // name() gives the #rrggbb form that is stored and parsed back by QColor::fromString.
  background_ = chosen.name();
  // Choosing a colour turns the background on, so the choice takes effect at once.
  CheckBoxBackground->setChecked(true);
  ShowBackground();
  StoreOutputControl();
  // StoreOutputControl only writes the settings; the signal tells listeners that the options
  // changed.
  emit optionsChanged();
}

void TRasterOptionsPage::ShowBackground() {
  // The colour itself, with its name in the ink that reads better on it.
  const QColor c = QColor::fromString(background_);
  ButtonBackground->setText(background_);
  ButtonBackground->setStyleSheet(
      QStringLiteral("background-color: %1; color: %2").arg(background_, ReadableInkOn(c).name()));
  SetAccessibleNameFormat(ButtonBackground, QStringLiteral("Background colour %1"), background_);
}

void TRasterOptionsPage::StoreWidth() {
  // One box, two keys: the same number is stored as WidthPercent or WidthPixels depending on the
  // unit shown.
  StoreSettingInteger(
      ComboBox1->currentText() == kPercent ? QStringLiteral("WidthPercent") : QStringLiteral("WidthPixels"),
      SpinEdit1->value());
}

void TRasterOptionsPage::StoreHeight() {
  StoreSettingInteger(
      ComboBox2->currentText() == kPercent ? QStringLiteral("HeightPercent") : QStringLiteral("HeightPixels"),
      SpinEdit2->value());
}

void TRasterOptionsPage::WidthChanged() {
  StoreWidth();
  // Keeping the ratio copies the same number, not a proportion: a width of 300 sets the height to
  // 300. The copy is silent, so the height is stored here directly.
  if (CheckBox1->isChecked()) {
    SetNumberSilently(SpinEdit2, SpinEdit1->value());
    StoreHeight();
  }
}

void TRasterOptionsPage::HeightChanged() {
  StoreHeight();
  if (CheckBox1->isChecked()) {
    SetNumberSilently(SpinEdit1, SpinEdit2->value());
    StoreWidth();
  }
}

void TRasterOptionsPage::UnitChanged(bool fromWidth) {
  QComboBox* chosen = fromWidth ? ComboBox1 : ComboBox2;
  QComboBox* other = fromWidth ? ComboBox2 : ComboBox1;
  // Index 0 is Percent; the other list follows, so both sides always use the same unit.
  const bool percent = chosen->currentIndex() == 0;
  {
    // Blocked so that changing the other list does not run UnitChanged a second time.
    const QSignalBlocker block(other);
    other->setCurrentIndex(percent ? 0 : 1);
  }
  // The unit chosen is stored under Default, as Percent or Pixels.
  StoreSettingString(QStringLiteral("Default"), percent ? kPercent : kPixels);
  // Each load runs the linked-number behaviour when it alters the number.
  const QString s = QString::fromLatin1(kSettingsSection);
  if (percent) {
    // 50 is used when nothing is stored under the unit's key.
    SpinEdit1->setValue(AppSettings().ReadInteger(s, QStringLiteral("WidthPercent"), 50));
    SpinEdit2->setValue(AppSettings().ReadInteger(s, QStringLiteral("HeightPercent"), 50));
  } else {
    SpinEdit1->setValue(AppSettings().ReadInteger(s, QStringLiteral("WidthPixels"), 50));
    SpinEdit2->setValue(AppSettings().ReadInteger(s, QStringLiteral("HeightPixels"), 50));
  }
  // The settings file is written once after all the stores above.
  WriteSettingsFile();
}

void TRasterOptionsPage::KeepAspectRatioClicked() {
  StoreSettingString(QStringLiteral("KeepAspectRatio"),
                     CheckBox1->isChecked() ? QStringLiteral("ON") : QStringLiteral("OFF"));
}

void TRasterOptionsPage::AddSize() {
  // Only the first extra size shows the list and so changes the form's height.
  const bool appeared = sizeList_->isHidden();
  sizeList_->show();
  if (appeared) FormResized();
  // The row holds the boxes' texts as displayed.
  auto* item = new QTreeWidgetItem(sizeList_, {SpinEdit1->text(), SpinEdit2->text()});
  sizeList_->clearSelection();
  item->setSelected(true);
  sizeList_->setCurrentItem(item);
  sizeList_->scrollToItem(item);
  // Only the new row is selected, scrolled into view and focused, so the context menu's Delete
  // acts on it.
  sizeList_->setFocus();
  emit optionsChanged();
}

void TRasterOptionsPage::DeleteSelectedSizes() {
  // Deleting an item removes it from the tree.
  qDeleteAll(sizeList_->selectedItems());
  // The comma joins both steps under the if: the list hides and the form shrinks only when no size
  // is left.
  if (sizeList_->topLevelItemCount() == 0) sizeList_->hide(), FormResized();
  emit optionsChanged();
}

void TRasterOptionsPage::DeleteAllSizes() {
  sizeList_->clear();
  sizeList_->hide();
  FormResized();
  emit optionsChanged();
}

void TRasterOptionsPage::OutputFormatChanged() {
  // The format is stored by its displayed name.
  StoreSettingString(QStringLiteral("OutputFormat"), ComboBoxOutputFormat->currentText());
}

void TRasterOptionsPage::BrowseOverlay() {
  QFileDialog dialog(window());
  dialog.setObjectName(QStringLiteral("OpenDialogOverlay"));
  // The dialog opens in the folder last stored under FolderOverlay, if it still exists.
  SetUpFileDialog(dialog, QStringLiteral("FolderOverlay"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(TranslatedNameFilter(QStringLiteral("PNG File (*.png)")));
  dialog.setDefaultSuffix(QStringLiteral("png"));
  // Only an accepted dialog with at least one file changes the overlay.
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    EditOverlay->setText(dialog.selectedFiles().first());
    // The overlay's folder is stored for the next time this dialog opens.
    RememberDialogFolder(QStringLiteral("FolderOverlay"), QFileInfo(dialog.selectedFiles().first()).absolutePath());
  }
}
