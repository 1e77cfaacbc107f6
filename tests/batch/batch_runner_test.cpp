// The batch runner with real worker processes (the test worker program), driven
// by the worker's test job kind: inputs whose first line asks the job to
// sleep, crash, hang, eat memory or make several outputs.
#include "batch/batch_runner.h"
#include "test_job.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>

namespace {

using testutil::ChildProcesses;

class BatchRunnerTest : public ::testing::Test {
 protected:
  QString Input(const QString& relative, const QByteArray& firstLine = "") {
    const QString path = dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    testutil::WriteFile(path, firstLine + "\n");
    return path;
  }
  BatchPlan Plan(const QStringList& files, const std::optional<QString>& destination,
                  const QString& extension = "png") {
    if (destination) QDir().mkpath(*destination);  // callers check and make it
    BatchPlan p;
    p.kind = "test";
    p.files = files;
    p.destination = destination;
    p.extension = extension;
    return p;
  }
  BatchLimits Limits(int jobs) {
    BatchLimits l;
    l.jobs = jobs;
    l.workerProgram = QStringLiteral(GLYPHORA_TEST_WORKER);
    l.tempParent = dir.path();
    return l;
  }
  QString Reasons(const BatchResult& r) {
    QString s;
    for (const auto& f : r.failures) s += QFileInfo(f.source).fileName() + ": " + f.reason + "\n";
    return s;
  }
  QTemporaryDir dir;
  TBatchRunner runner;
};

// Workers are fresh starts of the worker program, or copies of this process
// (which knows the "test" kind as well): the same failures stay alone either way.
class WorkerKindTest : public BatchRunnerTest, public ::testing::WithParamInterface<bool> {
 protected:
  BatchLimits Limits(int jobs) {
    BatchLimits l = BatchRunnerTest::Limits(jobs);
    if (GetParam()) {
      RegisterJobKind("test", TestJob);
      l.inThisProgram = true;
      // A copy needs no program: one that cannot start shows none was started.
      l.workerProgram = dir.filePath("no-such-program");
    }
    return l;
  }
};

TEST_P(WorkerKindTest, OutputsAreCommittedInListOrderWhateverFinishesFirst) {
  // The first input is the slowest, so with three workers it finishes last.
  const QStringList files = {Input("a/icon.svg", "sleep 600"), Input("b/icon.svg", "sleep 200"), Input("c/icon.svg"),
                             Input("d/logo.svg", "outputs 3")};
  const BatchResult r = runner.runToEnd(Plan(files, dir.filePath("out")), Limits(3));
  ASSERT_EQ(r.failed, 0) << Reasons(r).toStdString();
  const QString out = dir.filePath("out/");
  EXPECT_EQ(r.outputs, (QStringList{out + "icon.png", out + "icon (2).png", out + "icon (3).png", out + "logo.png",
                                    out + "logo (2).png", out + "logo (3).png"}));
  EXPECT_TRUE(testutil::ReadFile(out + "icon.png").endsWith(files[0].toUtf8() + "\n"));
  EXPECT_TRUE(testutil::ReadFile(out + "icon (3).png").endsWith(files[2].toUtf8() + "\n"));
  EXPECT_EQ(r.files, 4);
  EXPECT_EQ(r.written, 6);
  // The batch's temporary folder is gone.
  EXPECT_TRUE(QDir(dir.path()).entryList({"glyphora-batch-*"}, QDir::Dirs).isEmpty());
}

// In any order, a slow first input holds up none of the others, and a crash
// or a cancel still ends the batch with every input counted.
TEST_P(WorkerKindTest, AnyOrderCommitsEachInputWhenItIsDone) {
  const QStringList files = {Input("slow.svg", "sleep 2500"), Input("a.svg"), Input("b.svg", "crash"),
                             Input("c.svg", "outputs 2"), Input("d.svg")};
  BatchPlan plan = Plan(files, dir.filePath("out"));
  plan.anyOrder = true;
  QList<int> order;
  QObject::connect(&runner, &TBatchRunner::outputWritten, &runner,
                   [&](int index, const QString&, const QJsonObject&) { order << index; });
  BatchResult r = runner.runToEnd(plan, Limits(2));
  EXPECT_EQ(order, (QList<int>{1, 3, 3, 4, 0})) << Reasons(r).toStdString();
  EXPECT_EQ(r.written, 5);
  EXPECT_EQ(r.failed, 1);
  EXPECT_EQ(r.outputs.last(), dir.filePath("out/slow.png"));

  // Cancelled at the first output: the inputs in progress are still committed.
  QStringList many;
  for (int i = 0; i < 8; ++i) many << Input(QString("f%1.svg").arg(i), "sleep 150");
  plan = Plan(many, dir.filePath("out2"));
  plan.anyOrder = true;
  QObject::connect(&runner, &TBatchRunner::progress, &runner, [&](int done, int) {
    if (done == 1) runner.cancel();
  });
  r = runner.runToEnd(plan, Limits(2));
  EXPECT_TRUE(r.cancelled);
  EXPECT_GE(r.written, 1);
  EXPECT_EQ(r.written + r.notProcessed, 8);
}

// One input of a kind this program knows runs in this process, starting
// nothing: its outputs are committed in order, a failure reads as from a
// worker, and the memory limit holds for the job and is lifted after it.
TEST_F(BatchRunnerTest, OneInputRunsInThisProgramUnderTheMemoryLimit) {
#if defined(GLYPHORA_SANITIZED)
  GTEST_SKIP() << "no address-space limit under the address sanitizer, which reserves terabytes";
#endif
  RegisterJobKind("test", TestJob);
  BatchLimits limits = Limits(2);
  limits.inThisProgram = true;
  limits.workerProgram = dir.filePath("no-such-program");
  limits.memoryLimitMb = 1000;
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &before), 0);
  const QString out = dir.filePath("out/");
  BatchResult r = runner.runToEnd(Plan({Input("logo.svg", "outputs 3")}, dir.filePath("out")), limits);
  EXPECT_EQ(r.outputs, (QStringList{out + "logo.png", out + "logo (2).png", out + "logo (3).png"}));
  EXPECT_EQ(r.failed, 0) << Reasons(r).toStdString();
  r = runner.runToEnd(Plan({Input("big.svg", "alloc 2000")}, dir.filePath("out")), limits);
  ASSERT_EQ(r.failures.size(), 1);
  EXPECT_EQ(r.failures[0].reason, "Out of memory (the limit is 1000 MB)");
  rlimit after{};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &after), 0);
  EXPECT_EQ(after.rlim_cur, before.rlim_cur);
  EXPECT_TRUE(ChildProcesses().isEmpty());
  EXPECT_TRUE(QDir(dir.path()).entryList({"glyphora-batch-*"}, QDir::Dirs).isEmpty());
}

TEST_F(BatchRunnerTest, SameFolderKeepsExistingFilesAndCountsOn) {
  const QString logo = Input("art/logo.svg");
  testutil::WriteFile(dir.filePath("art/logo.png"), "existing");
  EXPECT_EQ(runner.runToEnd(Plan({logo}, std::nullopt), Limits(1)).outputs,
            QStringList{dir.filePath("art/logo (2).png")});
  EXPECT_EQ(runner.runToEnd(Plan({logo}, std::nullopt), Limits(1)).outputs,
            QStringList{dir.filePath("art/logo (3).png")});
  EXPECT_EQ(testutil::ReadFile(dir.filePath("art/logo.png")), "existing");
}

TEST_P(WorkerKindTest, CrashHangMemoryAndUnreadableInputsFailAloneAndTheBatchGoesOn) {
#if defined(GLYPHORA_SANITIZED)
  // The worker sets no address-space limit there (the sanitizer reserves
  // terabytes), and the sanitizer's operator new aborts instead of throwing.
  GTEST_SKIP() << "the worker's memory limit is off under the address sanitizer";
#endif
  const QStringList files = {Input("1.svg", "crash"),       Input("2.svg", "hang"),        Input("3.svg", "alloc 2000"),
                             dir.filePath("4-missing.svg"), Input("5.svg", "crash-after"), Input("6.svg")};
  BatchLimits limits = Limits(2);
  limits.jobTimeLimitMs = 1500;
  limits.memoryLimitMb = 1000;
  QSignalSpy failed(&runner, &TBatchRunner::outputFailed);
  const BatchResult r = runner.runToEnd(Plan(files, dir.filePath("out")), limits);
  EXPECT_EQ(r.written, 2) << Reasons(r).toStdString();  // 5's first output and 6
  EXPECT_EQ(r.failed, 5);
  ASSERT_EQ(r.failures.size(), 5);
  EXPECT_TRUE(r.failures[0].reason.startsWith("The worker crashed (Aborted)")) << Reasons(r).toStdString();
  EXPECT_EQ(r.failures[1].reason, "Stopped after the time limit of 1.5 seconds");
  EXPECT_EQ(r.failures[2].reason, "Out of memory (the limit is 1000 MB)");
  EXPECT_TRUE(r.failures[3].reason.startsWith("Cannot read the file")) << Reasons(r).toStdString();
  EXPECT_EQ(r.failures[4].index, 4);
  EXPECT_EQ(failed.count(), 5);
  EXPECT_EQ(r.outputs, (QStringList{dir.filePath("out/5.png"), dir.filePath("out/6.png")}));
  // Every worker leaves once the batch is over (a copy holding another's
  // input open would keep that one waiting) and is waited for.
  EXPECT_TRUE(QTest::qWaitFor([] { return ChildProcesses().isEmpty(); }, 10000))
      << ChildProcesses().join(' ').toStdString();
}

// By the time a batch reports its end, every worker has been reaped (not even
// a zombie is left) and its temporary folder is gone.
TEST_P(WorkerKindTest, WorkersAreReapedBeforeTheBatchEnds) {
  const QStringList files = {Input("a.svg", "pid"), Input("b.svg", "pid"), Input("c.svg", "pid")};
  const BatchResult r = runner.runToEnd(Plan(files, dir.filePath("out")), Limits(2));
  ASSERT_EQ(r.written, 3) << Reasons(r).toStdString();
  for (const QString& out : r.outputs) {
    const pid_t pid = testutil::ReadFile(out).toInt();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::kill(pid, 0), -1) << "worker " << pid << " was not reaped";
  }
  EXPECT_TRUE(QDir(dir.path()).entryList({"glyphora-batch-*"}, QDir::Dirs).isEmpty());
}

TEST_P(WorkerKindTest, CancelStopsAfterTheInputsInProgress) {
  QStringList files;
  for (int i = 0; i < 8; ++i) files << Input(QString("f%1.svg").arg(i), "sleep 150");
  QObject::connect(&runner, &TBatchRunner::progress, &runner, [&](int done, int) {
    if (done == 2) runner.cancel();
  });
  const BatchResult r = runner.runToEnd(Plan(files, dir.filePath("out")), Limits(2));
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.failed, 0);
  EXPECT_GE(r.written, 2);
  // Each worker finishes the job it is on (and, in a race with the cancel,
  // the one it had just started); the jobs waiting behind are skipped.
  EXPECT_LE(r.written, 6);
  EXPECT_GE(r.notProcessed, 2);
  EXPECT_EQ(r.written + r.notProcessed, 8);
  EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files).size(), r.written);
  EXPECT_TRUE(FailureSummary(r).contains(QString("Cancelled: %1 file(s) were not processed.").arg(r.notProcessed)));
}

// Inputs still held for their turn when a cancel leaves out an earlier one
// are left out too: what is committed is the start of the list, so a run
// over the rest names everything as one run would.
TEST_P(WorkerKindTest, ACancelEndsTheBatchWhereTheListStops) {
  // One worker sits on the slow input with the next queued behind it; the
  // other runs on through the rest of the list meanwhile.
  const QStringList files = {Input("a.svg"),      Input("slow.svg", "sleep 1500"),
                             Input("b.svg"),      Input("x/icon.svg"),
                             Input("y/icon.svg"), Input("c.svg"),
                             Input("d.svg")};
  QTimer::singleShot(600, &runner, [this] { runner.cancel(); });
  const BatchResult r = runner.runToEnd(Plan(files, dir.filePath("out")), Limits(2));
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.failed, 0) << Reasons(r).toStdString();
  EXPECT_LE(r.written, 3);  // x/icon.svg waited behind the slow one
  EXPECT_EQ(r.written + r.notProcessed, files.size());
  QStringList sources;
  for (const QString& out : r.outputs) sources << QString::fromUtf8(testutil::ReadFile(out)).trimmed();
  EXPECT_EQ(sources, files.mid(0, r.written));
  EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files).size(), r.written);
}

// A worker stopped by a signal from outside (a scheduler stops a task's
// workers with it) is no fault of the input: it runs again whole, never
// half committed. Stopped again, it fails.
// Stopped (SIGTERM) or killed (SIGKILL, the out-of-memory killer) from
// outside between two outputs: the input runs again whole. Stopped every
// time, it fails whole: an input is done only with all its outputs.
TEST_P(WorkerKindTest, AnInputWhoseWorkerIsStoppedRunsAgainWhole) {
  const QStringList files = {Input("a/icon.svg", "stop-once"), Input("b/icon.svg", "stop"), Input("c/icon.svg"),
                             Input("d/icon.svg", "kill-once")};
  const BatchResult r = runner.runToEnd(Plan(files, dir.filePath("out")), Limits(1));
  const QString out = dir.filePath("out/");
  EXPECT_EQ(r.outputs, (QStringList{out + "icon.png", out + "icon (2).png", out + "icon (3).png",
                                    out + "icon (4).png", out + "icon (5).png"}));
  QStringList sources;
  for (const QString& o : r.outputs) sources << QString::fromUtf8(testutil::ReadFile(o)).trimmed();
  EXPECT_EQ(sources, (QStringList{files[0], files[0], files[2], files[3], files[3]}));
  ASSERT_EQ(r.failures.size(), 1) << Reasons(r).toStdString();
  EXPECT_EQ(r.failures[0].index, 1);
  EXPECT_EQ(r.failures[0].reason, "The worker was stopped (Terminated)");
  EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 5);
  EXPECT_TRUE(QDir(dir.path()).entryList({"glyphora-batch-*"}, QDir::Dirs).isEmpty());
}

TEST_F(BatchRunnerTest, ABatchKeepsItsOwnListAndRefusesASecondStart) {
  QStringList files = {Input("x.svg", "sleep 300"), Input("y.svg")};
  QSignalSpy finished(&runner, &TBatchRunner::finished);
  ASSERT_TRUE(runner.start(Plan(files, dir.filePath("out")), Limits(1)));
  files.clear();  // the caller's list changes while the batch runs
  files << Input("z.svg");
  EXPECT_TRUE(runner.isRunning());
  EXPECT_FALSE(runner.start(Plan(files, dir.filePath("other")), Limits(1)));
  QDir(dir.filePath("other")).removeRecursively();
  ASSERT_TRUE(finished.wait(60000));
  const auto r = finished.at(0).at(0).value<BatchResult>();
  EXPECT_EQ(r.outputs, (QStringList{dir.filePath("out/x.png"), dir.filePath("out/y.png")}));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("other")));
}

TEST_F(BatchRunnerTest, MissingWorkerProgramFailsEveryInputInsteadOfHanging) {
  BatchLimits limits = Limits(2);
  limits.workerProgram = dir.filePath("no-such-program");
  const BatchResult r =
      runner.runToEnd(Plan({Input("a.svg"), Input("b.svg"), Input("c.svg")}, dir.filePath("out")), limits);
  EXPECT_EQ(r.written, 0);
  EXPECT_EQ(r.failed, 3);
  for (const auto& f : r.failures) EXPECT_TRUE(f.reason.contains("cannot be started")) << f.reason.toStdString();
}

TEST_F(BatchRunnerTest, EmptyListFinishesThroughTheEventLoop) {
  const BatchResult r = runner.runToEnd(Plan({}, std::nullopt), Limits(2));
  EXPECT_EQ(r.files, 0);
  EXPECT_EQ(r.written, 0);
  EXPECT_FALSE(runner.isRunning());
}

INSTANTIATE_TEST_SUITE_P(Workers, WorkerKindTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Copies" : "Programs"); });

}  // namespace
