// The main window driven as a user drives it, offscreen: modes, pages,
// lists and their actions, option controls and what they store, the result
// dialog and "Reset to Defaults".
#include "app/main_window.h"
#include "app/mode_button.h"
#include "app/result_form.h"
#include "core/appinfo.h"
#include "core/settings_store.h"
#include "platform/platform.h"
#include "platform/shell.h"
#include "test_util.h"
#include "ui/file_list_model.h"
#include "ui/icon_cache.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
// Readable failures for Qt strings.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << '{';
  for (const QString& s : l) *os << '"' << s.toStdString() << "\" ";
  *os << '}';
}
QT_END_NAMESPACE

namespace {

// Lets events and due timers run for about ms milliseconds.
void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QTest::qSleep(1);
  } while (t.elapsed() < ms);
}

// Answers the next modal dialog: polls until one is up, then runs act on it.
void WhenModal(std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, act, tries] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w && ++*tries < 250) return;
    timer->stop();
    timer->deleteLater();
    if (!w) return;
    act(w);
    // Never leave a test hanging on a dialog the action failed to close.
    QPointer<QWidget> guard(w);
    QTimer::singleShot(3000, [guard] {
      if (guard && guard->isVisible()) {
        ADD_FAILURE() << "dialog still open";
        if (auto* d = qobject_cast<QDialog*>(guard.data())) d->reject();
      }
    });
  });
  timer->start();
}

// Picks folder (or files) in one of our non-native file dialogs and accepts it.
void AnswerFileDialog(const QStringList& picks) {
  WhenModal([picks](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    if (picks.isEmpty()) {
      dialog->reject();
      return;
    }
    if (dialog->fileMode() == QFileDialog::Directory) {
      dialog->setDirectory(picks.first());
      if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->clear();
    } else if (picks.size() == 1) {
      dialog->setDirectory(QFileInfo(picks.first()).absolutePath());
      dialog->selectFile(picks.first());
    } else {
      dialog->setDirectory(QFileInfo(picks.first()).absolutePath());
      QString names;
      for (const QString& p : picks) names += QLatin1Char('"') + QFileInfo(p).fileName() + QStringLiteral("\" ");
      if (dialog->nameFilters().size() > 1) dialog->selectNameFilter(dialog->nameFilters().last());
      if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(names.trimmed());
    }
    QMetaObject::invokeMethod(dialog, "accept");
  });
}

class WindowTest : public ::testing::Test {
 protected:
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
  void TearDown() override {
    form.reset();
    platform::SetShellHooks({});
  }

  TAppForm& Start(const QStringList& args = {}, std::optional<TAppMode> mode = {}) {
    form.reset();
    TAppFormOptions o;
    o.dataFolder = data.path();
    o.arguments = args;
    o.mode = mode;
    o.startUpdateCheck = false;  // tests never ask the vendor's service
    form = std::make_unique<TAppForm>(nullptr, o);
    form->QuitApplication = [this] { ++quits; };
    Pump(20);  // TimerParam
    return *form;
  }

  QString Setting(const QString& key) {
    SettingsStore s;
    s.Open(data.filePath(QStringLiteral("settings.ini")));
    return s.ReadString(QStringLiteral("Settings"), key, QStringLiteral("<missing>"));
  }

  QString Make(const QString& rel, const QByteArray& bytes = "x") {
    const QString p = files.filePath(rel);
    QDir().mkpath(QFileInfo(p).absolutePath());
    testutil::WriteFile(p, bytes);
    return p;
  }

  QStringList Paths(bool vectorize) {
    QStringList out;
    for (const TMyRecord& r : vectorize ? form->ImageFileList() : form->SvgFileList()) out.append(r.FName);
    return out;
  }

  void Drop(const QStringList& paths) {
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths) urls.append(QUrl::fromLocalFile(p));
    mime->setUrls(urls);
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);
    Pump(50);
    delete mime;
  }

  QTemporaryDir data, files;
  std::unique_ptr<TAppForm> form;
  QList<QUrl> opened;
  QList<QStringList> started;
  int quits = 0;
};

TEST_F(WindowTest, FreshStartShowsVectorizeWithDefaults) {
  TAppForm& f = Start();
  EXPECT_TRUE(f.IsVectorizeMode());
  EXPECT_TRUE(f.GroupBoxR->isHidden());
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
  EXPECT_FALSE(f.UpdateNotifications1->isEnabled());
  EXPECT_EQ(f.Help2->shortcut(), QKeySequence(Qt::Key_F1));
  for (const char* name : {"ButtonProcess", "Button10", "ListView1", "ListView3", "ComboBoxDestination", "SpinEdit1",
                           "UpdateNotificationsBar", "SendFeedback1", "About1", "MemoCMD"}) {
    EXPECT_NE(f.findChild<QObject*>(QLatin1String(name)), nullptr) << name;
  }
  // Nothing was stored by a fresh start.
  EXPECT_FALSE(QFileInfo::exists(data.filePath(QStringLiteral("settings.ini"))));
}

TEST_F(WindowTest, ModeButtonStoresLastTabAndTheNextStartRestoresIt) {
  TAppForm& f = Start();
  QTest::mouseClick(f.ButtonR, Qt::LeftButton);
  EXPECT_FALSE(f.IsVectorizeMode());
  EXPECT_EQ(f.ButtonV->ImageIndex(), 1);
  EXPECT_EQ(f.ButtonR->ImageIndex(), 2);
  const QByteArray file = testutil::ReadFile(data.filePath(QStringLiteral("settings.ini")));
  EXPECT_TRUE(file.startsWith("\xEF\xBB\xBF[Settings]\r\n")) << file.toStdString();
  EXPECT_TRUE(file.contains("LastTab=Rasterize\r\n"));
  TAppForm& again = Start();
  EXPECT_FALSE(again.IsVectorizeMode());
  EXPECT_EQ(again.ButtonR->ImageIndex(), 2);
  QTest::mouseClick(again.ButtonV, Qt::LeftButton);
  EXPECT_EQ(Setting(QStringLiteral("LastTab")), QStringLiteral("Vectorize"));
}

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
  Drop({files.filePath(QStringLiteral("dir")), a, longName});
  const QStringList got = Paths(false);
  ASSERT_EQ(got.size(), 4) << got.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(got.contains(files.filePath(QStringLiteral("dir/one.svg"))));
  EXPECT_TRUE(got.contains(files.filePath(QStringLiteral("dir/sub/two.SVG"))));
  EXPECT_EQ(got.at(2), a);
  EXPECT_EQ(got.at(3), longName);
  EXPECT_EQ(f.PageControlR->currentIndex(), 0);
  EXPECT_EQ(f.PageControlR->tabText(0), QStringLiteral("Images [4]"));
  EXPECT_EQ(f.ListView1->model()->rowCount(), 4);
  EXPECT_TRUE(Paths(true).isEmpty());

  // Pictures dropped in the Rasterize mode add nothing.
  Drop({Make(QStringLiteral("x.png"))});
  EXPECT_EQ(f.PageControlR->tabText(0), QStringLiteral("Images [4]"));
}

TEST_F(WindowTest, CommandLineFillsTheRestoredModesList) {
  Make(QStringLiteral("in/a.svg"));
  Make(QStringLiteral("in/b.png"));
  const QStringList args = {QStringLiteral("x.svg"), files.filePath(QStringLiteral("in"))};
  TAppForm& v = Start(args);
  EXPECT_EQ(Paths(true), QStringList{files.filePath(QStringLiteral("in/b.png"))});
  EXPECT_TRUE(Paths(false).isEmpty());
  v.ButtonRClick();
  Start(args);
  EXPECT_EQ(Paths(false), (QStringList{QStringLiteral("x.svg"), files.filePath(QStringLiteral("in/a.svg"))}));
  EXPECT_EQ(form->PageControlR->tabText(0), QStringLiteral("Images [2]"));
}

// glyphora --mode: the mode asked for wins over the stored one for this run,
// takes the command line's files, and is not stored; a click still is.
TEST_F(WindowTest, ModeOptionWinsOverTheStoredModeWithoutBeingStored) {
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
    TAppForm& f = Start({svg, png}, r.mode);
    EXPECT_EQ(f.IsVectorizeMode(), r.vectorize);
    EXPECT_EQ(Paths(r.vectorize), QStringList{r.vectorize ? png : svg});
    EXPECT_TRUE(Paths(!r.vectorize).isEmpty());
    EXPECT_EQ(Setting(QStringLiteral("LastTab")),
              r.stored ? QString::fromLatin1(r.stored) : QStringLiteral("<missing>"));
  }
  // The user's own switch is stored as always.
  Start({}, TAppMode::Vectorize);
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
  f.IncludeSubfolders1->trigger();  // off
  EXPECT_FALSE(f.IncludeSubfolders1->isChecked());
  AnswerFileDialog({tree});
  f.AddFolder1Click();
  QStringList got = Paths(false);
  got.sort();
  EXPECT_EQ(got,
            (QStringList{files.filePath(QStringLiteral("tree/B.SVG")), files.filePath(QStringLiteral("tree/a.svg"))}));
  EXPECT_EQ(f.LastFolder, tree);
  f.IncludeSubfolders1->trigger();  // on
  AnswerFileDialog({tree});
  f.ButtonFolderClick();
  EXPECT_EQ(Paths(false).size(), 5);
  // A cancelled dialog changes nothing.
  AnswerFileDialog({});
  f.ButtonFolderClick();
  EXPECT_EQ(Paths(false).size(), 5);
  EXPECT_EQ(f.LastFolder, tree);
}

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

INSTANTIATE_TEST_SUITE_P(BothLists, DeleteTest,
                         ::testing::Values(DeleteCase{false, false}, DeleteCase{false, true}, DeleteCase{true, false},
                                           DeleteCase{true, true}),
                         [](const ::testing::TestParamInfo<DeleteCase>& info) {
                           return std::string(info.param.vectorize ? "Vectorize" : "Rasterize") +
                                  (info.param.byKey ? "DeleteKey" : "DeleteButton");
                         });

TEST_F(WindowTest, ClearEmptiesOnlyTheShownModesList) {
  TAppForm& f = Start();
  f.AddDroppedPaths({Make(QStringLiteral("p.png"))});
  f.ButtonRClick();
  f.AddDroppedPaths({Make(QStringLiteral("s.svg"))});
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

TEST_F(WindowTest, RowsShowSizeAndIconsCanBeTurnedOff) {
  TAppForm& f = Start();
  const QString p = Make(QStringLiteral("size.png"), QByteArray(1234, 'x'));
  f.AddDroppedPaths({p, p});
  QAbstractItemModel* m = f.ListView3->model();
  ASSERT_EQ(m->rowCount(), 2);
  EXPECT_EQ(f.PageControlV->tabText(0), QStringLiteral("Images [2]"));
  EXPECT_EQ(m->data(m->index(0, 0)).toString(), p);
  EXPECT_EQ(m->data(m->index(0, 1)).toString(), QLocale().toString(1234));
  m->data(m->index(0, 0), Qt::DecorationRole);
  f.DisplayIcons1->trigger();
  EXPECT_FALSE(f.DisplayIcons1->isChecked());
  const QIcon blank = qvariant_cast<QIcon>(m->data(m->index(1, 0), Qt::DecorationRole));
  EXPECT_EQ(blank.cacheKey(), f.IconCache().BlankIcon().cacheKey());
  f.DisplayIcons1->trigger();
  m->data(m->index(1, 0), Qt::DecorationRole);
  EXPECT_EQ(f.IconCache().Count(), 1);  // the cache was kept
  QFile::remove(p);
  EXPECT_EQ(m->data(m->index(0, 1)).toString(), QStringLiteral("-1"));
}

TEST_F(WindowTest, RowActionsOpenTheFirstSelectedRowAndTheEditorGetsOneArgument) {
  TAppForm& f = Start();
  f.ButtonRClick();
  const QString odd = Make(QStringLiteral("we ird $(touch pwned); x.svg"));
  const QString second = Make(QStringLiteral("second.svg"));
  f.AddDroppedPaths({odd, second});
  f.Open1Click();  // nothing selected: nothing happens
  EXPECT_TRUE(opened.isEmpty());
  f.ListView1->selectAll();
  f.Open1Click();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first().toLocalFile(), odd);

  // A real editor process: a stand-in named like a desktop editor, found on PATH.
  platform::SetShellHooks({});
  QTemporaryDir bin;
  const QString record = bin.filePath(QStringLiteral("args.txt"));
  const QString editor = bin.filePath(QStringLiteral("gedit"));
  testutil::WriteFile(editor, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '%1'\n").arg(record).toUtf8());
  QFile::setPermissions(editor, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QByteArray oldPath = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(bin.path()) + ":" + oldPath);
  f.OpenwithNotepad1Click();
  qputenv("PATH", oldPath);
  for (int i = 0; i < 200 && !QFileInfo::exists(record); ++i) QTest::qWait(20);
  QTest::qWait(50);
  EXPECT_EQ(testutil::ReadFile(record), "1\n" + odd.toUtf8() + "\n");
  EXPECT_FALSE(QFileInfo::exists(files.filePath(QStringLiteral("pwned"))));
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));
}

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
  EXPECT_EQ(f.ListView2->selectedItems(), QList<QTreeWidgetItem*>{f.ListView2->topLevelItem(2)});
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
  EXPECT_EQ(again.ComboBoxDestination2->currentText(), QStringLiteral("Same Folder as Original"));

  // Browse fills the box, stores it and becomes the shared LastFolder.
  const QString out = files.filePath(QStringLiteral("out"));
  QDir().mkpath(out);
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
  f.ComboBoxDestination2->setEditText(QStringLiteral("/typed/out/"));
  QString count, elapsed;
  WhenModal([&](QWidget* w) {
    auto* dialog = qobject_cast<TFormResult*>(w);
    ASSERT_NE(dialog, nullptr);
    count = dialog->Label4->text();
    elapsed = dialog->Label5->text();
    dialog->Button1->click();  // Rasterize, same folder: the first input's folder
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
  EXPECT_FALSE(QFileInfo::exists(ini));
}

TEST_F(WindowTest, HelpOpensTheProductsHelpPageAndTextsArePlain) {
  TAppForm& f = Start();
  f.Help2->trigger();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened.first().toString().startsWith(QStringLiteral("http://") + QStringLiteral(GLYPHORA_VENDOR_HOST) +
                                                   QStringLiteral("/help/")));
  EXPECT_TRUE(opened.first().toString().endsWith(QLatin1Char('/')));
  f.SetStatusText(QStringLiteral("Resizing <b>x</b>.svg..."));
  EXPECT_EQ(f.StatusText(), QStringLiteral("Resizing <b>x</b>.svg..."));
  EXPECT_EQ(f.StatusPanel->textFormat(), Qt::PlainText);
}

}  // namespace
