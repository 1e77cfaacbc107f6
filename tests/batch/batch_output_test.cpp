/*
 * Exercises the batch output helpers: checking output folders before a batch starts, naming each
 * output after its input, the elapsed-time and failure-summary texts, and the framed worker
 * protocol. Each test builds its inputs in place and compares against fixed expected strings. The
 * folder test works inside a temporary directory. It forks a child that drops root privileges and
 * sends its findings back through a pipe.
 */
#include "batch/batch_runner.h"
#include "batch/destination.h"
#include "batch/output_folders.h"
#include "batch/result_words.h"
#include "batch/worker_protocol.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

namespace {

// The folders a batch writes into, checked before it starts: a missing one
// under a writable folder is fine (it is made), one below a file or in a
// read-only folder is refused with the system's reason, and an input's own
// folder that is gone is that input's problem alone.
TEST(OutputFolders, EachFolderIsCheckedOnceWithTheSystemsReason) {
  // The setup is a plain file named "file" and an existing folder "ok", so that rows can point
  // below a file or at a folder that is missing.
  QTemporaryDir dir;
  testutil::WriteFile(dir.filePath("file"), "x");
  QDir().mkpath(dir.filePath("ok"));
  const struct {
    const char* folder;
    const char* reason;
  } rows[] = {{"ok", ""}, {"ok/", ""}, {"new/deeper", ""}, {"file/out", "Not a directory"}, {"file", "Not a directory"}};
  for (const auto& r : rows) EXPECT_EQ(FolderWriteProblem(dir.filePath(r.folder)), QLatin1String(r.reason)) << r.folder;

  BatchPlan plan;
  plan.files = {dir.filePath("ok/a.svg"), dir.filePath("ok/b.svg"), dir.filePath("gone/c.svg")};
  // With no destination set, each input's own folder is checked, so "ok" appears twice and "gone"
  // is not reported.
  EXPECT_TRUE(UnwritableOutputFolders(plan).isEmpty());
  plan.destination = dir.filePath("file/out");
  const QList<FolderProblem> problems = UnwritableOutputFolders(plan);
  // Three inputs share one destination, so one entry is expected, not three.
  ASSERT_EQ(problems.size(), 1);
  // The reported folder carries a trailing slash even though the destination was set without one.
  EXPECT_EQ(problems[0].folder, dir.filePath("file/out/"));
  EXPECT_EQ(problems[0].reason, "Not a directory");

  // A folder only its owner may write, checked by another user (root writes
  // anywhere, so the check runs in a child that gives root up).
  const QString locked = dir.filePath("locked");
  QDir().mkpath(locked);
  // Others need read and search rights on the parent folder, or the unprivileged child would fail
  // to reach "locked" for a different reason.
  QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFileDevice::ExeOther | QFileDevice::ReadOther);
  // No write bit is set for anyone, so only a privileged user could write here.
  QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                    QFileDevice::ExeOther);
  // Failed expectations in the child would never reach the parent's test, so the child's answers
  // travel back through this pipe.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child changes user only when it runs as root; if that fails it exits with 3, which the
    // status check below catches.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    // Both a missing subfolder of "locked" and "locked" itself are expected to be refused, with
    // the two answers joined by "|".
    const QByteArray r = FolderWriteProblem(locked + "/sub").toUtf8() + "|" + FolderWriteProblem(locked).toUtf8();
    (void)!::write(fds[1], r.constData(), static_cast<size_t>(r.size()));
    ::_exit(0);
  }
  ::close(fds[1]);
  char buf[512];
  const ssize_t n = ::read(fds[0], buf, sizeof buf);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // A failed read returns -1, which is clamped to 0 so the comparison sees an empty array.
  EXPECT_EQ(QByteArray(buf, static_cast<int>(std::max<ssize_t>(n, 0))), "Permission denied|Permission denied");
}

struct NameRow {
  const char* source;
  const char* destination;  // nullptr: the source's own folder
  const char* extension;
  const char* wanted;
};

// This lets gtest name a failing row by its wanted path instead of by raw bytes.
void PrintTo(const NameRow& row, std::ostream* os) { *os << row.wanted; }

class WantedOutputPathTest : public ::testing::TestWithParam<NameRow> {};

TEST_P(WantedOutputPathTest, NameComesFromTheInputWithoutItsLastExtension) {
  const NameRow& r = GetParam();
  const std::optional<QString> dest =
      r.destination ? std::optional<QString>(QString::fromUtf8(r.destination)) : std::nullopt;
  EXPECT_EQ(WantedOutputPath(r.source, dest, r.extension), QString::fromUtf8(r.wanted));
}

// Only the last extension is replaced ("map.v2", "archive.tar"), an upper-case extension is
// dropped too, and a trailing slash on the destination gives no doubled separator.
INSTANTIATE_TEST_SUITE_P(Rows, WantedOutputPathTest,
                         ::testing::Values(NameRow{"/art/logo.svg", nullptr, "png", "/art/logo.png"},
                                           NameRow{"/art/map.v2.svg", nullptr, "png", "/art/map.v2.png"},
                                           NameRow{"/art/DRAWING.SVG", "/out", "png", "/out/DRAWING.png"},
                                           NameRow{"/pics/archive.tar.png", nullptr, "svg", "/pics/archive.tar.svg"},
                                           NameRow{"/pics/cat.png", "/out/", "svg", "/out/cat.svg"},
                                           NameRow{"/pics/noext", "/o", "svg", "/o/noext.svg"},
                                           NameRow{"/a/icon.svg", "/out", "jpg", "/out/icon.jpg"}));

// Milliseconds are shown as seconds, so 1234 becomes 1.234. The value 1234567 gives 1234.567 with
// no thousands separator, even for the US locale.
TEST(ElapsedText, ThreeDecimalsWithTheUsersSeparatorAndNoGrouping) {
  EXPECT_EQ(ElapsedText(1234, QLocale::c()), "1.234 seconds");
  EXPECT_EQ(ElapsedText(1234, QLocale(QLocale::German)), "1,234 seconds");
  EXPECT_EQ(ElapsedText(0, QLocale::c()), "0.000 seconds");
  EXPECT_EQ(ElapsedText(1234567, QLocale(QLocale::English, QLocale::UnitedStates)), "1234.567 seconds");
}

TEST(FailureSummary, NothingWrittenNeverReadsAsSuccess) {
  BatchResult all;
  all.files = 2;
  all.failed = 2;
  const ResultCode notFound{FailureKind::TracerNotFound, "/x/vtracer", {}, {}, {}, 0};
  all.failures = {{0, "/p/a.png", notFound}, {1, "/p/b.png", notFound}};
  // Each failure line starts with the input's file name, not its full path.
  EXPECT_EQ(FailureSummary(all),
            "Outputs written: 0. Failed: 2. Nothing was written.\n"
            "a.png: The tracer was not found: /x/vtracer\nb.png: The tracer was not found: /x/vtracer");
  BatchResult good;
  good.files = 1;
  good.written = 1;
  EXPECT_TRUE(FailureSummary(good).isEmpty());
  BatchResult nonSvg;  // an input that makes nothing and says nothing still is no success
  nonSvg.files = 1;
  // With one file and nothing written, the summary is still expected to be non-empty.
  EXPECT_FALSE(FailureSummary(nonSvg).isEmpty());
}

TEST(TFrameReader, MessagesSurviveAnySplitAndBrokenFramesAreCaught) {
  const QByteArray two =
      batchproto::EncodeFrame({{"type", "output"}, {"temp", "/t/ä b"}}) + batchproto::EncodeFrame({{"type", "done"}});
  batchproto::TFrameReader reader;
  QJsonObject m;
  QString error;
  QStringList types;
  // Feeding one byte at a time forces every frame boundary to fall mid-read. The inner loop drains
  // each message as soon as it is complete.
  for (char c : two) {  // one byte at a time
    reader.Append(QByteArray(1, c));
    while (reader.Next(&m, &error)) types << m.value("type").toString();
  }
  EXPECT_EQ(types, (QStringList{"output", "done"}));
  EXPECT_TRUE(error.isEmpty());
  batchproto::TFrameReader broken;
  // This frame's body "{x}" is not valid JSON, so Next must fail with an error set rather than
  // skip the frame.
  broken.Append(QByteArray("\x00\x00\x00\x03{x}", 7));
  EXPECT_FALSE(broken.Next(&m, &error));
  EXPECT_FALSE(error.isEmpty());
  batchproto::TFrameReader huge;
  error.clear();
  // This header alone must produce an error, without waiting for further bytes.
  huge.Append(QByteArray("\x7f\x00\x00\x00", 4));
  EXPECT_FALSE(huge.Next(&m, &error));
  EXPECT_FALSE(error.isEmpty());
}

// A failure crosses the worker protocol as its code, fields and all, and a
// kind the runner does not know arrives as the worker's English text.
TEST(WorkerProtocol, AFailureArrivesAsItsCode) {
  ResultCode code{FailureKind::TracerFailed, {}, {}, {}, "vtracer: bad input ü", 2};
  // This flag is set so that the round trip must carry it too.
  code.afterEarlierFailure = true;
  batchproto::OutputMessage sent;
  sent.outcome = batchproto::OutputMessage::Outcome::Failed;
  sent.failure = code;
  batchproto::Message got;
  QString error;
  ASSERT_TRUE(batchproto::FromJson(batchproto::ToJson(sent), &got, &error)) << error.toStdString();
  ASSERT_TRUE(std::holds_alternative<batchproto::OutputMessage>(got));
  EXPECT_EQ(std::get<batchproto::OutputMessage>(got).failure, code);
  QJsonObject json = ResultCodeToJson(code);
  // The kind is replaced with one the runner does not know, and the text is then expected to match
  // the original code's.
  json["kind"] = "fromALaterBuild";
  EXPECT_EQ(ResultText(ResultCodeFromJson(json)), ResultText(code));
}

}  // namespace
