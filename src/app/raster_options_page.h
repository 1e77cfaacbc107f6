// The Rasterize mode's options page: output sizes (width, height, their
// unit, "Keep aspect ratio" and the list of several sizes), output format,
// grayscale, overlay picture, output control (name pattern, existing files,
// quality, background, PDF page) and destination, with "Back" and "Process".
// Each change is stored in the settings file at once.
#pragma once

#include "app/options_page.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTreeWidget;

// The page's controls, named as in the window design; the main window
// carries the same set under the same names.
struct RasterOptionsControls {
  QComboBox* ComboBoxProfile = nullptr;       // the saved profiles; choosing one sets the page
  QPushButton* ButtonSaveProfile = nullptr;   // "Save as profile…"; wired by the window
  // While a built-in asset set is chosen: what it decides, and the way back
  // to the page's own options (wired by the window).
  QLabel* LabelAssetSet = nullptr;
  QPushButton* ButtonLeaveAssetSet = nullptr;
  QSpinBox* SpinEdit1 = nullptr;
  QSpinBox* SpinEdit2 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QComboBox* ComboBox2 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QPushButton* Button1 = nullptr;
  QTreeWidget* sizeList_ = nullptr;
  QComboBox* ComboBoxFitMode = nullptr;  // "Size:" Box, one side, scale or DPI
  QDoubleSpinBox* SpinScale = nullptr;   // shown in the Scale mode
  QSpinBox* SpinDpi = nullptr;           // shown in the DPI mode
  QCheckBox* CheckBoxTrim = nullptr;
  QMenu* PopupMenuSizes = nullptr;
  QComboBox* ComboBoxOutputFormat = nullptr;
  QCheckBox* CheckBoxGrayscale = nullptr;
  QLineEdit* EditOverlay = nullptr;
  QPushButton* ButtonBrowseOverlay = nullptr;
  QLineEdit* EditNamePattern = nullptr;
  QComboBox* ComboBoxExisting = nullptr;
  QSpinBox* SpinQuality = nullptr;
  QCheckBox* CheckBoxLossless = nullptr;
  QCheckBox* CheckBoxBackground = nullptr;
  QPushButton* ButtonBackground = nullptr;
  QComboBox* ComboBoxPdfPage = nullptr;
  QCheckBox* CheckBoxKeepTree = nullptr;  // "Keep folder structure"
  QComboBox* ComboBoxDestination = nullptr;
  QPushButton* ButtonBrowse = nullptr;
  QPushButton* ButtonBack = nullptr;     // wired by the window
  QPushButton* ButtonProcess = nullptr;  // wired by the window
};

class TRasterOptionsPage : public TOptionsPage, public RasterOptionsControls {
  Q_OBJECT
 public:
  explicit TRasterOptionsPage(QString& lastFolder);

  // Store the width (height) number under the key of its unit and save.
  void StoreWidth();
  void StoreHeight();
  // A changed number also sets the other while the aspect ratio is kept.
  void WidthChanged();
  void HeightChanged();
  // A unit chosen on one side is taken by the other, stored, and both
  // numbers are loaded from the keys of that unit.
  void UnitChanged(bool fromWidth);
  void KeepAspectRatioClicked();
  // The size list: add the numbers shown, delete the selected rows or all;
  // it is shown exactly while it holds rows.
  void AddSize();
  void DeleteSelectedSizes();
  void DeleteAllSizes();
  void OutputFormatChanged();
  void BrowseOverlay();
  // The output control's choices (the options of raster_option_table.h) shown
  // from Options, and into the options of a batch.
  void ShowOutputControl(const struct RasterOptions& options);
  void FillOutputControl(struct RasterOptions& options) const;
  void ChooseBackground();
  // The size mode chosen: its number field shown, the sides it ignores
  // disabled, and stored.
  void FitModeChanged();
  // "Keep folder structure" applies to a chosen destination only.
  void ShowKeepTree();
  // The size mode of the list (FitMode values in the list's order).
  int FitModeIndex() const;
  // A built-in asset set chosen (its id, and the lines that say what it
  // writes): the controls it decides are disabled and the label says why.
  // An empty id gives the page its own options back.
  void ShowAssetSet(const QString& id, const QString& why = {});
  // The chosen asset set's id; empty while the page's own options apply.
  QString AssetSetId() const { return assetSet_; }

 private:
  void StoreOutputControl();
  void ShowBackground();
  void ShowFitMode();
  QString background_;  // "#rrggbb"; shown on its button
  QString assetSet_;
  // The resolution a stored setting or profile records beside another size
  // mode (the DPI field shows the DPI mode's only); 0: none.
  int recordedDpi_ = 0;
};
