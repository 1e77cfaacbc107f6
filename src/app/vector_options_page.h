// The Vectorize mode's options page: the tracer's choices (preset,
// clustering, hierarchy, curve mode) and the destination, with "Back" and
// "Process".
#pragma once

#include "app/options_page.h"

class QComboBox;
class QPushButton;

// The page's controls, named as in the window design; the main window
// carries the same set under the same names.
struct TVectorOptionsControls {
  QComboBox* ComboBox3 = nullptr;
  QComboBox* ComboBox4 = nullptr;
  QComboBox* ComboBox5 = nullptr;
  QComboBox* ComboBox6 = nullptr;
  QComboBox* ComboBox7 = nullptr;
  QComboBox* ComboBoxDestination2 = nullptr;
  QPushButton* Button9 = nullptr;
  QPushButton* Button11 = nullptr;  // wired by the window
  QPushButton* Button10 = nullptr;  // wired by the window
};

class TVectorOptionsPage : public TOptionsPage, public TVectorOptionsControls {
  Q_OBJECT
 public:
  explicit TVectorOptionsPage(QString& lastFolder);
};
