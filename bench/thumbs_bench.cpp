// Thumbnail benchmark: the real window with 100,000 rows in each list (small
// SVG drawings in Rasterize, small PNG pictures in Vectorize), scrolled
// programmatically offscreen as a wheel (3 rows every 16 ms) and as a dragged
// scroll bar (a jump every 16 ms), with "View" -> "Thumbnails" off and on in
// the same run, the same motions for both.
//
// The pause of the event loop is the gap between two ticks of a 1 ms timer:
// how long an input event would have waited. On a busy machine a gap may be
// the system running other programs rather than the window working, so each
// gap is also counted without the time the window's thread waited, ready to
// run, for a processor (the scheduler's own account, /proc schedstat):
// "own" is the longest pause of the window itself, its work and its waits
// for other processes (a worker starting or ending) included; "cpu" the
// longest stretch of processor time it used between two ticks. After each round the
// bench waits for the rows on screen to get their thumbnails and reports how
// long that took.
//
// usage: glyphora_thumbs_bench [ROWS] [SECONDS_PER_MOTION]
#include "app/main_window.h"
#include "batch/batch_runner.h"
#include "lists/thumbnails.h"

#include <fcntl.h>
#include <unistd.h>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// This thread's time on a processor and waiting for one, in microseconds.
struct SchedTimes {
  qint64 runUs = 0, queuedUs = 0;
};
SchedTimes ThreadSchedTimes() {
  static const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
  char buf[128] = {};
  const ssize_t n = fd >= 0 ? ::pread(fd, buf, sizeof buf - 1, 0) : -1;
  long long run = 0, queued = 0;
  if (n <= 0 || std::sscanf(buf, "%lld %lld", &run, &queued) != 2) return {};
  return {run / 1000, queued / 1000};
}

// The gaps between ticks of a 1 ms timer: wall time, without the time spent
// waiting for a processor, and processor time.
struct Probe {
  QElapsedTimer clock;
  qint64 last = 0;
  SchedTimes lastSched;
  std::vector<qint64> gaps, own, cpu;
  QTimer timer;
  Probe() {
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      const qint64 now = clock.nsecsElapsed() / 1000;
      const SchedTimes sched = ThreadSchedTimes();
      gaps.push_back(now - last);
      own.push_back(now - last - (sched.queuedUs - lastSched.queuedUs));
      cpu.push_back(sched.runUs - lastSched.runUs);
      last = now;
      lastSched = sched;
    });
  }
  void Start() {
    gaps.clear();
    own.clear();
    cpu.clear();
    clock.start();
    last = 0;
    lastSched = ThreadSchedTimes();
    timer.start();
  }
  void Stop() { timer.stop(); }
  // Microseconds.
  qint64 Longest() const { return gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end()); }
  qint64 Own() const { return own.empty() ? 0 : *std::max_element(own.begin(), own.end()); }
  qint64 Cpu() const { return cpu.empty() ? 0 : *std::max_element(cpu.begin(), cpu.end()); }
  qint64 Percentile(double p) const {
    if (gaps.empty()) return 0;
    std::vector<qint64> g = gaps;
    std::sort(g.begin(), g.end());
    return g[std::min(g.size() - 1, static_cast<size_t>(p * g.size()))];
  }
  int Over(qint64 us) const {
    return static_cast<int>(std::count_if(gaps.begin(), gaps.end(), [us](qint64 g) { return g > us; }));
  }
};

// Makes Rows files of the same bytes, named like a camera's pictures: hard
// links (a file system takes some 65,000 to one file), each its own row and
// its own thumbnail.
QString MakeFolder(const QString& root, const QString& name, const QByteArray& bytes, const QString& ext, int rows) {
  const QString folder = root + QLatin1Char('/') + name;
  QDir().mkpath(folder);
  QByteArray from;
  for (int i = 0; i < rows; ++i) {
    const QString path = folder + QStringLiteral("/img%1.").arg(i, 6, 10, QLatin1Char('0')) + ext;
    if (i % 50000 == 0) {
      QFile f(path);
      if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
      from = QFile::encodeName(path);
    } else if (::link(from.constData(), QFile::encodeName(path).constData()) != 0) {
      return {};
    }
  }
  return folder;
}

QByteArray SampleSvg() {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">"
         "<defs><linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"><stop offset=\"0\" "
         "stop-color=\"#3a7bd5\"/>"
         "<stop offset=\"1\" stop-color=\"#00d2ff\"/></linearGradient></defs>"
         "<rect x=\"4\" y=\"4\" width=\"56\" height=\"56\" rx=\"12\" fill=\"url(#g)\"/>"
         "<circle cx=\"32\" cy=\"32\" r=\"14\" fill=\"#ffffff\" opacity=\"0.85\"/></svg>";
}

QByteArray SamplePng() {
  QImage image(256, 192, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x, y, (x + y) / 2));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Runs the window's event loop, as the program does (QTest::qWait would
// sleep between passes and show those sleeps as pauses), until Done or for
// at most Ms milliseconds; Done is looked at every 10 ms. True when it came.
bool RunLoop(int ms, const std::function<bool()>& done = {}) {
  QEventLoop loop;
  bool came = false;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done && done()) {
      came = true;
      loop.quit();
    }
  });
  check.start(10);
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  return came;
}

// True once every row on screen has its thumbnail (or its mark).
bool ScreenDone(TAppForm& form, QTableView* view) {
  const int first = view->rowAt(0);
  int last = view->rowAt(view->viewport()->height() - 1);
  if (last < 0) last = view->model()->rowCount() - 1;
  for (int row = std::max(first, 0); row <= last; ++row) {
    const QString path = view->model()->data(view->model()->index(row, 0)).toString();
    if (form.Thumbnailer().Find(path).state == TThumbnailer::Thumbnail::State::Unknown) return false;
  }
  return true;
}

struct Round {
  qint64 longestUs = 0, ownUs = 0, cpuUs = 0, p99Us = 0;
  int over16 = 0, over50 = 0;
  int made = 0;
  qint64 settleMs = -1;  // until the rows on screen had their thumbnails
};

// One round: a wheel for Seconds, then a dragged scroll bar for Seconds,
// the same motions for the same Seed.
Round Scroll(TAppForm& form, QTableView* view, bool thumbnails, quint32 seed, int seconds) {
  if (form.Thumbnails1->isChecked() != thumbnails) form.Thumbnails1->trigger();
  QScrollBar* bar = view->verticalScrollBar();
  QRandomGenerator random(seed);
  bar->setValue(random.bounded(bar->maximum()));
  RunLoop(300);
  const int madeBefore = form.Thumbnailer().Made();
  Probe probe;
  probe.Start();
  QElapsedTimer phase;
  phase.start();
  QTimer motion;
  motion.setInterval(16);
  QObject::connect(&motion, &QTimer::timeout, [&] {
    if (phase.elapsed() < seconds * 1000)
      bar->setValue(std::min(bar->maximum(), bar->value() + 3));
    else
      bar->setValue(random.bounded(bar->maximum() + 1));
  });
  motion.start();
  RunLoop(2 * seconds * 1000);
  motion.stop();
  Round r;
  QElapsedTimer settle;
  settle.start();
  if (thumbnails && RunLoop(60000, [&] { return ScreenDone(form, view); })) r.settleMs = settle.elapsed();
  probe.Stop();
  r.longestUs = probe.Longest();
  r.ownUs = probe.Own();
  r.cpuUs = probe.Cpu();
  r.p99Us = probe.Percentile(0.99);
  r.over16 = probe.Over(16000);
  r.over50 = probe.Over(50000);
  r.made = form.Thumbnailer().Made() - madeBefore;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
  const int seconds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
  TBatchRunner::SetDefaultWorkerProgram(QStringLiteral(GLYPHORA_BIN_DIR "/glyphora-cli"));
  QTemporaryDir root(QDir::temp().filePath(QStringLiteral("glyphora-thumbs-bench-XXXXXX")));
  QTemporaryDir data;
  const QString svgs = MakeFolder(root.path(), QStringLiteral("svg"), SampleSvg(), QStringLiteral("svg"), rows);
  const QString pngs = MakeFolder(root.path(), QStringLiteral("png"), SamplePng(), QStringLiteral("png"), rows);
  if (svgs.isEmpty() || pngs.isEmpty()) {
    std::fprintf(stderr, "cannot make the files in %s\n", qPrintable(root.path()));
    return 1;
  }
  AppFormOptions o;
  o.dataFolder = data.path();
  o.arguments = QStringList{};
  o.startUpdateCheck = false;
  TAppForm form(nullptr, o);
  form.resize(1280, 800);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  std::printf("rows per list: %d, window 1280x800 (offscreen), %d s wheel + %d s drag per round\n", rows, seconds,
              seconds);
  std::printf("%-10s %-6s %12s %8s %8s %8s %6s %6s %5s %11s\n", "list", "thumbs", "longest(ms)", "own(ms)", "cpu(ms)",
              "p99(ms)", ">16ms", ">50ms", "made", "settle(ms)");
  const struct {
    const char* name;
    QString folder;
    bool vectorize;
  } lists[] = {{"Rasterize", svgs, false}, {"Vectorize", pngs, true}};
  for (const auto& l : lists) {
    if (l.vectorize)
      form.ButtonVClick();
    else
      form.ButtonRClick();
    form.AddDroppedPaths({l.folder});
    QTableView* view = l.vectorize ? form.ListView3 : form.ListView1;
    for (quint32 seed = 1; seed <= 2; ++seed) {
      for (bool on : {false, true}) {
        const Round r = Scroll(form, view, on, seed, seconds);
        std::printf("%-10s %-6s %12.1f %8.1f %8.1f %8.1f %6d %6d %5d %11lld\n", l.name, on ? "on" : "off",
                    r.longestUs / 1000.0, r.ownUs / 1000.0, r.cpuUs / 1000.0, r.p99Us / 1000.0, r.over16, r.over50,
                    r.made, static_cast<long long>(r.settleMs));
        std::fflush(stdout);
      }
    }
  }
  if (form.Thumbnails1->isChecked()) form.Thumbnails1->trigger();
  return 0;
}
