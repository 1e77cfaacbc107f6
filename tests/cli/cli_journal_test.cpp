// glyphora-cli journals, lists and shards against hostile or unlucky input:
// forged and moved journals, a full disk, FIFOs, devices and binary files,
// endless lists, names that are not UTF-8 and shards under any name pattern.
// Real processes.
#include "raster_fixtures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <filesystem>

using namespace rasterfix;

namespace {

QString CliProgram() { return testutil::BinDir() + QStringLiteral("/glyphora-cli"); }

struct Run {
  bool finished = false;  // within the time allowed
  int exitCode = -1;
  QByteArray out, err;
};

// glyphora-cli in Folder (empty: here), given Input on standard input; a run
// that does not end within TimeoutMs is killed and reported unfinished.
Run RunCli(const QStringList& args, const QString& folder = {}, int timeoutMs = 180000) {
  QProcess p;
  if (!folder.isEmpty()) p.setWorkingDirectory(folder);
  p.start(CliProgram(), args);
  Run r;
  if (!p.waitForStarted(10000)) return r;
  p.closeWriteChannel();
  r.finished = p.waitForFinished(timeoutMs);
  if (!r.finished) {
    p.kill();
    p.waitForFinished();
  }
  r.exitCode = p.exitCode();
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

QStringList Rasterize(const QStringList& more) {
  return QStringList{QStringLiteral("rasterize"), QStringLiteral("--size"), QStringLiteral("24x24"),
                     QStringLiteral("--size"), QStringLiteral("8x8")} +
         more;
}

// The files that differ between two trees: missing, extra or other bytes.
QStringList Differences(const QMap<QString, QByteArray>& got, const QMap<QString, QByteArray>& expected) {
  QStringList out;
  for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
    if (!got.contains(it.key()))
      out << QStringLiteral("missing ") + it.key();
    else if (got.value(it.key()) != it.value())
      out << QStringLiteral("other bytes ") + it.key();
  }
  for (auto it = got.cbegin(); it != got.cend(); ++it)
    if (!expected.contains(it.key())) out << QStringLiteral("extra ") + it.key();
  return out;
}

// N drawings of different sizes and colours (so that every output differs)
// in Folder, named d0.svg, d1.svg, ...
QStringList Drawings(const QString& folder, int n) {
  QDir().mkpath(folder);
  QStringList files;
  for (int i = 0; i < n; ++i) {
    const QByteArray colour = "#" + QByteArray::number(0x100000 + i * 0x3917, 16).right(6);
    files << Write(folder, QStringLiteral("d%1.svg").arg(i),
                   FilledSvg(QByteArray::number(10 + i % 7), QByteArray::number(11 + i % 5), colour));
  }
  return files;
}

QString WriteList(const QString& path, const QStringList& files) {
  QByteArray bytes;
  for (const QString& f : files) bytes += QFile::encodeName(f) + '\n';
  testutil::WriteFile(path, bytes);
  return path;
}

QByteArray JsonText(const QString& s) {
  QByteArray out = "\"";
  for (const char c : s.toUtf8()) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

// The header a run in Cwd into Dest writes first.
QByteArray Header(const QString& dest, const QString& cwd) {
  return "{\"e\":\"journal\",\"v\":2,\"dest\":" + JsonText(dest) + ",\"cwd\":" + JsonText(cwd) + "}\n";
}

QByteArray NamesRecord(const QString& input, const QStringList& names, const QByteArray& time) {
  QByteArray line = "{\"e\":\"names\",\"in\":" + JsonText(input) + ",\"names\":[";
  for (qsizetype i = 0; i < names.size(); ++i) line += (i ? "," : "") + JsonText(names[i]);
  return line + "]" + (time.isEmpty() ? QByteArray() : ",\"t\":\"" + time + "\"") + "}\n";
}

QByteArray NowNs() { return QByteArray::number(QDateTime::currentMSecsSinceEpoch() * 1000000); }

}  // namespace

// Records that name files the batch never wrote, in a journal of this very
// batch: outside the destination, of an input not in this run, with another
// size than recorded, announced after the file was made, without a time (a
// record of the old form), or through a symbolic link. Nothing of it goes.
TEST(CliJournal, ForgedRecordsDeleteNothing) {
  QTemporaryDir dir;
  const QString dest = dir.filePath(QStringLiteral("out"));
  QDir().mkpath(dest);
  const QStringList files = Drawings(dir.filePath(QStringLiteral("in")), 4);
  const QString outside = Write(dir.path(), QStringLiteral("precious.txt"), "outside the destination");
  QMap<QString, QByteArray> mine;
  for (const char* name : {"d0.png", "other.png", "d1.png", "d2.png", "d3.png"})
    mine[QString::fromLatin1(name)] = QByteArray("mine: ") + name;
  for (auto it = mine.cbegin(); it != mine.cend(); ++it) testutil::WriteFile(dest + '/' + it.key(), it.value());
  ASSERT_EQ(::symlink(outside.toUtf8().constData(), (dest + QStringLiteral("/d3 (2).png")).toUtf8().constData()), 0);
  const QString later = QByteArray::number((QDateTime::currentMSecsSinceEpoch() + 3600 * 1000) * 1000000);
  QByteArray journal = Header(dest, QDir::currentPath());
  journal += NamesRecord(files[0], {outside, dest + QStringLiteral("/../precious.txt")}, NowNs());
  journal += NamesRecord(dir.filePath(QStringLiteral("in/gone.svg")), {dest + QStringLiteral("/other.png")}, NowNs());
  journal += NamesRecord(files[1], {dest + QStringLiteral("/d1.png")}, NowNs()) + "{\"e\":\"ok\",\"in\":" +
             JsonText(files[1]) + ",\"out\":" + JsonText(dest + QStringLiteral("/d1.png")) + ",\"bytes\":999}\n";
  journal += NamesRecord(files[2], {dest + QStringLiteral("/d2.png")}, later.toUtf8());
  journal += NamesRecord(files[3], {dest + QStringLiteral("/d3.png"), dest + QStringLiteral("/d3 (2).png")}, {});
  const QString journalPath = Write(dir.path(), QStringLiteral("forged.journal"), journal);

  const auto r = RunCli(Rasterize(files + QStringList{QStringLiteral("--dest"), dest, QStringLiteral("--journal"),
                                                   journalPath}));
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_FALSE(r.err.contains("removed")) << r.err.constData();
  EXPECT_TRUE(r.err.contains("left alone")) << r.err.constData();
  EXPECT_EQ(testutil::ReadFile(outside), QByteArray("outside the destination"));
  EXPECT_TRUE(QFileInfo(dest + QStringLiteral("/d3 (2).png")).isSymLink());
  for (auto it = mine.cbegin(); it != mine.cend(); ++it)
    EXPECT_TRUE(testutil::ReadFile(dest + '/' + it.key()) == it.value()) << it.key().toStdString() << " changed";
  // The inputs still ran: numbered beside the files left alone (and the link).
  EXPECT_EQ(Tree(dest).size(), 5 + 1 + 4 * 2);
}

// A journal (with relative paths) taken to another folder and resumed there
// is refused with the reason: it would take that folder's outputs for its
// own, deleting them or skipping their inputs as done.
TEST(CliJournal, JournalMovedToAnotherFolderIsRefused) {
  QTemporaryDir dir;
  const QString first = dir.filePath(QStringLiteral("first"));
  const QString second = dir.filePath(QStringLiteral("second"));
  for (const QString& folder : {first, second}) {
    Drawings(folder, 2);
    QDir().mkpath(folder + QStringLiteral("/out"));
  }
  const QStringList args = Rasterize({QStringLiteral("d0.svg"), QStringLiteral("d1.svg"), QStringLiteral("--dest"),
                                      QStringLiteral("out"), QStringLiteral("--journal"), QStringLiteral("j")});
  ASSERT_EQ(RunCli(args, first).exitCode, 0);
  // Cut off as a kill leaves it: d1's names recorded, its end not.
  QByteArray cut;
  for (const QByteArray& line : testutil::ReadFile(first + QStringLiteral("/j")).split('\n')) {
    cut += line + '\n';
    if (line.contains("\"names\"") && line.contains("d1.svg")) break;
  }
  testutil::WriteFile(second + QStringLiteral("/j"), cut);
  const QByteArray theirs = "the second folder's own";
  for (const char* name : {"/out/d0.png", "/out/d1.png"}) testutil::WriteFile(second + QLatin1String(name), theirs);

  const auto r = RunCli(args, second);
  EXPECT_EQ(r.exitCode, 1) << r.err.constData();
  EXPECT_TRUE(r.err.contains("it belongs to a batch into")) << r.err.constData();
  EXPECT_TRUE(r.err.contains(first.toUtf8())) << r.err.constData();
  EXPECT_EQ(Tree(second + QStringLiteral("/out")).size(), 2);
  for (const char* name : {"/out/d0.png", "/out/d1.png"})
    EXPECT_TRUE(testutil::ReadFile(second + QLatin1String(name)) == theirs) << name << " changed";
  EXPECT_TRUE(testutil::ReadFile(second + QStringLiteral("/j")) == cut) << "the journal was appended to";

  // Another destination from the same folder is refused too.
  const auto other = RunCli(Rasterize({QStringLiteral("d0.svg"), QStringLiteral("--dest"), QStringLiteral("elsewhere"),
                                    QStringLiteral("--journal"), QStringLiteral("j")}),
                         first);
  EXPECT_EQ(other.exitCode, 1);
  EXPECT_TRUE(other.err.contains("it belongs to a batch into")) << other.err.constData();
}

// A journal that cannot be written (a full file system) stops the batch
// with the system's reason and a failure; once there is room, the run again
// finishes with the names and bytes of one run and no " (2)" copies.
TEST(CliJournal, JournalOnAFullFileSystemFailsAndResumesAsOneRun) {
  QTemporaryDir dir;
  const QString small = dir.filePath(QStringLiteral("small"));
  QDir().mkpath(small);
  if (::mount("tmpfs", small.toUtf8().constData(), "tmpfs", 0, "size=32k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  const auto unmount = qScopeGuard([&small] { ::umount2(small.toUtf8().constData(), MNT_DETACH); });
  // Room for about twenty records.
  const QString filler = small + QStringLiteral("/filler");
  testutil::WriteFile(filler, QByteArray(28 * 1024, 'x'));

  const QStringList files = Drawings(dir.filePath(QStringLiteral("in")), 60);
  const QString list = WriteList(dir.filePath(QStringLiteral("list")), files);
  const QString one = dir.filePath(QStringLiteral("one"));
  ASSERT_EQ(RunCli(Rasterize({QStringLiteral("--files-from"), list, QStringLiteral("--dest"), one})).exitCode, 0);

  const QString dest = dir.filePath(QStringLiteral("out"));
  const QStringList args =
      Rasterize({QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("--files-from"), list,
                 QStringLiteral("--dest"), dest, QStringLiteral("--journal"), small + QStringLiteral("/j")});
  const auto full = RunCli(args);
  EXPECT_NE(full.exitCode, 0) << full.err.constData();
  EXPECT_TRUE(full.err.contains("cannot write the journal")) << full.err.constData();
  EXPECT_TRUE(full.err.contains("No space left on device")) << full.err.constData();
  EXPECT_LT(Tree(dest).size(), files.size() * 2);

  QFile::remove(filler);
  const auto again = RunCli(args);
  EXPECT_EQ(again.exitCode, 0) << again.err.constData();
  EXPECT_EQ(Differences(Tree(dest), Tree(one)), QStringList());
}

// A journal, a list or a report given a FIFO, a device or a file that is
// no journal (binary, sparse) refuses it at once, never waiting in open(),
// and appends nothing to it.
TEST(CliJournal, FifosDevicesAndFilesThatAreNoJournalAreRefused) {
  QTemporaryDir dir;
  const QString drawing = Drawings(dir.filePath(QStringLiteral("in")), 1).first();
  const QString fifo = dir.filePath(QStringLiteral("fifo"));
  ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
  const QString binary = Write(dir.path(), QStringLiteral("binary"), QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10));
  const QString sparse = dir.filePath(QStringLiteral("sparse"));
  {
    QFile f(sparse);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(qint64(1) << 30));
  }
  const QString longLine = Write(dir.path(), QStringLiteral("long"), "{\"e\":\"done\",\"in\":\"" +
                                                                         QByteArray(70 * 1024, 'a') + "\"}\n");
  const QString dest = dir.filePath(QStringLiteral("out"));
  struct Case {
    const char* name;
    QStringList args;
    const char* message;
  } cases[] = {
      {"FIFO journal", Rasterize({drawing, "--dest", dest, "--journal", fifo}), "not a regular file"},
      {"device journal", Rasterize({drawing, "--dest", dest, "--journal", "/dev/zero"}), "not a regular file"},
      {"binary journal", Rasterize({drawing, "--dest", dest, "--journal", binary}), "is not a journal"},
      {"sparse journal", Rasterize({drawing, "--dest", dest, "--journal", sparse}), "longer than 65536 bytes"},
      {"journal with a long line", Rasterize({drawing, "--dest", dest, "--journal", longLine}), "longer than 65536"},
      {"FIFO list", Rasterize({"--dest", dest, "--files-from", fifo}), "not a regular file"},
      {"device list", Rasterize({"--dest", dest, "--files-from", "/dev/zero"}), "not a regular file"},
      {"FIFO report", {"report", fifo}, "not a regular file"},
      {"binary report", {"report", binary}, "is not a journal"},
  };
  for (const Case& c : cases) {
    const auto r = RunCli(c.args, {}, 30000);
    EXPECT_TRUE(r.finished) << c.name << ": still waiting after 30 s";
    EXPECT_EQ(r.exitCode, 1) << c.name << r.err.constData();
    EXPECT_TRUE(r.err.contains(c.message)) << c.name << ": " << r.err.constData();
  }
  EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("/d0.png")));
  EXPECT_EQ(QFileInfo(binary).size(), 10);
  EXPECT_EQ(QFileInfo(sparse).size(), qint64(1) << 30);
}

// An endless list on standard input: SIGINT or SIGTERM ends the command
// while it reads (128 + the signal), and a list entry without an end is
// refused once it passes 64 KB instead of growing without bound.
TEST(CliJournal, EndlessListOnStandardInputHonoursSignalsAndBoundsMemory) {
  QTemporaryDir dir;
  const QString drawing = Drawings(dir.filePath(QStringLiteral("in")), 1).first();
  const QString dest = dir.filePath(QStringLiteral("out"));
  for (int sig : {SIGINT, SIGTERM}) {
    QProcess p;
    p.start(CliProgram(), Rasterize({QStringLiteral("--dest"), dest, QStringLiteral("--files-from"),
                                     QStringLiteral("-"), QStringLiteral("--shard"), QStringLiteral("1/4")}));
    ASSERT_TRUE(p.waitForStarted());
    // The list goes on (and on): some lines, then nothing more for now.
    for (int i = 0; i < 1000; ++i) p.write(QFile::encodeName(drawing) + '\n');
    ASSERT_TRUE(p.waitForBytesWritten(10000));
    // The signal is meant for the reading: sent once the command catches it.
    const QString status = QStringLiteral("/proc/%1/status").arg(p.processId());
    const auto catches = [&] {
      for (const QByteArray& line : testutil::ReadFile(status).split('\n'))
        if (line.startsWith("SigCgt:")) return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (sig - 1)) & 1;
      return 0ULL;
    };
    QElapsedTimer waited;
    waited.start();
    while (!catches() && p.state() == QProcess::Running && waited.elapsed() < 30000) p.waitForFinished(10);
    ASSERT_TRUE(catches()) << "signal " << sig << " never caught";
    ::kill(static_cast<pid_t>(p.processId()), sig);
    const bool ended = p.waitForFinished(20000);
    EXPECT_TRUE(ended) << "signal " << sig << " ignored while reading the list";
    if (!ended) {
      p.kill();
      p.waitForFinished();
      continue;
    }
    EXPECT_EQ(p.exitCode(), 128 + sig) << p.readAllStandardError().constData();
    EXPECT_TRUE(Tree(dest).isEmpty()) << "no output after a stop while reading";
  }
  QProcess p;
  p.start(CliProgram(), Rasterize({QStringLiteral("--dest"), dest, QStringLiteral("--files-from"),
                                   QStringLiteral("-")}));
  ASSERT_TRUE(p.waitForStarted());
  p.write(QByteArray(200 * 1024, 'x'));
  ASSERT_TRUE(p.waitForFinished(30000)) << "an entry without an end kept being read";
  EXPECT_EQ(p.exitCode(), 1);
  EXPECT_TRUE(p.readAllStandardError().contains("entry 1 is longer than 65536 bytes"));
}

// The report prints names and reasons as the batch prints names: a line
// break, a terminal escape or a byte that is not UTF-8 stays on its one line
// as "\n", "\x1b", "\xe9".
TEST(CliJournal, ReportEscapesNamesAndReasons) {
  QTemporaryDir dir;
  const QByteArray journal =
      "{\"e\":\"names\",\"in\":\"/x/a\\nb\\u001b[2J\\udce9.svg\",\"names\":[]}\n"
      "{\"e\":\"fail\",\"in\":\"/x/a\\nb\\u001b[2J\\udce9.svg\",\"reason\":\"bad\\r\\nfailed: \\u001b]0;owned\\u0007\"}\n"
      "{\"e\":\"done\",\"in\":\"/x/a\\nb\\u001b[2J\\udce9.svg\"}\n";
  const auto r = RunCli({QStringLiteral("report"), Write(dir.path(), QStringLiteral("j"), journal)});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, QByteArray("0 input(s) done, 0 output(s) written, 1 failed, 0 unfinished\n"
                              "failed: /x/a\\nb\\x1b[2J\\xe9.svg: bad\\x0d\\nfailed: \\x1b]0;owned\\x07\n"));
}

// Two inputs whose names differ only in a byte that is not UTF-8 are two
// inputs to the journal: the first done does not make the second done, and
// the records give the names back byte for byte.
TEST(CliJournal, JournalKeepsNamesThatAreNotUtf8) {
  QTemporaryDir dir;
  // Qt's own removal does not find names that are not UTF-8.
  const auto clean = qScopeGuard([&dir] { std::filesystem::remove_all(QFile::encodeName(dir.path()).toStdString()); });
  const QByteArray in = QFile::encodeName(dir.filePath(QStringLiteral("in")));
  QDir().mkpath(QFile::decodeName(in));
  const QByteArray first = in + "/caf\xe9.svg", second = in + "/caf\xe8.svg";
  for (const QByteArray& name : {first, second}) {
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const QByteArray svg = FilledSvg("5", "5");
    ASSERT_EQ(::write(fd, svg.constData(), static_cast<size_t>(svg.size())), svg.size());
    ::close(fd);
  }
  const QString dest = dir.filePath(QStringLiteral("out"));
  const QString journal = dir.filePath(QStringLiteral("j"));
  const QString listOne = dir.filePath(QStringLiteral("one.list"));
  const QString listBoth = dir.filePath(QStringLiteral("both.list"));
  testutil::WriteFile(listOne, first + '\n');
  testutil::WriteFile(listBoth, first + '\n' + second + '\n');
  const auto base = [&](const QString& list) {
    return Rasterize({QStringLiteral("--files-from"), list, QStringLiteral("--dest"), dest, QStringLiteral("--journal"),
                      journal});
  };
  ASSERT_EQ(RunCli(base(listOne)).exitCode, 0);
  const auto both = RunCli(base(listBoth));
  EXPECT_EQ(both.exitCode, 0) << both.err.constData();
  EXPECT_TRUE(both.err.contains("1 input(s) already done")) << both.err.constData();
  EXPECT_EQ(Lines(both.out).size(), 2) << both.out.constData();  // the second input's two outputs
  const QByteArray text = testutil::ReadFile(journal);
  EXPECT_TRUE(text.contains("caf\\udce9.svg")) << text.constData();
  EXPECT_TRUE(text.contains("caf\\udce8.svg")) << text.constData();
  EXPECT_FALSE(text.contains("\xef\xbf\xbd")) << "a byte was replaced";
  const auto again = RunCli(base(listBoth));
  EXPECT_TRUE(again.err.contains("2 input(s) already done")) << again.err.constData();
  EXPECT_TRUE(again.out.isEmpty());
}

// Shards decide by the name the pattern makes: with a pattern that gives
// every input the same name, or numbers inputs by their place in the list,
// or puts the size beside the name, four shards at once write the names of
// one run, each name with the same picture.
TEST(CliJournal, FourShardsEqualOneRunForAnyNamePattern) {
  QTemporaryDir dir;
  QStringList files = Drawings(dir.filePath(QStringLiteral("in/a")), 20);
  files += Drawings(dir.filePath(QStringLiteral("in/b")), 20);
  const QString list = WriteList(dir.filePath(QStringLiteral("list")), files);
  int n = 0;
  for (const char* pattern : {"icon", "{index}", "d{width}"}) {
    const QString base = dir.filePath(QString::number(n++));
    const QStringList args = Rasterize({QStringLiteral("--name"), QString::fromLatin1(pattern),
                                        QStringLiteral("--files-from"), list, QStringLiteral("--dest")});
    const auto one = RunCli(args + QStringList{base + QStringLiteral("/one")});
    ASSERT_EQ(one.exitCode, 0) << pattern << one.err.constData();
    QProcess shards[4];
    for (int k = 0; k < 4; ++k)
      shards[k].start(CliProgram(), args + QStringList{base + QStringLiteral("/many"), QStringLiteral("--shard"),
                                                       QStringLiteral("%1/4").arg(k + 1), QStringLiteral("--jobs"),
                                                       QStringLiteral("1")});
    for (QProcess& p : shards) {
      ASSERT_TRUE(p.waitForFinished(180000)) << pattern;
      EXPECT_EQ(p.exitCode(), 0) << pattern << p.readAllStandardError().constData();
    }
    const auto expected = Tree(base + QStringLiteral("/one"));
    EXPECT_EQ(expected.size(), files.size() * 2) << pattern;
    EXPECT_EQ(Differences(Tree(base + QStringLiteral("/many")), expected), QStringList()) << pattern;
  }
}
