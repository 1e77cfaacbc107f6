// The main window driven as a user drives it, offscreen: modes, pages,
// lists and their actions, option controls and what they store, the result
// dialog and "Reset to Defaults".
#include "app/main_window.h"
#include "app/batch_session.h"
#include "app/mode_button.h"
#include "app/page_widgets.h"
#include "app/preview_pane.h"
#include "app/result_form.h"
#include "app/window_texts.h"
#include "batch/batch_runner.h"
#include "batch/result_words.h"
#include "core/appinfo.h"
#include "core/settings_store.h"
#include "core/window_rules.h"
#include "i18n/language.h"
#include "modal_watcher.h"
#include "platform/platform.h"
#include "platform/shell.h"
#include "test_util.h"
#include "ui/file_list_model.h"
#include "ui/icon_cache.h"
#include "vector/tracer.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
// Readable failures for Qt strings.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// gtest finds PrintTo by argument-dependent lookup, so these overloads sit in Qt's namespace to be
// found for QString and QStringList; each string is printed in quotes, a list inside braces.
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << '{';
  for (const QString& s : l) *os << '"' << s.toStdString() << "\" ";
  *os << '}';
}
QT_END_NAMESPACE

namespace {

// Runs the events already posted (layout requests, zero timers), waiting for
// nothing else.
void RunPostedEvents() {
  // sendPostedEvents delivers what is already queued, such as deferred layout requests, and
  // processEvents runs one pass over whatever became ready; neither blocks waiting for new events.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// Waits, the events running, until every timer of zero interval started
// before now has fired (and what it ran has returned); false after 60 s.
bool WaitForQueuedWork() {
  // The flag lives in a shared_ptr, so the timer's lambda still has a valid flag if the wait times
  // out and this function returns before the timer fires.
  auto done = std::make_shared<bool>(false);
  QTimer::singleShot(0, [done] { *done = true; });
  return QTest::qWaitFor([done] { return *done; }, 60000);
}

// Waits until a shown window's placement after its first show has run.
bool WaitPlaced(const TAppForm& f) {
  return QTest::qWaitFor([&f] { return f.PlacementSettled(); }, 60000);
}

// Answers the next modal dialog: polls until one is up, then runs act on it.
void WhenModal(std::function<void(QWidget*)> act) {
  // The timer has no parent; once it stops it deletes itself through deleteLater.
  auto* timer = new QTimer;
  timer->setInterval(20);
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, act, tries] {
    QWidget* w = QApplication::activeModalWidget();
    // Polls every 20 ms. After 250 empty polls, about five seconds, it stops without calling act,
    // and the test's own expectations then fail.
    if (!w && ++*tries < 250) return;
    timer->stop();
    timer->deleteLater();
    if (!w) return;
    act(w);
    // Never leave a test hanging on a dialog the action failed to close.
    QPointer<QWidget> guard(w);
    // Three seconds after act, a dialog that is still visible is reported as a failure and
    // rejected, so the modal loop that showed it returns.
    QTimer::singleShot(3000, [guard] {
      if (guard && guard->isVisible()) {
        ADD_FAILURE() << "dialog still open";
        if (auto* d = qobject_cast<QDialog*>(guard.data())) d->reject();
      }
    });
  });
  // Started before the call that opens the dialog, so the polling runs inside that dialog's own
  // modal event loop.
  timer->start();
}

// Picks folder (or files) in one of our non-native file dialogs and accepts it.
void AnswerFileDialog(const QStringList& picks) {
  // An empty list stands for Cancel: the dialog is rejected and nothing is picked.
  WhenModal([picks](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    if (picks.isEmpty()) {
      dialog->reject();
      return;
    }
    // In directory mode the folder itself is the pick: the dialog is moved to it and the typed
    // name is cleared, so accepting takes the current directory.
    if (dialog->fileMode() == QFileDialog::Directory) {
      dialog->setDirectory(picks.first());
      if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->clear();
    } else if (picks.size() == 1) {
      dialog->setDirectory(QFileInfo(picks.first()).absolutePath());
      dialog->selectFile(picks.first());
      // The selection may wait for the folder's listing: the typed name does not.
      if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->setText(QFileInfo(picks.first()).fileName());
    } else {
      dialog->setDirectory(QFileInfo(picks.first()).absolutePath());
      QString names;
      // Several names are typed at once as quoted file names separated by spaces, all from the
      // first pick's folder.
      for (const QString& p : picks) names += QLatin1Char('"') + QFileInfo(p).fileName() + QStringLiteral("\" ");
      // With more than one name filter the last one is chosen before the names are typed.
      if (dialog->nameFilters().size() > 1) dialog->selectNameFilter(dialog->nameFilters().last());
      if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(names.trimmed());
    }
    // accept is called through the meta-object by its name.
    QMetaObject::invokeMethod(dialog, "accept");
  });
}

class WindowTest : public ::testing::Test {
 protected:
  // Every test starts with empty records and with shell hooks that record each URL opened and each
  // program started and report success, so no browser, file manager or other program is launched.
  void SetUp() override {
    opened.clear();
    started.clear();
    platform::SetShellHooks({[this](const QUrl& u) {
                               opened.append(u);
                               return true;
                             },
                             [this](const QString& program, const QStringList& args) {
                               started.append(QStringList{program} + args);
                               return true;
                             }});
  }
  // The window is destroyed first, then the hooks are cleared and any loaded language is unloaded,
  // so the next test starts in English.
  void TearDown() override {
    form.reset();
    platform::SetShellHooks({});
    UnloadLanguage();
  }

  // Any earlier window is destroyed before a new one is built over the same data folder, so a
  // second call works as a restart that reads what the first window stored. The update check is
  // off and the languages folder comes from the fixture.
  TAppForm& Start(const QStringList& args = {}, std::optional<TAppMode> mode = {}) {
    form.reset();
    AppFormOptions o;
    o.dataFolder = data.path();
    o.arguments = args;
    o.mode = mode;
    o.startUpdateCheck = false;  // tests never ask the vendor's service
    o.languagesFolder = languagesFolder;
    form = std::make_unique<TAppForm>(nullptr, o);
    // Quitting only increments a counter, so Ctrl+Q and Reset to Defaults can be checked without
    // ending the test process.
    form->QuitApplication = [this] { ++quits; };
    // TimerParam's one tick lists the command line's files.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !form->TimerParam->isActive(); }, 60000));
    return *form;
  }

  // Opens the settings file anew for each read, so it sees what is on disk now; the default
  // "<missing>" tells an absent key apart from an empty value.
  QString Setting(const QString& key) {
    TSettingsStore s;
    s.Open(data.filePath(QStringLiteral("settings.ini")));
    return s.ReadString(QStringLiteral("Settings"), key, QStringLiteral("<missing>"));
  }

  // Creates the file under the files folder, parent folders included; its default content is the
  // single byte x.
  QString Make(const QString& rel, const QByteArray& bytes = "x") {
    const QString p = files.filePath(rel);
    QDir().mkpath(QFileInfo(p).absolutePath());
    testutil::WriteFile(p, bytes);
    return p;
  }

  // Vectorize reads pictures, so its paths come from ImageFileList; Rasterize reads SVGs, from
  // SvgFileList. The paths keep the lists' order.
  QStringList Paths(bool vectorize) {
    QStringList out;
    for (const InputRecord& r : vectorize ? form->ImageFileList() : form->SvgFileList()) out.append(r.path);
    return out;
  }

  // Sends a drag-enter and then a drop with the same mime data at the same point, both to the
  // window itself.
  void Drop(const QStringList& paths) {
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths) urls.append(QUrl::fromLocalFile(p));
    mime->setUrls(urls);
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);
    EXPECT_TRUE(WaitForQueuedWork());  // the drop's paths are added on the next turn of the loop
    // The mime data is freed only after the queued add has run.
    delete mime;
  }

  QTemporaryDir data, files;
  std::optional<QString> languagesFolder;
  std::unique_ptr<TAppForm> form;
  QList<QUrl> opened;
  QList<QStringList> started;
  int quits = 0;
};

// With an empty data folder the window opens in Vectorize with every default shown, and nothing is
// written.
TEST_F(WindowTest, FreshStartShowsVectorizeWithDefaults) {
  TAppForm& f = Start();
  EXPECT_TRUE(f.IsVectorizeMode());
  EXPECT_TRUE(f.GroupBoxR->isHidden());
  // The picture indexes expected for the two mode buttons in Vectorize; after a switch to
  // Rasterize the next test expects 1 and 2.
  EXPECT_EQ(f.ButtonV->ImageIndex(), 0);
  EXPECT_EQ(f.ButtonR->ImageIndex(), 3);
  EXPECT_FALSE(f.ButtonV->icon().isNull());
  EXPECT_EQ(f.SpinEdit1->value(), 512);
  EXPECT_EQ(f.SpinEdit2->value(), 512);
  EXPECT_EQ(f.ComboBox1->currentText(), QStringLiteral("Pixels"));
  EXPECT_EQ(f.ComboBox2->currentText(), QStringLiteral("Pixels"));
  EXPECT_TRUE(f.CheckBox1->isChecked());
  EXPECT_EQ(f.ComboBoxOutputFormat->currentText(), QStringLiteral("PNG"));
  EXPECT_EQ(f.ComboBoxDestination->currentText(), QStringLiteral("Same Folder as Original"));
  EXPECT_EQ(f.ComboBoxDestination2->currentText(), QStringLiteral("Same Folder as Original"));
  EXPECT_EQ(f.PageControlV->tabText(0), QStringLiteral("Images [0]"));
  EXPECT_EQ(f.PageControlR->tabText(0), QStringLiteral("Images [0]"));
  EXPECT_EQ(f.ComboBox4->currentText(), QStringLiteral("None"));
  EXPECT_TRUE(f.ListView2->isHidden());
  EXPECT_TRUE(f.UpdateNotifications1->isChecked());
  // The update notifications item is expected checked but disabled.
  EXPECT_FALSE(f.UpdateNotifications1->isEnabled());
  EXPECT_EQ(f.Help2->shortcut(), QKeySequence(Qt::Key_F1));
  // Each name is looked up with findChild, so renaming one of these objects fails this test.
  for (const char* name : {"ButtonProcess", "Button10", "ListView1", "ListView3", "ComboBoxDestination", "SpinEdit1",
                           "UpdateNotificationsBar", "SendFeedback1", "About1", "MemoCMD"}) {
    EXPECT_NE(f.findChild<QObject*>(QLatin1String(name)), nullptr) << name;
  }
  // Nothing was stored by a fresh start.
  EXPECT_FALSE(QFileInfo::exists(data.filePath(QStringLiteral("settings.ini"))));
}

// A click on the Rasterize button switches the mode and writes LastTab at once.
TEST_F(WindowTest, ModeButtonStoresLastTabAndTheNextStartRestoresIt) {
  TAppForm& f = Start();
  QTest::mouseClick(f.ButtonR, Qt::LeftButton);
  EXPECT_FALSE(f.IsVectorizeMode());
  EXPECT_EQ(f.ButtonV->ImageIndex(), 1);
  EXPECT_EQ(f.ButtonR->ImageIndex(), 2);
  const QByteArray file = testutil::ReadFile(data.filePath(QStringLiteral("settings.ini")));
  // The file is checked byte for byte at its start, and the key line must end in CRLF.
  EXPECT_TRUE(file.startsWith("\xEF\xBB\xBF[Settings]\r\n")) << file.toStdString();
  EXPECT_TRUE(file.contains("LastTab=Rasterize\r\n"));
  // The second Start reads the file the first one wrote; clicking Vectorize afterwards stores the
  // other value.
  TAppForm& again = Start();
  EXPECT_FALSE(again.IsVectorizeMode());
  EXPECT_EQ(again.ButtonR->ImageIndex(), 2);
  QTest::mouseClick(again.ButtonV, Qt::LeftButton);
  EXPECT_EQ(Setting(QStringLiteral("LastTab")), QStringLiteral("Vectorize"));
}

// Next (Button4) stays on the list page while the list is empty and moves to the options page once
// there is a row; Button11 goes back.
TEST_F(WindowTest, NextStaysOnAnEmptyListAndMovesWithARow) {
  TAppForm& f = Start();
  QTest::mouseClick(f.Button4, Qt::LeftButton);
  EXPECT_EQ(f.PageControlV->currentIndex(), 0);
  f.AddDroppedPaths({Make(QStringLiteral("p.png"))});
  QTest::mouseClick(f.Button4, Qt::LeftButton);
  EXPECT_EQ(f.PageControlV->currentIndex(), 1);
  QTest::mouseClick(f.Button11, Qt::LeftButton);
  EXPECT_EQ(f.PageControlV->currentIndex(), 0);
}

TEST_F(WindowTest, DropOfAFolderAndTwoFilesInRasterize) {
  Make(QStringLiteral("dir/one.svg"));
  Make(QStringLiteral("dir/sub/two.SVG"));
  Make(QStringLiteral("dir/skip.png"));
  const QString a = Make(QStringLiteral("a.svg"));
  // A name longer than 255 characters arrives whole.
  const QString longName = Make(QString(240, QLatin1Char('n')) + QStringLiteral("/") + QString(40, QLatin1Char('m')) +
                                QStringLiteral(".svg"));
  TAppForm& f = Start();
  f.ButtonRClick();
  f.PageControlR->setCurrentIndex(1);
  // The folder holds one.svg, sub/two.SVG and skip.png: the scan takes .svg in either case,
  // recurses into sub and skips the PNG. The long name is a 240-character folder holding a
  // 44-character file, dropped last.
  Drop({files.filePath(QStringLiteral("dir")), a, longName});
  const QStringList got = Paths(false);
  // The folder's two SVGs come first, then a and then the long name, in the order of the drop; the
  // two from the folder are checked only for presence.
  ASSERT_EQ(got.size(), 4) << got.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(got.contains(files.filePath(QStringLiteral("dir/one.svg"))));
  EXPECT_TRUE(got.contains(files.filePath(QStringLiteral("dir/sub/two.SVG"))));
  EXPECT_EQ(got.at(2), a);
  EXPECT_EQ(got.at(3), longName);
  // A drop made on the options page brings the list page back.
  EXPECT_EQ(f.PageControlR->currentIndex(), 0);
  EXPECT_EQ(f.PageControlR->tabText(0), QStringLiteral("Images [4]"));
  EXPECT_EQ(f.ListView1->model()->rowCount(), 4);
  EXPECT_TRUE(Paths(true).isEmpty());

  // Pictures dropped in the Rasterize mode add nothing here; asked to
  // switch, the user says no, and the status bar says what was ignored.
  QString question;
  // Registered before the drop, so it is already polling when the question appears.
  WhenModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    question = box->text();
    box->button(QMessageBox::No)->click();
  });
  // The dropped PNG adds nothing to the SVG list, and the No answer keeps the window in Rasterize.
  Drop({Make(QStringLiteral("x.png"))});
  EXPECT_TRUE(question.contains(QStringLiteral("Switch to Vectorize"))) << question.toStdString();
  EXPECT_EQ(f.PageControlR->tabText(0), QStringLiteral("Images [4]"));
  EXPECT_FALSE(f.IsVectorizeMode());
  EXPECT_TRUE(f.StatusText().startsWith(QStringLiteral("1 dropped file(s) ignored"))) << f.StatusText().toStdString();
}

// A drop of only the other mode's files offers that mode; a mixed drop
// keeps what fits and counts the rest.
TEST_F(WindowTest, DropOfTheOtherModesFilesOffersTheSwitchOrCountsWhatWasIgnored) {
  TAppForm& f = Start();  // Vectorize
  const QString svg = Make(QStringLiteral("d.svg")), png = Make(QStringLiteral("p.png")),
                txt = Make(QStringLiteral("n.txt"));
  // Yes to the question: dropping a lone SVG in Vectorize switches to Rasterize, lists the SVG
  // there and stores Rasterize as LastTab.
  WhenModal([](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); });
  Drop({svg});
  EXPECT_FALSE(f.IsVectorizeMode());
  EXPECT_EQ(Paths(false), QStringList{svg});
  EXPECT_EQ(Setting(QStringLiteral("LastTab")), QStringLiteral("Rasterize"));

  f.ButtonVClick();
  f.SetStatusText(QString());
  // Of the three only p.png fits Vectorize, so no question is asked; the SVG and the text file
  // make the count of 2 in the status text.
  Drop({png, svg, txt});  // no question: one of them fits
  EXPECT_TRUE(f.IsVectorizeMode());
  EXPECT_EQ(Paths(true), QStringList{png});
  EXPECT_TRUE(f.StatusText().startsWith(QStringLiteral("2 dropped file(s) ignored"))) << f.StatusText().toStdString();
}

// Folders alone go to the list of the restored mode.
TEST_F(WindowTest, CommandLineFoldersFillTheRestoredModesList) {
  // The folder holds one SVG and one picture; each start lists only the file its mode reads, and a
  // folder alone leaves no status text.
  Make(QStringLiteral("in/a.svg"));
  Make(QStringLiteral("in/b.png"));
  const QStringList args = {files.filePath(QStringLiteral("in"))};
  TAppForm& v = Start(args);
  EXPECT_EQ(Paths(true), QStringList{files.filePath(QStringLiteral("in/b.png"))});
  EXPECT_TRUE(Paths(false).isEmpty());
  // The switch stores Rasterize, so the next start with the same arguments opens in that mode and
  // lists a.svg.
  v.ButtonRClick();
  Start(args);
  EXPECT_EQ(Paths(false), QStringList{files.filePath(QStringLiteral("in/a.svg"))});
  EXPECT_EQ(form->PageControlR->tabText(0), QStringLiteral("Images [1]"));
  EXPECT_EQ(form->StatusText(), QString());
}

// Files given on the command line (as the desktop entry gives them) open
// the mode that reads them: SVGs Rasterize, pictures Vectorize, a mix the
// mode of the larger part, and the status bar counts what was left out.
// --mode wins; neither choice is stored.
TEST_F(WindowTest, CommandLineFilesOpenTheModeThatReadsThem) {
  const QString s1 = Make(QStringLiteral("s1.svg")), s2 = Make(QStringLiteral("s2.SVG")),
                p1 = Make(QStringLiteral("p1.png")), p2 = Make(QStringLiteral("p2.jpg")),
                p3 = Make(QStringLiteral("p3.webp")), txt = Make(QStringLiteral("notes.txt"));
  // Worked rows: s1, s2, p1 and notes.txt are two SVGs against one picture, so Rasterize takes the
  // SVGs and p1 and the text file make 2 left out; s1 with p1 is a tie, settled by the stored
  // Rasterize with p1 left out; with --mode vectorize both SVGs are left out.
  const struct {
    const char* what;
    QStringList args;
    const char* stored;  // LastTab, nullptr: no settings.ini
    std::optional<TAppMode> mode;
    bool vectorize;
    int leftOut;  // 0: no status text
  } rows[] = {
      {"SVGs, stored Vectorize", {s1, s2}, "Vectorize", {}, false, 0},
      {"SVGs, nothing stored", {s1}, nullptr, {}, false, 0},
      {"pictures, stored Rasterize", {p1, p2}, "Rasterize", {}, true, 0},
      {"pictures, nothing stored", {p3}, nullptr, {}, true, 0},
      {"mix, more pictures", {s1, p1, p2}, "Rasterize", {}, true, 1},
      {"mix, more SVGs", {s1, s2, p1, txt}, "Vectorize", {}, false, 2},
      {"mix, as many of each: the stored mode", {s1, p1}, "Rasterize", {}, false, 1},
      {"SVGs, --mode vectorize", {s1, s2}, "Rasterize", TAppMode::Vectorize, true, 2},
      {"pictures, --mode rasterize", {p1}, nullptr, TAppMode::Rasterize, false, 1},
  };
  // Each row starts from a settings file that holds only its LastTab, or from no file at all.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    form.reset();
    QFile::remove(data.filePath(QStringLiteral("settings.ini")));
    if (r.stored)
      testutil::WriteFile(data.filePath(QStringLiteral("settings.ini")),
                          QByteArray("[Settings]\r\nLastTab=") + r.stored + "\r\n");
    TAppForm& f = Start(r.args, r.mode);
    EXPECT_EQ(f.IsVectorizeMode(), r.vectorize);
    QStringList expected;
    // The expected list is the arguments filtered by the chosen mode's predicate, keeping their
    // order.
    for (const QString& a : r.args)
      if (r.vectorize ? IsSupportedVectorizeInput(a) : IsSupportedRasterizeInput(a)) expected << a;
    EXPECT_EQ(Paths(r.vectorize), expected);
    EXPECT_TRUE(Paths(!r.vectorize).isEmpty());
    if (r.leftOut == 0)
      EXPECT_EQ(f.StatusText(), QString());
    else
      EXPECT_TRUE(f.StatusText().startsWith(QStringLiteral("%1 file(s) of the command line left out: %2 takes")
                                                .arg(r.leftOut)
                                                .arg(r.vectorize ? QStringLiteral("Vectorize")
                                                                 : QStringLiteral("Rasterize"))))
          << f.StatusText().toStdString();
    // LastTab is never changed by the command line: it stays as written, or absent where no file
    // was written.
    EXPECT_EQ(Setting(QStringLiteral("LastTab")),
              r.stored ? QString::fromLatin1(r.stored) : QStringLiteral("<missing>"));
  }
}

// "--" ends the options of the window too: a file whose name begins with
// "-" is listed (the installed program's probe reports what it shows).
TEST_F(WindowTest, DoubleDashEndsTheOptions) {
  Make(QStringLiteral("-dash.svg"));
  Make(QStringLiteral("-reverse"));
  const QString report = files.filePath(QStringLiteral("state.json"));
  // Starts the built program as a child process, offscreen, in the files folder where -dash.svg
  // and -reverse exist, with XDG_CONFIG_HOME set to the test's data folder.
  QProcess p;
  p.setWorkingDirectory(files.path());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), data.path());
  p.setProcessEnvironment(env);
  p.start(testutil::BinDir() + QStringLiteral("/glyphora"),
          {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--state-report"), report,
           QStringLiteral("--"), QStringLiteral("-dash.svg"), QStringLiteral("-reverse")});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  // The report is read as text and checked by substrings, not parsed.
  const QByteArray state = testutil::ReadFile(report);
  EXPECT_TRUE(state.contains("\"mode\": \"rasterize\"")) << state.toStdString();
  EXPECT_TRUE(state.contains("-dash.svg")) << state.toStdString();
  // The caption shows one image: -dash.svg is listed, -reverse is not.
  EXPECT_TRUE(state.contains("\"listCaption\": \"Images [1]\"")) << state.toStdString();
  // Without "--" the name is an unknown option.
  p.start(testutil::BinDir() + QStringLiteral("/glyphora"), {QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                                             QStringLiteral("--state-report"), report,
                                                             QStringLiteral("-dash.svg")});
  ASSERT_TRUE(p.waitForFinished(60000));
  // The same QProcess object is started again; this time only a non-zero exit is expected.
  EXPECT_NE(p.exitCode(), 0);
}

// glyphora --mode: the mode asked for wins over the stored one for this run,
// takes the command line's files, and is not stored; a click still is.
TEST_F(WindowTest, ModeOptionWinsOverTheStoredModeWithoutBeingStored) {
  // Each row gives the LastTab written before the start, the --mode given, and the mode expected.
  const struct {
    const char* stored;  // LastTab before the start, nullptr: no settings.ini
    std::optional<TAppMode> mode;
    bool vectorize;
  } rows[] = {
      {"Rasterize", TAppMode::Vectorize, true},
      {"Vectorize", TAppMode::Rasterize, false},
      {nullptr, TAppMode::Rasterize, false},
      {"Rasterize", std::nullopt, false},
  };
  const QString svg = Make(QStringLiteral("a.svg")), png = Make(QStringLiteral("b.png"));
  for (const auto& r : rows) {
    SCOPED_TRACE(r.stored ? r.stored : "no settings");
    form.reset();
    QFile::remove(data.filePath(QStringLiteral("settings.ini")));
    if (r.stored)
      testutil::WriteFile(data.filePath(QStringLiteral("settings.ini")),
                          QByteArray("[Settings]\r\nLastTab=") + r.stored + "\r\n");
    // Started with one SVG and one picture: the chosen mode lists its one file and the other list
    // stays empty.
    TAppForm& f = Start({svg, png}, r.mode);
    EXPECT_EQ(f.IsVectorizeMode(), r.vectorize);
    EXPECT_EQ(Paths(r.vectorize), QStringList{r.vectorize ? png : svg});
    EXPECT_TRUE(Paths(!r.vectorize).isEmpty());
    EXPECT_EQ(Setting(QStringLiteral("LastTab")),
              r.stored ? QString::fromLatin1(r.stored) : QStringLiteral("<missing>"));
  }
  // The user's own switch is stored as always.
  Start({}, TAppMode::Vectorize);
  // The last row left Rasterize stored; after a start with --mode Vectorize, clicking the
  // Vectorize button already shown still stores Vectorize.
  QTest::mouseClick(form->ButtonV, Qt::LeftButton);
  EXPECT_EQ(Setting(QStringLiteral("LastTab")), QStringLiteral("Vectorize"));
}

TEST_F(WindowTest, AddFolderDialogScansWithOrWithoutSubfolders) {
  Make(QStringLiteral("tree/a.svg"));
  Make(QStringLiteral("tree/B.SVG"));
  Make(QStringLiteral("tree/c.svgz"));
  Make(QStringLiteral("tree/notes.txt"));
  Make(QStringLiteral("tree/deep/d.svg"));
  TAppForm& f = Start();
  f.ButtonRClick();
  const QString tree = files.filePath(QStringLiteral("tree"));
  // Subfolders are included at first, so one trigger turns them off.
  f.IncludeSubfolders1->trigger();  // off
  EXPECT_FALSE(f.IncludeSubfolders1->isChecked());
  AnswerFileDialog({tree});
  // The menu's Add Folder (AddFolder1Click) and the folder button (ButtonFolderClick) both open
  // the folder dialog.
  f.AddFolder1Click();
  QStringList got = Paths(false);
  got.sort();
  EXPECT_EQ(got,
            (QStringList{files.filePath(QStringLiteral("tree/B.SVG")), files.filePath(QStringLiteral("tree/a.svg"))}));
  EXPECT_EQ(f.LastFolder, tree);
  f.IncludeSubfolders1->trigger();  // on
  AnswerFileDialog({tree});
  f.ButtonFolderClick();
  // The tree holds a.svg, B.SVG, c.svgz, notes.txt and deep/d.svg. Without subfolders two are
  // taken; with them a.svg, B.SVG and deep/d.svg are added again, giving 2 + 3 = 5, so rows
  // already listed are not merged and c.svgz is never taken.
  EXPECT_EQ(Paths(false).size(), 5);
  // A cancelled dialog changes nothing.
  AnswerFileDialog({});
  f.ButtonFolderClick();
  EXPECT_EQ(Paths(false).size(), 5);
  EXPECT_EQ(f.LastFolder, tree);
}

// The picker's result is listed as returned: b.txt is added though it is not an SVG, and the
// caption counts both.
TEST_F(WindowTest, AddFilesTakesWhatThePickerReturns) {
  const QString a = Make(QStringLiteral("picked/a.svg"));
  const QString b = Make(QStringLiteral("picked/b.txt"));
  TAppForm& f = Start();
  f.ButtonRClick();
  AnswerFileDialog({a, b});
  f.AddFiles1Click();
  QStringList got = Paths(false);
  got.sort();
  EXPECT_EQ(got, (QStringList{a, b}));
  EXPECT_EQ(f.PageControlR->tabText(0), QStringLiteral("Images [2]"));
}

struct DeleteCase {
  bool vectorize;
  bool byKey;
};
class DeleteTest : public WindowTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteTest, RowsOneAndThreeOfFive) {
  const DeleteCase c = GetParam();
  TAppForm& f = Start();
  if (!c.vectorize) f.ButtonRClick();
  QStringList all;
  for (const char* n : {"a", "b", "c", "d", "e"})
    all.append(Make(QLatin1String(n) + (c.vectorize ? QStringLiteral(".png") : QStringLiteral(".svg"))));
  f.AddDroppedPaths(all);
  QTableView* view = c.vectorize ? f.ListView3 : f.ListView1;
  // Rows 1 and 3, b and d, are selected together; either way of deleting removes both, keeps a, c
  // and e in order and clears the selection.
  view->selectionModel()->select(view->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  view->selectionModel()->select(view->model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  if (c.byKey)
    QTest::keyClick(view, Qt::Key_Delete);
  else
    QTest::mouseClick(c.vectorize ? f.Button7 : f.ButtonDelete, Qt::LeftButton);
  EXPECT_EQ(Paths(c.vectorize), (QStringList{all[0], all[2], all[4]}));
  EXPECT_EQ((c.vectorize ? f.PageControlV : f.PageControlR)->tabText(0), QStringLiteral("Images [3]"));
  EXPECT_EQ(view->model()->rowCount(), 3);
  EXPECT_TRUE(view->selectionModel()->selectedRows().isEmpty());
}

// The name generator gives readable instance names such as RasterizeDeleteKey.
INSTANTIATE_TEST_SUITE_P(BothLists, DeleteTest,
                         ::testing::Values(DeleteCase{false, false}, DeleteCase{false, true}, DeleteCase{true, false},
                                           DeleteCase{true, true}),
                         [](const ::testing::TestParamInfo<DeleteCase>& info) {
                           return std::string(info.param.vectorize ? "Vectorize" : "Rasterize") +
                                  (info.param.byKey ? "DeleteKey" : "DeleteButton");
                         });

// Clear2 empties only the Rasterize list shown, updates its caption and empties the icon cache;
// the Vectorize row stays.
TEST_F(WindowTest, ClearEmptiesOnlyTheShownModesList) {
  TAppForm& f = Start();
  f.AddDroppedPaths({Make(QStringLiteral("p.png"))});
  f.ButtonRClick();
  f.AddDroppedPaths({Make(QStringLiteral("s.svg"))});
  // Asking for row 0's decoration loads its icon, so the cache holds one entry before the clear.
  f.ListView1->model()->data(f.ListView1->model()->index(0, 0), Qt::DecorationRole);
  EXPECT_EQ(f.IconCache().Count(), 1);
  f.Clear2->trigger();
  EXPECT_TRUE(Paths(false).isEmpty());
  EXPECT_EQ(Paths(true).size(), 1);
  EXPECT_EQ(f.IconCache().Count(), 0);
  EXPECT_EQ(f.PageControlR->tabText(0), QStringLiteral("Images [0]"));
  EXPECT_EQ(f.PageControlV->tabText(0), QStringLiteral("Images [1]"));
  // The other list's rows get their icon again when drawn.
  EXPECT_FALSE(
      qvariant_cast<QIcon>(f.ListView3->model()->data(f.ListView3->model()->index(0, 0), Qt::DecorationRole)).isNull());
}

// The same 1234-byte file is added twice and both rows are kept. Column 0 shows the path, column 1
// the size in the locale's number format.
TEST_F(WindowTest, RowsShowSizeAndIconsCanBeTurnedOff) {
  TAppForm& f = Start();
  const QString p = Make(QStringLiteral("size.png"), QByteArray(1234, 'x'));
  f.AddDroppedPaths({p, p});
  QAbstractItemModel* m = f.ListView3->model();
  ASSERT_EQ(m->rowCount(), 2);
  EXPECT_EQ(f.PageControlV->tabText(0), QStringLiteral("Images [2]"));
  EXPECT_EQ(m->data(m->index(0, 0)).toString(), p);
  EXPECT_EQ(m->data(m->index(0, 1)).toString(), QLocale().toString(1234));
  // Row 0's icon is loaded before icons are turned off; while off, rows get the cache's blank
  // icon, and once on again the cache still holds that one entry.
  m->data(m->index(0, 0), Qt::DecorationRole);
  f.DisplayIcons1->trigger();
  EXPECT_FALSE(f.DisplayIcons1->isChecked());
  const QIcon blank = qvariant_cast<QIcon>(m->data(m->index(1, 0), Qt::DecorationRole));
  EXPECT_EQ(blank.cacheKey(), f.IconCache().BlankIcon().cacheKey());
  f.DisplayIcons1->trigger();
  m->data(m->index(1, 0), Qt::DecorationRole);
  EXPECT_EQ(f.IconCache().Count(), 1);  // the cache was kept
  QFile::remove(p);
  // With the file gone, the size column reads -1.
  EXPECT_EQ(m->data(m->index(0, 1)).toString(), QStringLiteral("-1"));
}

TEST_F(WindowTest, RowActionsOpenTheFirstSelectedRowAndTheEditorGetsOneArgument) {
  TAppForm& f = Start();
  f.ButtonRClick();
  const QString odd = Make(QStringLiteral("we ird $(touch pwned); x.svg"));
  const QString second = Make(QStringLiteral("second.svg"));
  f.AddDroppedPaths({odd, second});
  // With nothing selected Open1Click opens nothing; with both rows selected only the first row is
  // opened.
  f.Open1Click();  // nothing selected: nothing happens
  EXPECT_TRUE(opened.isEmpty());
  f.ListView1->selectAll();
  f.Open1Click();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first().toLocalFile(), odd);

  // A real editor process: a stand-in named like a desktop editor, found on PATH.
  platform::SetShellHooks({});
  // With the hooks cleared the editor is a real process, found through a folder put first on PATH.
  QTemporaryDir bin;
  const QString record = bin.filePath(QStringLiteral("args.txt"));
  const QString editor = bin.filePath(QStringLiteral("gedit"));
  // The script writes its argument count and its first argument, one per line, into args.txt.
  testutil::WriteFile(editor, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '%1'\n").arg(record).toUtf8());
  QFile::setPermissions(editor, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QByteArray oldPath = qgetenv("PATH");
  // PATH is changed only around the call and restored right after it.
  qputenv("PATH", QFile::encodeName(bin.path()) + ":" + oldPath);
  f.OpenwithNotepad1Click();
  qputenv("PATH", oldPath);
  // The record must read 1 and then the whole name: the name with its spaces and $(touch pwned)
  // arrives as one argument, and no pwned file appears in the files folder or in the working
  // folder.
  const QByteArray expected = "1\n" + odd.toUtf8() + "\n";
  EXPECT_TRUE(QTest::qWaitFor([&] { return testutil::ReadFile(record) == expected; }, 60000));
  EXPECT_EQ(testutil::ReadFile(record), expected);
  EXPECT_FALSE(QFileInfo::exists(files.filePath(QStringLiteral("pwned"))));
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));
}

// The file's name holds HTML tags; the Properties dialog's PropPath label must show them as they
// are, with its format set to PlainText rather than left to rich-text detection.
TEST_F(WindowTest, PropertiesShowThePathAsPlainText) {
  TAppForm& f = Start();
  const QString p = Make(QStringLiteral("<b>bold</b>.png"), QByteArray(10, 'x'));
  f.AddDroppedPaths({p});
  f.ListView3->selectAll();
  QString shownPath, format;
  WhenModal([&](QWidget* w) {
    if (auto* l = w->findChild<QLabel*>(QStringLiteral("PropPath"))) {
      shownPath = l->text();
      format = l->textFormat() == Qt::PlainText ? QStringLiteral("plain") : QStringLiteral("rich");
    }
    static_cast<QDialog*>(w)->reject();
  });
  f.MenuItem3Click();
  EXPECT_EQ(shownPath, p);
  EXPECT_EQ(format, QStringLiteral("plain"));
}

// Typing 300 as the width with Keep Aspect Ratio checked sets the height to 300 and stores both.
// Unchecked, a height of 40 leaves the width at 300, and a restart shows 300, 40 and the box
// unchecked.
TEST_F(WindowTest, LinkedNumbersStoreBothSides) {
  TAppForm& f = Start();
  f.SpinEdit1->selectAll();
  QTest::keyClicks(f.SpinEdit1, QStringLiteral("300"));
  EXPECT_EQ(f.SpinEdit2->value(), 300);
  EXPECT_EQ(Setting(QStringLiteral("WidthPixels")), QStringLiteral("300"));
  EXPECT_EQ(Setting(QStringLiteral("HeightPixels")), QStringLiteral("300"));
  QTest::mouseClick(f.CheckBox1, Qt::LeftButton);
  EXPECT_EQ(Setting(QStringLiteral("KeepAspectRatio")), QStringLiteral("OFF"));
  f.SpinEdit2->setValue(40);
  EXPECT_EQ(f.SpinEdit1->value(), 300);
  EXPECT_EQ(Setting(QStringLiteral("HeightPixels")), QStringLiteral("40"));
  EXPECT_EQ(Setting(QStringLiteral("WidthPixels")), QStringLiteral("300"));
  // The next start restores them with the box unchecked.
  TAppForm& again = Start();
  EXPECT_EQ(again.SpinEdit1->value(), 300);
  EXPECT_EQ(again.SpinEdit2->value(), 40);
  EXPECT_FALSE(again.CheckBox1->isChecked());
}

// The two unit lists follow each other and the chosen unit is stored under Default. From 512
// Pixels, Percent shows 50 by 50; back to Pixels the fields still show 50, the width's percent
// value is stored under WidthPercent and WidthPixels stays absent.
TEST_F(WindowTest, UnitChangePixelsPercentPixelsShowsFiftyAndFifty) {
  TAppForm& f = Start();
  f.ComboBox1->setCurrentIndex(0);  // Percent
  EXPECT_EQ(f.ComboBox2->currentText(), QStringLiteral("Percent"));
  EXPECT_EQ(f.SpinEdit1->value(), 50);
  EXPECT_EQ(f.SpinEdit2->value(), 50);
  EXPECT_EQ(Setting(QStringLiteral("Default")), QStringLiteral("Percent"));
  f.ComboBox2->setCurrentIndex(1);  // Pixels, from the height's list
  EXPECT_EQ(f.ComboBox1->currentText(), QStringLiteral("Pixels"));
  EXPECT_EQ(f.SpinEdit1->value(), 50);
  EXPECT_EQ(f.SpinEdit2->value(), 50);
  EXPECT_EQ(Setting(QStringLiteral("Default")), QStringLiteral("Pixels"));
  EXPECT_EQ(Setting(QStringLiteral("WidthPixels")), QStringLiteral("<missing>"));
  EXPECT_EQ(Setting(QStringLiteral("WidthPercent")), QStringLiteral("50"));
}

// Button1 adds the current size as a row: first the default, then 100 and then 7.
TEST_F(WindowTest, SizeListShowsWithRowsAndHidesWhenEmpty) {
  TAppForm& f = Start();
  f.ButtonRClick();
  f.Button1Click();
  f.SpinEdit1->setValue(100);
  f.Button1Click();
  f.SpinEdit1->setValue(7);
  f.Button1Click();
  ASSERT_FALSE(f.ListView2->isHidden());
  ASSERT_EQ(f.ListView2->topLevelItemCount(), 3);
  EXPECT_EQ(f.ListView2->topLevelItem(1)->text(0), QStringLiteral("100"));
  EXPECT_EQ(f.ListView2->topLevelItem(1)->text(1), QStringLiteral("100"));
  // The newest row, row 2, is the only one selected after the adds.
  EXPECT_EQ(f.ListView2->selectedItems(), QList<QTreeWidgetItem*>{f.ListView2->topLevelItem(2)});
  // Row 0 is selected as well, so the delete removes two rows and leaves one; deleting the last
  // row hides the list, and DeleteAll on a new row hides it again.
  f.ListView2->topLevelItem(0)->setSelected(true);
  f.Delete2Click();
  EXPECT_EQ(f.ListView2->topLevelItemCount(), 1);
  EXPECT_FALSE(f.ListView2->isHidden());
  f.ListView2->topLevelItem(0)->setSelected(true);
  f.Delete2Click();
  EXPECT_TRUE(f.ListView2->isHidden());
  f.Button1Click();
  f.DeleteAll1Click();
  EXPECT_TRUE(f.ListView2->isHidden());
  EXPECT_EQ(f.ListView2->topLevelItemCount(), 0);
}

// Each change is written at once: format index 1 stores WEBP, and typing the first three
// characters of the path stores exactly those three.
TEST_F(WindowTest, FormatAndDestinationsAreWrittenOnEveryChangeAndRestored) {
  TAppForm& f = Start();
  f.ComboBoxOutputFormat->setCurrentIndex(1);
  EXPECT_EQ(Setting(QStringLiteral("OutputFormat")), QStringLiteral("WEBP"));
  f.ComboBoxDestination->setEditText(QString());
  QTest::keyClicks(f.ComboBoxDestination, files.path().left(3));
  EXPECT_EQ(Setting(QStringLiteral("Destination")), files.path().left(3));
  f.ComboBoxDestination->setEditText(files.path());
  f.ComboBoxDestination2->setEditText(files.filePath(QStringLiteral("not-there")));
  EXPECT_EQ(Setting(QStringLiteral("DestinationVector")), files.filePath(QStringLiteral("not-there")));
  TAppForm& again = Start();
  EXPECT_EQ(again.ComboBoxOutputFormat->currentText(), QStringLiteral("WEBP"));
  EXPECT_EQ(again.ComboBoxDestination->currentText(), files.path());
  // A stored destination that does not exist comes back as Same Folder as Original; an existing
  // one is restored.
  EXPECT_EQ(again.ComboBoxDestination2->currentText(), QStringLiteral("Same Folder as Original"));

  // Browse fills the box, stores it and becomes the shared LastFolder.
  const QString out = files.filePath(QStringLiteral("out"));
  QDir().mkpath(out);
  // Button9 browses for the second destination box; the chosen folder fills the box, is stored and
  // becomes LastFolder.
  AnswerFileDialog({out});
  again.Button9Click();
  EXPECT_EQ(again.ComboBoxDestination2->currentText(), out);
  EXPECT_EQ(Setting(QStringLiteral("DestinationVector")), out);
  EXPECT_EQ(again.LastFolder, out);
}

TEST_F(WindowTest, ResultDialogOpensTheFolderOfTheModeAtTheClick) {
  TAppForm& f = Start();
  f.ButtonRClick();
  const QString a = Make(QStringLiteral("a/one.svg"));
  const QString b = Make(QStringLiteral("b/two.svg"));
  f.AddDroppedPaths({a, b});
  // The typed folder goes into the second destination box, the one the click made in Vectorize
  // opens; the Rasterize box stays on Same Folder as Original.
  f.ComboBoxDestination2->setEditText(QStringLiteral("/typed/out/"));
  QString count, elapsed;
  WhenModal([&](QWidget* w) {
    auto* dialog = qobject_cast<TFormResult*>(w);
    ASSERT_NE(dialog, nullptr);
    count = dialog->Label4->text();
    elapsed = dialog->Label5->text();
    dialog->Button1->click();  // Rasterize, same folder: the first input's folder
    // The mode is switched while the result dialog is open, so the two clicks open the folders of
    // two different modes.
    f.ButtonVClick();          // the mode at the moment of the click decides
    dialog->Button1->click();
    dialog->Button2->click();
  });
  f.ShowResultDialog(2, QStringLiteral("1.234 seconds"));
  EXPECT_EQ(count, QStringLiteral("2"));
  EXPECT_EQ(elapsed, QStringLiteral("1.234 seconds"));
  ASSERT_EQ(opened.size(), 2);
  EXPECT_EQ(opened[0].toLocalFile(), files.filePath(QStringLiteral("a")));
  EXPECT_EQ(opened[1].toLocalFile(), QStringLiteral("/typed/out/"));
}

// No keeps the file, starts nothing and does not quit. Yes deletes settings.ini, starts the
// executable once with no arguments and quits once.
TEST_F(WindowTest, ResetToDefaultsAsksThenDeletesAndRestarts) {
  TAppForm& f = Start();
  f.ButtonRClick();
  const QString ini = data.filePath(QStringLiteral("settings.ini"));
  ASSERT_TRUE(QFileInfo::exists(ini));
  WhenModal([](QWidget* w) { static_cast<QMessageBox*>(w)->button(QMessageBox::No)->click(); });
  f.ResettoDefaults1Click();
  EXPECT_TRUE(QFileInfo::exists(ini));
  EXPECT_TRUE(started.isEmpty());
  EXPECT_EQ(quits, 0);

  WhenModal([](QWidget* w) { static_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); });
  f.ResettoDefaults1Click();
  EXPECT_FALSE(QFileInfo::exists(ini));
  ASSERT_EQ(started.size(), 1);
  EXPECT_EQ(started.first(), QStringList{platform::ExecutablePath()});
  EXPECT_EQ(quits, 1);
  // The ending copy writes nothing more.
  f.ComboBoxOutputFormat->setCurrentIndex(2);
  // The window that stays after the reset no longer writes options, so the deleted file is not
  // created again.
  EXPECT_FALSE(QFileInfo::exists(ini));
}

// With no browser or file manager, F1 and "Open Folder" say so instead of
// doing nothing.
TEST_F(WindowTest, HelpAndOpenFolderSayWhyWhenNothingOpensThem) {
  TAppForm& f = Start();
  // Replaced after the start: opening a URL now fails, and no hook is given for starting programs.
  platform::SetShellHooks({[this](const QUrl& u) {
                             opened.append(u);
                             return false;
                           },
                           {}});
  QString helpText;
  WhenModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    helpText = box->text();
    // The box is answered with No if it has that button, otherwise with Ok.
    if (QAbstractButton* no = box->button(QMessageBox::No))
      no->click();
    else
      box->button(QMessageBox::Ok)->click();
  });
  f.Help2->trigger();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(helpText.startsWith(QStringLiteral("No web browser could be started to open ") + opened.first().toString()))
      << helpText.toStdString();

  f.AddDroppedPaths({Make(QStringLiteral("pics/p.png"))});
  QString folderText;
  WhenModal([&](QWidget* w) {
    auto* dialog = qobject_cast<TFormResult*>(w);
    ASSERT_NE(dialog, nullptr);
    // Registered inside the first action, so it polls for the message box the Open Folder click
    // raises over the result dialog.
    WhenModal([&](QWidget* box) {
      folderText = qobject_cast<QMessageBox*>(box)->text();
      qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
    });
    dialog->Button1->click();
    dialog->Button2->click();
  });
  f.ShowResultDialog(1, QStringLiteral("1.000 seconds"));
  // The folder named is pics, the folder of the only input, as the destination is the input's own
  // folder.
  EXPECT_EQ(folderText, QStringLiteral("No file manager could be started to open %1.").arg(files.filePath("pics")));
}

TEST_F(WindowTest, HelpOpensTheProductsHelpPageAndTextsArePlain) {
  TAppForm& f = Start();
  f.Help2->trigger();
  ASSERT_EQ(opened.size(), 1);
  // The help URL is an http address on the vendor host under /help/ and ends in a slash.
  EXPECT_TRUE(opened.first().toString().startsWith(QStringLiteral("http://") + QStringLiteral(GLYPHORA_VENDOR_HOST) +
                                                   QStringLiteral("/help/")));
  EXPECT_TRUE(opened.first().toString().endsWith(QLatin1Char('/')));
  // A status text with tags is stored and shown as it is, because the panel's format is PlainText.
  f.SetStatusText(QStringLiteral("Resizing <b>x</b>.svg..."));
  EXPECT_EQ(f.StatusText(), QStringLiteral("Resizing <b>x</b>.svg..."));
  EXPECT_EQ(f.StatusPanel->textFormat(), Qt::PlainText);
}

// Switching modes, back and forth and from either page, never changes the
// window's size, shown or not yet shown.
TEST_F(WindowTest, ModeSwitchKeepsTheWindowSize) {
  // Runs once before the window is shown and once after it is shown and placed.
  for (bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "shown" : "not shown");
    TAppForm& f = Start();
    if (shown) {
      f.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
      ASSERT_TRUE(WaitPlaced(f));
    }
    // Posted layout requests run before the size is taken, so no pending layout can change the
    // size between the checks.
    RunPostedEvents();
    const QSize size = f.size();
    for (int i = 0; i < 3; ++i) {
      f.ButtonRClick();
      f.PageControlR->setCurrentIndex(1);
      RunPostedEvents();
      EXPECT_EQ(f.size(), size);
      f.ButtonVClick();
      f.PageControlV->setCurrentIndex(1);
      RunPostedEvents();
      EXPECT_EQ(f.size(), size);
    }
    // A size the user chose stays too.
    f.resize(size + QSize(120, 60));
    const QSize chosen = f.size();
    f.ButtonRClick();
    f.ButtonVClick();
    // The user's resize, 120 wider and 60 taller, survives a switch both ways.
    EXPECT_EQ(f.size(), chosen);
  }
}

TEST_F(WindowTest, TheWindowOpensWithinTheScreensFreeArea) {
  TAppForm& f = Start();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(area.contains(f.geometry())) << f.geometry().width() << "x" << f.geometry().height();
  // The placement rule: never larger than the area, frame included.
  const struct {
    QSize wanted;
    QMargins frame;
    QRect area;
    QRect placed;
  } rows[] = {
      {{634, 440}, {4, 30, 4, 4}, {0, 0, 1280, 800}, {323, 193, 634, 440}},
      {{1268, 880}, {4, 30, 4, 4}, {0, 0, 1280, 800}, {6, 30, 1268, 766}},
      {{1268, 880}, {0, 0, 0, 0}, {0, 24, 640, 376}, {0, 24, 640, 376}},
      {{300, 200}, {1, 20, 1, 1}, {100, 50, 300, 220}, {101, 70, 298, 199}},
  };
  for (const auto& r : rows) {
    const QRect got = PlaceWindowInArea(r.wanted, r.frame, r.area);
    EXPECT_EQ(got, r.placed) << got.x() << "," << got.y() << " " << got.width() << "x" << got.height();
    // The placed rectangle plus its frame must lie inside the area in every row.
    EXPECT_TRUE(r.area.contains(got.marginsAdded(r.frame)));
  }
}

// Menus open with Alt and their letter; the usual keys reach the commands.
TEST_F(WindowTest, MenusHaveMnemonicsAndTheCommandsTheirKeys) {
  TAppForm& f = Start();
  QStringList titles;
  for (QAction* a : f.menuBar()->actions()) titles << a->text();
  EXPECT_EQ(titles, (QStringList{QStringLiteral("&File"), QStringLiteral("&View"), QStringLiteral("&Settings"),
                                 QStringLiteral("&Help")}));
  // In each menu every item needs an & and no two items share a mnemonic letter, compared in lower
  // case; separators are skipped.
  for (QAction* a : f.menuBar()->actions()) {
    QSet<QChar> letters;
    for (QAction* item : a->menu()->actions()) {
      if (item->isSeparator()) continue;
      const qsizetype amp = item->text().indexOf(QLatin1Char('&'));
      ASSERT_GE(amp, 0) << item->text().toStdString();
      EXPECT_FALSE(letters.contains(item->text().at(amp + 1).toLower())) << item->text().toStdString();
      letters.insert(item->text().at(amp + 1).toLower());
    }
  }
  EXPECT_EQ(f.AddFiles1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
  EXPECT_EQ(f.AddFolder1->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
  EXPECT_EQ(f.Exit1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  EXPECT_EQ(f.Help2->shortcut(), QKeySequence(Qt::Key_F1));
  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  // F10 opens the menu bar at "File".
  QTest::keyClick(&f, Qt::Key_F10);
  EXPECT_EQ(f.menuBar()->activeAction(), f.menuBar()->actions().first());
  // Escape goes to the open popup if there is one, else to the menu bar; the second Escape leaves
  // the menu bar.
  QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : f.menuBar(), Qt::Key_Escape);
  QTest::keyClick(f.menuBar(), Qt::Key_Escape);
  // Ctrl+Q quits; Ctrl+Return runs "Process" of the mode shown, whose
  // first check is the empty list.
  QTest::keyClick(&f, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(quits, 1);
  testutil::SeenDialog seen;
  testutil::CatchNextModal(&seen);
  // Ctrl+Return reaches Process of the shown mode; the list is empty, so its first check shows the
  // no-images warning.
  QTest::keyClick(&f, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(seen.text, QStringLiteral("No image files have been added!"));
}

TEST_F(WindowTest, EnterClosesTheResultDialog) {
  TAppForm& f = Start();
  bool closed = false;
  // Return is sent to the dialog and its visibility is read right after the key.
  WhenModal([&](QWidget* w) {
    QTest::keyClick(w, Qt::Key_Return);
    closed = !w->isVisible();
  });
  f.ShowResultDialog(2, QStringLiteral("1.000 seconds"));
  EXPECT_TRUE(closed);
}

// What the result dialog says for each kind of batch: only the counts that
// are not zero, and the warning picture only for real failures.
TEST_F(WindowTest, ResultDialogCountsEveryKindOfOutcome) {
  // Each failure gets the path /in/f plus its index, the message why, and the not-supported flag.
  auto failure = [](int index, bool notSupported) {
    return BatchFailure{index, QStringLiteral("/in/f%1").arg(index), MessageCode(QStringLiteral("why")), notSupported};
  };
  // Worked rows: a cancelled batch of 400 with 76 written counts 76 done and 324 cancelled; one
  // not-supported input counts as notSupported and shows no warning; one real failure counts as
  // failed and shows the warning picture.
  const struct {
    const char* name;
    BatchResult result;
    BatchCounts counts;
    bool warning;
  } rows[] = {
      {"13 files in 3 sizes", {13, 39, 0, 0, 0, false, {}, {}, {}, 5}, {13, 39, 0, 0, 0}, false},
      {"cancelled", {400, 76, 0, 0, 324, true, {}, {}, {}, 5}, {76, 76, 0, 324, 0}, false},
      {"one not an SVG", {3, 2, 1, 0, 0, false, {}, {}, {failure(1, true)}, 5}, {2, 2, 1, 0, 0}, false},
      {"one size failed", {2, 5, 1, 0, 0, false, {}, {}, {failure(0, false)}, 5}, {1, 5, 0, 0, 1}, true},
      {"nothing written",
       {2, 0, 2, 0, 0, false, {}, {}, {failure(0, false), failure(1, false)}, 5},
       {0, 0, 0, 0, 2},
       true},
  };
  TAppForm& f = Start();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // CountsOf is checked on its own before the dialog is shown with the same result.
    const BatchCounts c = CountsOf(r.result);
    EXPECT_EQ(
        (std::array{c.done, c.written, c.notSupported, c.cancelled, c.failed}),
        (std::array{r.counts.done, r.counts.written, r.counts.notSupported, r.counts.cancelled, r.counts.failed}));
    std::map<QString, QString> shown;
    bool warning = false;
    WhenModal([&](QWidget* w) {
      auto* d = qobject_cast<TFormResult*>(w);
      ASSERT_NE(d, nullptr);
      for (QLabel* l : {d->Label4, d->LabelWritten, d->LabelNotSupported, d->LabelCancelled, d->LabelFailed}) {
        if (!l->isHidden()) shown[l->objectName()] = l->text();
      }
      // The warning check compares the dialog's picture with the style's standard warning icon,
      // both scaled to 64x64.
      const QImage warn = d->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(64, 64).toImage();
      warning = d->Image1->pixmap().toImage().scaled(64, 64) == warn.scaled(64, 64);
      d->Button2->click();
    });
    f.ShowResultDialog(r.result, QStringLiteral("1.000 seconds"));
    EXPECT_EQ(shown[QStringLiteral("Label4")], QString::number(r.counts.done));
    const std::pair<const char*, int> rest[] = {{"LabelWritten", r.counts.written},
                                                {"LabelNotSupported", r.counts.notSupported},
                                                {"LabelCancelled", r.counts.cancelled},
                                                {"LabelFailed", r.counts.failed}};
    // A zero count must have its label hidden; a non-zero count must be shown with exactly its
    // number.
    for (auto [name, value] : rest) {
      const auto it = shown.find(QLatin1String(name));
      if (value == 0)
        EXPECT_TRUE(it == shown.end()) << name;
      else
        EXPECT_TRUE(it != shown.end() && it->second == QString::number(value)) << name;
    }
    EXPECT_EQ(warning, r.warning);
  }
}

// Options that cannot work are refused when "Process" is clicked, with the
// reason, before anything runs.
TEST_F(WindowTest, ProcessRefusesOptionsThatCannotWork) {
  // A real 4x4 red PNG, so the accepted row's overlay can be read.
  const QString picture = Make(QStringLiteral("over.png"));
  {
    QImage img(4, 4, QImage::Format_ARGB32);
    img.fill(Qt::red);
    img.save(picture);
  }
  const QString notAPicture = Make(QStringLiteral("over.txt"), "just text");
  const struct {
    const char* name;
    int width;
    const char* overlay;  // "@": in the test's folder
    const char* sizeRow;  // a row of the size list, "w,h"
    const char* message;  // start of the warning; nullptr: accepted
  } rows[] = {
      {"width 0", 0, "", nullptr, "Width and height must be larger than 0."},
      {"overlay missing", 64, "@/gone.png", nullptr, "The overlay picture does not exist: "},
      {"overlay not a picture", 64, "@/over.txt", nullptr, "The overlay picture cannot be read: "},
      {"size row 0", 64, "", "0,10", "Every size in the list must be larger than 0: 0 x 10"},
      {"all fine", 64, "@/over.png", "32,32", nullptr},
  };
  (void)notAPicture;
  TAppForm& f = Start();
  f.ButtonRClick();
  f.AddDroppedPaths({Make(QStringLiteral("a.svg"), "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'/>")});
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // The size list is emptied before each row, so a row's size does not carry into the next.
    f.DeleteAll1Click();
    f.SpinEdit1->setValue(r.width);
    f.EditOverlay->setText(QString::fromLatin1(r.overlay).replace(QLatin1Char('@'), files.path()));
    if (r.sizeRow) {
      const QStringList wh = QString::fromLatin1(r.sizeRow).split(QLatin1Char(','));
      f.ListView2->show();
      // The size row is added straight to the tree, so the 0 x 10 row gets into the list.
      new QTreeWidgetItem(f.ListView2, wh);
    }
    f.PageControlR->setCurrentIndex(0);
    testutil::SeenDialog seen;
    // Only the refused rows expect a dialog; the accepted row asks RasterOptionsProblem directly
    // instead of starting a batch.
    if (r.message) testutil::CatchNextModal(&seen);
    if (r.message) {
      f.ButtonProcessClick();
      EXPECT_TRUE(seen.text.startsWith(QLatin1String(r.message))) << seen.text.toStdString();
      EXPECT_FALSE(f.BatchSession().isRunning());
      // After a refusal the options page, index 1, is shown.
      EXPECT_EQ(f.PageControlR->currentIndex(), 1);  // the options, to correct them
    } else {
      QWidget* focus = nullptr;
      EXPECT_EQ(f.RasterOptionsProblem(&focus), QString());
    }
  }
}

// Folders list their files as file managers do: by name, numbers by value,
// each folder's files before its subfolders.
TEST_F(WindowTest, FolderScansListFilesInNaturalOrder) {
  // Worked order: b.svg comes before Icon1.svg without regard to case, icon2 before icon10 by
  // number, and the files in a/ come after all of the root's files although a sorts first.
  for (const char* name : {"icon10.svg", "icon2.svg", "Icon1.svg", "b.svg", "a/z.svg", "a/y10.svg", "a/y9.svg"})
    Make(QStringLiteral("tree/") + QLatin1String(name));
  TAppForm& f = Start();
  f.ButtonRClick();
  f.AddDroppedPaths({files.filePath(QStringLiteral("tree"))});
  QStringList got = Paths(false);
  // Strips the files path and the six characters of /tree/, leaving each name relative to the
  // tree.
  for (QString& p : got) p.remove(0, files.path().size() + 6);
  EXPECT_EQ(got, (QStringList{QStringLiteral("b.svg"), QStringLiteral("Icon1.svg"), QStringLiteral("icon2.svg"),
                              QStringLiteral("icon10.svg"), QStringLiteral("a/y9.svg"), QStringLiteral("a/y10.svg"),
                              QStringLiteral("a/z.svg")}));
}

// Every option is stored at its change and back after a restart; a file
// from before these keys starts with their defaults.
TEST_F(WindowTest, ARestartKeepsEveryOption) {
  TAppForm& f = Start();
  f.CheckBoxGrayscale->setChecked(true);
  f.EditOverlay->setText(QStringLiteral("/pics/over.png"));
  f.SpinEdit1->setValue(64);
  f.Button1Click();
  f.SpinEdit1->setValue(128);
  f.Button1Click();
  // Subfolders and icons start on and thumbnails off, so one trigger each flips them.
  f.IncludeSubfolders1->trigger();
  f.DisplayIcons1->trigger();
  EXPECT_FALSE(f.Thumbnails1->isChecked());
  f.Thumbnails1->trigger();
  EXPECT_EQ(Setting(QStringLiteral("Thumbnails")), QStringLiteral("ON"));
  f.ComboBox4->setCurrentIndex(2);
  f.ComboBox5->setCurrentIndex(3);
  f.ComboBox6->setCurrentIndex(1);
  f.ComboBox7->setCurrentIndex(3);
  // Sizes are stored as WxH pairs joined by commas, in list order.
  EXPECT_EQ(Setting(QStringLiteral("Sizes")), QStringLiteral("64x64,128x128"));

  TAppForm& again = Start();
  EXPECT_TRUE(again.CheckBoxGrayscale->isChecked());
  EXPECT_EQ(again.EditOverlay->text(), QStringLiteral("/pics/over.png"));
  ASSERT_EQ(again.ListView2->topLevelItemCount(), 2);
  EXPECT_FALSE(again.ListView2->isHidden());
  EXPECT_EQ(again.ListView2->topLevelItem(1)->text(0), QStringLiteral("128"));
  EXPECT_FALSE(again.IncludeSubfolders1->isChecked());
  EXPECT_FALSE(again.DisplayIcons1->isChecked());
  EXPECT_TRUE(again.Thumbnails1->isChecked());
  // With thumbnails on, the picture list's icons are 48x48; without them 16x16.
  EXPECT_EQ(again.ListView3->iconSize(), QSize(48, 48));
  EXPECT_EQ((std::array{again.ComboBox4->currentIndex(), again.ComboBox5->currentIndex(),
                        again.ComboBox6->currentIndex(), again.ComboBox7->currentIndex()}),
            (std::array{2, 3, 1, 3}));
  // Deleting the rows is stored too.
  again.DeleteAll1Click();
  // Deleting every row stores Sizes as an empty value, not an absent key.
  EXPECT_EQ(Setting(QStringLiteral("Sizes")), QString());

  // Damaged values fall back to the defaults.
  form.reset();
  // Worked rows: of 0x5,abc,20x30 only 20x30 is kept; TracePreset 9 falls back to index 0;
  // Grayscale=yes leaves the box unchecked. IncludeSubfolders, absent here, is on.
  testutil::WriteFile(data.filePath(QStringLiteral("settings.ini")),
                      "[Settings]\r\nSizes=0x5,abc,20x30\r\nTracePreset=9\r\nGrayscale=yes\r\n");
  TAppForm& damaged = Start();
  ASSERT_EQ(damaged.ListView2->topLevelItemCount(), 1);
  EXPECT_EQ(damaged.ListView2->topLevelItem(0)->text(1), QStringLiteral("30"));
  EXPECT_EQ(damaged.ComboBox4->currentIndex(), 0);
  EXPECT_FALSE(damaged.CheckBoxGrayscale->isChecked());
  EXPECT_TRUE(damaged.IncludeSubfolders1->isChecked());
  // A file of before, without the key: no thumbnails, rows as they were.
  EXPECT_FALSE(damaged.Thumbnails1->isChecked());
  EXPECT_EQ(damaged.ListView3->iconSize(), QSize(16, 16));
}

// The Advanced section of the Vectorize options is closed at first; a preset
// (and pixel mode) fills its fields with the values it gives, in words where
// the tracer chooses them, and nothing changed adds nothing to the batch.
TEST_F(WindowTest, ChoosingAPresetFillsTheAdvancedFields) {
  TAppForm& f = Start();
  EXPECT_TRUE(f.PanelAdvanced->isHidden());
  EXPECT_EQ(f.ComboBox4->itemText(kPresetAuto), QStringLiteral("Auto"));
  constexpr double kWords = -1;  // the field shows what the tracer chooses instead of a number
  // Worked rows: Poster gives 8 colours, 0.2 and 1; Photo 24, 0.4 and 1; Auto shows words in all
  // three fields; None gives 64 colours in mode 1 and 32 in mode 0.
  const struct {
    int preset, mode;
    double colours, curveTolerance, precision;
  } rows[] = {
      {kPresetPoster, 0, 8, 0.2, 1},       {kPresetPhoto, 0, 24, 0.4, 1},     {kPresetBlackWhite, 0, kWords, 0.2, 1},
      {kPresetAuto, 0, kWords, kWords, kWords}, {kPresetNone, 1, 64, 0.2, kWords}, {kPresetNone, 0, 32, 0.2, kWords},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "preset " << r.preset << ", mode " << r.mode);
    f.ComboBox4->setCurrentIndex(r.preset);
    f.ComboBox7->setCurrentIndex(r.mode);
    // Fields 0, 3 and 5 hold colours, curve tolerance and precision.
    const std::pair<QDoubleSpinBox*, double> shown[] = {
        {f.SpinTracer[0], r.colours}, {f.SpinTracer[3], r.curveTolerance}, {f.SpinTracer[5], r.precision}};
    for (const auto& [spin, value] : shown) {
      if (value == kWords)
        EXPECT_EQ(spin->text(), spin->specialValueText()) << spin->objectName().toStdString();
      else
        EXPECT_DOUBLE_EQ(spin->value(), value) << spin->objectName().toStdString();
    }
    EXPECT_EQ(f.LabelAuto->isHidden(), r.preset != kPresetAuto);
    // The batch options hold only the preset and the mode; values a preset fills in are not
    // counted as changes.
    EXPECT_EQ(f.CurrentTracerOptions(), (TraceOptions{r.preset, 0, 0, r.mode}));
  }
}

// A changed fine setting is stored at once and is back after a restart, in
// its field and in the batch's options; "Auto" is stored like the other
// presets; the reset, the entry below the range and a new preset return to
// what the preset gives.
TEST_F(WindowTest, AdvancedFieldsAreRememberedAndReset) {
  TAppForm& f = Start();
  QTest::mouseClick(f.ButtonAdvanced, Qt::LeftButton);
  EXPECT_FALSE(f.PanelAdvanced->isHidden());
  EXPECT_EQ(Setting(QStringLiteral("TracerAdvanced")), QStringLiteral("ON"));
  f.ComboBox4->setCurrentIndex(kPresetAuto);
  // Auto is stored by its index, 4.
  EXPECT_EQ(Setting(QStringLiteral("TracePreset")), QStringLiteral("4"));
  f.SpinTracer[2]->setValue(0.7);  // corner smoothness: Auto chooses it per picture
  // A field at its minimum has no value of its own: nothing is stored for it and its reset button
  // stays disabled.
  f.SpinTracer[5]->setValue(f.SpinTracer[5]->minimum());  // coordinate decimals: Auto's own choice
  EXPECT_EQ(Setting(QStringLiteral("TracerCornerThreshold")), QStringLiteral("0.7"));
  EXPECT_EQ(Setting(QStringLiteral("TracerPrecision")), QStringLiteral("<missing>"));
  EXPECT_TRUE(f.ButtonResetTracer[2]->isEnabled());
  EXPECT_FALSE(f.ButtonResetTracer[5]->isEnabled());
  // Only the changed corner threshold is added to plain Auto options.
  TraceOptions expected{kPresetAuto};
  expected.CornerThreshold = 0.7;
  EXPECT_EQ(f.CurrentTracerOptions(), expected);

  TAppForm& again = Start();
  EXPECT_FALSE(again.PanelAdvanced->isHidden());
  EXPECT_EQ(again.ComboBox4->currentIndex(), kPresetAuto);
  EXPECT_DOUBLE_EQ(again.SpinTracer[2]->value(), 0.7);
  EXPECT_EQ(again.CurrentTracerOptions(), expected);
  // Moving the field back to its minimum shows the words again, stores the key as an empty value
  // and returns the options to plain Auto.
  again.SpinTracer[2]->setValue(again.SpinTracer[2]->minimum());
  EXPECT_EQ(again.SpinTracer[2]->text(), again.SpinTracer[2]->specialValueText());
  EXPECT_EQ(again.CurrentTracerOptions(), TraceOptions{kPresetAuto});
  EXPECT_EQ(Setting(QStringLiteral("TracerCornerThreshold")), QString());
  again.SpinTracer[0]->setValue(12);
  again.ButtonResetTracer[0]->click();
  EXPECT_EQ(again.SpinTracer[0]->text(), again.SpinTracer[0]->specialValueText());
  EXPECT_EQ(Setting(QStringLiteral("TracerColors")), QString());
  again.SpinTracer[0]->setValue(12);
  // A new preset replaces the changed 12 colours with Poster's 8, and the key stays empty.
  again.ComboBox4->setCurrentIndex(kPresetPoster);
  EXPECT_DOUBLE_EQ(again.SpinTracer[0]->value(), 8);
  EXPECT_EQ(again.CurrentTracerOptions(), TraceOptions{kPresetPoster});
  EXPECT_EQ(Setting(QStringLiteral("TracerColors")), QString());
  QTest::mouseClick(again.ButtonAdvanced, Qt::LeftButton);
  EXPECT_TRUE(again.PanelAdvanced->isHidden());
  EXPECT_EQ(Setting(QStringLiteral("TracerAdvanced")), QStringLiteral("OFF"));
}

// "Scale down pictures larger than the budget" is on in a settings file
// without its key, and the choice is stored and back after a restart.
TEST_F(WindowTest, ScaleDownChoiceIsOnWithoutItsKeyAndRemembered) {
  TAppForm& f = Start();
  EXPECT_TRUE(f.CheckBoxDownscale->isChecked());
  // The checkbox and the batch options agree at every step, and the key is written only at the
  // first click.
  EXPECT_TRUE(f.CurrentTracerOptions().DownscaleToBudget);
  EXPECT_EQ(Setting(QStringLiteral("TracerDownscale")), QStringLiteral("<missing>"));
  f.CheckBoxDownscale->click();
  EXPECT_EQ(Setting(QStringLiteral("TracerDownscale")), QStringLiteral("OFF"));
  EXPECT_FALSE(f.CurrentTracerOptions().DownscaleToBudget);

  TAppForm& again = Start();
  EXPECT_FALSE(again.CheckBoxDownscale->isChecked());
  EXPECT_FALSE(again.CurrentTracerOptions().DownscaleToBudget);
  again.CheckBoxDownscale->click();
  EXPECT_EQ(Setting(QStringLiteral("TracerDownscale")), QStringLiteral("ON"));
  EXPECT_TRUE(again.CurrentTracerOptions().DownscaleToBudget);
}

// Opened, the Advanced section gets room: the window grows until the whole
// form shows, never past the screen's free area (the form scrolls there).
TEST_F(WindowTest, OpeningTheAdvancedSectionMakesRoomWithinTheScreen) {
  TAppForm& f = Start();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  ASSERT_TRUE(WaitPlaced(f));
  f.PageControlV->setCurrentIndex(1);
  const int before = f.height();
  QTest::mouseClick(f.ButtonAdvanced, Qt::LeftButton);
  // The growth is waited for, as the window grows after the click rather than during it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.height() > before; }, 60000));
  EXPECT_GT(f.height(), before);
  EXPECT_EQ(static_cast<TVectorOptionsPage*>(f.TabSheet4)->MissingFormHeight(), 0);
  EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(f.frameGeometry()));
}

// A settings file from before the fine settings traces as it did, and a
// start writes nothing into it.
TEST_F(WindowTest, SettingsWithoutTheFineSettingsKeepTheirTrace) {
  const QByteArray old = "\xEF\xBB\xBF[Settings]\r\nTracePreset=2\r\nTraceMode=3\r\n\r\n";
  const QString file = data.filePath(QStringLiteral("settings.ini"));
  testutil::WriteFile(file, old);
  TAppForm& f = Start();
  EXPECT_TRUE(f.PanelAdvanced->isHidden());
  // Preset 2 and mode 3 from the old file give the same options as TraceOptions with kPresetPhoto
  // and mode 3, and after the start the file still holds exactly its old bytes.
  EXPECT_EQ(f.CurrentTracerOptions(), (TraceOptions{kPresetPhoto, 0, 0, 3}));
  EXPECT_EQ(testutil::ReadFile(file), old);
}

// Each file dialog opens where it was last left, also after a restart; the
// choice of the desktop's own dialogs is stored like every option.
TEST_F(WindowTest, EachDialogOpensInItsLastFolder) {
  const QString svg = Make(QStringLiteral("files/a.svg")), svg2 = Make(QStringLiteral("files/c.svg"));
  const QString tree = files.filePath(QStringLiteral("tree"));
  Make(QStringLiteral("tree/b.svg"));
  const QString overlay = Make(QStringLiteral("pics/over.png"));
  QDir().mkpath(files.filePath(QStringLiteral("out")));
  TAppForm& f = Start();
  f.ButtonRClick();
  AnswerFileDialog({svg, svg2});
  f.ButtonFilesClick();
  EXPECT_EQ(Paths(false).size(), 2);
  AnswerFileDialog({tree});
  f.ButtonFolderClick();
  AnswerFileDialog({overlay});
  f.ButtonBrowseOverlayClick();
  AnswerFileDialog({files.filePath(QStringLiteral("out"))});
  f.ButtonBrowseClick();
  EXPECT_EQ(Paths(false).size(), 3);
  EXPECT_EQ(f.EditOverlay->text(), overlay);
  // Native dialogs are off by default; they are turned on to check the stored value and off again,
  // so the restarted window keeps the dialogs WhenModal can answer.
  EXPECT_FALSE(f.UseNativeDialogs1->isChecked());
  f.UseNativeDialogs1->trigger();
  EXPECT_EQ(Setting(QStringLiteral("NativeDialogs")), QStringLiteral("ON"));
  f.UseNativeDialogs1->trigger();

  // The restart must bring back each dialog's own last folder from the settings.
  TAppForm& again = Start();
  // File dialogs open in the folder; folder dialogs show it chosen in its parent.
  const struct {
    std::function<void()> open;
    QString folder;
    bool folderDialog;
  } rows[] = {
      {[&] { again.ButtonFilesClick(); }, files.filePath(QStringLiteral("files")), false},
      {[&] { again.ButtonFolderClick(); }, tree, true},
      {[&] { again.ButtonBrowseOverlayClick(); }, files.filePath(QStringLiteral("pics")), false},
      {[&] { again.ButtonBrowseClick(); }, files.filePath(QStringLiteral("out")), true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.folder.toStdString());
    QString shown, selected;
    WhenModal([&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(dialog, nullptr);
      shown = dialog->directory().absolutePath();
      selected = dialog->selectedFiles().value(0);
      dialog->reject();
    });
    r.open();
    // For folder dialogs the selected entry must be the last folder; for file dialogs the
    // directory shown.
    EXPECT_EQ(r.folderDialog ? selected : shown, r.folder);
  }
}

// Every text of the window and the result dialog, and the texts the window
// builds as it goes: the keys each language file must hold.
QStringList ComposedTexts();

// Collects the window's texts and those of a result dialog parented to the window, without
// duplicates, then swaps the caption Images [0] for its template and adds the texts built only at
// run time.
QStringList AllWindowTexts(TAppForm& f) {
  QStringList texts = WindowTexts(&f);
  TFormResult result({}, &f);
  for (const QString& t : WindowTexts(&result)) {
    if (!texts.contains(t)) texts.append(t);
  }
  texts.removeAll(QStringLiteral("Images [0]"));
  texts << QStringLiteral("Images [%1]") << QStringLiteral("Result") << QStringLiteral("Cancel")
        << QStringLiteral("Cancelling...") << QStringLiteral("Resizing ") << QStringLiteral("Vectorizing ")
        << QStringLiteral("Select folder:") << PreviewTexts()
        << QStringLiteral("Broken file: no thumbnail could be made.") << NameFilterNames() << ComposedTexts()
        << QStringLiteral("Batch progress") << QStringLiteral("Finished, some files left out")
        << QStringLiteral("Finished with failures")
        << QStringLiteral("Files removed from the list: %1. Undo Clear (Ctrl+Z) brings them back.");
  return texts;
}

// The templates the window composes its sentences from (result summary,
// elapsed time, folder problems, what the command line left out).
QStringList ComposedTexts() {
  // These templates are composed at run time, so they are listed here for the translation check.
  return {QStringLiteral("Outputs written: %1."),
          QStringLiteral("Skipped (the file existed): %1."),
          QStringLiteral("Skipped (not an SVG): %1."),
          QStringLiteral("Failed: %1."),
          QStringLiteral("Nothing was written."),
          QStringLiteral("Cancelled: %1 file(s) were not processed."),
          QStringLiteral("... and %1 more."),
          QStringLiteral("%1 seconds"),
          QStringLiteral("These output folders cannot be written:"),
          QStringLiteral("%1 file(s) of the command line left out: Vectorize takes pictures (PNG, JPG, TIF, BMP, GIF, "
                         "WEBP) only."),
          QStringLiteral("%1 file(s) of the command line left out: Rasterize takes SVG drawings only."),
          QStringLiteral("No web browser could be started to open %1."),
          QStringLiteral("No file manager could be started to open %1.")};
}

// The composed sentences as each language words them: no English template
// is left in the result summary, the elapsed time, the folder list, the file
// dialogs' filters or the destination box.
TEST_F(WindowTest, ComposedSentencesAreWordedInEachLanguage) {
  const QString folder = testutil::SourceDir() + QStringLiteral("/Languages");
  // A cancelled batch of 9 files, 3 not processed, with 25 failures: one not-supported input and
  // 24 broken ones, enough to need the "... and %1 more." line.
  BatchResult r;
  r.files = 9;
  r.written = 0;
  r.failed = 2;
  r.skipped = 0;
  r.cancelled = true;
  r.notProcessed = 3;
  r.failures = {{0, QStringLiteral("/x/a.svg"), MessageCode(QStringLiteral("broken")), false},
                {1, QStringLiteral("/x/b.png"), ResultCode{FailureKind::NotSupported}, true}};
  for (int i = 2; i < 25; ++i)
    r.failures.append({i, QStringLiteral("/x/f.svg"), MessageCode(QStringLiteral("broken")), false});
  // English words that must not remain in any translated summary.
  const QStringList english = {QStringLiteral("Outputs written"), QStringLiteral("Skipped"), QStringLiteral("Failed"),
                               QStringLiteral("Nothing was written"), QStringLiteral("Cancelled"),
                               QStringLiteral("more."), QStringLiteral("seconds"), QStringLiteral("cannot be written")};
  const struct {
    unsigned id;
    const char* name;
  } languages[] = {{1031, "German"}, {1036, "French"}, {3082, "Spanish"}, {1040, "Italian"}, {1046, "Portuguese"},
                   {1055, "Turkish"}};
  // Each language is loaded from the source tree by the id paired with its name.
  for (const auto& l : languages) {
    SCOPED_TRACE(l.name);
    LoadLanguageFrom(folder, l.id);
    const QString summary = ResultSummaryText(r) + QLatin1Char('\n') + ResultElapsedText(1234) + QLatin1Char('\n') +
                            UnwritableFoldersText({{QStringLiteral("/ro/"), QStringLiteral("Read-only file system")}});
    for (const QString& word : english) EXPECT_FALSE(summary.contains(word)) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("/ro/: Read-only file system"))) << summary.toStdString();
    for (const QString& name : NameFilterNames()) {
      // These two filter names are exempt; every other filter name must change when translated.
      if (name == QLatin1String("Portable Network Graphics") || name == QLatin1String("Bitmaps")) continue;
      EXPECT_NE(TranslatedNameFilter(name + QStringLiteral(" (*.png)")), name + QStringLiteral(" (*.png)"));
    }
  }
  // Worked English summary: nothing written, the one not-supported input counted under Skipped
  // (not an SVG), the other 24 failures under Failed, then Cancelled with 3.
  UnloadLanguage();
  // In English the summary agrees with the dialog's rows: a skipped input is
  // no failure.
  EXPECT_TRUE(ResultSummaryText(r).startsWith(
      QStringLiteral("Outputs written: 0. Skipped (not an SVG): 1. Failed: 24. Nothing was written.\nCancelled: 3")))
      << ResultSummaryText(r).toStdString();
}

// The window words each result code of the engine: in English the text the
// command line prints, with every field in place; in another language no
// code is left in English, and the fields stay as they are.
TEST(ResultReasonText, EachCodeIsWordedWithItsFields) {
  using K = FailureKind;
  // Builds a ResultCode from its six fields, taking the strings as UTF-8.
  const auto code = [](K kind, const char* path, const char* system, const char* detail, const char* context,
                       qint64 number) {
    return ResultCode{kind,
                       QString::fromUtf8(path),
                       QString::fromUtf8(system),
                       QString::fromUtf8(detail),
                       QString::fromUtf8(context),
                       number};
  };
  // Each row gives a code, its exact English text and one field that must appear unchanged in the
  // German text.
  const struct {
    ResultCode code;
    const char* english;
    const char* field;  // a field that every language shows as it is
  } rows[] = {
      {code(K::NotSupported, "", "", "", "", 0), "Not an SVG file: nothing was rendered", ""},
      {code(K::NoOutput, "", "", "", "", 0), "No output was made", ""},
      {code(K::TempFolder, "/tmp/ü", "No space left on device", "", "", 0),
       "Cannot create a temporary folder in /tmp/ü: No space left on device", "/tmp/ü"},
      {code(K::WorkerStopped, "", "", "Terminated", "", 0), "The worker was stopped (Terminated)", "Terminated"},
      {code(K::WorkerCrashed, "", "", "Aborted", "bad_alloc", 0), "The worker crashed (Aborted): bad_alloc",
       "bad_alloc"},
      {code(K::WorkerExited, "", "", "", "", 3), "The worker ended unexpectedly (exit code 3)", "3"},
      {code(K::WorkerCannotStart, "/opt/g/glyphora-cli", "No such file or directory", "", "", 0),
       "The worker program /opt/g/glyphora-cli cannot be started: No such file or directory", "/opt/g/glyphora-cli"},
      {code(K::WorkerBrokenAnswer, "", "", "message too large (99 bytes)", "", 0),
       "The worker sent a broken answer (message too large (99 bytes))", "99 bytes"},
      {code(K::TimeLimit, "", "", "", "", 1500), "Stopped after the time limit of 1.5 seconds", "1.5"},
      {code(K::RendererCrashed, "", "", "Segmentation fault", "", 0), "The renderer crashed (Segmentation fault)",
       "Segmentation fault"},
      {code(K::OutOfMemory, "", "", "", "", 1000), "Out of memory (the limit is 1000 MB)", "1000"},
      {code(K::UnknownJobKind, "", "", "paint", "", 0), "Unknown job kind 'paint'", "paint"},
      {code(K::TracerNotFound, "/opt/g/vtracer/vtracer", "", "", "", 0),
       "The tracer was not found: /opt/g/vtracer/vtracer", "/opt/g/vtracer/vtracer"},
      {code(K::InputUnreadable, "/x/a.png", "Permission denied", "", "", 0), "Cannot read the file: Permission denied",
       "Permission denied"},
      {code(K::TracerCannotStart, "", "Exec format error", "", "", 0),
       "The tracer could not be started: Exec format error", "Exec format error"},
      {code(K::TracerTimeLimit, "", "", "", "", 300000), "The tracer was stopped after the time limit of 300 seconds",
       "300"},
      {code(K::TracerCrashed, "", "", "", "", 0), "The tracer crashed", ""},
      {code(K::TracerFailed, "", "", "", "vtracer: bad input", 2),
       "The tracer failed (exit code 2): vtracer: bad input", "vtracer: bad input"},
      {code(K::TracerWroteNothing, "", "", "", "", 0), "The tracer wrote no SVG file", ""},
      {code(K::ThumbnailUnreadable, "", "", "", "", 0), "The thumbnail cannot be read back", ""},
  };
  UnloadLanguage();
  for (const auto& row : rows) {
    EXPECT_EQ(ResultReasonText(row.code), QString::fromUtf8(row.english));
    // The command line prints the same English.
    EXPECT_EQ(ResultText(row.code), QString::fromUtf8(row.english));
  }
  // afterEarlierFailure wraps the reason in Not made: ... with the inner reason in parentheses.
  ResultCode notMade = code(K::OutOfMemory, "", "", "", "", 1000);
  notMade.afterEarlierFailure = true;
  EXPECT_EQ(ResultReasonText(notMade),
            "Not made: an earlier output of this file failed (Out of memory (the limit is 1000 MB))");
  // A library's own words are shown as they are, in every language.
  EXPECT_EQ(ResultReasonText(MessageCode(QStringLiteral("100% broken %1"))), "100% broken %1");

  LoadLanguageFrom(testutil::SourceDir() + QStringLiteral("/Languages"), 1031);
  for (const auto& row : rows) {
    const QString german = ResultReasonText(row.code);
    // German must differ from English and still contain the row's field; for rows with an empty
    // field only the difference counts.
    EXPECT_NE(german, QString::fromUtf8(row.english));
    EXPECT_TRUE(german.contains(QString::fromUtf8(row.field))) << german.toStdString();
  }
  EXPECT_EQ(ResultReasonText(notMade),
            "Nicht erstellt: eine frühere Ausgabe dieser Datei ist fehlgeschlagen (Nicht genügend Speicher (die Grenze "
            "liegt bei 1000 MB))");
  // Every text the codes use is in the language files.
  for (const char* source : ResultTextSources())
    EXPECT_NE(TranslateText(QString::fromUtf8(source)), QString::fromUtf8(source)) << source;
  UnloadLanguage();
}

// Each language file translates every window text (the table over the six
// languages).
TEST_F(WindowTest, EveryWindowTextHasATranslationInEachLanguage) {
  TAppForm& f = Start();
  const QStringList texts = AllWindowTexts(f);
  // More than 50 texts must be found, so a collection that comes back nearly empty fails here.
  EXPECT_GT(texts.size(), 50);
  for (const char* file : {"German", "French", "Spanish", "Italian", "Portuguese (Brazil)", "Turkish"}) {
    SCOPED_TRACE(file);
    const QString content = QString::fromUtf8(testutil::ReadFile(testutil::SourceDir() + QStringLiteral("/Languages/") +
                                                                 QLatin1String(file) + QStringLiteral(".lang.txt")));
    QStringList missing;
    for (const QString& t : texts) {
      // A colour's code and a text that shows the name pattern's own fields
      // ("{name}") are no sentences to translate; braces cannot stand in a key.
      if (t.startsWith(QLatin1Char('#')) || t.contains(QLatin1Char('{'))) continue;
      const QString key = QLatin1Char('{') + t + QLatin1Char('}');
      const qsizetype at = content.indexOf(QStringLiteral("\n") + key);
      // A key counts only at the start of a line: for the text Result the file needs \n{Result},
      // and a \r right after the key means the line ends with no translation.
      if (at < 0 || content.mid(at + 1 + key.size(), 1) == QStringLiteral("\r")) missing << t;
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(" | ")).toStdString();
  }
}

// In every language the window fits an 800x600 screen without squeezing a
// control below its own least size, and the mode buttons' captions fit
// their buttons (no word cut, no line below the edge).
TEST_F(WindowTest, NoCaptionIsClippedInAnyLanguageAt800x600) {
  const QByteArray savedLanguage = qgetenv("LANGUAGE");
  languagesFolder = testutil::SourceDir() + QStringLiteral("/Languages");
  for (const char* language : {"de", "fr", "es", "it", "pt_BR", "tr"}) {
    SCOPED_TRACE(language);
    qputenv("LANGUAGE", language);
    TAppForm& f = Start();
    // A mode caption still in English means the language was not loaded, and the fit checks would
    // prove nothing.
    ASSERT_NE(f.ButtonV->text(), QStringLiteral("Image to SVG (Vectorize)"));
    for (TModeButton* b : {f.ButtonV, f.ButtonR}) {
      bool fits = false;
      // CaptionFont reports through its pointer whether the caption fits its button.
      b->CaptionFont(&fits);
      EXPECT_TRUE(fits) << b->text().toStdString();
    }
    const QSize least = f.minimumSizeHint();
    // The 8 and 34 subtracted match the 4,30,4,4 frame of the placement rows.
    EXPECT_LE(least.width(), 800 - 8) << least.width();
    EXPECT_LE(least.height(), 600 - 34) << least.height();
  }
  qputenv("LANGUAGE", savedLanguage);
}

// German everywhere: menus, buttons, pages, lists, tooltips and the result
// dialog, whether chosen by LANGUAGE (a bare language) or by LANG.
TEST_F(WindowTest, GermanCaptionsEverywhere) {
  const QByteArray savedLanguage = qgetenv("LANGUAGE"), savedLang = qgetenv("LANG");
  languagesFolder = testutil::SourceDir() + QStringLiteral("/Languages");
  // The first row sets LANGUAGE=de with LANG empty, the second LANG=de_DE.UTF-8 with LANGUAGE
  // empty.
  for (auto [language, lang] : {std::pair{"de", ""}, {"", "de_DE.UTF-8"}}) {
    SCOPED_TRACE(std::string(language) + lang);
    qputenv("LANGUAGE", language);
    qputenv("LANG", lang);
    // Started in Rasterize: the other mode's captions are translated too.
    testutil::WriteFile(data.filePath(QStringLiteral("settings.ini")), "[Settings]\r\nLastTab=Rasterize\r\n");
    TAppForm& f = Start();
    EXPECT_EQ(f.menuBar()->actions().first()->text(), QStringLiteral("&Datei"));
    EXPECT_EQ(f.ButtonProcess->text(), QStringLiteral("Konvertieren"));
    EXPECT_EQ(f.PageControlR->tabText(1), QStringLiteral("Optionen"));
    EXPECT_EQ(f.PageControlV->tabText(0), QStringLiteral("Bilder [0]"));
    EXPECT_EQ(f.ComboBox4->itemText(1), QStringLiteral("Schwarzweiß"));
    EXPECT_EQ(f.ListView2->headerItem()->text(0), QStringLiteral("Breite"));
    // Whatever the language, the lists read back as values stay as they are.
    EXPECT_EQ(f.ComboBox1->currentText(), QStringLiteral("Pixels"));
    // No text the language file translates is left in English.
    QStringList english;
    for (const QString& t : WindowTexts(&f)) {
      // A text that TranslateText would still change is a text the window left in English.
      if (TranslateText(t) != t) english << t;
    }
    EXPECT_TRUE(english.isEmpty()) << english.join(QStringLiteral(" | ")).toStdString();
    QString title, close;
    WhenModal([&](QWidget* w) {
      title = w->windowTitle();
      close = qobject_cast<TFormResult*>(w)->Button2->text();
      qobject_cast<TFormResult*>(w)->Button2->click();
    });
    // The elapsed text is passed already worded in German; only the dialog's own title and button
    // are checked.
    f.ShowResultDialog(1, QStringLiteral("1,000 Sekunden"));
    EXPECT_EQ(title, QStringLiteral("Ergebnis"));
    EXPECT_EQ(close, QStringLiteral("Schließen"));
  }
  qputenv("LANGUAGE", savedLanguage);
  qputenv("LANG", savedLang);
}

}  // namespace
