// The journal on its own: what a run writes and reads back, lines damaged by
// a kill, and the header that ties a journal to its batch. The batches run
// the test job kind in real worker processes.
#include "batch/journal.h"
#include "batch/batch_runner.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

class JournalTest : public ::testing::Test {
 protected:
  QString Input(const QString& name, const QByteArray& firstLine = "") {
    const QString path = dir.filePath(QStringLiteral("in/") + name);
    QDir().mkpath(QFileInfo(path).path());
    testutil::WriteFile(path, firstLine + "\n");
    return path;
  }
  BatchPlan Plan(const QStringList& files) {
    QDir().mkpath(dest());
    BatchPlan p;
    p.kind = QStringLiteral("test");
    p.files = files;
    p.destination = dest();
    p.extension = QStringLiteral("png");
    return p;
  }
  BatchLimits Limits() {
    BatchLimits l;
    l.jobs = 2;
    l.workerProgram = QStringLiteral(GLYPHORA_TEST_WORKER);
    l.tempParent = dir.path();
    return l;
  }
  // Runs Plan with a journal at journalPath() attached.
  BatchResult RunJournalled(const BatchPlan& plan) {
    TBatchJournal journal;
    QString error;
    EXPECT_TRUE(journal.Open(journalPath(), plan.destination, false, &error)) << error.toStdString();
    TBatchRunner runner;
    journal.Attach(&runner, &plan);
    const BatchResult r = runner.runToEnd(plan, Limits());
    EXPECT_TRUE(journal.writeError().isEmpty()) << journal.writeError().toStdString();
    return r;
  }
  QList<QJsonObject> Records() {
    QList<QJsonObject> records;
    QString error;
    EXPECT_TRUE(ReadJournalRecords(
        journalPath(), [&](const QByteArray& line) { records << QJsonDocument::fromJson(line).object(); }, &error))
        << error.toStdString();
    return records;
  }
  QString dest() const { return dir.filePath(QStringLiteral("out")); }
  QString journalPath() const { return dir.filePath(QStringLiteral("run.journal")); }
  QTemporaryDir dir;
};

QString Event(const QJsonObject& record) { return record.value(QStringLiteral("e")).toString(); }

TEST_F(JournalTest, WhatARunWritesReadsBackAndTheNextRunSkipsWhatIsDone) {
  const QStringList files = {Input(QStringLiteral("one.svg")), Input(QStringLiteral("two.svg"), "outputs 2"),
                             Input(QStringLiteral("bad.svg"), "fail broken pen"),
                             Input(QStringLiteral("n\xC3\xA4me.svg"))};
  const BatchPlan plan = Plan(files);
  const BatchResult r = RunJournalled(plan);
  ASSERT_EQ(r.written, 4);
  ASSERT_EQ(r.failed, 1);

  const QList<QJsonObject> records = Records();
  ASSERT_FALSE(records.isEmpty());
  // The header first: the absolute destination and the working folder.
  EXPECT_EQ(Event(records[0]), QStringLiteral("journal"));
  EXPECT_EQ(records[0].value(QStringLiteral("v")).toInt(), 2);
  EXPECT_EQ(records[0].value(QStringLiteral("dest")).toString(), QDir::cleanPath(dest()));
  EXPECT_EQ(records[0].value(QStringLiteral("cwd")).toString(), QDir::currentPath());
  // Every committed output once, each after its input's names; each input done once.
  QStringList written, named, done;
  for (const QJsonObject& record : records.mid(1)) {
    const QString input = record.value(QStringLiteral("in")).toString();
    EXPECT_TRUE(files.contains(input)) << input.toStdString();
    if (Event(record) == QLatin1String("names")) named << input;
    if (Event(record) == QLatin1String("ok")) {
      EXPECT_TRUE(named.contains(input)) << "an output before its names: " << input.toStdString();
      written << record.value(QStringLiteral("out")).toString();
      EXPECT_EQ(record.value(QStringLiteral("bytes")).toInt(),
                QFileInfo(record.value(QStringLiteral("out")).toString()).size());
    }
    if (Event(record) == QLatin1String("fail")) {
      EXPECT_EQ(input, files[2]);
      EXPECT_EQ(record.value(QStringLiteral("reason")).toString(), QStringLiteral("broken pen"));
    }
    if (Event(record) == QLatin1String("done")) done << input;
  }
  EXPECT_EQ(written, r.outputs);
  EXPECT_EQ(done, files);

  // The report's reading of the same text.
  JournalSummary summary;
  QString error;
  ASSERT_TRUE(SummarizeJournalText(testutil::ReadFile(journalPath()), &summary, &error)) << error.toStdString();
  EXPECT_EQ(summary.inputsDone, 3);
  EXPECT_EQ(summary.written, 4);
  EXPECT_EQ(summary.failed, 1);
  EXPECT_EQ(summary.unfinished, 0);
  ASSERT_EQ(summary.failures.size(), 1);
  EXPECT_EQ(summary.failures[0].input, files[2]);

  // A second run over the same journal: the finished inputs are taken once,
  // the one that only failed runs again.
  TBatchJournal again;
  ASSERT_TRUE(again.Open(journalPath(), plan.destination, false, &error)) << error.toStdString();
  EXPECT_TRUE(again.TakeFinished(files[0]));
  EXPECT_FALSE(again.TakeFinished(files[0]));
  EXPECT_TRUE(again.TakeFinished(files[1]));
  EXPECT_FALSE(again.TakeFinished(files[2]));
  EXPECT_TRUE(again.TakeFinished(files[3]));
  EXPECT_EQ(again.skipped(), 3);
}

// A kill leaves a torn last line; a damaged line in the middle (a torn line
// closed when the journal was opened again) is skipped; the rest counts.
TEST_F(JournalTest, DamagedAndTornLinesAreLeftOut) {
  // Of a batch beside its inputs, run in this folder.
  const QByteArray header =
      "{\"e\":\"journal\",\"v\":2,\"dest\":\"\",\"cwd\":\"" + QDir::currentPath().toUtf8() + "\"}\n";
  const QByteArray a = "{\"e\":\"names\",\"in\":\"/i/a.svg\",\"names\":[\"/i/a.png\"],\"t\":\"1\"}\n"
                       "{\"e\":\"ok\",\"in\":\"/i/a.svg\",\"out\":\"/i/a.png\",\"bytes\":5}\n"
                       "{\"e\":\"done\",\"in\":\"/i/a.svg\"}\n";
  const QByteArray damaged = "{\"e\":\"ok\",\"in\":\"/i/b.svg\",\"out\":\"/i/b.p\n";
  const QByteArray b = "{\"e\":\"names\",\"in\":\"/i/b.svg\",\"names\":[\"/i/b.png\"],\"t\":\"2\"}\n"
                       "{\"e\":\"ok\",\"in\":\"/i/b.svg\",\"out\":\"/i/b.png\",\"bytes\":5}\n"
                       "{\"e\":\"done\",\"in\":\"/i/b.svg\"}\n";
  const QByteArray torn = "{\"e\":\"names\",\"in\":\"/i/c.svg\",\"names\":[\"/i/c";
  const QByteArray text = header + a + damaged + b + torn;

  JournalSummary summary;
  QString error;
  ASSERT_TRUE(SummarizeJournalText(text, &summary, &error)) << error.toStdString();
  EXPECT_EQ(summary.inputsDone, 2);
  EXPECT_EQ(summary.written, 2);
  EXPECT_EQ(summary.failed, 0);
  EXPECT_EQ(summary.unfinished, 0);

  // Read from a file: every whole line, the torn one left out.
  testutil::WriteFile(journalPath(), text);
  QList<QByteArray> lines;
  ASSERT_TRUE(ReadJournalRecords(journalPath(), [&](const QByteArray& l) { lines << l; }, &error));
  EXPECT_EQ(lines.size(), 8);
  EXPECT_EQ(lines.last(), "{\"e\":\"done\",\"in\":\"/i/b.svg\"}\n");

  // Opened again, the torn line is closed, so the next record stands alone,
  // and nothing else is touched.
  {
    TBatchJournal journal;
    ASSERT_TRUE(journal.Open(journalPath(), std::nullopt, false, &error)) << error.toStdString();
    EXPECT_TRUE(journal.TakeFinished(QStringLiteral("/i/b.svg")));
  }
  EXPECT_EQ(testutil::ReadFile(journalPath()), text + "\n");
}

TEST_F(JournalTest, TextThatIsNotAJournalIsRefusedAndLeftAlone) {
  struct Row {
    const char* what;
    QByteArray text;
    const char* reason;
  };
  const Row rows[] = {
      {"a list of files", "/i/a.svg\n/i/b.svg\n", "is not a journal"},
      {"a line past 64 KB", "{\"e\":\"journal\"}\n{\"e\":\"fail\",\"in\":\"" + QByteArray(70000, 'x') + "\"}\n",
       "longer than"},
      {"a torn first line that is no record", "PK\x03\x04", "is not a journal"},
  };
  for (const Row& row : rows) {
    JournalSummary summary;
    QString error;
    EXPECT_FALSE(SummarizeJournalText(row.text, &summary, &error)) << row.what;
    EXPECT_TRUE(error.contains(QLatin1String(row.reason))) << row.what << ": " << error.toStdString();

    testutil::WriteFile(journalPath(), row.text);
    TBatchJournal journal;
    error.clear();
    EXPECT_FALSE(journal.Open(journalPath(), dest(), false, &error)) << row.what;
    EXPECT_TRUE(error.contains(QLatin1String(row.reason))) << row.what << ": " << error.toStdString();
    EXPECT_EQ(testutil::ReadFile(journalPath()), row.text) << row.what;
  }
}

// A journal belongs to the batch that began it: another destination (or
// none) is refused with both named, before anything is written.
TEST_F(JournalTest, HeaderTiesTheJournalToItsDestination) {
  RunJournalled(Plan({Input(QStringLiteral("a.svg"))}));
  const QByteArray before = testutil::ReadFile(journalPath());
  ASSERT_TRUE(before.startsWith("{\"e\":\"journal\""));

  const std::optional<QString> others[] = {dir.filePath(QStringLiteral("elsewhere")), std::nullopt};
  for (const std::optional<QString>& other : others) {
    TBatchJournal journal;
    QString error;
    EXPECT_FALSE(journal.Open(journalPath(), other, false, &error));
    EXPECT_TRUE(error.contains(QDir::cleanPath(dest()))) << error.toStdString();
    EXPECT_TRUE(error.contains(other ? *other : QStringLiteral("beside its inputs"))) << error.toStdString();
    EXPECT_EQ(testutil::ReadFile(journalPath()), before);
  }
  // The same destination, spelt another way, is the same batch.
  TBatchJournal journal;
  QString error;
  EXPECT_TRUE(journal.Open(journalPath(), dir.filePath(QStringLiteral("in/../out/.")), false, &error))
      << error.toStdString();
  EXPECT_EQ(testutil::ReadFile(journalPath()), before);
}

}  // namespace
