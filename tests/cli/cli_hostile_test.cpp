// glyphora-cli against hostile inputs and situations, run as real processes:
// FIFOs, a self-including drawing, an overlay too large to decode, odd file
// names, a full disk, stopping signals.
#include "raster_fixtures.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "platform/platform.h"
#include "raster/resize_svg.h"

using namespace rasterfix;

namespace {

QString Cli() { return testutil::BinDir() + QStringLiteral("/glyphora-cli"); }

testutil::ProcessResult RunCli(const QStringList& args, const QString& tmp) {
  return testutil::Run(Cli(), args, 60000, {QStringLiteral("TMPDIR=") + tmp});
}

QString MakeFifo(const QString& path) {
  EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  return path;
}

}  // namespace

// A FIFO as the input, or beside the drawing as its picture, is refused at once.
TEST(CliHostile, FifosAreRefusedWithoutWaiting) {
  QTemporaryDir dir, tmp;
  const QString fifo = MakeFifo(dir.filePath(QStringLiteral("pipe.svg")));
  MakeFifo(dir.filePath(QStringLiteral("pic.png")));
  const QString refers = Write(dir.path(), QStringLiteral("refers.svg"),
                               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">"
                               "<image width=\"4\" height=\"4\" href=\"pic.png\"/></svg>");
  QElapsedTimer clock;
  clock.start();
  auto r = RunCli({QStringLiteral("size"), fifo}, tmp.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("not a regular file")) << r.err.constData();
  r = RunCli({QStringLiteral("rasterize"), QStringLiteral("--dest"), dir.filePath(QStringLiteral("out")), fifo, refers},
             tmp.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("pipe.svg (512x512): cannot read")) << r.err.constData();
  EXPECT_TRUE(r.err.contains("refers to pic.png, which is not a regular file")) << r.err.constData();
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_LT(clock.elapsed(), 30000);
}

// The parse behind "size" runs in a child: a drawing that crashes the parser
// is reported with the reason, and junk still measures 0 0.
TEST(CliHostile, SizeSurvivesADrawingThatCrashesTheParser) {
  QTemporaryDir dir, tmp;
  const QString self = Write(dir.path(), QStringLiteral("self.svg"),
                             "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xi=\"http://www.w3.org/2001/XInclude\" "
                             "width=\"10\" height=\"10\"><xi:include href=\"self.svg\"/></svg>");
  QStringList env{QStringLiteral("TMPDIR=") + tmp.path()};
#if defined(GLYPHORA_SANITIZED)
  // The stack overflow is librsvg's own and expected: the child dies of the
  // signal as in a normal build instead of leaving a sanitizer report.
  env << QStringLiteral("ASAN_OPTIONS=") + qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":handle_segv=0");
#endif
  auto r = testutil::Run(Cli(), {QStringLiteral("size"), self}, 60000, env);
  EXPECT_FALSE(r.crashed);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(r.err.contains("self.svg: the SVG parser")) << r.err.constData();
  r = RunCli({QStringLiteral("size"), Write(dir.path(), QStringLiteral("junk.svg"), "junk")}, tmp.path());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, QByteArray("0 0\n"));
}

// A 30000 x 30000 one-bit PNG overlay is a few kilobytes: only its header is
// read before the batch, and it is refused for the memory budget.
TEST(CliHostile, OverlayTooLargeForTheBudgetIsRefusedFromItsHeader) {
  QTemporaryDir dir, tmp;
  QImage small(8, 8, QImage::Format_Mono);
  small.fill(0);
  const QString png = dir.filePath(QStringLiteral("big.png"));
  ASSERT_TRUE(small.save(png));
  QByteArray bytes = testutil::ReadFile(png);
  // IHDR's width and height, then its checksum is no longer checked by a header read.
  for (int at : {16, 20}) {
    bytes[at] = 0, bytes[at + 1] = 0, bytes[at + 2] = static_cast<char>(30000 >> 8), bytes[at + 3] = (30000 & 255);
  }
  testutil::WriteFile(png, bytes);
  const QString svg = Write(dir.path(), QStringLiteral("d.svg"), FilledSvg("10", "10"));
  auto r = RunCli({QStringLiteral("rasterize"), QStringLiteral("--overlay"), png, svg}, tmp.path());
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(r.err.contains("too large for the memory budget (30000 x 30000 pixels")) << r.err.constData();
  // In a worker (as the window hands it over) the output fails with the same reason.
  EncodeSettings budget64Mb;
  budget64Mb.overlayBudgetBytes = 64LL << 20;
  OutputJob job = OneOutput(svg, {8, 8}, OutputFormat::Bmp);
  job.overlayPath = png;
  job.encode = budget64Mb;
  const RasterResult res = ResizeSVGFile(job, dir.filePath(QStringLiteral("o.bmp")));
  EXPECT_FALSE(res.ok);
  EXPECT_TRUE(res.error.contains(QLatin1String("memory budget"))) << res.error.toStdString();
  // A larger --max-memory lets a mid-sized overlay through.
  QImage mid(3000, 3000, QImage::Format_Mono);
  mid.fill(0);
  ASSERT_TRUE(mid.save(png));
  EXPECT_EQ(RunCli({QStringLiteral("rasterize"), QStringLiteral("--max-memory"), QStringLiteral("64"),
                    QStringLiteral("--overlay"), png, svg},
                   tmp.path())
                .exitCode,
            2);
  r = RunCli({QStringLiteral("rasterize"), QStringLiteral("--max-memory"), QStringLiteral("100"),
              QStringLiteral("--dest"), dir.filePath(QStringLiteral("o")), QStringLiteral("--overlay"), png, svg},
             tmp.path());
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
}

// A short write says why (the old text was "Unknown error").
TEST(CliHostile, FailedWriteNamesTheSystemsReason) {
  QTemporaryDir dir;
  const QString svg = Write(dir.path(), QStringLiteral("d.svg"), FilledSvg("10", "10"));
  const QString target = dir.filePath(QStringLiteral("t.bmp"));
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit lim = old;
  lim.rlim_cur = 5000;  // the picture is 16 KB: the first write goes half through
  ::setrlimit(RLIMIT_FSIZE, &lim);
  const RasterResult r = ResizeSVGFile(OneOutput(svg, {64, 64}, OutputFormat::Bmp), target);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, QStringLiteral("cannot write %1: File too large").arg(target));
  EXPECT_FALSE(QFileInfo::exists(target));
}

// Names as bytes: one that is not UTF-8 is found and rendered, a line break is
// escaped in the one-line-per-output listing, a stem too long for the file
// system is shortened (and said), and a destination of blanks is refused.
TEST(CliHostile, OddFileNamesKeepTheirBytesAndTheirLine) {
  QTemporaryDir dir, tmp;
  const QString in = dir.filePath(QStringLiteral("in"));
  QDir().mkpath(in);
  // Qt's own file classes cannot name it: written with the bytes themselves.
  const QByteArray latin1 = QFile::encodeName(in) + "/caf\xe9.svg";
  ASSERT_TRUE(platform::WriteWholeFile(platform::DecodeFileName(latin1), FilledSvg("10", "10")).isEmpty());
  Write(in, QStringLiteral("two\nlines.svg"), FilledSvg("10", "10"));
  const QString longStem = QString(251, QLatin1Char('a'));  // 255 bytes with ".svg"
  Write(in, longStem + QStringLiteral(".svg"), FilledSvg("10", "10"));
  const QString out = dir.filePath(QStringLiteral("out"));
  auto r = RunCli({QStringLiteral("rasterize"), QStringLiteral("--format"), QStringLiteral("webp"),
                   QStringLiteral("--dest"), out, in},
                  tmp.path());
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  const QList<QByteArray> lines = r.out.split('\n');
  ASSERT_EQ(lines.size(), 4) << r.out.constData();  // three outputs and the final line break
  EXPECT_TRUE(r.out.contains(QFile::encodeName(out) + "/caf\\xe9.webp\n")) << r.out.constData();
  EXPECT_TRUE(r.out.contains(QFile::encodeName(out) + "/two\\nlines.webp\n")) << r.out.constData();
  QStringList written = QDir(out).entryList(QDir::Files);
  struct stat st {};
  EXPECT_EQ(::stat(QFile::encodeName(out) + "/caf\xe9.webp", &st), 0);
  EXPECT_TRUE(written.contains(QString(250, QLatin1Char('a')) + QStringLiteral(".webp")));
  EXPECT_TRUE(r.err.contains("shortened")) << r.err.constData();
  // Once more: " (2)" names fit as well.
  r = RunCli({QStringLiteral("rasterize"), QStringLiteral("--format"), QStringLiteral("webp"), QStringLiteral("--dest"),
              out, in},
             tmp.path());
  EXPECT_EQ(r.exitCode, 0) << r.err.constData();
  EXPECT_TRUE(QDir(out).entryList(QDir::Files).contains(QString(246, QLatin1Char('a')) + QStringLiteral(" (2).webp")));

  r = RunCli({QStringLiteral("rasterize"), QStringLiteral("--dest"), QStringLiteral(" "), in}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("Unable to create directory")) << r.err.constData();
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral(" "))));
}

// SIGINT, SIGTERM and SIGHUP finish the outputs in progress, print the summary,
// leave no temporary folder and exit 128 + the signal.
TEST(CliHostile, StopSignalsEndTheBatchGently) {
  QTemporaryDir dir;
  QStringList inputs;
  for (int i = 0; i < 60; ++i)
    inputs << Write(dir.path(), QStringLiteral("d%1.svg").arg(i), FilledSvg("10", "10", "#ff0000"));
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    QTemporaryDir tmp;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    p.setProcessEnvironment(env);
    p.start(Cli(), QStringList{QStringLiteral("rasterize"), QStringLiteral("--size"), QStringLiteral("3000x3000"),
                               QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("--dest"),
                               dir.filePath(QStringLiteral("out%1").arg(sig))} +
                       inputs);
    ASSERT_TRUE(p.waitForStarted());
    // Under way: the first output is written (the handlers are in place by then).
    QDeadlineTimer deadline(60000);
    while (p.state() == QProcess::Running && p.bytesAvailable() == 0 && !deadline.hasExpired()) p.waitForReadyRead(100);
    ASSERT_EQ(p.state(), QProcess::Running) << "the batch ended before the signal";
    ::kill(static_cast<pid_t>(p.processId()), sig);
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray err = p.readAllStandardError();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << sig;
    EXPECT_EQ(p.exitCode(), 128 + sig) << err.constData();
    EXPECT_TRUE(err.contains("file(s),")) << err.constData();
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
        << QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
  }
}
