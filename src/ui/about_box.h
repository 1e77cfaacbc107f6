// TAboutBox: product name and version on black, a rain of green letters in
// the margins, the vendor's links, the "Info" menu and a hidden picture.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <random>
#include <vector>

class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;

// One falling drop of the rain.
struct TRainDrop {
  int column = 0;      // cell index across
  int row = 0;         // cell index down
  int speed = 1;       // 1..3, smaller is faster
  int brightness = 0;  // 0..99
  QChar last;          // the last character drawn
};

// Animation data, process-wide: there is at most one about box at a time.
extern QString RainCharacters;
extern std::vector<TRainDrop> RainDrops;
extern int RainTick;

class TAboutBox : public QDialog {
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

  // The animation's surface and grid.
  QImage outCanvas;
  int matrixWidth = 0;
  int matrixHeight = 0;
  int charWidth = 8;
  int charHeight = 12;
  int bitmapWidth = 0;
  int bitmapHeight = 0;
  // Dragging.
  bool dragging = false;
  int dx = 0;
  int dy = 0;

  QTimer* tmTimer = nullptr;
  QTimer* TimerEgg = nullptr;

  // Draws one rain character into its cell: black background, then the glyph.
  static void DrawRainCell(QPainter& painter, const QRect& cell, QChar ch, const QColor& color);
  static QFont RainFont();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FormCreate();
  void StartAnimation();
  void ResetGrid();
  void DrawDropChar(TRainDrop& drop, QChar ch);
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
  std::mt19937 random_;
  bool tickPending_ = false;
  bool screenHooked_ = false;
  QPointer<QPushButton> lastMenuButton_;
  QPointer<QMenu> lastMenu_;
  std::uint32_t lastMenuClosed_ = 0;
};
