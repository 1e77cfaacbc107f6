// glyphora-cli as the tasks of a cluster use it: lists split once by the rule
// of --shard, {index} as the place in the whole list, one run at a time per
// journal, and workers killed from outside. Real processes.
#include "raster_fixtures.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <unistd.h>
#include <csignal>

using namespace rasterfix;

namespace {

QString CliProgram() { return testutil::BinDir() + QStringLiteral("/glyphora-cli"); }

testutil::ProcessResult RunCli(const QStringList& args) { return testutil::Run(CliProgram(), args, 300000); }

// Drawings in Folders folders of Names names each: outputs into one
// destination share base names, so a run numbers them " (2)", " (3)"...
QStringList MakeFamilies(const QString& root, int folders, int names) {
  QStringList files;
  const char* colours[] = {"#ff0000", "#00ff00", "#0000ff", "#808000"};
  for (int f = 0; f < folders; ++f) {
    const QString folder = root + QStringLiteral("/f%1").arg(f);
    QDir().mkpath(folder);
    for (int n = 0; n < names; ++n)
      files << Write(folder, QStringLiteral("icon%1.svg").arg(n),
                     FilledSvg(QByteArray::number(8 + n), QByteArray::number(9 + f), colours[(n + f) % 4]));
  }
  return files;
}

QString WriteList(const QString& path, const QStringList& files, char separator = '\n') {
  QByteArray bytes;
  for (const QString& f : files) bytes += QFile::encodeName(f) + separator;
  testutil::WriteFile(path, bytes);
  return path;
}

// The entries of a split list: position -> path.
QMap<int, QString> ListEntries(const QString& path, char separator = '\n') {
  QMap<int, QString> entries;
  for (const QByteArray& entry : testutil::ReadFile(path).split(separator)) {
    if (entry.isEmpty()) continue;
    const qsizetype space = entry.indexOf(' ');
    entries.insert(entry.left(space).toInt(), QFile::decodeName(entry.mid(space + 1)));
  }
  return entries;
}

QList<pid_t> Children(qint64 pid) {
  QList<pid_t> kids;
  for (const QString& task :
       QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    for (const QByteArray& kid :
         testutil::ReadFile(QStringLiteral("/proc/%1/task/%2/children").arg(pid).arg(task)).split(' '))
      if (!kid.trimmed().isEmpty()) kids << static_cast<pid_t>(kid.trimmed().toInt());
  return kids;
}

bool WaitFor(const std::function<bool()>& condition, int ms = 120000) {
  QElapsedTimer t;
  t.start();
  while (!condition()) {
    if (t.elapsed() > ms) return false;
    QThread::msleep(2);
  }
  return true;
}

}  // namespace

// {index} is the input's place in the whole list: one run, shards reading the
// whole list, shards reading their split lists and a run killed and resumed
// all write the same names.
TEST(CliCluster, IndexIsThePlaceInTheWholeListShardedOrResumed) {
  QTemporaryDir dir;
  const QStringList files = MakeFamilies(dir.filePath(QStringLiteral("in")), 4, 30);
  const QString list = WriteList(dir.filePath(QStringLiteral("list.txt")), files);
  const QStringList pattern = {QStringLiteral("rasterize"), QStringLiteral("--size"), QStringLiteral("8x8"),
                               QStringLiteral("--name"), QStringLiteral("{index}-{name}")};
  const auto run = [&](const QString& dest, const QStringList& more) {
    return RunCli(pattern + QStringList{QStringLiteral("--dest"), dest} + more);
  };
  const QString one = dir.filePath(QStringLiteral("one"));
  ASSERT_EQ(run(one, {QStringLiteral("--files-from"), list}).exitCode, 0);
  const auto expected = Tree(one);
  ASSERT_EQ(expected.size(), files.size());
  ASSERT_TRUE(expected.contains(QStringLiteral("120-icon29.png")));

  struct Case {
    const char* name;
    std::function<void(const QString& dest)> make;
  } cases[] = {
      {"3 shards reading the whole list",
       [&](const QString& dest) {
         for (int k = 1; k <= 3; ++k)
           EXPECT_EQ(run(dest, {QStringLiteral("--files-from"), list, QStringLiteral("--shard"),
                                QStringLiteral("%1/3").arg(k)})
                         .exitCode,
                     0);
       }},
      {"3 shards reading their split lists",
       [&](const QString& dest) {
         const QString lists = dest + QStringLiteral(".lists");
         const auto split = RunCli(QStringList{QStringLiteral("split-list"), QStringLiteral("--shards"),
                                               QStringLiteral("3"), QStringLiteral("--into"), lists} +
                                   pattern + QStringList{QStringLiteral("--dest"), dest, QStringLiteral("--files-from"), list});
         ASSERT_EQ(split.exitCode, 0) << split.err.constData();
         for (int k = 1; k <= 3; ++k)
           EXPECT_EQ(run(dest, {QStringLiteral("--files-from"), lists + QStringLiteral("/shard-%1.list").arg(k),
                                QStringLiteral("--numbered-list"), QStringLiteral("--shard"),
                                QStringLiteral("%1/3").arg(k)})
                         .exitCode,
                     0);
       }},
      {"one run killed, then resumed",
       [&](const QString& dest) {
         const QString journal = dest + QStringLiteral(".journal");
         const QStringList args = pattern + QStringList{QStringLiteral("--dest"), dest, QStringLiteral("--files-from"),
                                                        list, QStringLiteral("--journal"), journal,
                                                        QStringLiteral("--jobs"), QStringLiteral("2")};
         QProcess p;
         p.start(CliProgram(), args);
         ASSERT_TRUE(p.waitForStarted());
         WaitFor([&] {
           return p.state() != QProcess::Running || testutil::ReadFile(journal).count("\"e\":\"ok\"") >= 40;
         });
         ASSERT_EQ(p.state(), QProcess::Running) << "the run ended before the kill";
         ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
         p.waitForFinished();
         const auto again = RunCli(args);
         EXPECT_EQ(again.exitCode, 0) << again.err.constData();
         EXPECT_TRUE(again.err.contains("already done by the journal")) << again.err.constData();
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString dest = dir.filePath(QStringLiteral("case%1").arg(n++));
    c.make(dest);
    const auto got = Tree(dest);
    EXPECT_EQ(got.keys(), expected.keys()) << c.name;
    EXPECT_EQ(got, expected) << c.name;
  }
}

// split-list reads the list once: every entry lands in exactly one shard list
// with its place in the whole list, every name family in one shard, and the
// shards' runs over their lists write the tree of one run.
TEST(CliCluster, SplitListPutsEachEntryOnceAndEachNameFamilyInOneShard) {
  QTemporaryDir dir;
  const QStringList files = MakeFamilies(dir.filePath(QStringLiteral("in")), 6, 15);
  const QString odd = Write(dir.path(), QStringLiteral("line\nbreak.svg"), FilledSvg("5", "5"));
  const QStringList all = QStringList{odd} + files;
  for (const char separator : {'\n', '\0'}) {
    // A line break in a name needs the NUL-separated form.
    const QStringList listed = separator == '\n' ? files : all;
    const QString tag = separator == '\n' ? QStringLiteral("lines") : QStringLiteral("nul");
    const QString list = WriteList(dir.filePath(tag + QStringLiteral(".list")), listed, separator);
    const QString dest = dir.filePath(tag + QStringLiteral("-out"));
    const QString lists = dir.filePath(tag + QStringLiteral("-lists"));
    QStringList args = {QStringLiteral("split-list"), QStringLiteral("--shards"), QStringLiteral("7"),
                        QStringLiteral("--into"),     lists,                      QStringLiteral("rasterize"),
                        QStringLiteral("--dest"),     dest,                       QStringLiteral("--files-from"),
                        list};
    if (separator == '\0') args << QStringLiteral("--null");
    const auto split = RunCli(args);
    ASSERT_EQ(split.exitCode, 0) << split.err.constData();
    EXPECT_TRUE(QFileInfo::exists(lists + QStringLiteral("/complete")));
    QMap<int, QString> seen;
    QMap<QString, int> familyShard;
    for (int k = 1; k <= 7; ++k) {
      const QString path = lists + QStringLiteral("/shard-%1.list").arg(k);
      ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
      const auto entries = ListEntries(path, separator);
      for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        EXPECT_FALSE(seen.contains(it.key())) << "position " << it.key() << " twice";
        seen.insert(it.key(), it.value());
        const QString family = QFileInfo(it.value()).completeBaseName();
        EXPECT_EQ(familyShard.value(family, k), k) << family.toStdString() << " in two shards";
        familyShard.insert(family, k);
      }
    }
    ASSERT_EQ(seen.size(), listed.size()) << tag.toStdString();
    for (int i = 0; i < listed.size(); ++i) EXPECT_EQ(seen.value(i + 1), listed[i]) << tag.toStdString() << " " << i;
    EXPECT_GT(familyShard.size(), 7);  // families spread over the shards
    // Split again into the same folder: refused, the lists stay.
    const auto again = RunCli(args);
    EXPECT_NE(again.exitCode, 0);
    EXPECT_TRUE(again.err.contains("exists already")) << again.err.constData();
  }
  // More shards than inputs: the empty lists are shards with nothing to do.
  const QString two = WriteList(dir.filePath(QStringLiteral("two.list")), files.mid(0, 2));
  const QString lists = dir.filePath(QStringLiteral("two-lists"));
  const QString dest = dir.filePath(QStringLiteral("two-out"));
  ASSERT_EQ(RunCli({QStringLiteral("split-list"), QStringLiteral("--shards"), QStringLiteral("6"),
                    QStringLiteral("--into"), lists, QStringLiteral("rasterize"), QStringLiteral("--dest"), dest,
                    QStringLiteral("--files-from"), two})
                .exitCode,
            0);
  for (int k = 1; k <= 6; ++k) {
    const auto shard = RunCli({QStringLiteral("rasterize"), QStringLiteral("--dest"), dest,
                               QStringLiteral("--files-from"), lists + QStringLiteral("/shard-%1.list").arg(k),
                               QStringLiteral("--numbered-list"), QStringLiteral("--shard"),
                               QStringLiteral("%1/6").arg(k)});
    EXPECT_EQ(shard.exitCode, 0) << k << shard.err.constData();
  }
  EXPECT_EQ(Tree(dest).size(), 2);
}

// One run writes a journal at a time: a second run on it refuses with a
// clear message, or waits with --wait-lock and then finds everything done;
// the outputs are those of one run, without " (2)" copies. A drawing that
// hangs until the time limit keeps the first run busy meanwhile.
TEST(CliCluster, JournalIsLockedByTheRunThatWritesIt) {
  QTemporaryDir dir;
  const QStringList files = QStringList{Write(dir.path(), QStringLiteral("hangs.svg"), HangingSvg())} +
                            MakeFamilies(dir.filePath(QStringLiteral("in")), 3, 60);
  const QString list = WriteList(dir.filePath(QStringLiteral("list.txt")), files);
  const QStringList base = {QStringLiteral("rasterize"), QStringLiteral("--size"),       QStringLiteral("16x16"),
                            QStringLiteral("--size"),    QStringLiteral("8x8"),          QStringLiteral("--files-from"),
                            list,                        QStringLiteral("--jobs"),       QStringLiteral("1")};
  const QStringList quick = {QStringLiteral("--time-limit"), QStringLiteral("1")};
  const QString one = dir.filePath(QStringLiteral("one"));
  EXPECT_EQ(RunCli(base + quick + QStringList{QStringLiteral("--dest"), one}).exitCode, 1);

  const QString dest = dir.filePath(QStringLiteral("out"));
  const QString journal = dir.filePath(QStringLiteral("run.journal"));
  const QStringList args = base + QStringList{QStringLiteral("--dest"), dest, QStringLiteral("--journal"), journal};
  QProcess first;
  first.start(CliProgram(), args + QStringList{QStringLiteral("--time-limit"), QStringLiteral("10")});
  ASSERT_TRUE(first.waitForStarted());
  ASSERT_TRUE(WaitFor([&] { return first.state() != QProcess::Running || QFileInfo(journal).exists(); }));
  const auto refused = RunCli(args + quick);
  ASSERT_EQ(first.state(), QProcess::Running) << "the first run ended before the second one";
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.err.contains("another run is using this journal")) << refused.err.constData();
  EXPECT_TRUE(refused.out.isEmpty()) << refused.out.constData();

  QProcess waiting;
  waiting.start(CliProgram(), args + quick + QStringList{QStringLiteral("--wait-lock")});
  ASSERT_TRUE(waiting.waitForStarted());
  ASSERT_TRUE(first.waitForFinished(300000));
  EXPECT_EQ(first.exitCode(), 1) << first.readAllStandardError().constData();
  ASSERT_TRUE(waiting.waitForFinished(300000));
  const QByteArray waitErr = waiting.readAllStandardError();
  EXPECT_EQ(waiting.exitCode(), 1) << waitErr.constData();
  EXPECT_TRUE(waitErr.contains("waiting for the run using the journal")) << waitErr.constData();
  EXPECT_TRUE(waitErr.contains("180 input(s) already done by the journal")) << waitErr.constData();
  EXPECT_EQ(Tree(dest), Tree(one));
  const auto report = RunCli({QStringLiteral("report"), journal});
  EXPECT_TRUE(report.out.startsWith("180 input(s) done, 360 output(s) written, ")) << report.out.constData();
}

// A worker killed with SIGKILL (as the out-of-memory killer does) between two
// sizes of a drawing: the drawing runs again whole. Killed a second time, it
// fails whole (none of its outputs kept), the journal leaves it unfinished,
// and the run again makes the tree of one run.
TEST(CliCluster, WorkerKilledMidDrawingRunsItAgainWhole) {
  QTemporaryDir dir;
  for (const char* folder : {"in/a", "in/b"}) QDir().mkpath(dir.filePath(QString::fromLatin1(folder)));
  const QStringList files = {
      Write(dir.filePath(QStringLiteral("in/a")), QStringLiteral("x.svg"),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"><filter id=\"f\">"
            "<feTurbulence baseFrequency=\"0.05\" numOctaves=\"4\"/></filter>"
            "<rect width=\"100\" height=\"100\" filter=\"url(#f)\"/></svg>"),
      Write(dir.filePath(QStringLiteral("in/b")), QStringLiteral("y.svg"), FilledSvg("10", "12"))};
  const QStringList sizes = {QStringLiteral("rasterize"), QStringLiteral("--size"), QStringLiteral("8x8"),
                             QStringLiteral("--size"), QStringLiteral("1000x1000")};
  const QString one = dir.filePath(QStringLiteral("one"));
  ASSERT_EQ(RunCli(sizes + files + QStringList{QStringLiteral("--dest"), one}).exitCode, 0);
  const auto expected = Tree(one);
  ASSERT_EQ(expected.size(), 4);

  for (int kills : {1, 2}) {
    const QString base = dir.filePath(QStringLiteral("kills%1").arg(kills));
    const QString dest = base + QStringLiteral("/out");
    const QString journal = base + QStringLiteral("/run.journal");
    const QString tmp = base + QStringLiteral("/tmp");
    QDir().mkpath(tmp);
    const QStringList args = sizes + files + QStringList{QStringLiteral("--jobs"),    QStringLiteral("1"),
                                                         QStringLiteral("--dest"),    dest,
                                                         QStringLiteral("--journal"), journal};
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp);
    p.setProcessEnvironment(env);
    p.start(CliProgram(), args);
    ASSERT_TRUE(p.waitForStarted());
    // The first size is finished and the second begun when the batch's
    // temporary folder holds a finished file.
    const auto tempFiles = [&tmp] {
      int n = 0;
      for (const QString& batch : QDir(tmp).entryList({QStringLiteral("glyphora-batch-*")}, QDir::Dirs))
        n += QDir(tmp + QLatin1Char('/') + batch).entryList(QDir::Files).size();
      return n;
    };
    for (int k = 0; k < kills; ++k) {
      ASSERT_TRUE(WaitFor([&] { return p.state() != QProcess::Running || tempFiles() >= 2; }));
      ASSERT_EQ(p.state(), QProcess::Running) << "the run ended before kill " << k + 1;
      const QList<pid_t> workers = Children(p.processId());
      ASSERT_FALSE(workers.isEmpty());
      for (pid_t worker : workers) ::kill(worker, SIGKILL);
      // Its unfinished file goes with it before the drawing starts again.
      ASSERT_TRUE(WaitFor([&] { return p.state() != QProcess::Running || tempFiles() < 2; }));
    }
    ASSERT_TRUE(p.waitForFinished(300000));
    const QByteArray err = p.readAllStandardError();
    const auto got = Tree(dest);
    if (kills == 1) {
      EXPECT_EQ(p.exitCode(), 0) << err.constData();
      EXPECT_EQ(got, expected);
      continue;
    }
    EXPECT_EQ(p.exitCode(), 1) << err.constData();
    EXPECT_TRUE(err.contains("The worker was stopped")) << err.constData();
    // Nothing of the killed drawing.
    EXPECT_EQ(got.keys(), (QStringList{"y (2).png", "y.png"}));
    const auto report = RunCli({QStringLiteral("report"), journal});
    EXPECT_TRUE(report.out.startsWith("1 input(s) done, 2 output(s) written, 1 failed, 0 unfinished\n"))
        << report.out.constData();
    const auto again = RunCli(args);
    EXPECT_EQ(again.exitCode, 0) << again.err.constData();
    EXPECT_TRUE(again.err.contains("1 input(s) already done by the journal")) << again.err.constData();
    EXPECT_EQ(Tree(dest), expected);
    const auto final = RunCli({QStringLiteral("report"), journal});
    EXPECT_EQ(final.out, QByteArray("2 input(s) done, 4 output(s) written, 0 failed, 0 unfinished\n"));
  }
}

// A run killed outright leaves its temporary folder; the next run on the
// machine removes it, and leaves the folder of a process still alive.
TEST(CliCluster, NextRunRemovesTheTemporaryFolderOfAKilledRun) {
  QTemporaryDir dir;
  const QStringList files = MakeFamilies(dir.filePath(QStringLiteral("in")), 2, 40);
  const QString tmp = dir.filePath(QStringLiteral("tmp"));
  QDir().mkpath(tmp);
  QString host = QSysInfo::machineHostName();
  for (QChar& c : host)
    if (!c.isLetterOrNumber() && c != QLatin1Char('.')) c = QLatin1Char('_');
  const QString alive = QStringLiteral("glyphora-batch-%1-%2-keep").arg(host.left(64)).arg(::getpid());
  QDir(tmp).mkdir(alive);
  const auto batchFolders = [&tmp] {
    return QDir(tmp).entryList({QStringLiteral("glyphora-batch-*")}, QDir::Dirs);
  };
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TMPDIR"), tmp);
  p.setProcessEnvironment(env);
  p.start(CliProgram(), QStringList{QStringLiteral("rasterize"), QStringLiteral("--jobs"), QStringLiteral("2"),
                                    QStringLiteral("--dest"), dir.filePath(QStringLiteral("out"))} +
                            files);
  ASSERT_TRUE(p.waitForStarted());
  ASSERT_TRUE(WaitFor([&] { return p.state() != QProcess::Running || batchFolders().size() == 2; }));
  ASSERT_EQ(p.state(), QProcess::Running) << "the run ended before the kill";
  const QList<pid_t> workers = Children(p.processId());
  ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
  for (pid_t worker : workers) ::kill(worker, SIGKILL);
  p.waitForFinished();
  ASSERT_EQ(batchFolders().size(), 2);
  const auto next = testutil::Run(CliProgram(),
                                  {QStringLiteral("rasterize"), QStringLiteral("--dest"),
                                   dir.filePath(QStringLiteral("next")), files[0], files[1]},
                                  120000, {QStringLiteral("TMPDIR=") + tmp});
  EXPECT_EQ(next.exitCode, 0) << next.err.constData();
  EXPECT_EQ(batchFolders(), QStringList{alive});
}

// --retry-failed: an input the journal shows with one output failed (here its
// large size passed the time limit) runs again whole, its committed output
// removed first, and the batch ends as one run without the failure.
TEST(CliCluster, RetryFailedRunsAPartlyFailedInputAgainWhole) {
  QTemporaryDir dir;
  const QStringList files = {
      Write(dir.path(), QStringLiteral("slow.svg"),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"><filter id=\"f\">"
            "<feTurbulence baseFrequency=\"0.05\" numOctaves=\"6\"/></filter>"
            "<rect width=\"100\" height=\"100\" filter=\"url(#f)\"/></svg>"),
      Write(dir.path(), QStringLiteral("quick.svg"), FilledSvg("10", "12"))};
  const QStringList sizes = {QStringLiteral("rasterize"), QStringLiteral("--size"), QStringLiteral("8x8"),
                             QStringLiteral("--size"), QStringLiteral("3000x3000"), QStringLiteral("--jobs"),
                             QStringLiteral("1")};
  const QString one = dir.filePath(QStringLiteral("one"));
  ASSERT_EQ(RunCli(sizes + files + QStringList{QStringLiteral("--dest"), one}).exitCode, 0);
  const QString dest = dir.filePath(QStringLiteral("out"));
  const QString journal = dir.filePath(QStringLiteral("run.journal"));
  const QStringList args = sizes + files + QStringList{QStringLiteral("--dest"), dest, QStringLiteral("--journal"), journal};
  // The large size of the slow drawing takes several times the limit; the
  // quick one's fits (a machine loaded past that only makes both fail).
  const auto limited = RunCli(args + QStringList{QStringLiteral("--time-limit"), QStringLiteral("2")});
  ASSERT_EQ(limited.exitCode, 1) << limited.err.constData();
  EXPECT_TRUE(limited.err.contains("time limit")) << limited.err.constData();
  const auto partial = Tree(dest);
  EXPECT_TRUE(partial.contains(QStringLiteral("slow.png")));
  EXPECT_FALSE(partial.contains(QStringLiteral("slow (2).png")));
  // Without --retry-failed the input counts as done.
  const auto plain = RunCli(args);
  EXPECT_TRUE(plain.err.contains("2 input(s) already done by the journal")) << plain.err.constData();
  const auto retried = RunCli(args + QStringList{QStringLiteral("--retry-failed")});
  EXPECT_EQ(retried.exitCode, 0) << retried.err.constData();
  EXPECT_TRUE(retried.err.contains("input(s) with a failed output run again")) << retried.err.constData();
  EXPECT_EQ(Tree(dest), Tree(one));
  const auto report = RunCli({QStringLiteral("report"), journal});
  EXPECT_EQ(report.out, QByteArray("2 input(s) done, 4 output(s) written, 0 failed, 0 unfinished\n"));
}

// --retry-failed removes only the outputs that are still the batch's: one the
// user has replaced since (another size or time than its "ok" record) stays.
TEST(CliCluster, RetryFailedLeavesAReplacedOutputAlone) {
  QTemporaryDir dir;
  const QStringList files = {
      Write(dir.path(), QStringLiteral("slow.svg"),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"><filter id=\"f\">"
            "<feTurbulence baseFrequency=\"0.05\" numOctaves=\"6\"/></filter>"
            "<rect width=\"100\" height=\"100\" filter=\"url(#f)\"/></svg>")};
  const QString dest = dir.filePath(QStringLiteral("out"));
  const QString journal = dir.filePath(QStringLiteral("run.journal"));
  const QStringList args = QStringList{QStringLiteral("rasterize"), QStringLiteral("--size"), QStringLiteral("8x8"),
                                       QStringLiteral("--size"), QStringLiteral("3000x3000")} +
                           files +
                           QStringList{QStringLiteral("--dest"), dest, QStringLiteral("--journal"), journal};
  const auto limited = RunCli(args + QStringList{QStringLiteral("--time-limit"), QStringLiteral("2")});
  ASSERT_EQ(limited.exitCode, 1) << limited.err.constData();
  const QString mine = dest + QStringLiteral("/slow.png");
  ASSERT_TRUE(QFileInfo::exists(mine));
  {
    QFile f(mine);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("the user's own picture");
  }
  const auto retried = RunCli(args + QStringList{QStringLiteral("--retry-failed")});
  EXPECT_EQ(retried.exitCode, 0) << retried.err.constData();
  EXPECT_EQ(testutil::ReadFile(mine), QByteArray("the user's own picture"));
  const auto got = Tree(dest);
  EXPECT_EQ(got.size(), 3) << QStringList(got.keys()).join(QLatin1Char(' ')).toStdString();
}
