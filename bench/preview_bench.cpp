// Preview benchmark: in the real main window (offscreen), the time from an
// option change to the updated preview, the option flipped back and forth;
// and the longest pause of the window's event loop meanwhile (a 5 ms ticker).
//
//   preview_bench rasterize FILE.svg WIDTH HEIGHT ROUNDS   (grayscale on, off, ...)
//   preview_bench vectorize PICTURE ROUNDS                 (preset None, Poster, ...)
//
// Prints one line: rounds, median, best and worst milliseconds, the longest
// pause, the longest pause of the same ticker over two idle seconds (the
// peer: what the shared machine costs an event loop doing nothing), and the
// preview's figures.
#include "app/main_window.h"
#include "app/preview_pane.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Runs events until the pane shows a finished preview (or a message); ms.
qint64 WaitForPreview(QApplication& app, TPreviewPane* pane, bool* failed) {
  QElapsedTimer t;
  t.start();
  bool shown = false;
  const auto c = QObject::connect(pane, &TPreviewPane::updated, [&] { shown = true; });
  while (!shown && t.elapsed() < 600000) app.processEvents(QEventLoop::WaitForMoreEvents);
  QObject::disconnect(c);
  *failed = !shown || !pane->Message().isEmpty();
  return t.elapsed();
}

// The longest gap between the ticks of a 5 ms timer from Start to Stop: the
// longest time the window could not have answered.
class TPauseMeter {
 public:
  TPauseMeter() {
    ticker_.setInterval(5);
    QObject::connect(&ticker_, &QTimer::timeout, [this] { longest_ = std::max(longest_, sinceTick_.restart()); });
  }
  void Start() {
    longest_ = 0;
    sinceTick_.start();
    ticker_.start();
  }
  qint64 Stop() {
    ticker_.stop();
    return std::max(longest_, sinceTick_.elapsed());
  }

 private:
  QTimer ticker_;
  QElapsedTimer sinceTick_;
  qint64 longest_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList a = app.arguments();
  const bool raster = a.value(1) == QLatin1String("rasterize");
  if ((raster && a.size() != 6) || (!raster && (a.value(1) != QLatin1String("vectorize") || a.size() != 4))) {
    std::fprintf(stderr,
                 "usage: preview_bench rasterize FILE.svg WIDTH HEIGHT ROUNDS\n"
                 "       preview_bench vectorize PICTURE ROUNDS\n");
    return 2;
  }
  const QString file = a[2];
  const int rounds = a.last().toInt();

  QTemporaryDir data;
  AppFormOptions o;
  o.dataFolder = data.path();
  o.arguments = QStringList{};
  o.startUpdateCheck = false;
  TAppForm form(nullptr, o);
  form.show();
  TPreviewPane* pane = raster ? form.RasterPreviewPane : form.TracePreviewPane;
  std::function<void(int)> change;
  if (raster) {
    form.ButtonRClick();
    form.SpinEdit1->setValue(a[3].toInt());
    form.CheckBox1->setChecked(false);
    form.SpinEdit2->setValue(a[4].toInt());
    change = [&](int round) { form.CheckBoxGrayscale->setChecked(round % 2 == 0); };
  } else {
    form.ButtonVClick();
    change = [&](int round) { form.ComboBox4->setCurrentIndex(round % 2 == 0 ? 3 : 0); };
  }
  form.AddDroppedPaths({file});
  (raster ? form.PageControlR : form.PageControlV)->setCurrentIndex(1);
  bool failed = false;
  WaitForPreview(app, pane, &failed);
  if (failed) {
    std::fprintf(stderr, "no preview: %s\n", qPrintable(pane->Message()));
    return 1;
  }

  // The event loop's pauses; first its peer, the same meter with no preview to make.
  TPauseMeter meter;
  meter.Start();
  QElapsedTimer idle;
  idle.start();
  while (idle.elapsed() < 2000) app.processEvents(QEventLoop::WaitForMoreEvents);
  const qint64 idlePause = meter.Stop();
  qint64 longest = 0;
  std::vector<qint64> times;
  for (int round = 0; round < rounds; ++round) {
    meter.Start();
    change(round);
    times.push_back(WaitForPreview(app, pane, &failed));
    longest = std::max(longest, meter.Stop());
    if (failed) {
      std::fprintf(stderr, "no preview: %s\n", qPrintable(pane->Message()));
      return 1;
    }
  }
  std::sort(times.begin(), times.end());
  const double median =
      times.size() % 2 ? times[times.size() / 2] : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2.0;
  std::printf("%d %.0f %lld %lld %lld %lld %s\n", rounds, median, static_cast<long long>(times.front()),
              static_cast<long long>(times.back()), static_cast<long long>(longest), static_cast<long long>(idlePause),
              qPrintable(pane->InfoLabel->text()));
  return 0;
}
