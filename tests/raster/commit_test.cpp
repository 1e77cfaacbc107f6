// Outputs that a commit can never corrupt: "replace" over many drawings and
// sizes with several workers, run again and again into one folder; replaced
// files that gain no rights; renders the renderer cut short; signals and the
// time limit in a batch of one drawing. Real worker processes throughout.
#include "batch/batch_runner.h"
#include "batch/output_naming.h"
#include "raster/raster_job.h"
#include "raster/resize_svg.h"
#include "raster_fixtures.h"

#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

using namespace rasterfix;

namespace {

QString CliProgram() { return testutil::BinDir() + QStringLiteral("/glyphora-cli"); }

// Every file under Folder (relative name -> bytes).
QMap<QString, QByteArray> Files(const QString& folder) {
  QMap<QString, QByteArray> files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files.insert(QDir(folder).relativeFilePath(path), testutil::ReadFile(path));
  }
  return files;
}

// Drawings whose outputs share names: each drawing has two sizes (so its
// second output is numbered " (2)"), and the second folder repeats names of
// the first (numbered " (3)", " (4)"). Every drawing has its own colour, so
// a file holding another output's picture shows.
QStringList ManyDrawings(const QString& root, int count) {
  QStringList files;
  const int repeated = count / 20;
  for (int i = 0; i < count; ++i) {
    const bool second = i >= count - repeated;
    const QString folder = root + (second ? QStringLiteral("/b") : QStringLiteral("/a"));
    QDir().mkpath(folder);
    const int name = second ? i - (count - repeated) : i;
    const QByteArray colour = "#" + QByteArray::number(0x100000 + i * 2749 % 0xefffff, 16);
    files << Write(folder, QStringLiteral("d%1.svg").arg(name, 3, 10, QLatin1Char('0')),
                   FilledSvg(QByteArray::number(10 + i % 7), "12", colour));
  }
  return files;
}

struct BatchRun {
  QStringList written;  // in the order reported
  int failed = 0;
  QString error;
};

// One batch of Files at 16x16 and 8x8 with two workers into Dest: through
// glyphora-cli, or through the runner with worker processes as the window
// starts it.
BatchRun RunBatch(bool cli, const QStringList& files, const QString& dest, ExistingFiles existing, const QString& tmp) {
  BatchRun run;
  if (cli) {
    QStringList args{QStringLiteral("rasterize"), QStringLiteral("--jobs"), QStringLiteral("2"),
                     QStringLiteral("--size"),    QStringLiteral("16x16"),  QStringLiteral("--size"),
                     QStringLiteral("8x8"),       QStringLiteral("--dest"), dest,
                     QStringLiteral("--existing"), ExistingFilesWord(existing)};
    const auto r = Cli(args + files, tmp);
    run.written = Lines(r.out);
    if (r.exitCode != 0) run.error = QString::fromLocal8Bit(r.err);
    return run;
  }
  QDir().mkpath(dest);  // as the window does before a batch
  RasterOptions o;
  o.sizes.listRows = QList<QPair<QString, QString>>{{QStringLiteral("16"), QStringLiteral("16")},
                                                     {QStringLiteral("8"), QStringLiteral("8")}};
  o.destination = dest;
  o.existing = existing;
  BatchLimits limits = MakeRasterizeLimits(2);
  limits.workerProgram = CliProgram();
  limits.tempParent = tmp;
  TBatchRunner runner;
  const BatchResult r = runner.runToEnd(MakeRasterizePlan(files, o), limits);
  run.written = r.outputs;
  run.failed = r.failed;
  for (const BatchFailure& f : r.failures) run.error += f.source + QStringLiteral(": ") + f.reason + QLatin1Char('\n');
  return run;
}

// "replace" run three times into one folder writes, each time, exactly the
// files and bytes of a clean run into an empty folder: the same names (the
// second size " (2)", repeated names " (3)"...), each holding its own
// picture, none empty, nothing added. Between the runs every file is
// overwritten with junk, so a file left alone shows as well.
TEST(ReplaceCommit, ThreeRunsIntoOneFolderEqualACleanRun) {
#if defined(GLYPHORA_SANITIZED)
  constexpr int kDrawings = 60;
#else
  constexpr int kDrawings = 200;
#endif
  QTemporaryDir dir;
  const QStringList files = ManyDrawings(dir.filePath(QStringLiteral("in")), kDrawings);
  for (const bool cli : {true, false}) {
    const std::string how = cli ? "glyphora-cli" : "runner";
    const QString base = dir.filePath(QString::fromStdString(how));
    const QString tmp = base + QStringLiteral("/tmp");
    QDir().mkpath(tmp);
    const QString clean = base + QStringLiteral("/clean");
    const BatchRun reference = RunBatch(cli, files, clean, ExistingFiles::Number, tmp);
    ASSERT_TRUE(reference.error.isEmpty()) << how << reference.error.toStdString();
    const QMap<QString, QByteArray> expected = Files(clean);
    ASSERT_EQ(expected.size(), 2 * kDrawings) << how;
    ASSERT_TRUE(expected.contains(QStringLiteral("d000 (4).png"))) << how;
    QStringList expectedNames = reference.written;
    expectedNames.replaceInStrings(clean, QString());

    const QString dest = base + QStringLiteral("/replaced");
    for (int round = 1; round <= 3; ++round) {
      if (round == 2)
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
          testutil::WriteFile(dest + QLatin1Char('/') + it.key(), "junk");
      const BatchRun r = RunBatch(cli, files, dest, ExistingFiles::Replace, tmp);
      EXPECT_TRUE(r.error.isEmpty()) << how << " round " << round << ": " << r.error.toStdString();
      QStringList names = r.written;
      names.replaceInStrings(dest, QString());
      // Joined, so that a failure prints readable names.
      EXPECT_EQ(names.join(QLatin1Char('\n')).toStdString(), expectedNames.join(QLatin1Char('\n')).toStdString())
          << how << " round " << round;
      const QMap<QString, QByteArray> got = Files(dest);
      EXPECT_EQ(QStringList(got.keys()).join(QLatin1Char('\n')).toStdString(),
                QStringList(expected.keys()).join(QLatin1Char('\n')).toStdString())
          << how << " round " << round;
      int differing = 0;
      for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        if (got.value(it.key()) != it.value()) ++differing;
      EXPECT_EQ(differing, 0) << how << " round " << round;
    }
    EXPECT_TRUE(QDir(tmp).isEmpty()) << how << ": " << QDir(tmp).entryList().join(' ').toStdString();
  }
}

// A replaced file keeps the old file's permissions, but never the
// set-user-ID, set-group-ID or sticky bit: also when the old name is a link
// to such a file (the link is replaced, its target left alone).
TEST(ReplaceCommit, NeverCarriesSetIdOrStickyBits) {
  QTemporaryDir dir, temp;
  const struct {
    const char* name;
    bool viaLink;
  } rows[] = {{"file", false}, {"link", true}};
  for (const auto& row : rows) {
    const QString owner = Write(dir.path(), QLatin1String(row.name) + QStringLiteral("-target"), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(owner).constData(), 07755), 0);
    QString target = owner;
    if (row.viaLink) {
      target = dir.filePath(QLatin1String(row.name) + QStringLiteral(".png"));
      ASSERT_TRUE(QFile::link(owner, target));
    }
    const QString t = Write(temp.path(), QLatin1String(row.name), "new");
    const CommitResult c = CommitReplacing(t, target);
    ASSERT_TRUE(c.ok) << row.name << ": " << c.error.toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << row.name;
    EXPECT_EQ(st.st_mode & 07777, 0755u) << row.name;
    EXPECT_EQ(testutil::ReadFile(target), QByteArray("new")) << row.name;
    if (row.viaLink) EXPECT_EQ(testutil::ReadFile(owner), QByteArray("old"));
    EXPECT_FALSE(QFileInfo::exists(t)) << row.name;
  }
}

// A drawing that makes the renderer give up partway (more than its 500,000
// references) would leave a picture lacking what comes after: it fails with
// the renderer's own reason, and no file is written.
QByteArray TooManyReferencesSvg() {
  constexpr int kLevels = 6;  // 10^6 references
  QByteArray svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"40\" "
      "height=\"40\"><defs><g id=\"l" +
      QByteArray::number(kLevels) + "\"/>";
  for (int i = kLevels - 1; i >= 0; --i) {
    svg += "<g id=\"l" + QByteArray::number(i) + "\">";
    for (int k = 0; k < 10; ++k) svg += "<use xlink:href=\"#l" + QByteArray::number(i + 1) + "\"/>";
    svg += "</g>";
  }
  return svg +
         "</defs><rect width=\"40\" height=\"20\" fill=\"#ff0000\"/><use xlink:href=\"#l0\"/>"
         "<rect y=\"20\" width=\"40\" height=\"20\" fill=\"#00ff00\"/></svg>";
}

TEST(RendererLimit, DrawingOverTheReferenceLimitFails) {
  QTemporaryDir dir;
  const QString svg = Write(dir.path(), QStringLiteral("refs.svg"), TooManyReferencesSvg());
  const QByteArray reason = "exceeded more than 500000 referenced elements";
  for (const char* format : {"PNG", "PDF (vector)"}) {
    const QString target = dir.filePath(QStringLiteral("out.") + QString::fromLatin1(format).left(3).toLower());
    const RasterResult r = ResizeSVGFile(svg, {}, target, 40, 40, QString::fromLatin1(format), false, {}, dir.path());
    EXPECT_FALSE(r.ok) << format;
    EXPECT_TRUE(r.error.contains(QString::fromLatin1(reason))) << format << ": " << r.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target)) << format;
  }
  QTemporaryDir tmp;
  const auto cli = Cli({QStringLiteral("rasterize"), QStringLiteral("--format"), QStringLiteral("jpg"),
                        QStringLiteral("--size"), QStringLiteral("40x40"), QStringLiteral("--dest"),
                        dir.filePath(QStringLiteral("out")), svg},
                       tmp.path());
  EXPECT_EQ(cli.exitCode, 1) << cli.err.constData();
  EXPECT_TRUE(cli.out.isEmpty()) << cli.out.constData();
  EXPECT_TRUE(cli.err.contains("refs.svg (40x40): the renderer failed: " + reason)) << cli.err.constData();
  EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("out"))).isEmpty());
}

// Ctrl+C (and SIGTERM, SIGHUP) on glyphora-cli rendering one drawing that
// never ends stops it at once with 128 + the signal, and leaves no file.
TEST(SingleDrawing, StopSignalEndsTheRenderAtOnce) {
#if defined(GLYPHORA_SANITIZED)
  constexpr int kWithinMs = 6000;
#else
  constexpr int kWithinMs = 2000;
#endif
  const struct {
    int signal;
    int exitCode;
  } rows[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const auto& row : rows) {
    QTemporaryDir dir, tmp;
    const QString svg = Write(dir.path(), QStringLiteral("hangs.svg"), HangingSvg());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    p.setProcessEnvironment(env);
    p.start(CliProgram(), {QStringLiteral("rasterize"), QStringLiteral("--time-limit"), QStringLiteral("300"),
                           QStringLiteral("--size"), QStringLiteral("64x64"), QStringLiteral("--dest"),
                           dir.filePath(QStringLiteral("out")), svg});
    ASSERT_TRUE(p.waitForStarted(10000));
    // The render is under way once its temporary file exists.
    const auto rendering = [&] {
      QDirIterator it(tmp.path(), {QStringLiteral("job-*")}, QDir::Files, QDirIterator::Subdirectories);
      return it.hasNext();
    };
    QElapsedTimer waited;
    waited.start();
    while (!rendering() && waited.elapsed() < 60000 && p.state() == QProcess::Running) QThread::msleep(20);
    ASSERT_TRUE(rendering()) << row.signal << ": " << p.readAllStandardError().constData();
    QElapsedTimer stopping;
    stopping.start();
    ::kill(static_cast<pid_t>(p.processId()), row.signal);
    ASSERT_TRUE(p.waitForFinished(60000)) << row.signal;
    EXPECT_LE(stopping.elapsed(), kWithinMs) << row.signal;
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << row.signal;
    EXPECT_EQ(p.exitCode(), row.exitCode) << row.signal;
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(QDir(tmp.path()).isEmpty()) << QDir(tmp.path()).entryList().join(' ').toStdString();
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("out"))).isEmpty());
  }
}

}  // namespace
