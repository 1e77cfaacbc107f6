#include "vector/tracer.h"
#include "fake_tracer_util.h"
#include "platform/platform.h"
#include "test_util.h"
#include "vector/vectorize_batch.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cmath>
#include <limits>

namespace {

// One row: options built by aggregate initialization (four box positions first, then the fine
// settings, where the rows use -1 for a setting that adds nothing) and the switch text expected
// for them.
struct SwitchRow {
  TraceOptions options;
  const char* text;
};

// Lets gtest name each case by its expected text instead of dumping the struct's bytes.
void PrintTo(const SwitchRow& row, std::ostream* os) { *os << '"' << row.text << '"'; }

class TracerSwitchTest : public ::testing::TestWithParam<SwitchRow> {};

TEST_P(TracerSwitchTest, SwitchTextAndArgumentsFollowTheBoxes) {
  const SwitchRow& row = GetParam();
  EXPECT_EQ(TracerSwitchText(row.options), QString::fromUtf8(row.text));
  // The argument list carries the same switches, one word per argument.
  const QStringList args = TracerArguments(QStringLiteral("in.png"), QStringLiteral("out.svg"), row.options);
  // In every row the input and output pairs come first, before any switch.
  EXPECT_EQ(args.mid(0, 4), (QStringList{"-i", "in.png", "-o", "out.svg"}));
  QString joined;
  // Prefixing each remaining argument with a space rebuilds the leading space the expected text
  // has, so no switches gives the empty string.
  for (qsizetype i = 4; i < args.size(); ++i) joined += QLatin1Char(' ') + args[i];
  EXPECT_EQ(joined, QString::fromUtf8(row.text));
}

// Position 0 of every box adds nothing; for the preset, 1 to 4 are bw, photo, poster and auto. The
// corner threshold 1.234 is written as 1.23, and 1.5 is past its upper bound of 1.34, so that row
// adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Positions, TracerSwitchTest,
    ::testing::Values(
        SwitchRow{{0, 0, 0, 0}, ""}, SwitchRow{{1, 1, 0, 0}, " --preset bw --clustering bw"},
        SwitchRow{{2, 2, 1, 1}, " --preset photo --clustering color-cluster --hierarchical cutout --mode pixel"},
        SwitchRow{{3, 3, 2, 3}, " --preset poster --clustering watershed --hierarchical stacked --mode spline"},
        SwitchRow{{0, 0, 0, 2}, " --mode polygon"}, SwitchRow{{4, 0, 0, 0}, " --preset auto"},
        // The fine settings that are set follow, in their fixed order, in plain decimals.
        SwitchRow{{4, 0, 0, 1, 16, 0, 0.7, -1, 128, 2},
                  " --preset auto --mode pixel --colors 16 --speckle 0 --corner-threshold 0.7 --threshold 128 "
                  "--precision 2"},
        SwitchRow{{0, 0, 0, 0, -1, 100000, -1, 0.05, -1, 0}, " --speckle 100000 --curve-tolerance 0.05 --precision 0"},
        SwitchRow{{0, 0, 0, 0, -1, -1, 1.234, 5}, " --corner-threshold 1.23 --curve-tolerance 5"},
        // A position past a box's last entry, or a setting out of its range, adds nothing.
        SwitchRow{{0, 0, 3, 0}, ""}, SwitchRow{{5, 4, 3, 4}, ""}, SwitchRow{{0, 0, 0, 0, 1, -2, 1.5, 5.5, 256, 4}, ""},
        SwitchRow{{0, 0, 0, 0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()},
                  ""}));

// A switch name and value as given, whether it must be accepted, and the expected text.
struct ParseRow {
  const char* option;
  const char* value;
  bool ok;
  const char* switchText;  // the switches of the options read, or the error
};

void PrintTo(const ParseRow& row, std::ostream* os) { *os << row.option << " " << row.value; }

class TracerSwitchParseTest : public ::testing::TestWithParam<ParseRow> {};

// An accepted switch is checked through the text of the options it filled; a refused one through
// the error message.
TEST_P(TracerSwitchParseTest, NamesAndNumbersAreReadOrRefused) {
  const ParseRow& row = GetParam();
  TraceOptions options;
  QString error;
  EXPECT_EQ(ParseTracerSwitch(QString::fromUtf8(row.option), QString::fromUtf8(row.value), &options, &error), row.ok);
  EXPECT_EQ(row.ok ? TracerSwitchText(options) : error, QString::fromUtf8(row.switchText));
}

// '1e0' and 'nan' are refused although many number readers accept them, and '8.5' is refused for a
// whole-number setting: only plain decimals within range pass.
INSTANTIATE_TEST_SUITE_P(
    Rows, TracerSwitchParseTest,
    ::testing::Values(
        ParseRow{"--preset", "auto", true, " --preset auto"}, ParseRow{"--colors", "2", true, " --colors 2"},
        ParseRow{"--colors", "256", true, " --colors 256"},
        ParseRow{"--curve-tolerance", "0.35", true, " --curve-tolerance 0.35"},
        ParseRow{"--corner-threshold", "1", true, " --corner-threshold 1"},
        ParseRow{"--colors", "1", false, "--colors needs a whole number from 2 to 256, not '1'"},
        ParseRow{"--colors", "8.5", false, "--colors needs a whole number from 2 to 256, not '8.5'"},
        ParseRow{"--speckle", "-3", false, "--speckle needs a whole number from 0 to 100000, not '-3'"},
        ParseRow{"--corner-threshold", "1e0", false, "--corner-threshold needs a number from 0 to 1.34, not '1e0'"},
        ParseRow{"--curve-tolerance", "nan", false, "--curve-tolerance needs a number from 0 to 5, not 'nan'"},
        ParseRow{"--threshold", "", false, "--threshold needs a whole number from 0 to 255, not ''"},
        ParseRow{"--precision", "4", false, "--precision needs a whole number from 0 to 3, not '4'"},
        ParseRow{"--palette", "4", false, "unknown tracer option --palette"}));

// NaN stands for a value picked per picture, as the auto and bw rows show.
TEST(TracerSettingTable, PresetValuesFollowPresetAndMode) {
  auto value = [](TraceOptions o, const char* name) { return TracerPresetValue(o, *FindTracerSetting(name)); };
  EXPECT_EQ(value({kPresetNone}, "colors"), 32);
  EXPECT_EQ(value({kPresetPoster}, "colors"), 8);
  EXPECT_EQ(value({kPresetPhoto}, "curve-tolerance"), 0.4);
  // Pixel mode raises colours to 64 without a preset, but a poster preset's 8 wins over it.
  EXPECT_EQ(value({kPresetNone, 0, 0, 1}, "colors"), 64);  // pixel mode without a preset
  EXPECT_EQ(value({kPresetNone, 0, 0, 1}, "speckle"), 0);
  EXPECT_EQ(value({kPresetPoster, 0, 0, 1}, "colors"), 8);
  // Chosen per picture: auto, and the bw preset's colours (black only).
  EXPECT_TRUE(std::isnan(value({kPresetAuto}, "colors")));
  EXPECT_TRUE(std::isnan(value({kPresetBlackWhite}, "colors")));
  EXPECT_TRUE(std::isnan(value({kPresetNone, 0, 0, 1}, "precision")));
  // Each table entry must be found by its own name, show a range in its tooltip, and hold only NaN
  // or in-range preset values.
  for (const TracerSetting& s : TracerSettings()) {
    EXPECT_EQ(FindTracerSetting(QLatin1String(s.name)), &s);
    EXPECT_TRUE(TracerSettingTooltip(s).contains(QLatin1String(" Range: "))) << s.name;
    for (double v : s.presetValues) EXPECT_TRUE(std::isnan(v) || (v >= s.minimum && v <= s.maximum)) << s.name;
  }
  // The preset is a box, not a setting, so it has no entry.
  EXPECT_EQ(FindTracerSetting(QStringLiteral("preset")), nullptr);
}

// The path count a trace's info reports: elements, not look-alikes.
TEST(CountSvgPaths, CountsPathElementsOnly) {
  // A tag such as pathway, a comment mentioning a path, and an unclosed tag are not counted; a tab
  // after the name is.
  const struct {
    const char* svg;
    int paths;
  } rows[] = {
      {"<svg/>", 0},
      {"<svg><path d=\"M0 0h1\"/><path\nd=\"M1 1h1\"></path><path/></svg>", 3},
      {"<svg><pathway/><!-- a path --><g><path\td=\"\"/></g></svg>", 1},
      {"<svg><path", 0},  // cut off: no element
  };
  for (const auto& r : rows) EXPECT_EQ(CountSvgPaths(r.svg), r.paths) << r.svg;
}

// Paths are wrapped in double quotes with inner quotes left as they are, so the line is for
// showing, not for a shell; empty options add no switches.
TEST(TracerCommandLine, BuiltPieceByPieceWithPathsUnchanged) {
  EXPECT_EQ(TracerCommandLine("/p/a b.png", "/t/temp.svg", {}), "vtracer -i \"/p/a b.png\" -o \"/t/temp.svg\"");
  EXPECT_EQ(TracerCommandLine("/p/x\"y.png", "/t/o.svg", {1, 1, 0, 0}),
            "vtracer -i \"/p/x\"y.png\" -o \"/t/o.svg\" --preset bw --clustering bw");
}

class VectorizeFileTest : public ::testing::Test {
 protected:
  QString Picture(const QString& name, const QByteArray& firstLine = "picture") {
    const QString path = dir.filePath(name);
    testutil::WriteFile(path, firstLine + "\n");
    return path;
  }
  QTemporaryDir dir;
};

TEST_F(VectorizeFileTest, PathsWithShellCharactersReachTheTracerUnchanged) {
  // Quotes, $, backticks and a command substitution would all do something in a shell.
  const QString sub = dir.filePath(QStringLiteral("we\"ird $HOME `touch pwned` $(touch pwned2); 'x'"));
  ASSERT_TRUE(QDir().mkpath(sub));
  const QString input = sub + QStringLiteral("/my \"pic\" $PATH `id`.png");
  testutil::WriteFile(input, "picture\n");
  const QString target = sub + QStringLiteral("/out `x` $y.svg");

  // The last argument is the time limit, which the hanging case lowers to 700.
  const VectorizeResult r = VectorizeFile(input, target, {1, 1, 0, 0}, faketracer::Folder(), 30000);
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  const QByteArray svg = testutil::ReadFile(target);
  // Scaling down past the budget is on unless turned off; it is no switch of the drawing's.
  EXPECT_EQ(faketracer::RecordedArguments(svg),
            (QStringList{"-i", input, "-o", target, "--preset", "bw", "--clustering", "bw", "--downscale-to-budget"}));
  EXPECT_EQ(faketracer::RecordedWorkingFolder(svg), QFileInfo(faketracer::Folder()).canonicalFilePath());
  // The shown command line leaves out the scale-down argument that the real argument list carries.
  EXPECT_EQ(r.commandLine, "vtracer -i \"" + input + "\" -o \"" + target + "\" --preset bw --clustering bw");
  EXPECT_TRUE(r.output.contains("traced"));
  // Nothing was ever interpreted by a shell.
  for (const QString& where : {dir.path(), sub, faketracer::Folder()}) {
    EXPECT_FALSE(QFile::exists(where + "/pwned"));
    EXPECT_FALSE(QFile::exists(where + "/pwned2"));
  }
}

TEST_F(VectorizeFileTest, MissingTracerStartsNothing) {
  const QString target = dir.filePath("out.svg");
  // With no tracer found, no command line is reported and no output appears.
  const VectorizeResult r = VectorizeFile(Picture("a.png"), target, {}, dir.filePath("no-such-folder"), 30000);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.contains("tracer was not found")) << r.message.toStdString();
  EXPECT_TRUE(r.commandLine.isEmpty());
  EXPECT_FALSE(QFile::exists(target));
}

// A tracer file that the system cannot run is a failure with the system's reason.
TEST_F(VectorizeFileTest, TracerThatCannotRunSaysWhy) {
  const QString folder = dir.filePath("broken-tracer");
  ASSERT_TRUE(QDir().mkpath(folder));
  testutil::WriteFile(folder + "/vtracer", "not a program\n");
  // The execute bit is set so that starting fails because the file is not a program (ENOEXEC) and
  // not for lack of permission.
  ASSERT_TRUE(QFile::setPermissions(folder + "/vtracer", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  const QString target = dir.filePath("out.svg");
  const VectorizeResult r = VectorizeFile(Picture("a.png"), target, {}, folder, 30000);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "The tracer could not be started: " + platform::ErrorText(ENOEXEC));
  EXPECT_FALSE(QFile::exists(target));
}

TEST_F(VectorizeFileTest, HangingTracerIsStoppedAtTheLimit) {
  const QString target = dir.filePath("out.svg");
  QElapsedTimer clock;
  clock.start();
  const VectorizeResult r = VectorizeFile(Picture("a.png", "hang"), target, {}, faketracer::Folder(), 700);
  EXPECT_LT(clock.elapsed(), 60000);  // it came back at all, not after the tracer's hour
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.contains("time limit")) << r.message.toStdString();
  EXPECT_FALSE(QFile::exists(target));
}

struct FailureRow {
  const char* firstLine;
  const char* expected;
};

void PrintTo(const FailureRow& row, std::ostream* os) { *os << row.firstLine; }

// Reuses the fixture's temporary folder while taking one row per case.
class TracerFailureTest : public VectorizeFileTest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(TracerFailureTest, FailureLeavesNoOutputAndSaysWhy) {
  const QString target = dir.filePath("out.svg");
  // A file at the target from an earlier run must be gone after a failure too.
  testutil::WriteFile(target, "stale output of an earlier run");
  const VectorizeResult r =
      VectorizeFile(Picture("a.png", GetParam().firstLine), target, {}, faketracer::Folder(), 30000);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.contains(GetParam().expected)) << r.message.toStdString();
  EXPECT_FALSE(QFile::exists(target));
}

INSTANTIATE_TEST_SUITE_P(Kinds, TracerFailureTest,
                         ::testing::Values(FailureRow{"crash", "crashed"},
                                           FailureRow{"fail", "exit code 3): tracing failed on purpose"},
                                           FailureRow{"partial", "exit code 1"}));

TEST_F(VectorizeFileTest, UnreadableInputIsReportedWithoutStartingTheTracer) {
  const VectorizeResult r =
      VectorizeFile(dir.filePath("gone.png"), dir.filePath("out.svg"), {}, faketracer::Folder(), 30000);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.startsWith("Cannot read the file")) << r.message.toStdString();
  EXPECT_TRUE(r.commandLine.isEmpty());
}

TEST_F(VectorizeFileTest, ChattyTracerIsDrainedWhileItRuns) {
  // 2 MB of output: far more than a pipe holds, so an undrained pipe would block the tracer.
  const VectorizeResult r =
      VectorizeFile(Picture("a.png", "chatty"), dir.filePath("out.svg"), {}, faketracer::Folder(), 60000);
  EXPECT_TRUE(r.ok) << r.message.toStdString();
  // The final "traced" line arriving last shows every one of the 2048 earlier lines was taken in
  // without the tracer stalling.
  EXPECT_TRUE(r.output.endsWith(QStringLiteral("traced ") + dir.filePath("a.png") + "\n"));
}

}  // namespace
