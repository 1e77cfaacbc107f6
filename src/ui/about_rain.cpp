/*
 * Runs the letter rain: ResetRain lays a grid of 8 x 12 cells over the frame and scatters two
 * drops per column, then each RainStep draws every drop into outCanvas and moves it down. Drops,
 * letters and the tick counter are process-wide; the canvas, grid and random generator belong to
 * the object. Letters become pixel masks once and are then written straight into scan lines. A
 * step returns false until StartRain has made a canvas.
 */
#include "ui/about_rain.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRect>
#include <QSize>

#include <algorithm>

QString RainCharacters;
std::vector<RainDrop> RainDrops;
int RainTick = 0;

namespace {

// Upper bound on RainDrops, reached only by a frame more than 2500 cells wide.
constexpr int kMaxDrops = 5000;

// Head and trail colours of a drop: green with red and blue at 150/255 and 100/255 of it.
QColor RainColor(int green) { return QColor(green * 150 / 255, green, green * 100 / 255); }

// A letter's pixels in an 8 x 12 cell, rendered once with the rain's font;
// a tick then only writes pixels instead of laying out text.
struct GlyphMask {
  QChar ch;
  bool on[12][8];
};

// The cache is searched linearly. A miss renders the letter white on black and marks every
// non-black pixel as set, so the mask is binary.
const GlyphMask& MaskFor(QChar ch) {
  static std::vector<GlyphMask> cache;
  for (const GlyphMask& m : cache)
    if (m.ch == ch) return m;
  QImage cell(8, 12, QImage::Format_RGB32);
  QPainter p(&cell);
  p.setFont(TAboutRain::RainFont());
  TAboutRain::DrawRainCell(p, QRect(0, 0, 8, 12), ch, Qt::white);
  p.end();
  GlyphMask m;
  m.ch = ch;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 8; ++x) m.on[y][x] = (cell.pixel(x, y) & 0xFFFFFFu) != 0;
  cache.push_back(m);
  return cache.back();
}

// Fills the cell at (x, y) black and sets the letter's pixels to Color.
void PutCell(QImage& canvas, int x, int y, const GlyphMask* mask, QRgb color) {
  const int w = canvas.width();
  const int h = canvas.height();
  if (x >= w || y >= h || x + 8 <= 0 || y + 12 <= 0) return;
  const QRgb black = qRgb(0, 0, 0);
  for (int dy = 0; dy < 12; ++dy) {
    const int py = y + dy;
    if (py < 0 || py >= h) continue;
    auto* line = reinterpret_cast<QRgb*>(canvas.scanLine(py));
    for (int dx = 0; dx < 8; ++dx) {
      const int px = x + dx;
      if (px < 0 || px >= w) continue;
      // With a null mask every pixel becomes black, which is how a cell is erased; partly visible
      // cells are clipped pixel by pixel.
      line[px] = mask && mask->on[dy][dx] ? color : black;
    }
  }
}

}  // namespace

TAboutRain::TAboutRain() : random_(std::random_device{}()) {}

QFont TAboutRain::RainFont() {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(12);
  f.setStyleStrategy(QFont::NoAntialias);  // crisp cells in exactly the drop's colour
  return f;
}

void TAboutRain::DrawRainCell(QPainter& painter, const QRect& cell, QChar ch, const QColor& color) {
  painter.fillRect(cell, Qt::black);
  painter.setPen(color);
  painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, QString(ch));
}

void TAboutRain::StartRain(const QSize& canvasSize, const QSize& frameSize) {
  RainTick = 0;
  ResetRain(canvasSize, frameSize);
}

void TAboutRain::ResetRain(const QSize& canvasSize, const QSize& frameSize) {
  bitmapWidth = frameSize.width();
  bitmapHeight = frameSize.height();
  outCanvas = QImage(canvasSize, QImage::Format_RGB32);
  outCanvas.fill(Qt::black);
  charWidth = 8;
  charHeight = 12;
  // Only whole cells count. A 400 x 300 frame gives 50 columns and 25 rows, so 100 drops, two per
  // column through i % 50.
  matrixWidth = bitmapWidth / charWidth;
  matrixHeight = bitmapHeight / charHeight;
  RainDrops.clear();
  // A frame narrower than one cell gives no columns, and then no drops.
  if (2 * matrixWidth > 1) {
    std::uniform_int_distribution<int> rowDist(0, std::max(0, matrixHeight - 1));
    std::uniform_int_distribution<int> speedDist(1, 3);
    std::uniform_int_distribution<int> brightDist(0, 99);
    for (int i = 0; i < 2 * matrixWidth && static_cast<int>(RainDrops.size()) < kMaxDrops; ++i) {
      RainDrop d;
      d.column = i % matrixWidth;
      d.row = rowDist(random_);
      d.speed = speedDist(random_);
      d.brightness = brightDist(random_);
      RainDrops.push_back(d);
    }
  }
}

void TAboutRain::DrawDropChar(RainDrop& drop, QChar ch) {
  drop.last = ch;
  const int x = drop.column * charWidth;
  // The cell 40 rows above the head is erased, wrapping over matrixHeight + 1 rows. With 25 rows
  // and the head at row 10, r goes -30, then -4, then 22.
  int r = drop.row - 40;
  while (r < 0) r += matrixHeight + 1;
  PutCell(outCanvas, x, r * charHeight, nullptr, 0);
  // Brightness 0..99 scales to 0..252 for the head, and the trail gets a third of that. Brightness
  // 60 gives a head of 153, coloured (90, 153, 60), and a trail of 51.
  const int f = drop.brightness * 255 / 100;
  const int g = f / 3;
  const GlyphMask& mask = MaskFor(ch);
  if (drop.row > 0) PutCell(outCanvas, x, (drop.row - 1) * charHeight, &mask, RainColor(g).rgb());
  // The head is drawn last, so it wins wherever the erased or trail cell falls on it.
  PutCell(outCanvas, x, drop.row * charHeight, &mask, RainColor(f).rgb());
}

bool TAboutRain::RainStep() {
  if (RainCharacters.isEmpty() || outCanvas.isNull()) return false;
  std::uniform_int_distribution<int> charDist(0, static_cast<int>(RainCharacters.size()) - 1);
  std::uniform_int_distribution<int> speedDist(1, 3);
  std::uniform_int_distribution<int> brightDist(0, 99);
  for (RainDrop& drop : RainDrops) {
    DrawDropChar(drop, RainCharacters[charDist(random_)]);
    // A drop moves only on ticks divisible by its speed: speed 1 moves every tick, speed 3 every
    // third. It draws before it moves, and past matrixHeight + 1 it restarts at row 0 with a fresh
    // speed and brightness.
    if (RainTick % drop.speed == 0) {
      ++drop.row;
      if (drop.row > matrixHeight + 1) {
        drop.row = 0;
        drop.speed = speedDist(random_);
        drop.brightness = brightDist(random_);
      }
    }
  }
  ++RainTick;
  return true;
}
