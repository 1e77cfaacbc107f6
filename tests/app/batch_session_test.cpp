// The window's side of a batch, on plain widgets under the offscreen
// platform: the checks and their messages, Process/Cancel, status text,
// progress bar and the end of the batch.
#include "app/batch_session.h"
#include "core/appinfo.h"
#include "modal_watcher.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Fixture that builds a bare window for the session: an editable destination box whose only item
// is SameFolderText, a Process button, and a status label stretched across the status bar. The
// window owns all three widgets. The session gets the window, its status bar and a callback, and
// is created only after the window is shown.
class BatchSessionTest : public ::testing::Test {
 protected:
  BatchSessionTest() {
    destination = new QComboBox(&window);
    destination->setEditable(true);
    destination->addItem(SameFolderText);
    button = new QPushButton(QStringLiteral("Process"), &window);
    status = new QLabel(&window);
    window.statusBar()->addWidget(status, 1);
    window.setCentralWidget(destination);
    window.show();
    // The callback both shows each text and appends it to statusTexts, so a test can still check
    // the first text of a batch after the label has been cleared at the end.
    session = std::make_unique<TBatchSession>(&window, window.statusBar(), [this](const QString& t) {
      status->setText(t);
      statusTexts << t;
    });
  }
  // Creates the input under the temporary folder, making any missing parent folders first, writes
  // firstLine plus a newline as its whole content, and returns the full path.
  QString Input(const QString& relative, const QByteArray& firstLine = "") {
    const QString path = dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    testutil::WriteFile(path, firstLine + "\n");
    return path;
  }
  // Every test starts from this request: two jobs, the test worker program, and a plan that passes
  // the files and the destination through unchanged with PNG as the output format.
  ProcessRequest Request(const QStringList& files) {
    ProcessRequest r;
    r.files = files;
    r.destinationBox = destination;
    r.processButton = button;
    r.statusPrefix = QStringLiteral("Resizing ");
    // Counts calls, so the empty-list test can check that the file list page was asked for exactly
    // once.
    r.showFirstPage = [this] { ++firstPageShown; };
    r.makePlan = [](const QStringList& f, const std::optional<QString>& d) {
      return BatchPlan{QStringLiteral("test"), f, {}, d, QStringLiteral("png")};
    };
    r.limits.jobs = 2;
    r.limits.workerProgram = QStringLiteral(GLYPHORA_TEST_WORKER);
    // Each finished batch appends one result and its elapsed text, in the order the batches end.
    r.showResult = [this](const BatchResult& res, const QString& elapsed) {
      results << res;
      elapsedTexts << elapsed;
    };
    return r;
  }
  // True once the session is idle and at least one result has arrived; false if that takes more
  // than 60 s.
  bool WaitForEnd() {
    return QTest::qWaitFor([this] { return !session->isRunning() && !results.isEmpty(); }, 60000);
  }

  QTemporaryDir dir;
  QMainWindow window;
  QComboBox* destination;
  QPushButton* button;
  QLabel* status;
  // Declared after the window: it goes first, while the window it reports to still stands.
  std::unique_ptr<TBatchSession> session;
  QStringList statusTexts;
  QList<BatchResult> results;
  QStringList elapsedTexts;
  int firstPageShown = 0;
};

TEST_F(BatchSessionTest, EmptyListWarnsAndShowsTheFileList) {
  testutil::SeenDialog seen;
  testutil::CatchNextModal(&seen);
  EXPECT_FALSE(session->Process(Request({})));
  EXPECT_TRUE(seen.seen);
  EXPECT_EQ(seen.title, "WARNING");
  EXPECT_EQ(seen.text, "No image files have been added!");
  EXPECT_EQ(seen.icon, QMessageBox::Warning);
  EXPECT_EQ(firstPageShown, 1);
}

// One row of the destination check: the text typed into the box, whether a chk.tmp file is put in
// that folder first, and the title and text the refusing message box must show.
struct DestinationRow {
  const char* destination;  // "@" stands for the test's folder
  bool makeChk;
  const char* title;
  const char* text;
};

// Gives each parameterized instance its expected message in gtest's output instead of a dump of
// the struct's bytes.
void PrintTo(const DestinationRow& row, std::ostream* os) { *os << row.text; }

class DestinationCheckTest : public BatchSessionTest, public ::testing::WithParamInterface<DestinationRow> {};

TEST_P(DestinationCheckTest, RefusedWithItsMessageAndFocusBack) {
  const DestinationRow& row = GetParam();
  // Input("a.svg") runs below, before Process, so in the second row a.svg is already a file and
  // the folder a.svg/sub under it cannot exist.
  QString d = QString::fromUtf8(row.destination).replace("@", dir.path());
  if (row.makeChk) {
    QDir().mkpath(d);
    testutil::WriteFile(d + "/chk.tmp", "");
  }
  destination->setEditText(d);
  button->setFocus();
  testutil::SeenDialog seen;
  testutil::CatchNextModal(&seen);
  EXPECT_FALSE(session->Process(Request({Input("a.svg")})));
  EXPECT_EQ(seen.title, row.title);
  EXPECT_EQ(seen.text, row.text);
  // Only the warning rows check focus, which must be back on the destination box or on its line
  // edit.
  if (QString(row.title) == "WARNING") {
    EXPECT_TRUE(window.focusWidget() == destination || window.focusWidget() == destination->lineEdit());
  }
  // A refused start gives no result and writes no output next to the input.
  EXPECT_TRUE(results.isEmpty());
  EXPECT_FALSE(QFile::exists(dir.filePath("a.png")));
}

INSTANTIATE_TEST_SUITE_P(Rows, DestinationCheckTest,
                         ::testing::Values(DestinationRow{"", false, "Error", "Unable to create directory"},
                                           DestinationRow{"@/a.svg/sub", false, "WARNING", "Directory does not exist!"},
                                           DestinationRow{"@/busy", true, "WARNING", "Unable to write to directory!"}));

TEST_F(BatchSessionTest, RunsWithProgressStatusAndCancelThenRestoresTheButton) {
  QStringList files;
  // Six inputs under in/, each holding the line sleep 200. The checks below need the batch still
  // running after its first progress step.
  for (int i = 0; i < 6; ++i) files << Input(QString("in/f%1.svg").arg(i), "sleep 200");
  // None of new/made/with/parents exists yet; a successful start has to create the whole chain, as
  // the next check shows.
  const QString out = dir.filePath("new/made/with/parents");
  destination->setEditText(out);
  ASSERT_TRUE(session->Process(Request(files)));
  EXPECT_TRUE(QFileInfo(out).isDir());
  EXPECT_EQ(button->text(), "Cancel");
  EXPECT_TRUE(session->progressBar()->isVisible());
  // The bar's maximum is the number of input files, 6 here.
  EXPECT_EQ(session->progressBar()->maximum(), 6);
  // A second start while it runs changes nothing (the other mode's button).
  QPushButton other;
  ProcessRequest second = Request({Input("x.svg")});
  second.processButton = &other;
  EXPECT_FALSE(session->Process(second));
  // The caller's list may change now; the batch has its own.
  files.clear();
  // Waits for at least one finished step before reading the status text, which should then name
  // one of the inputs under in/.
  ASSERT_TRUE(QTest::qWaitFor([&] { return session->progressBar()->value() >= 1; }, 30000));
  EXPECT_TRUE(status->text().startsWith("Resizing " + dir.filePath("in/f"))) << status->text().toStdString();
  EXPECT_TRUE(status->text().endsWith(".svg..."));
  // While a batch runs, Process with the running button cancels it and returns false, whatever
  // list the request carries; here the list is empty.
  EXPECT_FALSE(session->Process(Request(files)));  // the same button: cancel
  EXPECT_EQ(button->text(), "Cancelling...");
  EXPECT_FALSE(button->isEnabled());
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(button->text(), "Process");
  EXPECT_TRUE(button->isEnabled());
  EXPECT_FALSE(session->progressBar()->isVisible());
  EXPECT_EQ(status->text(), "");
  ASSERT_EQ(results.size(), 1);
  EXPECT_TRUE(results[0].cancelled);
  // files still counts all six inputs although the caller's list was cleared, and written stays
  // below six because of the cancel.
  EXPECT_EQ(results[0].files, 6);
  EXPECT_LT(results[0].written, 6);
  EXPECT_TRUE(elapsedTexts[0].endsWith(" seconds"));
  // The first status text of the batch names f0.svg, the first file of the list.
  EXPECT_EQ(statusTexts.first(), "Resizing " + dir.filePath("in/f0.svg") + "...");
  EXPECT_FALSE(QFile::exists(dir.filePath("x.png")));
}

}  // namespace
