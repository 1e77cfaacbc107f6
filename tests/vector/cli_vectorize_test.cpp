// glyphora-cli vectorize, run as a real process with the stand-in tracer.
#include "fake_tracer_util.h"
#include "test_util.h"
#include "vector/tracer.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <cmath>

namespace {

// Each test gets a fresh temporary folder. Make creates parent folders and writes the given first
// line plus a newline; the tracer in faketracer::Folder() acts on that line, and "hang" keeps it
// running.
class CliVectorizeTest : public ::testing::Test {
 protected:
  QString Make(const QString& relative, const QByteArray& firstLine = "picture") {
    const QString path = dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    testutil::WriteFile(path, firstLine + "\n");
    return path;
  }
  // The argument order becomes "vectorize", then "--tracer-folder" and the faketracer folder if
  // fake is set, then the test's own arguments. With fake off, the program finds its tracer on its
  // own or through the test's arguments.
  testutil::ProcessResult Cli(QStringList args, bool fake = true) {
    if (fake) args = QStringList{QStringLiteral("--tracer-folder"), faketracer::Folder()} + args;
    args.prepend(QStringLiteral("vectorize"));
    return testutil::Run(testutil::BinDir() + "/glyphora-cli", args, 120000);
  }
  QTemporaryDir dir;
};

// Outputs are named and printed in input order even with three jobs. The second "logo" gets "
// (2)", and only the last suffix is replaced, so archive.tar.png becomes archive.tar.svg.
TEST_F(CliVectorizeTest, NamesFollowListOrderWhateverTheJobs) {
  const QString a = Make("a/logo.png");
  const QString b = Make("b/logo.jpg");
  const QString c = Make("c/archive.tar.png");
  const QString out = dir.filePath("out/deeper");  // made with its parents
  const auto r = Cli({"--jobs", "3", "--preset", "bw", "--clustering", "bw", "--dest", out, a, b, c});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts),
            (QStringList{out + "/logo.svg", out + "/logo (2).svg", out + "/archive.tar.svg"}));
  // The tracer records the arguments it received inside the drawing. The first two are "-i" and
  // the input path, and from the fifth on come the settings in the order given.
  EXPECT_EQ(faketracer::RecordedArguments(testutil::ReadFile(out + "/logo.svg")).mid(0, 2), (QStringList{"-i", a}));
  EXPECT_EQ(faketracer::RecordedArguments(testutil::ReadFile(out + "/logo (2).svg")).mid(4),
            (QStringList{"--preset", "bw", "--clustering", "bw"}));
}

// The existing "mine" file is never replaced: the first run writes cat (2).svg and the second
// writes cat (3).svg.
TEST_F(CliVectorizeTest, SameFolderNeverOverwrites) {
  const QString cat = Make("pics/cat.png");
  testutil::WriteFile(dir.filePath("pics/cat.svg"), "mine");
  auto r = Cli({cat});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  r = Cli({cat});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(testutil::ReadFile(dir.filePath("pics/cat.svg")), "mine");
  EXPECT_TRUE(QFile::exists(dir.filePath("pics/cat (2).svg")));
  EXPECT_EQ(QString::fromUtf8(r.out).trimmed(), dir.filePath("pics/cat (3).svg"));
}

// "--no-subfolders" takes only the top folder. The deep scan also takes sub/b.JPEG, since the
// extension is matched without regard to case, and it skips notes.txt and the existing c.svg.
TEST_F(CliVectorizeTest, FolderScanTakesPicturesOnly) {
  Make("in/a.png");
  Make("in/notes.txt");
  Make("in/sub/b.JPEG");
  Make("in/sub/c.svg");
  auto r = Cli({"--no-subfolders", "--dest", dir.filePath("flat"), dir.filePath("in")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(QDir(dir.filePath("flat")).entryList(QDir::Files), QStringList{"a.svg"});
  r = Cli({"--dest", dir.filePath("deep"), dir.filePath("in")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(QDir(dir.filePath("deep")).entryList(QDir::Files), (QStringList{"a.svg", "b.svg"}));
}

TEST_F(CliVectorizeTest, MissingTracerWritesNothingAndSaysSo) {
  const QString a = Make("a.png");
  const QString b = Make("b.png");
  // With fake off, the only tracer folder given is one that does not exist. Each input is reported
  // on its own, the summary counts both as failed, and exit code 1 follows.
  const auto r = Cli({"--tracer-folder", dir.filePath("nowhere"), a, b}, false);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_EQ(r.err.count("The tracer was not found"), 2) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("0 output(s) written, 2 failed"));
  EXPECT_EQ(QDir(dir.path()).entryList(QStringList{"*.svg"}, QDir::Files).size(), 0);
}

TEST_F(CliVectorizeTest, HangingTracerCostsOnlyItsPicture) {
  const QString stuck = Make("stuck.png", "hang");
  const QString fine = Make("fine.png");
  const QString gone = dir.filePath("gone.png");  // cannot be read: reported, the batch goes on
  // With one job the inputs run in the order given. The hung picture is stopped after 1 s, the
  // missing file is reported, and fine.png is still written, but any failure makes the exit code
  // 1.
  const auto r = Cli({"--time-limit", "1", "--jobs", "1", stuck, gone, fine});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("stuck.png: The tracer was stopped after the time limit of 1 seconds"))
      << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("gone.png: Cannot read the file")) << r.err.toStdString();
  EXPECT_EQ(QString::fromUtf8(r.out).trimmed(), dir.filePath("fine.svg"));
}

TEST_F(CliVectorizeTest, RealTracerTracesAPictureBesideTheProgram) {
  if (!QFileInfo(testutil::BinDir() + "/vtracer/vtracer").isExecutable()) GTEST_SKIP() << "no tracer built";
  QImage picture(64, 48, QImage::Format_RGB32);
  picture.fill(Qt::white);
  {
    QPainter p(&picture);
    p.setBrush(Qt::black);
    p.drawEllipse(QRect(12, 8, 36, 30));
  }
  // The folder name holds a space, '$' and backticks. The arguments pass without a shell, so the
  // real tracer receives the path as it is and the output lands beside the input.
  const QString sub = dir.filePath("my pictures $x `y`");
  QDir().mkpath(sub);
  ASSERT_TRUE(picture.save(sub + "/disc.png"));
  const auto r = Cli({"--preset", "bw", sub + "/disc.png"}, false);
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(QString::fromUtf8(r.out).trimmed(), sub + "/disc.svg");
  QSvgRenderer svg(sub + "/disc.svg");
  EXPECT_TRUE(svg.isValid());
}

// A picture too large for --max-memory is refused, the message naming the way
// round it; with --downscale-to-budget it is traced scaled down, said on the
// error stream, and the drawing keeps the picture's size.
TEST_F(CliVectorizeTest, PictureOverTheBudgetIsScaledDownOnlyWhenAsked) {
  if (!QFileInfo(testutil::BinDir() + "/vtracer/vtracer").isExecutable()) GTEST_SKIP() << "no tracer built";
  QImage picture(900, 600, QImage::Format_RGB32);
  picture.fill(Qt::white);
  {
    QPainter p(&picture);
    p.setBrush(QColor(30, 80, 200));
    p.drawEllipse(QPoint(300, 280), 200, 200);
  }
  const QString in = dir.filePath("big.png");
  ASSERT_TRUE(picture.save(in));
  // 8 MB holds the tracing of 209715 pixels, not of 540000.
  auto r = Cli({"--max-memory", "8", in}, false);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("too large for the memory budget")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("--downscale-to-budget")) << r.err.toStdString();
  EXPECT_FALSE(QFile::exists(dir.filePath("big.svg")));

  r = Cli({"--max-memory", "8", "--downscale-to-budget", in}, false);
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The aspect ratio is kept: 900x600 scales to 560x373, and 560*373 = 208880 pixels fits within
  // the 209715 allowed.
  EXPECT_TRUE(r.err.contains("big.svg: scaled down from 900x600 to 560x373 pixels to fit the memory budget of 8 MB"))
      << r.err.toStdString();
  const QByteArray svg = testutil::ReadFile(dir.filePath("big.svg"));
  // Though traced smaller, the drawing declares the picture's own 900 by 600 size and view box.
  EXPECT_TRUE(svg.contains("width=\"900\" height=\"600\" viewBox=\"0 0 900 600\"")) << svg.left(200).toStdString();
}

TEST_F(CliVectorizeTest, AutoAndFineSettingsReachTheTracer) {
  const QString a = Make("a.png");
  // The corner threshold "0.50" reaches the tracer as "0.5": the value is printed again from the
  // parsed number, not passed on as typed.
  const auto r = Cli({"--preset", "auto", "--colors", "16", "--corner-threshold", "0.50", "--precision", "2", a});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(faketracer::RecordedArguments(testutil::ReadFile(dir.filePath("a.svg"))).mid(4),
            (QStringList{"--preset", "auto", "--colors", "16", "--corner-threshold", "0.5", "--precision", "2"}));
}

TEST_F(CliVectorizeTest, HelpNamesAutoAndEveryFineSetting) {
  const auto r = testutil::Run(testutil::BinDir() + "/glyphora-cli", {"--help"}, 60000);
  const QString help = QString::fromUtf8(r.out);
  EXPECT_TRUE(help.contains("--preset bw|photo|poster|auto")) << help.toStdString();
  EXPECT_TRUE(help.contains("[--max-memory MB]")) << help.toStdString();
  EXPECT_TRUE(help.contains("[--downscale-to-budget]")) << help.toStdString();
  for (const char* option :
       {"--colors", "--speckle", "--corner-threshold", "--curve-tolerance", "--threshold", "--precision"})
    EXPECT_TRUE(help.contains(option)) << option;
  EXPECT_TRUE(
      help.contains("most colours the drawing may use; fewer are used when the picture needs fewer. Range: 2 to 256."));
}

// The table's preset values are the tracer's own: giving them as switches changes
// nothing in the drawing.
TEST_F(CliVectorizeTest, TablePresetValuesAreTheTracersOwn) {
  if (!QFileInfo(testutil::BinDir() + "/vtracer/vtracer").isExecutable()) GTEST_SKIP() << "no tracer built";
  QImage picture(300, 260, QImage::Format_RGB32);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x * 255 / 300, 120 + y / 4, 200 - y / 2));
  {
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::black);
    p.drawEllipse(QRect(40, 30, 150, 120));
    p.setBrush(QColor(240, 200, 20));
    p.drawRect(QRectF(150.5, 140.3, 100, 70));
  }
  const QString in = dir.filePath("in.png");
  ASSERT_TRUE(picture.save(in));
  // Every preset below auto is tried in both modes. "spelled" gives each of the preset's values as
  // an explicit setting; a NaN value means the preset leaves that setting unset, so it is skipped.
  for (int preset = kPresetNone; preset < kPresetAuto; ++preset)
    for (int mode : {0, 1}) {
      TraceOptions plain{preset, 0, 0, mode};
      TraceOptions spelled = plain;
      for (const TracerSetting& s : TracerSettings()) {
        const double v = TracerPresetValue(plain, s);
        if (!std::isnan(v)) spelled.*(s.field) = v;
      }
      const QString a = dir.filePath("plain.svg"), b = dir.filePath("spelled.svg");
      const QString tracer = testutil::BinDir() + "/vtracer";
      ASSERT_TRUE(VectorizeFile(in, a, plain, tracer, 60000).ok);
      ASSERT_TRUE(VectorizeFile(in, b, spelled, tracer, 60000).ok);
      // The switch texts must differ, so the spelled settings really reach the tracer; the
      // drawings must still be byte for byte the same.
      EXPECT_NE(TracerSwitchText(plain), TracerSwitchText(spelled));
      EXPECT_EQ(testutil::ReadFile(a), testutil::ReadFile(b)) << TracerSwitchText(spelled).toStdString();
    }
}

struct UsageRow {
  QStringList args;
  int exitCode;
  const char* message;
};

// gtest prints a row as its expected message when a parameterised test fails.
void PrintTo(const UsageRow& row, std::ostream* os) { *os << row.message; }

class CliVectorizeUsageTest : public CliVectorizeTest, public ::testing::WithParamInterface<UsageRow> {};

TEST_P(CliVectorizeUsageTest, RefusedBeforeAnyWork) {
  const QString a = Make("a.png");
  QStringList args = GetParam().args;
  // "@" in a row stands for the temporary folder's path.
  for (QString& s : args) s.replace("@", dir.path());
  // The input is added after the row's arguments, except in the "--" row, which must end with no
  // input at all.
  if (!args.contains("--")) args << a;
  // For the blocked row, that folder is created beforehand with an empty chk.tmp in it; the row
  // expects "Unable to write to directory!" under this setup.
  if (GetParam().exitCode == 1 && args.contains(dir.path() + "/blocked")) {
    QDir().mkpath(dir.filePath("blocked"));
    testutil::WriteFile(dir.filePath("blocked/chk.tmp"), "");
  }
  const auto r = Cli(args);
  EXPECT_EQ(r.exitCode, GetParam().exitCode);
  EXPECT_TRUE(r.err.contains(GetParam().message)) << r.err.toStdString();
  // Every refusal comes before any tracing, so no drawing appears beside the input.
  EXPECT_FALSE(QFile::exists(dir.filePath("a.svg")));
}

// Bad options and values exit with 2. Destinations that cannot be made or written exit with 1,
// including one whose path runs through the file a.png.
INSTANTIATE_TEST_SUITE_P(
    Rows, CliVectorizeUsageTest,
    ::testing::Values(UsageRow{{"--preset", "sepia"}, 2, "unknown value 'sepia' for --preset"},
                      UsageRow{{"--jobs", "0"}, 2, "--jobs needs a positive whole number"},
                      UsageRow{{"--colour"}, 2, "unknown option --colour"},
                      UsageRow{{"--colors", "300"}, 2, "--colors needs a whole number from 2 to 256, not '300'"},
                      UsageRow{
                          {"--curve-tolerance", "-1"}, 2, "--curve-tolerance needs a number from 0 to 5, not '-1'"},
                      UsageRow{{"--"}, 2, "no input PATH given"},
                      UsageRow{{"--dest", ""}, 1, "Unable to create directory"},
                      UsageRow{{"--dest", "@/blocked"}, 1, "Unable to write to directory!"},
                      UsageRow{{"--dest", "@/a.png/sub"}, 1, "/a.png/sub: Not a directory"}));

}  // namespace
