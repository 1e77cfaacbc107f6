// The main window for keyboard and screen-reader users, offscreen: Tab and
// the lists, the order of Tab on the options pages, the states and names a
// screen reader reads, and "Clear" that can be undone.
#include "app/batch_session.h"
#include "app/main_window.h"
#include "app/mode_button.h"
#include "app/preview_pane.h"
#include "app/result_form.h"
#include "batch/batch_runner.h"
#include "i18n/language.h"
#include "test_util.h"
#include "vector/tracer.h"

#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

class WindowAccessTest : public ::testing::Test {
 protected:
  void TearDown() override {
    form.reset();
    UnloadLanguage();
  }

  TAppForm& Start(TAppMode mode) {
    AppFormOptions o;
    o.dataFolder = data.path();
    o.arguments = QStringList();
    o.mode = mode;
    o.startUpdateCheck = false;
    form = std::make_unique<TAppForm>(nullptr, o);
    form->QuitApplication = [] {};
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    return *form;
  }

  QStringList MakeFiles(const QStringList& names) {
    QStringList paths;
    for (const QString& n : names) {
      paths << files.filePath(n);
      testutil::WriteFile(paths.last(), "x");
    }
    return paths;
  }

  QStringList Rows(bool vectorize) const {
    QStringList out;
    for (const InputRecord& r : vectorize ? form->ImageFileList() : form->SvgFileList()) out << r.path;
    return out;
  }

  // Presses Tab (or Shift+Tab) where the focus is.
  static void Tab(bool back = false) {
    QWidget* at = QApplication::focusWidget();
    ASSERT_NE(at, nullptr);
    QTest::keyClick(at, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
  }

  // The controls Tab visits from first up to (and with) last.
  static QStringList TabOrder(QWidget* first, QWidget* last) {
    first->setFocus(Qt::TabFocusReason);
    QStringList names;
    for (int i = 0; i < 60 && QApplication::focusWidget(); ++i) {
      names << QApplication::focusWidget()->objectName();
      if (QApplication::focusWidget() == last) break;
      Tab();
    }
    return names;
  }

  QTemporaryDir data, files;
  std::unique_ptr<TAppForm> form;
};

// Tab and Shift+Tab leave the list for the controls around it; inside it the
// arrows move, and Home and End go to the first and the last row.
TEST_F(WindowAccessTest, TabLeavesBothListsAndHomeEndGoToTheEnds) {
  for (bool vectorize : {false, true}) {
    SCOPED_TRACE(vectorize ? "Vectorize" : "Rasterize");
    TAppForm& f = Start(vectorize ? TAppMode::Vectorize : TAppMode::Rasterize);
    f.AddDroppedPaths(
        MakeFiles(vectorize ? QStringList{"a.png", "b.png", "c.png"} : QStringList{"a.svg", "b.svg", "c.svg"}));
    QTableView* list = vectorize ? f.ListView3 : f.ListView1;
    QPushButton* next = vectorize ? f.Button4 : f.ButtonNext;
    QPushButton* clear = vectorize ? f.Button8 : f.ButtonClear;
    ASSERT_EQ(list->model()->rowCount(), 3);
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(list->currentIndex().row(), 2);
    EXPECT_TRUE(list->selectionModel()->isRowSelected(2, {}));
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_TRUE(list->selectionModel()->isRowSelected(0, {}));
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 1);
    Tab();
    EXPECT_EQ(QApplication::focusWidget(), next);
    Tab(true);
    EXPECT_EQ(QApplication::focusWidget(), list);
    Tab(true);
    EXPECT_EQ(QApplication::focusWidget(), clear);
    form.reset();
  }
}

// Tab goes through each options page as it is read, left to right, row by
// row; the scrolling form and a fitted preview are no stops of their own.
TEST_F(WindowAccessTest, TabFollowsTheOptionsAsTheyAreSeen) {
  TAppForm& r = Start(TAppMode::Rasterize);
  r.PageControlR->setCurrentIndex(1);
  EXPECT_EQ(TabOrder(r.SpinEdit1, r.ButtonProcess), (QStringList{"SpinEdit1",
                                                                 "ComboBox1",
                                                                 "SpinEdit2",
                                                                 "ComboBox2",
                                                                 "Button1",
                                                                 "CheckBox1",
                                                                 "ComboBoxFitMode",
                                                                 "CheckBoxTrim",
                                                                 "ComboBoxOutputFormat",
                                                                 "CheckBoxGrayscale",
                                                                 "EditOverlay",
                                                                 "ButtonBrowseOverlay",
                                                                 "EditNamePattern",
                                                                 "ComboBoxExisting",
                                                                 "SpinQuality",
                                                                 "CheckBoxLossless",
                                                                 "ComboBoxPdfPage",
                                                                 "CheckBoxBackground",
                                                                 "ButtonBackground",
                                                                 "ComboBoxDestination",
                                                                 "ButtonBrowse",
                                                                 "PreviewZoom",
                                                                 "ButtonBack",
                                                                 "TabSheet2HidePreview",
                                                                 "ButtonProcess"}));
  // A size added: the size list is visited after the controls that fill it.
  r.Button1Click();
  EXPECT_EQ(TabOrder(r.CheckBox1, r.ComboBoxOutputFormat),
            (QStringList{"CheckBox1", "ListView2", "ComboBoxFitMode", "CheckBoxTrim", "ComboBoxOutputFormat"}));
  // The number field of a size mode is visited after its list while it shows.
  r.ComboBoxFitMode->setCurrentText("DPI");
  EXPECT_EQ(TabOrder(r.ComboBoxFitMode, r.CheckBoxTrim), (QStringList{"ComboBoxFitMode", "SpinDpi", "CheckBoxTrim"}));
  r.ComboBoxFitMode->setCurrentText("Box");
  // A built-in set chosen: the controls it decides are no stops, and the way
  // back follows the chooser.
  QString error;
  ASSERT_TRUE(r.ChooseRasterProfile("Android drawables", &error)) << error.toStdString();
  EXPECT_EQ(TabOrder(r.ComboBoxProfile, r.ComboBoxDestination),
            (QStringList{"ComboBoxProfile", "ButtonLeaveAssetSet", "ComboBoxDestination"}));
  EXPECT_FALSE(r.ButtonLeaveAssetSet->accessibleName().isEmpty() && r.ButtonLeaveAssetSet->text().isEmpty());
  r.LeaveAssetSet();
  EXPECT_EQ(TabOrder(r.ComboBoxProfile, r.ButtonSaveProfile), (QStringList{"ComboBoxProfile", "ButtonSaveProfile"}));
  // A zoomed preview scrolls by the arrows: then it is a stop.
  r.RasterPreviewPane->ZoomBox->setCurrentIndex(1);
  EXPECT_EQ(TabOrder(r.ButtonBrowse, r.RasterPreviewPane->ZoomBox),
            (QStringList{"ButtonBrowse", "PreviewView0", "PreviewZoom"}));
  form.reset();

  TAppForm& v = Start(TAppMode::Vectorize);
  v.PageControlV->setCurrentIndex(1);
  QTest::mouseClick(v.ButtonAdvanced, Qt::LeftButton);
  ASSERT_TRUE(v.PanelAdvanced->isVisible());
  QStringList expected{"ComboBox3",         "ComboBoxProfileV", "ButtonSaveProfileV",
                       "ComboBox4",         "ComboBox5",        "ComboBox6",
                       "ComboBox7",         "EditNamePatternV", "ComboBoxExistingV",
                       "ButtonAdvanced"};
  for (size_t i = 0; i < v.SpinTracer.size(); ++i) {
    expected << v.SpinTracer[i]->objectName();
    // A reset with nothing to reset is disabled, and no stop.
    if (v.ButtonResetTracer[i]->isEnabled()) expected << v.ButtonResetTracer[i]->objectName();
  }
  expected << "ComboBoxDestination2"
           << "Button9"
           << "PreviewZoom"
           << "Button11"
           << "TabSheet4HidePreview"
           << "Button10";
  EXPECT_EQ(TabOrder(v.ComboBox3, v.Button10), expected);
}

// Each mode button is one of a choice of two: the mode shown is the checked
// one, and a screen reader hears it so.
TEST_F(WindowAccessTest, TheModeShownIsTheCheckedModeButton) {
  TAppForm& f = Start(TAppMode::Vectorize);
  auto state = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->state(); };
  auto role = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->role(); };
  EXPECT_EQ(role(f.ButtonV), QAccessible::RadioButton);
  EXPECT_TRUE(state(f.ButtonV).checked);
  EXPECT_FALSE(state(f.ButtonR).checked);
  QTest::mouseClick(f.ButtonR, Qt::LeftButton);
  EXPECT_FALSE(f.IsVectorizeMode());
  EXPECT_TRUE(f.ButtonR->isChecked());
  EXPECT_FALSE(f.ButtonV->isChecked());
  // The mode shown clicked again stays checked (and shows its list page).
  f.PageControlR->setCurrentIndex(1);
  QTest::mouseClick(f.ButtonR, Qt::LeftButton);
  EXPECT_TRUE(f.ButtonR->isChecked());
  EXPECT_EQ(f.PageControlR->currentIndex(), 0);
  // By keys: Space on the other button.
  f.ButtonV->setFocus(Qt::TabFocusReason);
  QTest::keyClick(f.ButtonV, Qt::Key_Space);
  EXPECT_TRUE(f.IsVectorizeMode());
  EXPECT_TRUE(state(f.ButtonV).checked);
  EXPECT_FALSE(state(f.ButtonR).checked);
  // The arrows move between the two and switch, as in any choice of two.
  QTest::keyClick(f.ButtonV, Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), f.ButtonR);
  EXPECT_FALSE(f.IsVectorizeMode());
  QTest::keyClick(f.ButtonR, Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), f.ButtonV);
  EXPECT_TRUE(f.IsVectorizeMode());
  // "Advanced" says whether it is open.
  f.PageControlV->setCurrentIndex(1);
  EXPECT_TRUE(state(f.ButtonAdvanced).checkable);
  EXPECT_FALSE(state(f.ButtonAdvanced).checked);
  f.ButtonAdvanced->setFocus(Qt::TabFocusReason);
  QTest::keyClick(f.ButtonAdvanced, Qt::Key_Space);
  EXPECT_TRUE(f.PanelAdvanced->isVisible());
  EXPECT_TRUE(state(f.ButtonAdvanced).checked);
  QTest::keyClick(f.ButtonAdvanced, Qt::Key_Space);
  EXPECT_FALSE(f.PanelAdvanced->isVisible());
  EXPECT_FALSE(state(f.ButtonAdvanced).checked);
}

// A label of its own for every list and number box (what a screen reader on
// this desktop speaks for them), and a name for every other control.
TEST_F(WindowAccessTest, EveryControlHasALabelOrAName) {
  TAppForm& f = Start(TAppMode::Rasterize);
  TFormResult result({}, &f);
  for (QWidget* root : {static_cast<QWidget*>(&f), static_cast<QWidget*>(&result)}) {
    for (QWidget* w : root->findChildren<QWidget*>()) {
      if (w->inherits("QFocusFrame") || w->objectName().startsWith(QLatin1String("qt_"))) continue;
      // The editors and lists inside spin boxes, lists and views belong to them.
      if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget()) ||
          qobject_cast<QAbstractItemView*>(w->parentWidget()) || w->window()->windowType() == Qt::Popup)
        continue;
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
      ASSERT_NE(a, nullptr);
      const QString what =
          w->objectName() + QStringLiteral(" (") + QLatin1String(w->metaObject()->className()) + QLatin1Char(')');
      if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)) {
        const auto labels = a->relations(QAccessible::Label);
        EXPECT_FALSE(labels.isEmpty()) << what.toStdString();
        for (const auto& [label, relation] : labels)
          EXPECT_FALSE(label->text(QAccessible::Name).isEmpty()) << what.toStdString();
        continue;
      }
      const bool control = (w->focusPolicy() & Qt::TabFocus) || qobject_cast<QAbstractButton*>(w) ||
                           qobject_cast<QProgressBar*>(w) || qobject_cast<QStatusBar*>(w) ||
                           (qobject_cast<QLabel*>(w) && !qobject_cast<QLabel*>(w)->pixmap().isNull());
      if (!control) continue;
      // An empty status text is no control; its bar is named.
      if (w == f.StatusPanel) continue;
      EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty()) << what.toStdString();
    }
  }
  EXPECT_EQ(f.ButtonBackground->accessibleName(), QStringLiteral("Background colour #ffffff"));
  EXPECT_EQ(f.ButtonResetTracer[0]->accessibleName().left(6), QStringLiteral("Reset "));
  EXPECT_FALSE(f.ButtonResetTracer[0]->accessibleName().endsWith(QLatin1Char(':')));
  EXPECT_EQ(f.ListView1->accessibleName(), QStringLiteral("SVG files to convert"));
  EXPECT_EQ(f.ListView3->accessibleName(), QStringLiteral("Pictures to convert"));
  EXPECT_EQ(f.BatchSession().progressBar()->accessibleName(), QStringLiteral("Batch progress"));
}

// The colour button writes its colour's name in the ink that reads on it
// (black on bright green: white was 1.4:1) and is named by it.
TEST_F(WindowAccessTest, TheColourButtonReadsOnItsColour) {
  testutil::WriteFile(data.filePath(QStringLiteral("settings.ini")), "[Settings]\r\nBackground=#00ff00\r\n");
  TAppForm& f = Start(TAppMode::Rasterize);
  EXPECT_EQ(f.ButtonBackground->text(), QStringLiteral("#00ff00"));
  EXPECT_TRUE(f.ButtonBackground->styleSheet().contains(QStringLiteral("color: #000000")))
      << f.ButtonBackground->styleSheet().toStdString();
  EXPECT_EQ(f.ButtonBackground->accessibleName(), QStringLiteral("Background colour #00ff00"));
}

// The names and descriptions speak the user's language, the colour's name too.
TEST_F(WindowAccessTest, NamesAreTranslated) {
  const QByteArray saved = qgetenv("LANGUAGE");
  qputenv("LANGUAGE", "de");
  AppFormOptions o;
  o.dataFolder = data.path();
  o.arguments = QStringList();
  o.startUpdateCheck = false;
  o.languagesFolder = testutil::SourceDir() + QStringLiteral("/Languages");
  form = std::make_unique<TAppForm>(nullptr, o);
  qputenv("LANGUAGE", saved);
  EXPECT_EQ(form->ListView1->accessibleName(), QStringLiteral("Zu konvertierende SVG-Dateien"));
  EXPECT_EQ(form->ButtonBackground->accessibleName(), QStringLiteral("Hintergrundfarbe #ffffff"));
  EXPECT_EQ(form->ButtonBrowse->accessibleDescription(), QStringLiteral("Zielordner wählen"));
  EXPECT_EQ(form->ButtonResetTracer[0]->accessibleName(),
            TranslateText(QStringLiteral("Reset %1"))
                .arg(TranslateText(QString::fromUtf8(TracerSettings()[0].label)).remove(QLatin1Char(':')).trimmed()));
}

// "Clear" is not the File menu's first item, and the rows it removed come
// back with Undo Clear (Ctrl+Z) as long as the list stayed empty.
TEST_F(WindowAccessTest, ClearCanBeUndoneWhileTheListStaysEmpty) {
  TAppForm& f = Start(TAppMode::Rasterize);
  QMenu* file = f.menuBar()->actions().first()->menu();
  EXPECT_NE(file->actions().first(), f.Clear2);
  EXPECT_EQ(f.UndoClear1->shortcut(), QKeySequence(QKeySequence::Undo));
  const QStringList paths = MakeFiles({"c.svg", "a.svg", "b.svg"});
  f.AddDroppedPaths(paths);
  EXPECT_FALSE(f.UndoClear1->isEnabled());
  f.Clear2->trigger();
  EXPECT_TRUE(Rows(false).isEmpty());
  EXPECT_TRUE(f.UndoClear1->isEnabled());
  EXPECT_TRUE(f.StatusText().startsWith(QStringLiteral("Files removed from the list: 3.")))
      << f.StatusText().toStdString();
  // The other mode has nothing to undo.
  f.ButtonVClick();
  EXPECT_FALSE(f.UndoClear1->isEnabled());
  f.ButtonRClick();
  f.ListView1->setFocus();
  QTest::keyClick(f.ListView1, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Rows(false), paths);
  EXPECT_EQ(f.PageControlR->tabText(0), QStringLiteral("Images [3]"));
  EXPECT_FALSE(f.UndoClear1->isEnabled());
  EXPECT_TRUE(f.StatusText().isEmpty());
  // Cleared by its button, then a row added: that list is not brought back.
  f.ButtonClearClick();
  f.AddDroppedPaths({paths.first()});
  EXPECT_FALSE(f.UndoClear1->isEnabled());
  f.UndoClear1->trigger();
  EXPECT_EQ(Rows(false), QStringList{paths.first()});
}

// The result dialog's values are its description, which a screen reader
// speaks as it opens; its picture is named by how the batch ended.
TEST_F(WindowAccessTest, ResultDialogDescribesItsValues) {
  TFormResult ok({}, nullptr);
  ok.SetValues(13, QStringLiteral("2.500 seconds"));
  EXPECT_EQ(ok.accessibleDescription(), QStringLiteral("Processed Image Files: 13. Elapsed Time: 2.500 seconds"));
  EXPECT_EQ(ok.Image1->accessibleName(), QStringLiteral("Finished"));

  BatchResult failed;
  failed.files = 2;
  failed.written = 1;
  failed.failed = 1;
  failed.failures = {
      BatchFailure{1, QStringLiteral("/in/b.svg"), MessageCode(QStringLiteral("cannot be read")), false}};
  TFormResult bad({}, nullptr);
  bad.SetResult(failed, QStringLiteral("0.100 seconds"));
  const QString d = bad.accessibleDescription();
  EXPECT_TRUE(
      d.startsWith(QStringLiteral("Processed Image Files: 1. Outputs written: 1. Failed: 1. Elapsed Time: "
                                  "0.100 seconds")))
      << d.toStdString();
  EXPECT_TRUE(d.contains(QStringLiteral("cannot be read"))) << d.toStdString();
  EXPECT_EQ(bad.Image1->accessibleName(), QStringLiteral("Finished with failures"));
}

}  // namespace
