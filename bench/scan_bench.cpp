// Folder scan benchmark: fills the Rasterize list of the real window from a
// folder tree and reports the time to fill it, the longest pause of the event
// loop meanwhile and how often the page caption counted up. The peer in the
// same run is the naive way: one row announcement, caption and event pass
// per file.
//
// usage: glyphora_scan_bench FOLDER
#include "app/main_window.h"
#include "lists/input_adders.h"
#include "lists/input_lists.h"
#include "ui/file_list_model.h"
#include "ui/icon_cache.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

struct Probe {
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 longest = 0;
  int ticks = 0;
  QTimer timer;
  explicit Probe() {
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      const qint64 now = clock.elapsed();
      longest = std::max(longest, now - last);
      last = now;
      ++ticks;
    });
  }
  void Start() {
    clock.start();
    last = 0;
    longest = 0;
    ticks = 0;
    timer.start();
  }
  void Stop() {
    timer.stop();
    longest = std::max(longest, clock.elapsed() - last);
  }
};

void Report(const char* name, qint64 ms, const Probe& p, int rows, int captions) {
  std::printf("%-28s fill %6lld ms  longest pause %5lld ms  timer ticks %6d  rows %7d  caption updates %6d\n", name,
              static_cast<long long>(ms), static_cast<long long>(p.longest), p.ticks, rows, captions);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QTemporaryDir data;

  // The engine's walk alone (no window): the floor.
  {
    QElapsedTimer t;
    t.start();
    int n = 0;
    FolderScanHooks hooks;
    hooks.accept = &IsSupportedRasterizeInput;
    hooks.add = [&](const QString&) { ++n; };
    hooks.descend = [] { return true; };
    ScanFolderDepthFirst(folder, hooks);
    std::printf("%-28s fill %6lld ms  rows %7d\n", "walk only (engine)", static_cast<long long>(t.elapsed()), n);
  }

  // The window, throttled.
  {
    AppFormOptions o;
    o.dataFolder = data.path();
    o.arguments = QStringList();
    TAppForm form(nullptr, o);
    form.show();
    QApplication::processEvents();
    form.ButtonRClick();
    int captions = 0;
    QString lastCaption;
    Probe probe;
    QObject::connect(&probe.timer, &QTimer::timeout, [&] {
      const QString c = form.PageControlR->tabText(0);
      if (c != lastCaption) ++captions, lastCaption = c;
    });
    QElapsedTimer t;
    probe.Start();
    t.start();
    form.AddMyFolder1(folder);
    const qint64 ms = t.elapsed();
    probe.Stop();
    Report("window (throttled)", ms, probe, form.ListView1->model()->rowCount(), captions);
  }

  // Peer: one announcement, caption and event pass per file. It is so
  //    slow that it stops after the first 10,000 files.
  {
    TIconCache icons;
    TFileListModel model(&icons);
    QTabWidget pages;
    QTableView view;
    view.setModel(&model);
    pages.addTab(&view, QStringLiteral("Images [0]"));
    pages.resize(634, 421);
    pages.show();
    QApplication::processEvents();
    Probe probe;
    QElapsedTimer t;
    probe.Start();
    t.start();
    FolderScanHooks hooks;
    hooks.accept = &IsSupportedRasterizeInput;
    hooks.add = [&](const QString& p) {
      model.Append(p);
      model.Flush();
      pages.setTabText(0, QStringLiteral("Images [") + QString::number(model.Count()) + QLatin1Char(']'));
      QApplication::processEvents();
    };
    hooks.descend = [] { return true; };
    hooks.keepGoing = [&] { return model.Count() < 10000; };
    ScanFolderDepthFirst(folder, hooks);
    const qint64 ms = t.elapsed();
    probe.Stop();
    Report("peer: update per file", ms, probe, model.rowCount(), model.Count());
  }
  return 0;
}
