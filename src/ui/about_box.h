// TAboutBox: product name and version on black, a rain of green letters in
// the margins, the vendor's links, the "Info" menu and a hidden picture.
#pragma once

#include "ui/about_rain.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <cstdint>

class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;

class TAboutBox : public QDialog, public TAboutRain {
  Q_OBJECT
 public:
  explicit TAboutBox(QWidget* parent = nullptr);
  ~TAboutBox() override;

  // Renders the logo and the hidden picture for the current resolution.
  void HighDPIImageYukle();
  // Shows Menu under Button and waits until it closes. Does nothing (and
  // forgets the last call) when the same button and menu are given within
  // 100 ms of the menu's closing: the click that closed it must not reopen it.
  // Returns whether the menu was shown.
  bool ShowButtonMenu(QPushButton* Button, QMenu* Menu);

  // Handlers.
  void tmTimerTimer();
  void TimerEggTimer();
  void Image1DblClick();
  void ImageEggDblClick();
  void Credits1Click();
  void Howtouninstall1Click();
  void Label5Click();
  void LicensePrivacyPolicy1Click();
  void BitBtn2Click();

  // The folder that holds "license.txt": the executable's folder.
  void setProgramFolder(const QString& folder) { programFolder_ = folder; }

  // Dragging.
  bool dragging = false;
  int dx = 0;
  int dy = 0;

  QTimer* tmTimer = nullptr;
  QTimer* TimerEgg = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FormCreate();
  void StartAnimation();
  void ShowWholeCanvas();
  void ScreenChanged();
  QRegion RainRegion() const;

  QFrame* Panel1_ = nullptr;
  QLabel* Image2_ = nullptr;
  QLabel* VirtualImage1_ = nullptr;
  QLabel* Label2_ = nullptr;
  QLabel* Label5_ = nullptr;
  QPushButton* BitBtn1_ = nullptr;
  QPushButton* BitBtn2_ = nullptr;
  QFrame* PanelEgg_ = nullptr;
  QLabel* ImageEgg_ = nullptr;
  QMenu* PopupMenu1_ = nullptr;

  QString programFolder_;
  bool tickPending_ = false;
  bool screenHooked_ = false;
  QPointer<QPushButton> lastMenuButton_;
  QPointer<QMenu> lastMenu_;
  std::uint32_t lastMenuClosed_ = 0;
};
