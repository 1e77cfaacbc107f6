// Cost of one about-box rain tick on a window the size of the screen.
// Run under a real display (xvfb-run) so the repaint goes through the
// window system: bench/about_rain.sh.
#include "core/appinfo.h"
#include "ui/about_box.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <functional>

#include <cstdio>

namespace {

double PerTickMs(int ticks, const std::function<void()>& tick) {
  for (int i = 0; i < 20; ++i) tick();  // warm up
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < ticks; ++i) tick();
  return static_cast<double>(t.nsecsElapsed()) / 1e6 / ticks;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  AppProductName = QStringLiteral("Glyphora");
  AppShortVersion = QStringLiteral("1.0");
  const int ticks = argc > 1 ? std::atoi(argv[1]) : 400;
  const QRect screen = QGuiApplication::primaryScreen()->geometry();

  auto* box = new TAboutBox;
  box->setAttribute(Qt::WA_DeleteOnClose, false);
  box->setFixedSize(screen.size());  // as large as a maximised window
  box->move(screen.topLeft());
  box->show();
  QApplication::processEvents();
  box->tmTimer->stop();
  std::printf("window %dx%d, grid %dx%d cells, %zu drops, %d ticks, platform %s\n", box->width(), box->height(),
              box->matrixWidth, box->matrixHeight, RainDrops.size(), ticks,
              qPrintable(QGuiApplication::platformName()));

  const double tickOnly = PerTickMs(ticks, [&] { box->tmTimerTimer(); });
  const double tickAndPaint = PerTickMs(ticks, [&] {
    box->tmTimerTimer();
    box->repaint(box->rect());  // synchronous paint and flush of the margins' region
  });
  // Peer: redrawing the whole window surface each tick (fill + full repaint).
  const double fullRedraw = PerTickMs(ticks, [&] {
    QPainter p(&box->outCanvas);
    p.fillRect(box->outCanvas.rect(), Qt::black);
    p.end();
    box->repaint();
  });
  std::printf("tick (compute + draw cells)      %.3f ms\n", tickOnly);
  std::printf("tick + repaint to the window     %.3f ms  (%.1f%% of the 50 ms interval)\n", tickAndPaint,
              100.0 * tickAndPaint / 50.0);
  std::printf("peer: full black redraw + repaint %.3f ms\n", fullRedraw);
  delete box;
  return 0;
}
