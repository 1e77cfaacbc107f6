// The rain of the about box: green letters falling down a grid of 8 x 12
// pixel cells, drawn into an off-screen canvas that the box shows in its
// margins.
#pragma once

#include <QChar>
#include <QImage>
#include <QString>

#include <random>
#include <vector>

class QColor;
class QFont;
class QPainter;
class QRect;
class QSize;

// One falling drop of the rain.
struct RainDrop {
  int column = 0;      // cell index across
  int row = 0;         // cell index down
  int speed = 1;       // 1..3, smaller is faster
  int brightness = 0;  // 0..99
  QChar last;          // the last character drawn
};

// Animation data, process-wide: there is at most one about box at a time.
extern QString RainCharacters;
extern std::vector<RainDrop> RainDrops;
extern int RainTick;

// The canvas, the grid and the drops. The about box is one (it inherits
// this), so the canvas and grid read as the box's own.
class TAboutRain {
 public:
  // The animation's surface and grid.
  QImage outCanvas;
  int matrixWidth = 0;
  int matrixHeight = 0;
  int charWidth = 8;
  int charHeight = 12;
  int bitmapWidth = 0;
  int bitmapHeight = 0;

  // Draws one rain character into its cell: black background, then the glyph.
  static void DrawRainCell(QPainter& painter, const QRect& cell, QChar ch, const QColor& color);
  static QFont RainFont();

 protected:
  TAboutRain();

  // The rain from its first tick on a canvas of canvasSize, its grid over
  // a frame of frameSize.
  void StartRain(const QSize& canvasSize, const QSize& frameSize);
  // A black canvas of canvasSize and a grid over a frame of frameSize, with
  // two drops a column (5000 at the most) at random rows, speeds and
  // brightness.
  void ResetRain(const QSize& canvasSize, const QSize& frameSize);
  // One tick: every drop draws a random letter of RainCharacters (its head
  // bright, the cell above dimmer, a cell 40 rows up cleared) and moves down
  // by its speed, starting again at the top past the bottom. False when
  // there is nothing to draw.
  bool RainStep();

 private:
  void DrawDropChar(RainDrop& drop, QChar ch);

  std::mt19937 random_;
};
