// The update check against a real loopback service: daily limits, the
// reply's fixed lines and tags, the HTTPS-then-HTTP order, the store.
#include "online/update_check.h"
#include "loopback_server.h"
#include "online/machine_id.h"
#include "online/scramble.h"
#include "online/update_store.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

using namespace testonline;

namespace {

// The date text stored as LastUpdateCheck; dates are compared as text, so "4/30/24" counts as
// another day.
const QString kToday = QStringLiteral("5/1/24");

std::string Reply(const std::string& version, const std::string& url, const std::string& result,
                  const std::string& important = "") {
  return "<version>" + version + "</version>\r\n<url>" + url + "</url>\r\n<build>7</build>\r\n<result>" + result +
         "</result>\r\n<date>x</date>\r\n<important>" + important + "</important>\r\n<a></a>\r\n<b></b>\r\n";
}

// Each test gets a fresh directory for the store and machine-id file plus its own HTTPS server;
// notices are collected instead of shown.
struct CheckFixture : ::testing::Test {
  QTemporaryDir dir;
  LoopbackServer https{LoopbackServer::Kind::Https};
  QStringList notices;

  QString storePath() const { return dir.filePath(QStringLiteral("cfg/updates.conf")); }
  // Opens the store file anew, so reads after a check see what the check wrote.
  TUpdateStore Store() {
    TUpdateStore s(storePath());
    EXPECT_TRUE(s.Open());
    return s;
  }
  void SetUp() override {
    // A readable machine-id file exists before each check unless a test overwrites it.
    testutil::WriteFile(dir.filePath(QStringLiteral("machine-id")), "0123456789abcdef0123456789abcdef\n");
  }
  UpdateCheckSetup Setup(const QString& host) {
    UpdateCheckSetup s;
    s.endpoint.host = host;
    s.endpoint.caFile = Certificates().caFile;
    s.storePath = storePath();
    s.appTitle = QStringLiteral("Kestrix - Glyphora");
    s.appShortVersion = QStringLiteral("1.1");
    s.machineIdFile = dir.filePath(QStringLiteral("machine-id"));
    s.today = kToday;
    s.timeoutMs = 5000;
    // Records each notice instead of opening a box; the cancel flag is not needed here.
    s.showNotice = [this](const QString& n, const std::atomic<bool>&) { notices << n; };
    return s;
  }
  const UpdateCheckResults& Run(UpdateCheckSetup setup) {
    // CheckResults is shared global state; it is reset so no earlier test's values leak in, and
    // Execute runs the check on this thread.
    CheckResults() = UpdateCheckResults{};
    TUpdateChecker checker(std::move(setup));
    checker.Execute();
    EXPECT_TRUE(CheckFinished.load());
    return CheckResults();
  }
  const UpdateCheckResults& Run() { return Run(Setup(https.host())); }
};

}  // namespace

// ---- the daily counter and the switch --------------------------------------

struct CounterCase {
  // Lets gtest print the case by its name.
  friend void PrintTo(const CounterCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  QString storedDate;
  // -1 leaves both the date and the counter unwritten.
  int storedCount;  // -1: nothing stored
  // -1 leaves the ShowUpdate switch unwritten.
  int showUpdate;   // -1: nothing stored
  bool expectRequest;
  bool expectPopup;
  QString expectDate;
  int expectCount;
};

class DailyLimit : public CheckFixture, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(DailyLimit, CountsRequestsPerDay) {
  const CounterCase& c = GetParam();
  TUpdateStore s = Store();
  if (c.storedCount >= 0) {
    s.WriteString(QStringLiteral("LastUpdateCheck"), c.storedDate);
    s.WriteInteger(QStringLiteral("LastUpdateCheckCount"), c.storedCount);
  }
  if (c.showUpdate >= 0) s.WriteInteger(QStringLiteral("ShowUpdate"), c.showUpdate);
  https.Reply(CannedReply{200, Reply("1.2", "https://dl.example/g.exe", "1")});

  const UpdateCheckResults& r = Run();
  // One request when the day's limit allows it, none otherwise.
  EXPECT_EQ(https.requests().size(), c.expectRequest ? 1u : 0u);
  EXPECT_EQ(r.UpdateAvailable, c.expectPopup);
  // An unwritten switch reads as 1.
  EXPECT_EQ(r.ShowUpdate, c.showUpdate < 0 ? 1 : c.showUpdate);
  EXPECT_EQ(r.LatestVersion, c.expectRequest ? QStringLiteral("1.2") : QString());
  // "-" and -1 are the defaults that reveal an unwritten value.
  EXPECT_EQ(Store().ReadString(QStringLiteral("LastUpdateCheck"), QStringLiteral("-")), c.expectDate);
  EXPECT_EQ(Store().ReadInteger(QStringLiteral("LastUpdateCheckCount"), -1), c.expectCount);
}

// Worked rows: a stored count of 2 becomes 3 and may still pop; 3 becomes 4, asks but no longer
// pops; at 5 no request is made and the count stays; a new day restarts at 1; switch 0 makes no
// request and leaves the store alone; switch 2 asks but never pops.
INSTANTIATE_TEST_SUITE_P(
    Check, DailyLimit,
    ::testing::Values(CounterCase{"FirstEver", {}, -1, -1, true, true, kToday, 1},
                      CounterCase{"ThirdToday", kToday, 2, -1, true, true, kToday, 3},
                      CounterCase{"FourthTodayNoPopup", kToday, 3, -1, true, false, kToday, 4},
                      CounterCase{"SixthTodayNoRequest", kToday, 5, -1, false, false, kToday, 5},
                      CounterCase{"NewDayRestarts", QStringLiteral("4/30/24"), 5, -1, true, true, kToday, 1},
                      CounterCase{"SwitchedOff", QStringLiteral("4/30/24"), 2, 0, false, false,
                                  QStringLiteral("4/30/24"), 2},
                      CounterCase{"OddSwitchValueAsksButNeverPops", {}, -1, 2, true, false, kToday, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- what the reply says ---------------------------------------------------

struct ReplyCase {
  friend void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::string body;
  bool popup;
  QString latest;         // LatestVersion afterwards
  QString storedVersion;  // "CurrentVersion" afterwards ("-" = not written)
  QStringList notices;
};

class ReplyReading : public CheckFixture, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyReading, UsesOnlyWellFormedReplies) {
  const ReplyCase& c = GetParam();
  https.Reply(CannedReply{200, c.body});
  const UpdateCheckResults& r = Run();
  EXPECT_EQ(r.UpdateAvailable, c.popup);
  EXPECT_EQ(r.LatestVersion, c.latest);
  EXPECT_EQ(Store().ReadString(QStringLiteral("CurrentVersion"), QStringLiteral("-")), c.storedVersion);
  EXPECT_EQ(notices, c.notices);
}

// Versions are compared as text with "1.1", so "1.10" and "1.0" both pop; "1.2b" and "1.2 " are
// not numbers and only get stored; " +1.2" reads as a number. An ERROR first line, result 2 or no
// result line store nothing ("-"), while result 0 or 1 is accepted.
INSTANTIATE_TEST_SUITE_P(
    Check, ReplyReading,
    ::testing::Values(
        ReplyCase{"NewerVersion", Reply("1.2", "u", "0"), true, "1.2", "1.2", {}},
        ReplyCase{"TextuallyDifferent110", Reply("1.10", "u", "1"), true, "1.10", "1.10", {}},
        ReplyCase{"OlderVersionStillDiffers", Reply("1.0", "u", "1"), true, "1.0", "1.0", {}},
        ReplyCase{"SameVersion", Reply("1.1", "u", "1"), false, "1.1", "1.1", {}},
        ReplyCase{"NotANumber", Reply("1.2b", "u", "1"), false, "1.2b", "1.2b", {}},
        ReplyCase{"TrailingBlank", Reply("1.2 ", "u", "1"), false, "1.2 ", "1.2 ", {}},
        ReplyCase{"LeadingBlankAndSign", Reply(" +1.2", "u", "1"), true, " +1.2", " +1.2", {}},
        ReplyCase{"UpperCaseTags", "<VERSION>1.2</VERSION>\n<url>u</url>\n\n<result>1</result>\n", false, "", "", {}},
        ReplyCase{"RefusedWithError", "ERROR\n" + Reply("1.2", "u", "1").substr(0), false, "", "-", {}},
        ReplyCase{"ResultTwo", Reply("1.2", "u", "2"), false, "", "-", {}},
        ReplyCase{"ResultMissing", "<version>1.2</version>\n<url>u</url>\n", false, "", "-", {}},
        ReplyCase{
            "FourLines", "<version>1.2</version>\n<url>u</url>\n<x/>\n<result>1</result>", true, "1.2", "1.2", {}},
        ReplyCase{"BlankNotice", Reply("1.1", "u", "1", " \t "), false, "1.1", "1.1", {}},
        ReplyCase{"NoticeShownUntrimmedAsIs",
                  Reply("1.1", "u", "1", " <b>Read</b> me "),
                  false,
                  "1.1",
                  "1.1",
                  {QStringLiteral(" <b>Read</b> me ")}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the request -----------------------------------------------------------

TEST_F(CheckFixture, SendsTheFieldsInOrderOverHttps) {
  https.Reply(CannedReply{200, Reply("1.2", "https://dl.example/g.exe", "1")});
  const UpdateCheckResults& r = Run();
  const auto requests = https.requests();
  ASSERT_EQ(requests.size(), 1u);
  const RecordedRequest& q = requests[0];
  EXPECT_EQ(q.path, "/php/check2.php");
  ASSERT_EQ(q.fields.size(), 6u);
  // Field names must come in exactly this order.
  const char* names[] = {"cmd", "appname", "version", "os", "local", "guid"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(q.fields[i].first, names[i]);
  EXPECT_EQ(q.fields[0].second, "check");
  EXPECT_EQ(q.fields[1].second, "Kestrix - Glyphora");
  EXPECT_EQ(q.fields[2].second, "1.1");
  // The os field always ends with " 64-bit Edition".
  EXPECT_TRUE(QString::fromStdString(q.fields[3].second).endsWith(QLatin1String(" 64-bit Edition")));
  // The local field is a language tag such as "de" or "pt-BR", or "xx" when none is known.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^([a-z]{2,3}(-[A-Za-z0-9]+)*|xx)$"))
                  .match(QString::fromStdString(q.fields[4].second))
                  .hasMatch())
      << q.fields[4].second;
  // The guid field is the derived identifier, never the raw machine id.
  EXPECT_EQ(QString::fromStdString(q.fields[5].second),
            MachineIdentifier(dir.filePath(QStringLiteral("machine-id"))).id);
  EXPECT_EQ(r.DownloadURL, QStringLiteral("https://dl.example/g.exe"));
  // Stored scrambled, read back by the next check.
  const QString stored = Store().ReadString(QStringLiteral("CurrentURL"), QString());
  EXPECT_NE(stored, QStringLiteral("https://dl.example/g.exe"));
  EXPECT_EQ(UnscrambleText(stored), QStringLiteral("https://dl.example/g.exe"));
}

// Containers, VM templates and a first boot: the file is there without an
// identifier. That is a machine without one, not a read error that would
// discard the service's good reply.
TEST_F(CheckFixture, UninitializedOrEmptyMachineIdSendsAnEmptyIdentifier) {
  // An "uninitialized" marker and an empty file are both treated as no identifier, not as errors.
  for (const QByteArray& content : {QByteArray("uninitialized\n"), QByteArray()}) {
    testutil::WriteFile(dir.filePath(QStringLiteral("machine-id")), content);
    https.Reply(CannedReply{200, Reply("1.2", "https://dl.example/g.exe", "1")});
    const UpdateCheckResults& r = Run();
    const auto requests = https.requests();
    ASSERT_FALSE(requests.empty());
    ASSERT_EQ(requests.back().fields.size(), 6u);
    EXPECT_EQ(requests.back().fields[5].second, "");
    // The good reply is used and the log stays clean.
    EXPECT_FALSE(r.ErrorLog.failed()) << r.ErrorLog.text().toStdString();
    EXPECT_TRUE(r.UpdateAvailable) << content.constData();
  }
}

// The HTTPS attempt to a plain server fails in the handshake; the HTTP retry succeeds and the log,
// including the identifier failure, is cleared.
TEST_F(CheckFixture, FallsBackToHttpAndForgetsEarlierErrors) {
  // A plain server on the port: the HTTPS attempt fails in the handshake.
  LoopbackServer http(LoopbackServer::Kind::Http);
  http.Reply(CannedReply{200, Reply("1.2", "http://dl.example/g", "1")});
  // Content that is no valid machine id gives an empty identifier.
  testutil::WriteFile(dir.filePath(QStringLiteral("machine-id")), "not a machine id\n");
  const UpdateCheckResults& r = Run(Setup(http.host()));
  const auto requests = http.requests();
  ASSERT_EQ(requests.size(), 1u) << "the TLS hello is no request";
  ASSERT_EQ(requests[0].fields.size(), 6u);
  EXPECT_EQ(requests[0].fields[5].second, "");  // unreadable identifier: empty
  EXPECT_TRUE(r.UpdateAvailable);
  EXPECT_EQ(r.LatestVersion, QStringLiteral("1.2"));
  EXPECT_FALSE(r.ErrorLog.failed());
}

// Both attempts fail on a refused port: no popup, the stored address is still returned, and the
// counter still rises to 1.
TEST_F(CheckFixture, BothAttemptsFailingShowsNothingButCounts) {
  TUpdateStore s = Store();
  s.WriteString(QStringLiteral("CurrentURL"), ScrambleText(QStringLiteral("https://old.example/")));
  const UpdateCheckResults& r = Run(Setup(QStringLiteral("127.0.0.1:%1").arg(ClosedPort())));
  EXPECT_FALSE(r.UpdateAvailable);
  EXPECT_TRUE(r.LatestVersion.isEmpty());
  EXPECT_EQ(r.DownloadURL, QStringLiteral("https://old.example/"));  // from the store
  // The log holds the HTTPS section first, then the HTTP one, joined by two CRs.
  EXPECT_TRUE(r.ErrorLog.text().startsWith(QLatin1String("HTTPS Response:\r")));
  EXPECT_TRUE(r.ErrorLog.text().contains(QLatin1String("\r\rHTTP Response:\r")));
  EXPECT_EQ(Store().ReadInteger(QStringLiteral("LastUpdateCheckCount"), 0), 1);
  EXPECT_TRUE(notices.isEmpty());
}

// "ZZ41" is not hex, so unscrambling gives nothing; the refused reply adds no address either.
TEST_F(CheckFixture, StoredAddressThatIsNotHexGivesNoAddress) {
  TUpdateStore s = Store();
  s.WriteString(QStringLiteral("CurrentURL"), QStringLiteral("ZZ41"));
  https.Reply(CannedReply{200, "ERROR no"});
  EXPECT_TRUE(Run().DownloadURL.isEmpty());
}

TEST_F(CheckFixture, RunsOnItsThreadAndPublishesTheResults) {
  https.Reply(CannedReply{200, Reply("2.0", "https://dl.example/", "1")});
  CheckResults() = UpdateCheckResults{};
  // The flag starts true, so the loop cannot rely on it alone and also waits until the thread has
  // stopped running.
  CheckFinished.store(true);
  TUpdateChecker* checker = StartUpdateCheck(Setup(https.host()));
  QDeadlineTimer deadline(20000);
  // Polls every 10 ms, giving up after 20 s.
  while (!CheckFinished.load(std::memory_order_acquire) || checker->isRunning()) {
    ASSERT_FALSE(deadline.hasExpired());
    QThread::msleep(10);
  }
  (void)checker;  // frees itself on the event loop
  EXPECT_TRUE(CheckResults().UpdateAvailable);
  EXPECT_EQ(CheckResults().LatestVersion, QStringLiteral("2.0"));
}

// ---- pieces ----------------------------------------------------------------

TEST(TCheckErrorLog, JoinsEntriesWithTwoCarriageReturns) {
  TCheckErrorLog log;
  // A blank entry is ignored and does not mark the log as failed.
  log.Record(QStringLiteral("  "));
  EXPECT_FALSE(log.failed());
  log.Record(QStringLiteral("a"));
  log.Record(QStringLiteral("b"));
  EXPECT_TRUE(log.failed());
  // Entries are joined by two CRs.
  EXPECT_EQ(log.text(), QStringLiteral("a\r\rb"));
  log.Clear();
  EXPECT_FALSE(log.failed());
  EXPECT_TRUE(log.text().isEmpty());
}

TEST(ReplyLines, FieldsStandOnFixedLines) {
  // CRLF, a lone CR and LF each end one line, and a final break adds no empty line, giving five
  // lines numbered from 1.
  const QStringList lines = SplitReplyLines(QStringLiteral("<a>1</a>\r\n\r<b> 2 </b>\n<c>x</C>\n<a></a>\n"));
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(ReadReplyField(lines, 1, QStringLiteral("a")), QStringLiteral("1"));
  EXPECT_EQ(ReadReplyField(lines, 2, QStringLiteral("a")), QString());              // empty line
  EXPECT_EQ(ReadReplyField(lines, 3, QStringLiteral("b")), QStringLiteral(" 2 "));  // not trimmed
  EXPECT_EQ(ReadReplyField(lines, 4, QStringLiteral("c")), QString());              // tag case differs
  EXPECT_EQ(ReadReplyField(lines, 5, QStringLiteral("a")), QString());              // empty value
  // An empty tag name gives an empty value.
  EXPECT_EQ(ReadReplyField(lines, 1, QString()), QString());
  // A line past the end gives no value at all, unlike a malformed line, which gives an empty one.
  EXPECT_EQ(ReadReplyField(lines, 6, QStringLiteral("a")), std::nullopt);  // no such line
  // The tag must match whole, so "ab" does not match "<a>".
  EXPECT_EQ(ReadReplyField(SplitReplyLines(QStringLiteral("<a>x</a>")), 1, QStringLiteral("ab")), QString());
}

TEST(VersionNumber, DotsRemovedMustLeaveAWholeNumber) {
  // After removing dots the rest must be a whole number: "1..2" gives 12, "+2.0" gives +20, and a
  // leading blank or sign is allowed.
  for (const char* yes : {"1.2", "1.10", " 1.0", "-1", "+2.0", "1..2"})
    EXPECT_TRUE(VersionReadsAsNumber(QString::fromLatin1(yes))) << yes;
  // Empty after removing dots, letters, a trailing blank, a comma, an over-long number, a lone
  // sign and hex notation all fail.
  for (const char* no : {"", ".", "1.2b", "1.2 ", "v1", "1,2", "99999999999", "+", "0x10"})
    EXPECT_FALSE(VersionReadsAsNumber(QString::fromLatin1(no))) << no;
}

TEST(Scramble, RoundTripsAndIsUpperCaseHex) {
  for (const QString& text : {QStringLiteral("https://dl.example/Glyphora Setup 1.2.exe?a=1&b=ü"), QString(),
                              QStringLiteral("x"), QStringLiteral("日本語")}) {
    const QString s = ScrambleText(text);
    // Two upper-case hex digits per UTF-8 byte: "x" gives 2 characters, the three CJK characters
    // (9 bytes) give 18.
    EXPECT_EQ(s.size(), text.toUtf8().size() * 2);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]*$")).match(s).hasMatch());
    EXPECT_EQ(UnscrambleText(s), text);
    EXPECT_EQ(UnscrambleText(s.toLower()), text);
    // Lower-case hex is accepted and a single trailing digit is ignored.
    EXPECT_EQ(UnscrambleText(s + QLatin1Char('7')), text);  // single trailing digit ignored
  }
  // Equal bytes scramble differently at different positions.
  EXPECT_NE(ScrambleText(QStringLiteral("aaaa")).mid(0, 2), ScrambleText(QStringLiteral("aaaa")).mid(2, 2));
  // Any non-hex character makes the whole result empty.
  EXPECT_EQ(UnscrambleText(QStringLiteral("41G1")), QString());
}

TEST(MachineId, DerivedFromTheMachineIdAsAGuidText) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("machine-id"));
  // Upper-case hex in the file is accepted.
  testutil::WriteFile(file, "0123456789ABCDEF0123456789abcdef\n");
  const MachineIdResult a = MachineIdentifier(file);
  EXPECT_FALSE(a.failed);
  // Lower-case GUID layout with version 4 and variant digits 8, 9, a or b.
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
          .match(a.id)
          .hasMatch())
      << a.id.toStdString();
  EXPECT_EQ(MachineIdentifier(file).id, a.id);                                                       // stable
  EXPECT_FALSE(QString(a.id).remove(QLatin1Char('-')).contains(QLatin1String("0123456789abcdef")));  // not the raw id
  // A missing file means no identifier without a failure.
  const MachineIdResult missing = MachineIdentifier(dir.filePath(QStringLiteral("none")));
  EXPECT_TRUE(missing.id.isEmpty());
  EXPECT_FALSE(missing.failed);
  // Content too short for a machine id gives no identifier and sets failed.
  testutil::WriteFile(file, "0123\n");
  const MachineIdResult bad = MachineIdentifier(file);
  EXPECT_TRUE(bad.id.isEmpty());
  EXPECT_TRUE(bad.failed);
}

TEST(UpdateStoreFile, IntegersFallBackToTheirDefault) {
  QTemporaryDir dir;
  // Missing directories on the path are created by Open.
  TUpdateStore s(dir.filePath(QStringLiteral("a/b/updates.conf")));
  ASSERT_TRUE(s.Open());
  EXPECT_EQ(s.ReadInteger(QStringLiteral("ShowUpdate"), 1), 1);
  // A value that is not an integer reads as the default.
  s.WriteString(QStringLiteral("ShowUpdate"), QStringLiteral("yes"));
  EXPECT_EQ(s.ReadInteger(QStringLiteral("ShowUpdate"), 1), 1);
  s.WriteInteger(QStringLiteral("ShowUpdate"), 0);
  EXPECT_EQ(s.ReadInteger(QStringLiteral("ShowUpdate"), 1), 0);
  // Values are written under a [Settings] section.
  EXPECT_TRUE(testutil::ReadFile(dir.filePath(QStringLiteral("a/b/updates.conf"))).contains("[Settings]"));
}
