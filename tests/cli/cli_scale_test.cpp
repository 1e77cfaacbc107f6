// glyphora-cli past one machine: input lists, shards that write the names of
// one run, mirrored trees, and journals that survive SIGKILL. Real processes.
#include "raster_fixtures.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

using namespace rasterfix;

namespace {

// The command under test, taken from the test build's bin folder.
QString CliProgram() { return testutil::BinDir() + QStringLiteral("/glyphora-cli"); }

// Every run in this file asks for two sizes, 24x24 and then 8x8, so each input gives two outputs
// with one base name. The caller's arguments are added after them.
QStringList Rasterize(const QStringList& more) {
  return QStringList{QStringLiteral("rasterize"), QStringLiteral("--size"), QStringLiteral("24x24"),
                     QStringLiteral("--size"), QStringLiteral("8x8")} +
         more;
}

// Runs the command with the given bytes on its standard input. It allows 10 s to start and 180 s
// to finish. If the command does not start, the ProcessResult is returned as default-constructed.
testutil::ProcessResult Cli(const QStringList& args, const QByteArray& input = {}) {
  QProcess p;
  p.start(CliProgram(), args);
  testutil::ProcessResult r;
  if (!p.waitForStarted(10000)) return r;
  p.write(input);
  // Closing the channel even when input is empty gives the command end of input, so "--files-from
  // -" does not wait forever.
  p.closeWriteChannel();
  p.waitForFinished(180000);
  // A crash is recorded apart from the exit code, which has no meaning after a crash exit.
  r.crashed = p.exitStatus() == QProcess::CrashExit;
  r.exitCode = p.exitCode();
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

// Drawings whose outputs share names: the same base name in several folders,
// and several sizes per drawing, so a run must number them " (2)", " (3)"...
QStringList MakeDrawings(const QString& root, int folders, int names) {
  // Makes folders × names drawings. Folder f is root/d(f%3)/e(f), and each folder holds icon0 to
  // icon(names-1). With 6 folders, d0 holds e0 and e3.
  QStringList files;
  const char* colours[] = {"#ff0000", "#00ff00", "#0000ff", "#808000"};
  for (int f = 0; f < folders; ++f) {
    const QString folder = root + QStringLiteral("/d%1/e%2").arg(f % 3).arg(f);
    QDir().mkpath(folder);
    // Width 10+n and height 12+f give each drawing its own size, and the colour cycles through
    // four values by (n+f)%4. Outputs with the same name therefore differ in bytes, which makes a
    // mix-up show.
    for (int n = 0; n < names; ++n)
      files << Write(folder, QStringLiteral("icon%1.svg").arg(n),
                     FilledSvg(QByteArray::number(10 + n), QByteArray::number(12 + f), colours[(n + f) % 4]));
  }
  return files;
}

QString WriteList(const QString& path, const QStringList& files, char separator = '\n') {
  QByteArray bytes;
  // Names are written in the file-system encoding with the separator after every one, the last
  // included; '\0' makes a list for --null.
  for (const QString& f : files) bytes += QFile::encodeName(f) + separator;
  testutil::WriteFile(path, bytes);
  return path;
}

// Input -> output names (relative to Dest) of the "ok" records of journals.
QMap<QString, QStringList> Pairs(const QStringList& journals, const QString& dest) {
  QMap<QString, QStringList> pairs;
  for (const QString& j : journals) {
    for (const QByteArray& line : testutil::ReadFile(j).split('\n')) {
      // A blank or cut-off line parses to an empty object. Its "e" matches nothing, so it is
      // skipped.
      const QJsonObject r = QJsonDocument::fromJson(line).object();
      // The outputs of each input are kept in journal order and relative to dest. Reading several
      // journals into one map lets the records of all the shards be compared with one run.
      if (r.value(QStringLiteral("e")).toString() == QLatin1String("ok"))
        pairs[r.value(QStringLiteral("in")).toString()]
            << QDir(dest).relativeFilePath(r.value(QStringLiteral("out")).toString());
    }
  }
  return pairs;
}

// Input -> the names its "names" record announced before its commit.
QMap<QString, QStringList> Announced(const QString& journal) {
  QMap<QString, QStringList> names;
  for (const QByteArray& line : testutil::ReadFile(journal).split('\n')) {
    const QJsonObject r = QJsonDocument::fromJson(line).object();
    // Only "names" records are kept. The names stay as absolute paths, unlike in Pairs.
    if (r.value(QStringLiteral("e")).toString() != QLatin1String("names")) continue;
    QStringList& list = names[r.value(QStringLiteral("in")).toString()];
    // Several "names" records for one input add to one list.
    for (const QJsonValue& v : r.value(QStringLiteral("names")).toArray()) list << v.toString();
  }
  return names;
}

// Processes Pid started (its workers).
QList<pid_t> Children(qint64 pid) {
  QList<pid_t> kids;
  // Linux only: each thread in /proc/<pid>/task has a "children" file of child pids split by
  // spaces. The lists of all the threads are joined together.
  for (const QString& task :
       QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    for (const QByteArray& kid :
         testutil::ReadFile(QStringLiteral("/proc/%1/task/%2/children").arg(pid).arg(task)).split(' '))
      if (!kid.trimmed().isEmpty()) kids << static_cast<pid_t>(kid.trimmed().toInt());
  return kids;
}

}  // namespace

TEST(CliScale, ListsFromFileNulAndStandardInputBesidePaths) {
  QTemporaryDir dir;
  const QStringList files = MakeDrawings(dir.path(), 1, 3);
  // A name holding a line break, which only a NUL-separated list can carry.
  const QString odd = Write(dir.path(), QStringLiteral("odd\nname.svg"), FilledSvg("5", "5"));
  struct Case {
    const char* name;
    QStringList args;
    QByteArray stdinBytes;
    QStringList expected;  // output base names, in order
  } cases[] = {
      {"lines, CRLF and blank lines",
       {QStringLiteral("--files-from"),
        WriteList(dir.filePath(QStringLiteral("l.txt")), {files[2] + '\r', {}, files[0]})},
       {},
       {"icon2.png", "icon2 (2).png", "icon0.png", "icon0 (2).png"}},
      {"NUL separated, a name with a line break",
       {QStringLiteral("--null"), QStringLiteral("--files-from"),
        WriteList(dir.filePath(QStringLiteral("n.lst")), {odd, files[1]}, '\0')},
       {},
       // A line break in a name is written "\n", so each output keeps its one line.
       {"odd\\nname.png", "odd\\nname (2).png", "icon1.png", "icon1 (2).png"}},
      {"standard input after a PATH argument",
       {files[1], QStringLiteral("--files-from"), QStringLiteral("-")},
       QFile::encodeName(files[0]) + '\n',
       {"icon1.png", "icon1 (2).png", "icon0.png", "icon0 (2).png"}},
  };
  int n = 0;
  // Each case writes to its own destination folder (out0, out1, ...), so the outputs are not
  // numbered across cases.
  for (const Case& c : cases) {
    const QString dest = dir.filePath(QStringLiteral("out%1").arg(n++));
    // The bytes on standard input are used only by the case that reads the list from "-".
    const auto r = Cli(Rasterize(QStringList{QStringLiteral("--dest"), dest} + c.args), c.stdinBytes);
    EXPECT_EQ(r.exitCode, 0) << c.name << r.err.constData();
    QStringList got;
    // Output is split on "dest/" instead of on line breaks. The line break ending each piece is
    // cut off with chopped(1), which leaves the base names in order.
    for (const QString& line : QString::fromUtf8(r.out).split(dest + QLatin1Char('/'), Qt::SkipEmptyParts))
      got << line.chopped(1);
    EXPECT_EQ(got, c.expected) << c.name;
  }
  // Each of these is a usage error: --null without a list, a shard index above the count, shard 0,
  // a shard that is not N/M, and --keep-tree as given here.
  for (const QStringList& args : {QStringList{"--null", files[0]}, QStringList{"--shard", "5/4", files[0]},
                                  QStringList{"--shard", "0/2", files[0]}, QStringList{"--shard", "x", files[0]},
                                  QStringList{"--keep-tree", dir.path(), files[0]}})
    EXPECT_EQ(Cli(Rasterize(args)).exitCode, 2) << args.join(' ').toStdString();
  // A list file that does not exist is a run error, exit 1, and the message names the file.
  const auto missing = Cli(Rasterize({QStringLiteral("--files-from"), dir.filePath(QStringLiteral("none.txt"))}));
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(missing.err.contains("none.txt")) << missing.err.constData();
}

// A run with two jobs sets the expected names and bytes. Then four shards of the same list run at
// once into one destination, and both their journals and their files must match it.
TEST(CliScale, FourShardsAtOnceWriteTheNamesAndBytesOfOneRun) {
  QTemporaryDir dir;
  // 6 folders × 8 names = 48 drawings, so 96 outputs.
  const QStringList files = MakeDrawings(dir.filePath(QStringLiteral("in")), 6, 8);
  const QString list = WriteList(dir.filePath(QStringLiteral("list.txt")), files);
  const QString one = dir.filePath(QStringLiteral("one"));
  const auto whole = Cli(Rasterize({QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("--files-from"), list,
                                    QStringLiteral("--dest"), one, QStringLiteral("--journal"),
                                    dir.filePath(QStringLiteral("one.journal"))}));
  ASSERT_EQ(whole.exitCode, 0) << whole.err.constData();

  const QString many = dir.filePath(QStringLiteral("many"));
  QProcess shards[4];
  QStringList journals;
  // All four shards are started before any is waited on, so they really run side by side.
  for (int k = 0; k < 4; ++k) {
    journals << dir.filePath(QStringLiteral("shard%1.journal").arg(k + 1));
    shards[k].start(CliProgram(),
                    Rasterize({QStringLiteral("--jobs"), QStringLiteral("1"), QStringLiteral("--shard"),
                               QStringLiteral("%1/4").arg(k + 1), QStringLiteral("--files-from"), list,
                               QStringLiteral("--dest"), many, QStringLiteral("--journal"), journals[k]}));
  }
  int busyShards = 0;
  for (QProcess& p : shards) {
    ASSERT_TRUE(p.waitForFinished(180000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    // A shard that wrote nothing prints nothing on standard output. That is how the shards doing
    // work are counted.
    busyShards += p.readAllStandardOutput().isEmpty() ? 0 : 1;
  }
  EXPECT_GE(busyShards, 2);  // the families really were spread
  const auto pairs = Pairs({dir.filePath(QStringLiteral("one.journal"))}, one);
  // Every input has one entry in the single run's journal.
  EXPECT_EQ(pairs.size(), files.size());
  // Put together, the shard journals give every input the same output names as the single run.
  EXPECT_EQ(Pairs(journals, many), pairs);
  const auto expected = Tree(one);
  // 48 inputs × 2 sizes = 96 files.
  EXPECT_EQ(expected.size(), files.size() * 2);
  // icon3 occurs in 6 folders at 2 sizes, so 12 outputs share its base name and the last must be
  // numbered (12).
  EXPECT_TRUE(expected.contains(QStringLiteral("icon3 (12).png")));
  EXPECT_EQ(Tree(many), expected);

  // report takes several journals and adds them up as one run.
  const auto report = Cli(QStringList{QStringLiteral("report")} + journals);
  EXPECT_EQ(report.exitCode, 0);
  EXPECT_TRUE(report.out.startsWith("48 input(s) done, 96 output(s) written, 0 failed, 0 unfinished\n"))
      << report.out.constData();
}

TEST(CliScale, KeepTreeMirrorsFoldersAndRefusesInputsOutsideIt) {
  QTemporaryDir dir;
  const QString root = dir.filePath(QStringLiteral("in"));
  // 2 folders × 1 name: in/d0/e0/icon0.svg and in/d1/e1/icon0.svg.
  const QStringList files = MakeDrawings(root, 2, 1);
  const QString outside = Write(dir.path(), QStringLiteral("stray.svg"), FilledSvg("5", "5"));
  const QString dest = dir.filePath(QStringLiteral("out"));
  // root is both the tree to mirror and an input to scan. stray.svg lies outside root.
  const auto r = Cli(Rasterize({QStringLiteral("--keep-tree"), root, QStringLiteral("--dest"), dest, root, outside}));
  // The stray input fails the run with exit 1, but the inputs inside the tree are still written.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("stray.svg: not inside")) << r.err.constData();
  // Each mirrored folder numbers its own outputs, so both start again at icon0.png and " (2)". The
  // keys are sorted, and " (2)" comes first because a space sorts before ".".
  EXPECT_EQ(Tree(dest).keys(),
            (QStringList{"d0/e0/icon0 (2).png", "d0/e0/icon0.png", "d1/e1/icon0 (2).png", "d1/e1/icon0.png"}));
}

TEST(CliScale, JournalRunKilledAnyMomentLeavesEveryOutputOnce) {
  QTemporaryDir dir;
  // 5 folders × 40 names = 200 drawings, 400 outputs.
  const QStringList files = MakeDrawings(dir.filePath(QStringLiteral("in")), 5, 40);
  const QString list = WriteList(dir.filePath(QStringLiteral("list.txt")), files);
  const QString one = dir.filePath(QStringLiteral("one"));
  // A run without a journal or interruption gives the expected tree.
  ASSERT_EQ(Cli(Rasterize({QStringLiteral("--files-from"), list, QStringLiteral("--dest"), one})).exitCode, 0);
  const auto expected = Tree(one);

  // Killed twice at different depths, then left to finish.
  const QString dest = dir.filePath(QStringLiteral("out"));
  const QString journal = dir.filePath(QStringLiteral("run.journal"));
  const QStringList args = Rasterize({QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("--files-from"),
                                      list, QStringLiteral("--dest"), dest, QStringLiteral("--journal"), journal});
  int kills = 0;
  // Two attempts share the journal and destination. Each one is killed once its journal holds 30,
  // then 120, "ok" records, so the second attempt starts by resuming the first.
  for (int killAfter : {30, 120}) {
    QProcess p;
    p.start(CliProgram(), args);
    ASSERT_TRUE(p.waitForStarted());
    QElapsedTimer t;
    t.start();
    // Polls every 2 ms, for at most 60 s, by counting the compact text of an "ok" record in the
    // whole journal.
    while (p.state() == QProcess::Running && t.elapsed() < 60000 &&
           testutil::ReadFile(journal).count("\"e\":\"ok\"") < killAfter)
      QThread::msleep(2);
    // A run that already ended is not killed, and then the count falls short of two.
    if (p.state() == QProcess::Running) {
      ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
      ++kills;
    }
    p.waitForFinished();
  }
  // Both attempts must have been cut off, or no resume after SIGKILL was tested.
  EXPECT_EQ(kills, 2);
  const auto last = Cli(args);
  EXPECT_EQ(last.exitCode, 0) << last.err.constData();
  // The last run must skip inputs that the journal records as done.
  EXPECT_TRUE(last.err.contains("already done by the journal")) << last.err.constData();
  const auto got = Tree(dest);
  EXPECT_EQ(got.keys(), expected.keys());
  // Same names and bytes as the run without interruption: no output is duplicated, renumbered or
  // half written.
  EXPECT_EQ(got, expected);
  for (auto it = got.cbegin(); it != got.cend(); ++it)
    EXPECT_FALSE(QImage::fromData(it.value()).isNull()) << it.key().toStdString();
  const auto report = Cli({QStringLiteral("report"), journal});
  // Across all attempts the journal counts each of the 200 inputs once, and 400 outputs.
  EXPECT_TRUE(report.out.startsWith("200 input(s) done, 400 output(s) written, 0 failed, 0 unfinished\n"))
      << report.out.constData();
}

// Names with quotes, backslashes, control characters and any Unicode come
// back from the journal as they went in: the run again finds every input done
// and every recorded output where it is.
TEST(CliScale, JournalKeepsNamesOfAnyCharacters) {
  QTemporaryDir dir;
  QStringList files;
  // The names hold a quote and a backslash, a line break, a tab and a control character, and
  // multi-byte UTF-8 characters. All of these need escaping in a JSON journal.
  for (const QString& name : {QStringLiteral("q\"uote\\back"), QStringLiteral("line\nbreak\ttab\x01"),
                              QString::fromUtf8("caf\xc3\xa9 \xf0\x9f\x98\x80")})
    files << Write(dir.path(), name + QStringLiteral(".svg"), FilledSvg("5", "5"));
  const QString dest = dir.filePath(QStringLiteral("out"));
  const QString journal = dir.filePath(QStringLiteral("j"));
  const QStringList args =
      Rasterize(files + QStringList{QStringLiteral("--dest"), dest, QStringLiteral("--journal"), journal});
  ASSERT_EQ(Cli(args).exitCode, 0);
  // The same arguments again: all three inputs are found done, and nothing is written.
  const auto again = Cli(args);
  EXPECT_TRUE(again.err.contains("3 input(s) already done by the journal")) << again.err.constData();
  EXPECT_TRUE(again.out.isEmpty()) << again.out.constData();
  const auto pairs = Pairs({journal}, dest);
  const auto tree = Tree(dest);
  // 3 inputs × 2 sizes = 6 files.
  EXPECT_EQ(tree.size(), 6);
  ASSERT_EQ(pairs.size(), files.size());
  for (const QString& file : files) {
    // Every recorded output name must match a file that exists, so the names read back from the
    // journal equal those on disk.
    EXPECT_EQ(pairs.value(file).size(), 2) << file.toStdString();
    for (const QString& out : pairs.value(file)) EXPECT_TRUE(tree.contains(out)) << out.toStdString();
  }
}

TEST(CliScale, ResumeRemovesAnOutputCutOffMidCommitAndRetakesItsName) {
  QTemporaryDir dir;
  const QStringList files = MakeDrawings(dir.filePath(QStringLiteral("in")), 2, 1);
  const QString dest = dir.filePath(QStringLiteral("out"));
  QDir().mkpath(dest);
  // The first input got its names recorded, then the run died while its
  // first output was half copied and unrecorded; the user's own file stays.
  testutil::WriteFile(dest + QStringLiteral("/icon0.png"), "half");
  // A file outside the announced names, so it is the user's own and must survive.
  testutil::WriteFile(dest + QStringLiteral("/icon0 (3).png"), "mine");
  const QString journal = dir.filePath(QStringLiteral("j"));
  // The journal written here has a header with dest and cwd, a "names" record giving files[0]
  // icon0.png and icon0 (2).png, and an "ok" record cut off in the middle. "t" is the current time
  // in nanoseconds (ms × 1000000).
  testutil::WriteFile(journal, "{\"e\":\"journal\",\"v\":2,\"dest\":\"" + dest.toUtf8() + "\",\"cwd\":\"" +
                                   QDir::currentPath().toUtf8() + "\"}\n{\"e\":\"names\",\"in\":\"" +
                                   files[0].toUtf8() + "\",\"names\":[\"" + dest.toUtf8() + "/icon0.png\",\"" +
                                   dest.toUtf8() + "/icon0 (2).png\"],\"t\":\"" +
                                   QByteArray::number(QDateTime::currentMSecsSinceEpoch() * 1000000) +
                                   "\"}\n{\"e\":\"ok\",\"in");
  // An input whose names were announced but never committed counts as unfinished and makes report
  // exit 1.
  const auto cutOff = Cli({QStringLiteral("report"), journal});
  EXPECT_EQ(cutOff.exitCode, 1);
  EXPECT_EQ(cutOff.out, QByteArray("0 input(s) done, 0 output(s) written, 0 failed, 1 unfinished\n"));
  // gone.svg is never created, so both its sizes fail.
  const QString junk = dir.filePath(QStringLiteral("gone.svg"));
  const auto r =
      Cli(Rasterize({QStringLiteral("--journal"), journal, QStringLiteral("--dest"), dest, files[0], files[1], junk}));
  EXPECT_EQ(r.exitCode, 1) << r.err.constData();
  // Only icon0.png existed under the announced names, so exactly one file is removed. The user's
  // icon0 (3).png was never announced.
  EXPECT_TRUE(r.err.contains("1 output(s) of a run cut off mid-commit removed")) << r.err.constData();
  const auto tree = Tree(dest);
  // files[0] takes back icon0.png and icon0 (2).png. files[1], also named icon0, skips the user's
  // (3) and takes (4) and (5).
  EXPECT_EQ(tree.keys(),
            (QStringList{"icon0 (2).png", "icon0 (3).png", "icon0 (4).png", "icon0 (5).png", "icon0.png"}));
  EXPECT_EQ(tree.value(QStringLiteral("icon0 (3).png")), QByteArray("mine"));
  // The removed file was written again as a real image in place of the cut-off bytes.
  EXPECT_FALSE(QImage::fromData(tree.value(QStringLiteral("icon0.png"))).isNull());
  // The report: totals of the last attempts, then the failure with its reason.
  const auto report = Cli({QStringLiteral("report"), journal});
  EXPECT_EQ(report.exitCode, 1);
  const QStringList lines = QString::fromUtf8(report.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3) << report.out.constData();  // one failure per output size
  // files[0] is counted once, from its last attempt. The two failures are gone.svg's two sizes.
  EXPECT_EQ(lines[0], QStringLiteral("2 input(s) done, 4 output(s) written, 2 failed, 0 unfinished"));
  // Each failure line gives the input's path and then its reason.
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("failed: ") + junk + QStringLiteral(": "))) << lines[1].toStdString();
}

// A scheduler cancels a task by stopping the command and its workers at once
// (SIGTERM). Caught between two sizes of a drawing, the run must not count it
// done with one output: resumed, the batch has the names and bytes of one run.
TEST(CliScale, JournalRunStoppedWithItsWorkersMidDrawingResumesAsOneRun) {
  QTemporaryDir dir;
  // tmp becomes the run's TMPDIR, so the batch's temporary files can be watched there.
  for (const char* folder : {"in/a", "in/b", "tmp"}) QDir().mkpath(dir.filePath(QString::fromLatin1(folder)));
  // The big size of the first drawing takes a while: the stop comes then.
  const QStringList files = {
      Write(dir.filePath(QStringLiteral("in/a")), QStringLiteral("x.svg"),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"><filter id=\"f\">"
            "<feTurbulence baseFrequency=\"0.05\" numOctaves=\"4\"/></filter>"
            "<rect width=\"100\" height=\"100\" filter=\"url(#f)\"/></svg>"),
      Write(dir.filePath(QStringLiteral("in/b")), QStringLiteral("x.svg"), FilledSvg("10", "12"))};
  const QStringList sizes = {QStringLiteral("rasterize"), QStringLiteral("--size"), QStringLiteral("8x8"),
                             QStringLiteral("--size"), QStringLiteral("1000x1000")};
  const QString one = dir.filePath(QStringLiteral("one"));
  // A run without a journal sets the expected names and bytes.
  ASSERT_EQ(Cli(sizes + files + QStringList{QStringLiteral("--dest"), one}).exitCode, 0);

  const QString dest = dir.filePath(QStringLiteral("out"));
  const QString journal = dir.filePath(QStringLiteral("run.journal"));
  // One job renders the drawings one at a time in the order given, so the first drawing is the one
  // caught.
  const QStringList args = sizes + files + QStringList{QStringLiteral("--jobs"),    QStringLiteral("1"),
                                                       QStringLiteral("--dest"),    dest,
                                                       QStringLiteral("--journal"), journal};
  const QString tmp = dir.filePath(QStringLiteral("tmp"));
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TMPDIR"), tmp);
  p.setProcessEnvironment(env);
  p.start(CliProgram(), args);
  ASSERT_TRUE(p.waitForStarted());
  // The first size is finished and the second begun when the batch's
  // temporary folder holds two files.
  const auto tempFiles = [&tmp] {
    int n = 0;
    for (const QString& batch : QDir(tmp).entryList({QStringLiteral("glyphora-batch-*")}, QDir::Dirs))
      n += QDir(tmp + QLatin1Char('/') + batch).entryList(QDir::Files).size();
    return n;
  };
  QElapsedTimer t;
  t.start();
  while (p.state() == QProcess::Running && tempFiles() < 2 && t.elapsed() < 60000) QThread::usleep(500);
  ASSERT_EQ(p.state(), QProcess::Running) << "the run ended before the stop";
  // The worker pids are read before the stop so each can be sent SIGTERM at once with the command.
  const QList<pid_t> workers = Children(p.processId());
  ASSERT_FALSE(workers.isEmpty());
  ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
  for (pid_t worker : workers) ::kill(worker, SIGTERM);
  ASSERT_TRUE(p.waitForFinished(60000));
  // 143 is 128 plus 15, the number of SIGTERM.
  EXPECT_EQ(p.exitCode(), 143) << p.readAllStandardError().constData();

  // The same arguments and journal resume the run after the stop.
  const auto again = Cli(args);
  EXPECT_EQ(again.exitCode, 0) << again.err.constData();
  const auto expected = Tree(one);
  // 2 drawings × 2 sizes.
  EXPECT_EQ(expected.size(), 4);
  // Both drawings named x.svg keep the single run's numbering, so the drawing that was caught was
  // made again in full and not counted done with only its 8x8 output.
  EXPECT_EQ(Tree(dest), expected);
  const auto report = Cli({QStringLiteral("report"), journal});
  EXPECT_EQ(report.out, QByteArray("2 input(s) done, 4 output(s) written, 0 failed, 0 unfinished\n"))
      << report.out.constData();
}

// What the journal announces before a commit are the names the outputs then
// take, whatever the name pattern and the existing-file policy; and a run
// resumed after an input of a family treats that input's outputs as the
// batch's own, as one run does (never skipped or replaced).
TEST(CliScale, JournalFollowsTheNamePatternAndTheExistingFilePolicy) {
  QTemporaryDir dir;
  // Both drawings are called icon0, so their outputs share base names and must be numbered as one
  // family.
  const QStringList files = MakeDrawings(dir.filePath(QStringLiteral("in")), 2, 1);  // one family
  struct Case {
    const char* name;
    QStringList options;
    QString existing;  // a file of the user's in the destination
  } cases[] = {
      {"pattern", {QStringLiteral("--name"), QStringLiteral("{name}-{width}")}, {}},
      {"pattern, skip",
       {QStringLiteral("--name"), QStringLiteral("{name}-{width}"), QStringLiteral("--existing"),
        QStringLiteral("skip")},
       QStringLiteral("icon0-24.png")},
      {"replace", {QStringLiteral("--existing"), QStringLiteral("replace")}, QStringLiteral("icon0.png")},
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString base = dir.filePath(QString::number(n++));
    // Runs the case's options over the inputs given, into dest, with the journal given.
    const auto run = [&](const QString& dest, const QStringList& inputs, const QString& journal) {
      return Cli(Rasterize(c.options + inputs +
                           QStringList{QStringLiteral("--dest"), dest, QStringLiteral("--journal"), journal}));
    };
    // Creates the destination and, if the case has one, the user's file holding "mine" before the
    // run.
    const auto prepare = [&](const QString& dest) {
      QDir().mkpath(dest);
      if (!c.existing.isEmpty()) testutil::WriteFile(dest + QLatin1Char('/') + c.existing, "mine");
    };
    const QString one = base + QStringLiteral("/one");
    prepare(one);
    const QString journal = base + QStringLiteral("/one.journal");
    // A single run of both inputs gives the written names and the announced names to compare.
    ASSERT_EQ(run(one, files, journal).exitCode, 0) << c.name;
    const auto written = Pairs({journal}, one);
    const auto announced = Announced(journal);
    for (const QString& input : files) {
      QStringList expected;
      for (const QString& out : written.value(input))
        if (out != c.existing) expected << one + QLatin1Char('/') + out;  // a replaced file is no new name
      // The announced list must equal the new names in order and in number.
      EXPECT_EQ(announced.value(input), expected) << c.name << " " << input.toStdString();
    }
    // The first input alone, then the batch again: the second runs after
    // the first's outputs exist.
    const QString resumed = base + QStringLiteral("/resumed");
    prepare(resumed);
    const QString split = base + QStringLiteral("/split.journal");
    // The first input alone, with its own journal. The whole batch then runs with that journal, so
    // only the second input is rendered, next to the first's outputs.
    ASSERT_EQ(run(resumed, files.mid(0, 1), split).exitCode, 0) << c.name;
    const auto rest = run(resumed, files, split);
    EXPECT_EQ(rest.exitCode, 0) << c.name << rest.err.constData();
    // The resumed destination must match the single run in names and bytes, so the first input's
    // outputs were neither skipped over nor replaced as the user's files.
    EXPECT_EQ(Tree(resumed), Tree(one)) << c.name;
  }
}
