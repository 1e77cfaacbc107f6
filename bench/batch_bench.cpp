// Batch benchmark: the same rasterize batch through the real main window
// ("Process" clicked, until the result dialog shows) and through
// glyphora-cli, alternating, in one run. Also records the longest
// pause of the window's event loop while its batch runs.
//
//   batch_bench CORPUS_DIR WORK_DIR [COUNT=1000] [JOBS=2] [ROUNDS=2]
#include "app/batch_session.h"
#include "app/main_window.h"
#include "app/result_form.h"
#include "batch/destination.h"
#include "batch/output_naming.h"
#include "core/appinfo.h"
#include "platform/platform.h"
#include "raster/raster_job.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Every file rendered and committed by Jobs threads of this process.
void RenderOnThreads(const QStringList& files, const RasterOptions& o, int jobs) {
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < jobs; ++t)
    threads.emplace_back([&] {
      for (int i = next++; i < files.size(); i = next++) {
        const InputPlan plan = PlanInput(i, files[i], o);
        for (const OutputJob& job : plan.jobs) {
          const OutputRender r = RenderOneOutput(job);
          if (r.ok) CommitExclusive(r.tempPath, WantedOutputPath(files[i], o.destination, QStringLiteral("png")));
        }
      }
    });
  for (std::thread& t : threads) t.join();
}

void MakeCorpus(const QString& dir, int count) {
  QDir().mkpath(dir);
  for (int i = 0; i < count; ++i) {
    const QString path = dir + QStringLiteral("/d%1.svg").arg(i, 4, 10, QLatin1Char('0'));
    if (QFile::exists(path)) continue;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    const int hue = (i * 37) % 360;
    f.write(
        QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 200 100\">\n"
                       "<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"hsl(%3,70%,50%)\"/>"
                       "<stop offset=\"1\" stop-color=\"#123\"/></linearGradient></defs>\n"
                       "<rect width=\"200\" height=\"100\" rx=\"12\" fill=\"url(#g)\"/>\n"
                       "<circle cx=\"%4\" cy=\"50\" r=\"30\" fill=\"#fff\" opacity=\"0.6\"/>\n"
                       "<path d=\"M10 90 Q 100 %5 190 90\" stroke=\"#000\" stroke-width=\"3\" fill=\"none\"/>\n"
                       "</svg>\n")
            .arg(200 + i % 50)
            .arg(100 + i % 30)
            .arg(hue)
            .arg(40 + i % 120)
            .arg(i % 90)
            .toUtf8());
  }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double Best(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList a = app.arguments();
  if (a.size() < 3) {
    std::fprintf(stderr, "usage: batch_bench CORPUS_DIR WORK_DIR [COUNT] [JOBS] [ROUNDS]\n");
    return 2;
  }
  const QString corpus = a[1], work = a[2];
  const int count = a.size() > 3 ? a[3].toInt() : 1000;
  const int jobs = a.size() > 4 ? a[4].toInt() : 2;
  const int rounds = a.size() > 5 ? a[5].toInt() : 2;
  MakeCorpus(corpus, count);
  QStringList files;
  for (int i = 0; i < count; ++i) files << corpus + QStringLiteral("/d%1.svg").arg(i, 4, 10, QLatin1Char('0'));
  const QString cli = platform::ExecutableDir() + QStringLiteral("/glyphora-cli");

  // The real main window, started on its own data folder.
  QTemporaryDir data;
  AppFormOptions formOptions;
  formOptions.dataFolder = data.path();
  formOptions.arguments = QStringList{};
  TAppForm form(nullptr, formOptions);
  form.show();
  form.ButtonRClick();
  form.AddDroppedPaths(files);
  while (form.SvgFileList().size() < count) app.processEvents();

  std::vector<double> cliTimes, winTimes, threadTimes, idlePauses;
  qint64 longestPause = 0;
  for (int round = 0; round < rounds; ++round) {
    // glyphora-cli, same options (512 x 512 PNG, the given jobs).
    const QString cliOut = work + QStringLiteral("/cli-%1").arg(round);
    QDir(cliOut).removeRecursively();
    QDir().mkpath(cliOut);
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setProgram(cli);
    // The same files as the window gets: the corpus folder may hold more from an earlier, larger run.
    p.setArguments(QStringList{QStringLiteral("rasterize"), QStringLiteral("--jobs"), QString::number(jobs),
                               QStringLiteral("--dest"), cliOut} +
                   files);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start();
    p.waitForFinished(-1);
    cliTimes.push_back(t.elapsed() / 1000.0);

    // The same renders on threads of this process (no worker processes, no
    // ordered commit), for the price of the process pool.
    const QString thrOut = work + QStringLiteral("/thr-%1").arg(round);
    QDir(thrOut).removeRecursively();
    QDir().mkpath(thrOut);
    {
      RasterOptions o;
      o.destination = thrOut;
      o.tempFolder = thrOut + QStringLiteral("/");
      t.restart();
      RenderOnThreads(files, o, jobs);
      threadTimes.push_back(t.elapsed() / 1000.0);
    }

    // The window's path: "Process" clicked, until its result dialog shows,
    // with a 5 ms ticker measuring the event loop's pauses meanwhile.
    const QString winOut = work + QStringLiteral("/win-%1").arg(round);
    QDir(winOut).removeRecursively();
    form.ComboBoxDestination->setEditText(winOut);
    bool done = false;
    qint64 winMs = 0;
    QTimer closer;
    closer.setInterval(2);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      auto* result = qobject_cast<TFormResult*>(QApplication::activeModalWidget());
      if (!result) return;
      winMs = t.elapsed();
      closer.stop();
      if (result->Label4->text() != QString::number(count))
        std::fprintf(stderr, "result dialog counts %s\n", qPrintable(result->Label4->text()));
      result->reject();
      done = true;
    });
    QElapsedTimer tick;
    qint64 pause = 0;
    QTimer ticker;
    ticker.setInterval(5);
    int pauseAt = -1;  // files committed when the longest pause ended
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const qint64 gap = tick.restart();
      if (gap > pause) {
        pause = gap;
        pauseAt = form.BatchSession().progressBar() ? form.BatchSession().progressBar()->value() : -1;
      }
    });
    // The peer of the pause: the same ticker for two seconds with no batch,
    // on the same (shared, busy) machine.
    tick.start();
    ticker.start();
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 2000) app.processEvents(QEventLoop::WaitForMoreEvents);
    ticker.stop();
    const qint64 idlePause = pause;
    idlePauses.push_back(static_cast<double>(idlePause));
    pause = 0;
    // The batch ends when the runner says so; the result dialog that follows
    // is not part of it.
    const auto endOfBatch =
        QObject::connect(&form.BatchSession().runner(), &TBatchRunner::finished, &ticker, [&ticker] { ticker.stop(); });
    t.restart();
    tick.start();
    ticker.start();
    closer.start();
    QMetaObject::invokeMethod(form.ButtonProcess, "click", Qt::QueuedConnection);
    while (!done) app.processEvents(QEventLoop::WaitForMoreEvents);
    ticker.stop();
    QObject::disconnect(endOfBatch);
    winTimes.push_back(winMs / 1000.0);
    if (QDir(winOut).entryList(QDir::Files).size() != count) std::fprintf(stderr, "window batch wrote too few files\n");
    longestPause = std::max(longestPause, pause);
    std::printf(
        "round %d: cli %.2f s, window %.2f s, in-process threads %.2f s, longest event-loop pause %lld ms "
        "(at %d files done; idle: %lld ms)\n",
        round + 1, cliTimes.back(), winTimes.back(), threadTimes.back(), static_cast<long long>(pause), pauseAt,
        static_cast<long long>(idlePause));
  }
  const double c = Median(cliTimes), w = Median(winTimes), th = Median(threadTimes);
  std::printf(
      "files %d, jobs %d, rounds %d: median cli %.2f s, window %.2f s, window/cli %.3f, "
      "in-process threads %.2f s (cli/threads %.3f), longest pause %lld ms\n",
      count, jobs, rounds, c, w, c > 0 ? w / c : 0.0, th, th > 0 ? c / th : 0.0, static_cast<long long>(longestPause));
  std::printf("longest pause with no batch running: %.0f ms\n",
              idlePauses.empty() ? 0.0 : *std::max_element(idlePauses.begin(), idlePauses.end()));
  const double bc = Best(cliTimes), bw = Best(winTimes), bt = Best(threadTimes);
  std::printf("best of %d: cli %.2f s, window %.2f s, window/cli %.3f, in-process threads %.2f s (cli/threads %.3f)\n",
              rounds, bc, bw, bc > 0 ? bw / bc : 0.0, bt, bt > 0 ? bc / bt : 0.0);
  return 0;
}
