// The main window.
#pragma once

#include "startup.h"

#include <QMainWindow>

class TAppForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TAppForm(QWidget* parent = nullptr);
  ~TAppForm() override;

  // What start-up restored from settings.ini (the controls show it).
  const StartupState& startupState() const { return startupState_; }

 private:
  void FormCreate();

  StartupState startupState_;
};
