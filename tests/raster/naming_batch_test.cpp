// Output naming that never overwrites, the rasterize batch's order and
// parallelism through the real runner and its worker processes, and the
// folder scan.
#include "batch/destination.h"
#include "batch/output_naming.h"
#include "lists/folder_scan.h"
#include "raster/raster_job.h"
#include "raster_fixtures.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QTemporaryDir>
#include <thread>

using namespace rasterfix;

// A free name comes back unchanged; a taken one gets " (2)" before its last extension, and when
// that is taken too, " (3)". The count always restarts from the name passed in, so "logo.png" with
// "logo.png" and "logo (2).png" present gives "logo (3).png".
TEST(UniqueFileName, NumbersFromTheGivenNameOnly) {
  QTemporaryDir dir;
  const QString logo = dir.filePath(QStringLiteral("logo.png"));
  EXPECT_EQ(UniqueFileName(logo), logo);
  Write(dir.path(), QStringLiteral("logo.png"), "1");
  EXPECT_EQ(UniqueFileName(logo), dir.filePath(QStringLiteral("logo (2).png")));
  Write(dir.path(), QStringLiteral("logo (2).png"), "2");
  EXPECT_EQ(UniqueFileName(logo), dir.filePath(QStringLiteral("logo (3).png")));
  // A folder of the name does not make it taken; a name without extension works.
  QDir(dir.path()).mkdir(QStringLiteral("sub.png"));
  // Only a file makes a name taken: the folder "sub.png" leaves "sub.png" free.
  EXPECT_EQ(UniqueFileName(dir.filePath(QStringLiteral("sub.png"))), dir.filePath(QStringLiteral("sub.png")));
  Write(dir.path(), QStringLiteral("README"), "");
  // With no extension the number goes at the end: "README" becomes "README (2)".
  EXPECT_EQ(UniqueFileName(dir.filePath(QStringLiteral("README"))), dir.filePath(QStringLiteral("README (2)")));
}

// Only the last extension is swapped for the format in lower case: "map.v2.svg" with "PNG" keeps
// ".v2" and gives "map.v2.png". A trailing "/" on the destination does not double the separator.
TEST(OutputFileName, LastExtensionReplacedByLowerCaseFormat) {
  EXPECT_EQ(OutputFileName(QStringLiteral("/out"), QStringLiteral("/in/map.v2.svg"), QStringLiteral("PNG")),
            QStringLiteral("/out/map.v2.png"));
  EXPECT_EQ(OutputFileName(QStringLiteral("/out/"), QStringLiteral("/in/DRAWING.SVG"), QStringLiteral("JPG")),
            QStringLiteral("/out/DRAWING.jpg"));
  EXPECT_EQ(OutputFileName(QStringLiteral("/o"), QStringLiteral("/in/a.svg"), QStringLiteral("HTML")),
            QStringLiteral("/o/a.html"));
}

// Six threads each commit 15 temporary files to one wanted name that is already taken. Every
// commit must land on its own free name and remove its temporary file.
TEST(CommitExclusive, ConcurrentCommitsNeverShareOrLoseAName) {
  QTemporaryDir dir, temp;
  const QString wanted = dir.filePath(QStringLiteral("icon.png"));
  Write(dir.path(), QStringLiteral("icon.png"), "existing");
  // "icon (2).png" is a folder, so numbering has to skip it. The first number any commit can get
  // is (3).
  QDir(dir.path()).mkdir(QStringLiteral("icon (2).png"));  // a folder in the way
  constexpr int kThreads = 6, kEach = 15;
  // Each thread has its own temporary folder: a freed temporary name may be
  // taken again at once by another thread, which is fine but not what is checked here.
  for (int t = 0; t < kThreads; ++t) QDir(temp.path()).mkdir(QString::number(t));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // An empty result means the exclusive temporary file could not be made.
        const QString tmp = CreateExclusiveFile(temp.filePath(QStringLiteral("%1/temp.png").arg(t)));
        ASSERT_FALSE(tmp.isEmpty());
        // t * 100 + i is distinct for every commit because i stays below 15. A commit that
        // overwrote another output would then show up as a missing content.
        testutil::WriteFile(tmp, QByteArray::number(t * 100 + i));
        const CommitResult c = CommitExclusive(tmp, wanted);
        ASSERT_TRUE(c.ok) << c.error.toStdString();
        // The temporary file is gone after the commit, so the output was moved, not left behind
        // beside a copy.
        ASSERT_FALSE(QFileInfo::exists(tmp));
      }
    });
  for (auto& t : threads) t.join();
  // The file that held the name before the batch is never replaced.
  EXPECT_EQ(testutil::ReadFile(wanted), QByteArray("existing"));
  QSet<QByteArray> contents;
  for (const QFileInfo& fi : QDir(dir.path()).entryInfoList(QDir::Files))
    if (fi.fileName() != QLatin1String("icon.png")) contents.insert(testutil::ReadFile(fi.filePath()));
  // 90 distinct contents outside "icon.png" means no two commits shared a name and none was lost.
  EXPECT_EQ(contents.size(), kThreads * kEach);
  // Names run densely from (3) to (92): 90 commits after "icon.png" and the folder at (2). So the
  // highest is 6 * 15 + 2.
  EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("icon (%1).png").arg(kThreads * kEach + 2))).isFile());
  for (int t = 0; t < kThreads; ++t)
    EXPECT_TRUE(QDir(temp.filePath(QString::number(t))).entryList(QDir::Files).isEmpty());
}

// /dev/shm is used as a second file system only when stat gives it a different st_dev from the
// temporary folder. Otherwise the test is skipped.
TEST(CommitExclusive, CopiesAcrossFileSystems) {
  struct stat a {
  }, b{};
  QTemporaryDir dir;
  if (::stat("/dev/shm", &a) != 0 || ::stat(QFile::encodeName(dir.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system here";
  QTemporaryDir shm(QStringLiteral("/dev/shm/glyphora-XXXXXX"));
  const QString tmp = Write(shm.path(), QStringLiteral("temp.png"), "payload");
  Write(dir.path(), QStringLiteral("x.png"), "old");
  // Across file systems the commit still numbers past the existing "x.png". It writes the payload
  // there and removes the source.
  const CommitResult c = CommitExclusive(tmp, dir.filePath(QStringLiteral("x.png")));
  ASSERT_TRUE(c.ok) << c.error.toStdString();
  EXPECT_EQ(c.path, dir.filePath(QStringLiteral("x (2).png")));
  EXPECT_EQ(testutil::ReadFile(c.path), QByteArray("payload"));
  EXPECT_EQ(testutil::ReadFile(dir.filePath(QStringLiteral("x.png"))), QByteArray("old"));
  EXPECT_FALSE(QFileInfo::exists(tmp));
}

namespace {

// One row for each outputWritten or outputFailed signal, in the order the runner sends them.
struct OutputReport {
  bool ok = false;
  QString outputPath;
  QString error;
  QSize size;
  // Copied from BatchFailure::notSupported; written outputs always have false.
  bool notSupported = false;
};

struct BatchRun {
  BatchResult result;
  QList<OutputReport> reports;  // in commit order
};

// A report without "width" gets an invalid QSize; "height" is read only when "width" is there.
QSize SizeOf(const QJsonObject& info) {
  return info.contains(QStringLiteral("width"))
             ? QSize(info.value(QStringLiteral("width")).toInt(), info.value(QStringLiteral("height")).toInt())
             : QSize();
}

// The batch as the window and glyphora-cli run it: glyphora-cli workers,
// temporary files under TempParent. CancelAfter > 0 cancels once that many
// outputs are written.
BatchRun RunBatch(const QStringList& inputs, const RasterOptions& o, int jobs, const QString& tempParent,
                  int cancelAfter = 0) {
  BatchRun r;
  TBatchRunner runner;
  // cancelAfter of 0 never cancels. Otherwise cancel() is called from inside the slot once the
  // count of reports reaches it; failures count too, since they append to the same list.
  QObject::connect(&runner, &TBatchRunner::outputWritten, [&](int, const QString& path, const QJsonObject& info) {
    r.reports.append({true, path, {}, SizeOf(info), false});
    if (cancelAfter > 0 && r.reports.size() >= cancelAfter) runner.cancel();
  });
  QObject::connect(&runner, &TBatchRunner::outputFailed, [&](const BatchFailure& f, const QJsonObject& info) {
    r.reports.append({false, {}, f.reason, SizeOf(info), f.notSupported});
  });
  // The limits start from the rasterize defaults for the worker count. The workers are the
  // glyphora-cli built beside the tests, and temporary files go under tempParent so each test can
  // check it is left empty.
  BatchLimits limits = MakeRasterizeLimits(jobs);
  limits.workerProgram = testutil::BinDir() + QStringLiteral("/glyphora-cli");
  limits.tempParent = tempParent;
  // runToEnd blocks until the batch ends or is cancelled, so the reports are complete when it
  // returns.
  r.result = runner.runToEnd(MakeRasterizePlan(inputs, o), limits);
  return r;
}

QStringList Names(const BatchRun& r) {
  QStringList out;
  // A failed output shows as "-", so one list checks both the order and which outputs failed.
  for (const auto& rep : r.reports) out << (rep.ok ? QFileInfo(rep.outputPath).fileName() : QStringLiteral("-"));
  return out;
}

bool IsEmptyFolder(const QString& path) {
  // Hidden entries are listed too, so a leftover dot-named temporary file still counts.
  return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty();
}

}  // namespace

// With no destination the output lands beside the input, and each new run takes the next number.
// The picture is checked at 512x512 from the 20x10 drawing under the default options.
TEST(RasterBatch, SameFolderNamesNeverOverwrite) {
  QTemporaryDir dir, temp;
  const QString svg = Write(dir.path(), QStringLiteral("logo.svg"), FilledSvg("20", "10"));
  RasterOptions o;
  EXPECT_EQ(Names(RunBatch({svg}, o, 1, temp.path())), QStringList{"logo.png"});
  EXPECT_EQ(Names(RunBatch({svg}, o, 1, temp.path())), QStringList{"logo (2).png"});
  EXPECT_EQ(Names(RunBatch({svg}, o, 2, temp.path())), QStringList{"logo (3).png"});
  EXPECT_EQ(QImage(dir.filePath(QStringLiteral("logo (3).png"))).size(), QSize(512, 512));
  EXPECT_TRUE(IsEmptyFolder(temp.path()));
}

TEST(RasterBatch, SizeListRowsInOrder) {
  QTemporaryDir dir, temp;
  const QString svg = Write(dir.path(), QStringLiteral("logo.svg"), FilledSvg("200", "100"));
  RasterOptions o;
  o.outputFormat = QStringLiteral("WEBP");
  // Both sizes are read as percentages of the 200x100 drawing. {100,100} gives 200x100, {"",20}
  // gives 200x20 (an empty width keeps the full width), and {50,50} gives 100x50.
  o.sizes.widthPercent = o.sizes.heightPercent = true;
  o.sizes.listRows = QList<QPair<QString, QString>>{{"100", "100"}, {"", "20"}, {"50", "50"}};
  // Three workers, yet the names still follow the row order.
  const BatchRun r = RunBatch({svg}, o, 3, temp.path());
  EXPECT_EQ(Names(r), QStringList({"logo.webp", "logo (2).webp", "logo (3).webp"}));
  ASSERT_EQ(r.reports.size(), 3);
  EXPECT_EQ(r.reports[0].size, QSize(200, 100));
  EXPECT_EQ(r.reports[1].size, QSize(200, 20));
  EXPECT_EQ(r.reports[2].size, QSize(100, 50));
}

// Each of the 12 inputs is "icon.svg" in its own subfolder. All 24 outputs therefore share the
// name "icon" in one destination and are told apart only by their number.
TEST(RasterBatch, ParallelOutputsAreByteIdenticalAndInInputOrder) {
  QTemporaryDir src, temp;
  QStringList inputs;
  for (int i = 0; i < 12; ++i) {
    const QString sub = src.filePath(QString::number(i));
    QDir().mkpath(sub);
    // A different fill per input: for i = 1 it is 0x100000 + 0x0A0B0C = 0x1A0B0C, so "#1a0b0c".
    const QByteArray colour = "#" + QByteArray::number(0x100000 + i * 0x0A0B0C, 16).right(6);
    inputs << Write(sub, QStringLiteral("icon.svg"), FilledSvg(QByteArray::number(10 + i), "17", colour));
  }
  auto runInto = [&](int jobs) {
    // The folder is handed back in a unique_ptr, so it outlives the lambda and is removed when the
    // pointer goes.
    QTemporaryDir* out = new QTemporaryDir;
    RasterOptions o;
    o.destination = out->path();
    o.sizes.listRows = QList<QPair<QString, QString>>{{"40", "30"}, {"31", "31"}};
    const BatchRun r = RunBatch(inputs, o, jobs, temp.path());
    EXPECT_EQ(r.result.written, 24);
    return std::unique_ptr<QTemporaryDir>(out);
  };
  // The same inputs run with one worker and with three. Equal bytes under every numbered name show
  // that numbering follows input order and then size order, not the order workers finish.
  const auto one = runInto(1), three = runInto(3);
  for (int n = 1; n <= 24; ++n) {
    const QString name = n == 1 ? QStringLiteral("icon.png") : QStringLiteral("icon (%1).png").arg(n);
    const QByteArray a = testutil::ReadFile(one->filePath(name)), b = testutil::ReadFile(three->filePath(name));
    ASSERT_FALSE(a.isEmpty()) << name.toStdString();
    EXPECT_EQ(a, b) << name.toStdString();
  }
  // Input 5's second size is output number 2 * 5 + 2.
  EXPECT_EQ(QImage(three->filePath(QStringLiteral("icon (12).png"))).size(), QSize(31, 31));
}

TEST(RasterBatch, FailuresAreReportedAndTheRestIsWritten) {
  QTemporaryDir dir, temp;
  const QString good = Write(dir.path(), QStringLiteral("good.svg"), FilledSvg("20", "10"));
  const QString broken = Write(dir.path(), QStringLiteral("broken.svg"), "<svg");
  const QString text = Write(dir.path(), QStringLiteral("notes.txt"), "x");
  RasterOptions o;
  o.outputFormat = QStringLiteral("BMP");
  o.sizes.listRows = QList<QPair<QString, QString>>{{"0", "10"}, {"8", "8"}};
  // Four inputs: a missing file, a text file, a drawing that does not parse and a good drawing.
  // Two size rows are used, and the first has a width of 0.
  const BatchRun r = RunBatch({dir.filePath(QStringLiteral("gone.svg")), text, broken, good}, o, 2, temp.path());
  // A drawing that does not parse is a failure with the parser's reason, not a
  // picture of nothing.
  EXPECT_EQ(Names(r), QStringList({"-", "-", "-", "-", "-", "-", "good.bmp"}));
  // The first report names the refused size as "0x10".
  EXPECT_TRUE(r.reports[0].error.contains(QLatin1String("0x10")));
  EXPECT_TRUE(r.reports[1].error.contains(QLatin1String("gone.svg")));
  // A missing input still reports the size it was meant for.
  EXPECT_EQ(r.reports[1].size, QSize(8, 8));
  // The text file is marked not supported rather than failed for another reason.
  EXPECT_TRUE(r.reports[2].notSupported);
  EXPECT_FALSE(r.reports[3].notSupported);
  EXPECT_TRUE(r.reports[4].error.contains(QLatin1String("cannot parse"))) << r.reports[4].error.toStdString();
  EXPECT_TRUE(r.reports[4].error.contains(QLatin1String("broken.svg")));
  EXPECT_EQ(r.result.written, 1);
  // Seven reports in all: six failures and the one written output.
  EXPECT_EQ(r.result.failed, 6);
  EXPECT_TRUE(IsEmptyFolder(temp.path()));
}

TEST(RasterBatch, CancelStopsAfterTheOutputsInProgressAndLeavesNoTemporaryFiles) {
  QTemporaryDir dir, temp;
  QStringList inputs;
  for (int i = 0; i < 40; ++i) inputs << Write(dir.path(), QStringLiteral("d%1.svg").arg(i), FilledSvg("9", "9"));
  RasterOptions o;
  // One worker: outputs are committed as they come. With two, a slow start of
  // the worker holding the first drawing lets the other finish the whole list
  // before the first commit, and the cancel then finds nothing left to stop.
  const BatchRun r = RunBatch(inputs, o, 1, temp.path(), 3);
  EXPECT_TRUE(r.result.cancelled);
  EXPECT_EQ(r.result.failed, 0);
  // At least three are written because cancelling comes only after the third commit; outputs
  // already under way may still finish.
  EXPECT_GE(r.result.written, 3);
  EXPECT_LT(r.result.written, 40);
  // Every input is either written or counted as not processed. None is dropped or failed.
  EXPECT_EQ(r.result.written + r.result.notProcessed, 40);
  // The PNG files on disk match the written count, so no partial output was committed.
  EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.png")}, QDir::Files).size(), r.result.written);
  EXPECT_TRUE(IsEmptyFolder(temp.path()));
}

TEST(Destination, CreatedWithParentsOrRefused) {
  QTemporaryDir dir;
  // An empty path is refused as Empty before anything on disk is touched.
  EXPECT_EQ(PrepareDestination(QString()), DestinationCheck::Empty);
  // Missing parents are made: a/b/c is created whole.
  EXPECT_EQ(PrepareDestination(dir.filePath(QStringLiteral("a/b/c"))), DestinationCheck::Ok);
  EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("a/b/c"))).isDir());
  const QString file = Write(dir.path(), QStringLiteral("f"), "");
  // A path below a regular file cannot be made and reports Missing.
  EXPECT_EQ(PrepareDestination(file + QStringLiteral("/sub")), DestinationCheck::Missing);
  // An existing file named "chk.tmp" in the folder makes it report NotWritable.
  Write(dir.path(), QStringLiteral("chk.tmp"), "");
  EXPECT_EQ(PrepareDestination(dir.path()), DestinationCheck::NotWritable);
}

TEST(FolderScan, PreOrderWalkWithCycleGuard) {
  QTemporaryDir dir;
  const QString root = dir.path();
  QDir().mkpath(root + QStringLiteral("/sub/deeper"));
  Write(root, QStringLiteral("a.svg"), "");
  Write(root, QStringLiteral("B.SVG"), "");
  Write(root, QStringLiteral(".hidden.svg"), "");
  Write(root, QStringLiteral("c.png"), "");
  Write(root + QStringLiteral("/sub"), QStringLiteral("s.svg"), "");
  Write(root + QStringLiteral("/sub/deeper"), QStringLiteral("d.Svg"), "");
  // A symlink back to the root. Following it would list every file again, so five results prove
  // the cycle is stopped.
  ASSERT_EQ(::symlink(QFile::encodeName(root).constData(), QFile::encodeName(root + "/sub/deeper/loop").constData()),
            0);

  // Five matches: a.svg, B.SVG and .hidden.svg at the top, and s.svg and d.Svg below. Matching
  // ignores case, hidden files are kept and c.png is left out.
  const QStringList all = ScanFolder(root, IsSvgFileName, [] { return true; });
  EXPECT_EQ(all.size(), 5);
  // Pre-order: a subfolder's files come exactly where the subfolder is listed.
  QStringList expected;
  // The expected order comes from the raw readdir order, since the scan keeps the folder's own
  // listing order rather than sorting.
  DIR* d = ::opendir(QFile::encodeName(root).constData());
  while (const dirent* e = ::readdir(d)) {
    const QString name = QFile::decodeName(e->d_name);
    if (name == QLatin1String("sub"))
      expected << root + "/sub/s.svg" << root + "/sub/deeper/d.Svg";
    else if (IsSvgFileName(name))
      expected << root + QLatin1Char('/') + name;
  }
  ::closedir(d);
  // Within "sub" the order is its own listing; the test tree lists s.svg or deeper first.
  QStringList sorted = all, sortedExpected = expected;
  // Sorting both lists compares them as sets. The order inside "sub" is left to the check on the
  // next lines.
  sorted.sort();
  sortedExpected.sort();
  EXPECT_EQ(sorted, sortedExpected);
  const qsizetype subAt = all.indexOf(root + "/sub/s.svg"), deepAt = all.indexOf(root + "/sub/deeper/d.Svg");
  EXPECT_EQ(std::abs(subAt - deepAt), 1);  // the subtree stays together

  // With the callback returning false, only the top folder's three files come back, and nothing
  // from "sub".
  const QStringList top = ScanFolder(root, IsSvgFileName, [] { return false; });
  EXPECT_EQ(top.size(), 3);
  EXPECT_FALSE(top.contains(root + "/sub/s.svg"));
}
