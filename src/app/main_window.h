// The main window.
#pragma once

#include "startup.h"

#include <QMainWindow>
#include <QPointer>

class QAction;
class QTimer;
class TChecker;
class TNewVer;

class TAppForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TAppForm(QWidget* parent = nullptr);
  ~TAppForm() override;

  // What start-up restored from settings.ini (the controls show it).
  const StartupState& startupState() const { return startupState_; }

  // ---- online services and about box (Help menu) ----------------------------
  // TimerChecker (1000 ms, enabled from creation) starts the update check on
  // its first tick and polls for its end on the later ones.
  QTimer* TimerChecker = nullptr;
  QAction* UpdateNotifications1 = nullptr;  // checked, disabled until the check ends
  void TimerCheckerTimer();
  void UpdateNotifications1Click();
  void SendFeedback1Click();
  void About1Click();
  // ---------------------------------------------------------------------------

 private:
  void FormCreate();

  StartupState startupState_;

  // ---- online services and about box -----------------------------------------
  void CreateOnlineHelpItems();
  bool checkStarted_ = false;
  QPointer<TChecker> checker_;
  QPointer<TNewVer> newVer_;
};
