#include "vector/tracer.h"
#include "fake_tracer_util.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

struct SwitchRow {
  TTracerOptions options;
  const char* text;
};

void PrintTo(const SwitchRow& row, std::ostream* os) { *os << '"' << row.text << '"'; }

class TracerSwitchTest : public ::testing::TestWithParam<SwitchRow> {};

TEST_P(TracerSwitchTest, SwitchTextAndArgumentsFollowTheBoxes) {
  const SwitchRow& row = GetParam();
  EXPECT_EQ(TracerSwitchText(row.options), QString::fromUtf8(row.text));
  // The argument list carries the same switches, one word per argument.
  const QStringList args = TracerArguments(QStringLiteral("in.png"), QStringLiteral("out.svg"), row.options);
  EXPECT_EQ(args.mid(0, 4), (QStringList{"-i", "in.png", "-o", "out.svg"}));
  QString joined;
  for (qsizetype i = 4; i < args.size(); ++i) joined += QLatin1Char(' ') + args[i];
  EXPECT_EQ(joined, QString::fromUtf8(row.text));
}

INSTANTIATE_TEST_SUITE_P(
    Positions, TracerSwitchTest,
    ::testing::Values(
        SwitchRow{{0, 0, 0, 0}, ""}, SwitchRow{{1, 1, 0, 0}, " --preset bw --clustering bw"},
        SwitchRow{{2, 2, 1, 1}, " --preset photo --clustering color-cluster --hierarchical cutout --mode pixel"},
        SwitchRow{{3, 3, 2, 3}, " --preset poster --clustering watershed --hierarchical stacked --mode spline"},
        SwitchRow{{0, 0, 0, 2}, " --mode polygon"},
        // A position past a box's last entry adds nothing.
        SwitchRow{{0, 0, 3, 0}, ""}));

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

  const TVectorizeResult r = VectorizeFile(input, target, {1, 1, 0, 0}, faketracer::Folder(), 30000);
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  const QByteArray svg = testutil::ReadFile(target);
  EXPECT_EQ(faketracer::RecordedArguments(svg),
            (QStringList{"-i", input, "-o", target, "--preset", "bw", "--clustering", "bw"}));
  EXPECT_EQ(faketracer::RecordedWorkingFolder(svg), QFileInfo(faketracer::Folder()).canonicalFilePath());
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
  const TVectorizeResult r = VectorizeFile(Picture("a.png"), target, {}, dir.filePath("no-such-folder"), 30000);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.contains("tracer was not found")) << r.message.toStdString();
  EXPECT_TRUE(r.commandLine.isEmpty());
  EXPECT_FALSE(QFile::exists(target));
}

TEST_F(VectorizeFileTest, HangingTracerIsStoppedAtTheLimit) {
  const QString target = dir.filePath("out.svg");
  QElapsedTimer clock;
  clock.start();
  const TVectorizeResult r = VectorizeFile(Picture("a.png", "hang"), target, {}, faketracer::Folder(), 700);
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

class TracerFailureTest : public VectorizeFileTest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(TracerFailureTest, FailureLeavesNoOutputAndSaysWhy) {
  const QString target = dir.filePath("out.svg");
  testutil::WriteFile(target, "stale output of an earlier run");
  const TVectorizeResult r =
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
  const TVectorizeResult r =
      VectorizeFile(dir.filePath("gone.png"), dir.filePath("out.svg"), {}, faketracer::Folder(), 30000);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.message.startsWith("Cannot read the file")) << r.message.toStdString();
  EXPECT_TRUE(r.commandLine.isEmpty());
}

TEST_F(VectorizeFileTest, ChattyTracerIsDrainedWhileItRuns) {
  // 2 MB of output: far more than a pipe holds, so an undrained pipe would block the tracer.
  const TVectorizeResult r =
      VectorizeFile(Picture("a.png", "chatty"), dir.filePath("out.svg"), {}, faketracer::Folder(), 60000);
  EXPECT_TRUE(r.ok) << r.message.toStdString();
  EXPECT_TRUE(r.output.endsWith(QStringLiteral("traced ") + dir.filePath("a.png") + "\n"));
}

}  // namespace
