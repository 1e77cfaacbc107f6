// The Vectorize mode's options page: the saved profiles, the tracer's choices (preset,
// clustering, hierarchy, curve mode), its fine settings in an "Advanced"
// section, and the destination, with "Back" and "Process".
#pragma once

#include "app/options_page.h"
#include "vector/tracer.h"
#include "vector/vectorize_batch.h"

#include <array>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The page's controls, named as in the window design; the main window
// carries the same set under the same names.
struct VectorOptionsControls {
  // The saved Vectorize profiles (choosing one sets the page) and "Save as
  // profile…"; filled and wired by the window.
  QComboBox* ComboBoxProfileV = nullptr;
  QPushButton* ButtonSaveProfileV = nullptr;
  QComboBox* ComboBox3 = nullptr;
  QComboBox* ComboBox4 = nullptr;
  QComboBox* ComboBox5 = nullptr;
  QComboBox* ComboBox6 = nullptr;
  QComboBox* ComboBox7 = nullptr;
  // The outputs' names: pattern and existing-file choice, as on the
  // Rasterize page (stored under VectorNamePattern and VectorExistingFiles).
  QLineEdit* EditNamePatternV = nullptr;
  QComboBox* ComboBoxExistingV = nullptr;
  // "Scale down pictures larger than the budget" (stored under TracerDownscale).
  QCheckBox* CheckBoxDownscale = nullptr;
  // The Advanced section: its toggle, the panel it opens, and per fine
  // setting (in the order of TracerSettings()) its number and its reset.
  QToolButton* ButtonAdvanced = nullptr;
  QWidget* PanelAdvanced = nullptr;
  std::array<QDoubleSpinBox*, 6> SpinTracer{};
  std::array<QToolButton*, 6> ButtonResetTracer{};
  QLabel* LabelAuto = nullptr;  // shown while "Auto" is the preset
  QComboBox* ComboBoxDestination2 = nullptr;
  QPushButton* Button9 = nullptr;
  QPushButton* Button11 = nullptr;  // wired by the window
  QPushButton* Button10 = nullptr;  // wired by the window
};

class TVectorOptionsPage : public TOptionsPage, public VectorOptionsControls {
  Q_OBJECT
 public:
  explicit TVectorOptionsPage(QString& lastFolder);

  // Shows the fine settings stored (unset: the preset's value) and the
  // scale-down choice, and opens the Advanced section when it was left open;
  // the lists are restored first.
  void RestoreTracerSettings(const TraceOptions& stored, bool open);
  // The options the page shows, as the batch takes them: the four lists and
  // the fine settings that differ from what the preset gives them.
  TraceOptions TracerOptions() const;
  // The name pattern and existing-file choice the page shows.
  VectorizeNaming Naming() const;
  // Shows the stored name pattern and existing-file choice (missing keys:
  // "{name}" and "Add a number").
  void LoadNaming();

 private:
  // A preset chosen fills the fields with its values.
  void PresetChosen();
  // Each field shows its own value, else the preset's (or what the tracer
  // chooses in its place).
  void ShowTracerSettings();
  void SettingEdited(size_t index);
  void ResetSetting(size_t index);
  void ShowAdvanced(bool open);
  void StoreTracerSettings() const;
  void StoreNaming() const;
  // The fine settings as the user set them; unset follows the preset.
  TraceOptions settings_;
};
