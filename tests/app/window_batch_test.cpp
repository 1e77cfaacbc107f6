// "Process" in the real main window, offscreen: the checks and their
// messages, both modes end to end, the status text, Process/Cancel, a list
// edited while its batch runs, and the honest result dialog.
#include "app/batch_session.h"
#include "app/main_window.h"
#include "app/result_form.h"
#include "batch/batch_runner.h"
#include "core/appinfo.h"
#include "core/profile_store.h"
#include "core/settings_store.h"
#include "fake_tracer_util.h"
#include "raster/asset_sets.h"
#include "modal_watcher.h"
#include "test_util.h"
#include "vector/tracer.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <map>
#include <memory>

namespace {

struct SeenResult {
  bool seen = false;
  QString count, elapsed, failures;
  // The rows shown below the count, by name: "LabelWritten" -> "6".
  std::map<QString, QString> rows;
  bool failuresShown = false;
  bool everythingFits = false;
};

// Arms a catcher for the result dialog that ends a batch.
void CatchResult(SeenResult* out) {
  // The catcher's record lives as long as the catcher that fills it.
  auto seen = std::make_shared<testutil::SeenDialog>();
  testutil::CatchNextModal(seen.get(), [out, seen](QWidget* w) {
    auto* d = qobject_cast<TFormResult*>(w);
    if (!d) return;
    out->seen = true;
    out->count = d->Label4->text();
    out->elapsed = d->Label5->text();
    out->failures = d->MemoFailures->toPlainText();
    for (QLabel* l : {d->LabelWritten, d->LabelNotSupported, d->LabelCancelled, d->LabelFailed, d->LabelSkipped}) {
      if (!l->isHidden()) out->rows[l->objectName()] = l->text();
    }
    out->failuresShown = !d->MemoFailures->isHidden();
    out->everythingFits = d->rect().contains(d->MemoFailures->geometry()) && d->rect().contains(d->Button2->geometry());
  });
}

// The parent of a process, from /proc (0 when it is gone).
qint64 ParentOf(qint64 pid) {
  const QByteArray stat = testutil::ReadFile(QStringLiteral("/proc/%1/stat").arg(pid));
  return stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
}

// True while a stand-in tracer started by this test process runs (on the
// input named, when one is).
bool StandInTracerRuns(const QString& input = {}) {
  const QString folder = QFileInfo(faketracer::Folder()).canonicalFilePath();
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    const qint64 pid = entry.toLongLong(&number);
    if (!number) continue;
    const QString exe = QFileInfo(QStringLiteral("/proc/") + entry + QStringLiteral("/exe")).symLinkTarget();
    if (exe.isEmpty() || !exe.startsWith(folder + QLatin1Char('/'))) continue;
    if (!input.isEmpty() && !testutil::ReadFile(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"))
                                 .contains(QFile::encodeName(input)))
      continue;
    for (qint64 p = ParentOf(pid); p > 1; p = ParentOf(p))
      if (p == ::getpid()) return true;
  }
  return false;
}

class WindowBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TBatchRunner::SetDefaultWorkerProgram(testutil::BinDir() + "/glyphora-cli");
    SetTracerFolderOverride(faketracer::Folder());
    AppFormOptions o;
    o.dataFolder = data.path();
    o.arguments = QStringList{};
    form = std::make_unique<TAppForm>(nullptr, o);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
  void TearDown() override {
    form.reset();
    SetTracerFolderOverride({});
    TBatchRunner::SetDefaultWorkerProgram({});
  }
  QString Make(const QString& rel, const QByteArray& bytes) {
    const QString p = files.filePath(rel);
    QDir().mkpath(QFileInfo(p).absolutePath());
    testutil::WriteFile(p, bytes);
    return p;
  }
  QByteArray Svg() {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\"><rect width=\"20\" "
           "height=\"10\"/></svg>";
  }
  // Clicks a "Process" button and waits for the batch's result dialog.
  SeenResult ProcessAndWait(QPushButton* process) {
    SeenResult result;
    CatchResult(&result);
    QTest::mouseClick(process, Qt::LeftButton);
    EXPECT_TRUE(WaitIdle());
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.seen; }, 10000));
    return result;
  }
  bool WaitIdle() {
    return QTest::qWaitFor(
        [this] { return !form->BatchSession().isRunning() && !QApplication::activeModalWidget(); }, 60000);
  }

  QTemporaryDir data, files;
  std::unique_ptr<TAppForm> form;
};

TEST_F(WindowBatchTest, RasterizeEndToEndWithCreatedDestinationAndListOrderNames) {
  form->ButtonRClick();
  form->AddDroppedPaths({Make("a/icon.svg", Svg()), Make("b/icon.svg", Svg())});
  ASSERT_EQ(form->SvgFileList().size(), 2);
  form->ComboBoxOutputFormat->setCurrentText("JPG");
  const QString out = files.filePath("made/for/us");
  form->ComboBoxDestination->setEditText(out);
  const SeenResult result = ProcessAndWait(form->ButtonProcess);
  EXPECT_EQ(result.count, "2");
  EXPECT_EQ(result.rows, (std::map<QString, QString>{{"LabelWritten", "2"}}));
  EXPECT_TRUE(result.elapsed.endsWith(" seconds"));
  EXPECT_FALSE(result.failuresShown) << result.failures.toStdString();
  EXPECT_EQ(QDir(out).entryList(QDir::Files), (QStringList{"icon (2).jpg", "icon.jpg"}));
  EXPECT_EQ(form->ButtonProcess->text(), "Process");
  EXPECT_EQ(form->StatusText(), "");
}

TEST_F(WindowBatchTest, OutputControlNamesSkipsAndIsRemembered) {
  form->ButtonRClick();
  form->AddDroppedPaths({Make("in/icon.svg", Svg())});
  const QString out = files.filePath("out");
  Make("out/icon-20.png", "kept");
  form->ComboBoxDestination->setEditText(out);
  form->EditNamePattern->setText("{name}-{width}");
  emit form->EditNamePattern->editingFinished();
  form->ComboBoxExisting->setCurrentText("Skip");
  form->SpinQuality->setValue(55);
  form->ComboBoxPdfPage->setCurrentText("Letter");
  const QString s = QString::fromLatin1(kSettingsSection);
  EXPECT_EQ(AppSettings().ReadString(s, "NamePattern", {}), "{name}-{width}");
  EXPECT_EQ(AppSettings().ReadString(s, "ExistingFiles", {}), "skip");
  EXPECT_EQ(AppSettings().ReadInteger(s, "Quality", 0), 55);
  EXPECT_EQ(AppSettings().ReadString(s, "PdfPage", {}), "letter");

  // Two sizes: one name is taken (skipped), the other is written.
  form->SpinEdit1->setValue(20);
  form->Button1->click();
  form->SpinEdit1->setValue(30);
  form->Button1->click();
  SeenResult result;
  CatchResult(&result);
  QTest::mouseClick(form->ButtonProcess, Qt::LeftButton);
  ASSERT_TRUE(WaitIdle());
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.seen; }, 10000));
  // The summary agrees with the rows: a skipped output is no failure.
  EXPECT_EQ(result.rows, (std::map<QString, QString>{{"LabelWritten", "1"}, {"LabelSkipped", "1"}}));
  EXPECT_TRUE(result.failures.startsWith("Outputs written: 1. Skipped (the file existed): 1."))
      << result.failures.toStdString();
  EXPECT_FALSE(result.failures.contains("Failed")) << result.failures.toStdString();
  EXPECT_EQ(testutil::ReadFile(files.filePath("out/icon-20.png")), QByteArray("kept"));
  EXPECT_TRUE(QFileInfo(files.filePath("out/icon-30.png")).isFile());

  // A pattern that cannot name a file stops before the batch, saying why.
  form->EditNamePattern->setText("../{name}-{width}");
  testutil::SeenDialog seen;
  testutil::CatchNextModal(&seen);
  QTest::mouseClick(form->ButtonProcess, Qt::LeftButton);
  EXPECT_TRUE(seen.text.contains("subfolders stay inside the destination")) << seen.text.toStdString();
  EXPECT_FALSE(form->BatchSession().isRunning());
}

// The size modes of the page, end to end: the batch writes the size the mode
// asks for, and the mode is remembered.
TEST_F(WindowBatchTest, SizeModesWriteTheSizeTheyAskFor) {
  // 50 mm x 25 mm: 591 x 295 pixels at 300 DPI.
  const QString drawing = Make("in/card.svg",
                               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"50mm\" height=\"25mm\" "
                               "viewBox=\"0 0 50 25\"><rect width=\"50\" height=\"25\" fill=\"red\"/></svg>");
  struct Row {
    const char* mode;
    int width, height;  // the two numbers of the page (0: left as they are)
    double scale;       // Scale
    int dpi;            // DPI
    QSize expected;
    int dotsPerMetre;  // 0: any
    const char* stored;
  };
  const Row rows[] = {
      {"Width, height follows", 128, 7, 0, 0, QSize(128, 64), 0, "width"},
      {"Height, width follows", 7, 40, 0, 0, QSize(80, 40), 0, "height"},
      {"Scale", 0, 0, 0.5, 0, QSize(89, 44), 0, "scale"},  // its own size (177.2 x 88.6, 90 a inch) x 0.5
      {"DPI", 0, 0, 0, 300, QSize(591, 295), 11811, "dpi"},
      {"Box", 64, 64, 0, 0, QSize(64, 64), 0, "box"},  // fitted and centred, as always
  };
  form->ButtonRClick();
  form->AddDroppedPaths({drawing});
  form->CheckBox1->setChecked(false);
  const QString s = QString::fromLatin1(kSettingsSection);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    const QString out = files.filePath(QStringLiteral("out-") + QLatin1String(row.stored));
    form->ComboBoxDestination->setEditText(out);
    form->ComboBoxFitMode->setCurrentText(QLatin1String(row.mode));
    // The number field of the mode shows only while it applies.
    EXPECT_EQ(!form->SpinScale->isHidden(), row.scale > 0);
    EXPECT_EQ(!form->SpinDpi->isHidden(), row.dpi > 0);
    if (row.width) form->SpinEdit1->setValue(row.width);
    if (row.height) form->SpinEdit2->setValue(row.height);
    if (row.scale > 0) form->SpinScale->setValue(row.scale);
    if (row.dpi) form->SpinDpi->setValue(row.dpi);
    // The sides a mode does not read are not checked: a zero there is no error.
    if (row.scale > 0 || row.dpi) form->SpinEdit1->setValue(0);
    const SeenResult result = ProcessAndWait(form->ButtonProcess);
    EXPECT_EQ(result.rows, (std::map<QString, QString>{{"LabelWritten", "1"}})) << result.failures.toStdString();
    const QImage picture(out + QStringLiteral("/card.png"));
    EXPECT_EQ(picture.size(), row.expected);
    if (row.dotsPerMetre) EXPECT_EQ(picture.dotsPerMeterX(), row.dotsPerMetre);
    EXPECT_EQ(AppSettings().ReadString(s, "FitMode", {}), QLatin1String(row.stored));
    // Only the DPI mode records a resolution.
    EXPECT_EQ(AppSettings().ReadInteger(s, "Dpi", -1), row.dpi);
  }

  // Trim: a drawing with transparent margins is cut to what it draws.
  const QString margins = Make("in/dot.svg",
                               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\">"
                               "<rect x=\"10\" y=\"15\" width=\"20\" height=\"10\"/></svg>");
  form->ButtonClearClick();
  form->AddDroppedPaths({margins});
  form->ComboBoxFitMode->setCurrentText("Scale");
  form->SpinScale->setValue(1);
  form->CheckBoxTrim->click();
  EXPECT_EQ(AppSettings().ReadString(s, "Trim", {}), "ON");
  const QString out = files.filePath("out-trim");
  form->ComboBoxDestination->setEditText(out);
  ProcessAndWait(form->ButtonProcess);
  EXPECT_EQ(QImage(out + QStringLiteral("/dot.png")).size(), QSize(20, 10));
}

// A folder added with its subfolders keeps its tree in a chosen destination;
// without "Keep folder structure" the outputs share one folder.
TEST_F(WindowBatchTest, KeepFolderStructureMirrorsTheAddedFolder) {
  Make("in/a/icon.svg", Svg());
  Make("in/b/icon.svg", Svg());
  form->ButtonRClick();
  // Same folder as the original: nothing to keep.
  EXPECT_FALSE(form->CheckBoxKeepTree->isEnabled());
  const QString out = files.filePath("out");
  form->ComboBoxDestination->setEditText(out);
  EXPECT_TRUE(form->CheckBoxKeepTree->isEnabled());
  EXPECT_TRUE(form->CheckBoxKeepTree->isChecked());
  form->AddDroppedPaths({files.filePath("in")});
  ASSERT_EQ(form->SvgFileList().size(), 2);
  SeenResult result = ProcessAndWait(form->ButtonProcess);
  EXPECT_EQ(result.rows, (std::map<QString, QString>{{"LabelWritten", "2"}})) << result.failures.toStdString();
  EXPECT_TRUE(QFileInfo(out + "/a/icon.png").isFile());
  EXPECT_TRUE(QFileInfo(out + "/b/icon.png").isFile());
  EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{});

  form->CheckBoxKeepTree->click();
  EXPECT_EQ(AppSettings().ReadString(QString::fromLatin1(kSettingsSection), "KeepFolderStructure", {}), "OFF");
  const QString flat = files.filePath("flat");
  form->ComboBoxDestination->setEditText(flat);
  result = ProcessAndWait(form->ButtonProcess);
  EXPECT_EQ(QDir(flat).entryList(QDir::Files), (QStringList{"icon (2).png", "icon.png"}));
}

// A profile saved in the window holds the whole page: choosing it brings the
// page back, and glyphora-cli rasterize --profile makes what the window would.
TEST_F(WindowBatchTest, ProfileSavedInTheWindowIsUsedByTheCommandLine) {
  form->ButtonRClick();
  form->CheckBox1->setChecked(false);
  form->ComboBoxFitMode->setCurrentText("Width, height follows");
  form->SpinEdit1->setValue(100);
  form->ComboBoxOutputFormat->setCurrentText("JPG");
  form->EditNamePattern->setText("{name}-p");
  // A name with a slash stays one file inside the profiles folder.
  const QString name = QStringLiteral("Web / icons");
  QString error;
  ASSERT_TRUE(form->SaveRasterProfile(name, &error)) << error.toStdString();
  EXPECT_EQ(form->ComboBoxProfile->currentText(), name);
  EXPECT_EQ(QDir(data.filePath("profiles")).entryList(QDir::Files).size(), 1);

  // Another setting, then the profile chosen: the page shows the profile.
  form->ComboBoxFitMode->setCurrentText("Box");
  form->SpinEdit1->setValue(300);
  form->ComboBoxOutputFormat->setCurrentText("PNG");
  form->EditNamePattern->setText("{name}");
  emit form->EditNamePattern->editingFinished();
  ASSERT_TRUE(form->ChooseRasterProfile(name, &error)) << error.toStdString();
  EXPECT_EQ(form->ComboBoxFitMode->currentText(), "Width, height follows");
  EXPECT_EQ(form->SpinEdit1->value(), 100);
  EXPECT_EQ(form->ComboBoxOutputFormat->currentText(), "JPG");
  EXPECT_EQ(form->EditNamePattern->text(), "{name}-p");
  EXPECT_FALSE(form->SpinEdit2->isEnabled());
  // And they are the stored settings now.
  EXPECT_EQ(AppSettings().ReadString(QString::fromLatin1(kSettingsSection), "FitMode", {}), "width");
  EXPECT_FALSE(form->ChooseRasterProfile("No such profile", &error));

  const QString drawing = Make("in/icon.svg", Svg());
  const QString out = files.filePath("cli-out");
  QProcess cli;
  cli.start(testutil::BinDir() + "/glyphora-cli",
            {"rasterize", "--profile", name, "--settings-folder", data.path(), "--dest", out, drawing});
  ASSERT_TRUE(cli.waitForFinished(120000));
  EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
  EXPECT_EQ(QImage(out + "/icon-p.jpg").size(), QSize(100, 50));
  // An unknown profile is a usage error that names it.
  cli.start(testutil::BinDir() + "/glyphora-cli",
            {"rasterize", "--profile", "Missing", "--settings-folder", data.path(), "--dest", out, drawing});
  ASSERT_TRUE(cli.waitForFinished(120000));
  EXPECT_EQ(cli.exitCode(), 2);
  EXPECT_TRUE(cli.readAllStandardError().contains("Missing"));
}

// Every file below Folder, by its path relative to it, sorted.
QStringList TreeOf(const QString& folder) {
  QStringList tree;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) tree << QDir(folder).relativeFilePath(it.next());
  tree.sort();
  return tree;
}

// A Vectorize profile holds the whole page: the window's batch and
// glyphora-cli vectorize --profile trace the same drawing, choosing it brings
// the page back, and the two pages never offer each other's profiles.
TEST_F(WindowBatchTest, VectorizeProfileSavedInTheWindowGivesTheCommandLineTheSameDrawing) {
  const QString tracer = testutil::BinDir() + "/vtracer";
  if (!QFileInfo(tracer + "/vtracer").isExecutable()) GTEST_SKIP() << "no tracer built";
  SetTracerFolderOverride(tracer);
  QImage image(24, 16, QImage::Format_RGB32);
  image.fill(Qt::white);
  for (int y = 4; y < 12; ++y)
    for (int x = 6; x < 18; ++x) image.setPixel(x, y, qRgb(200, 30, 30));
  QDir().mkpath(files.filePath("in"));
  const QString picture = files.filePath("in/mark.png");
  ASSERT_TRUE(image.save(picture));

  form->ButtonVClick();
  form->ComboBox4->setCurrentIndex(kPresetPoster);
  form->SpinTracer[0]->setValue(3);  // colours: poster has 8
  form->EditNamePatternV->setText("{name}-traced");
  emit form->EditNamePatternV->editingFinished();
  form->ComboBoxExistingV->setCurrentIndex(1);  // Skip
  const QString name = QStringLiteral("Posters / 3 colours");
  QString error;
  ASSERT_TRUE(form->SaveVectorProfile(name, &error)) << error.toStdString();
  EXPECT_EQ(form->ComboBoxProfileV->currentText(), name);
  ASSERT_TRUE(form->SaveRasterProfile("Icons", &error)) << error.toStdString();
  EXPECT_EQ(form->ComboBoxProfile->findData(name), -1);
  EXPECT_EQ(form->ComboBoxProfileV->findData("Icons"), -1);
  EXPECT_FALSE(form->ChooseVectorProfile("Icons", &error));
  EXPECT_FALSE(form->ChooseRasterProfile(name, &error));

  form->AddDroppedPaths({picture});
  form->ComboBoxDestination2->setEditText(files.filePath("window"));
  const SeenResult result = ProcessAndWait(form->Button10);
  EXPECT_EQ(result.rows, (std::map<QString, QString>{{"LabelWritten", "1"}})) << result.failures.toStdString();
  const QByteArray windowSvg = testutil::ReadFile(files.filePath("window/mark-traced.svg"));
  ASSERT_TRUE(windowSvg.contains("<svg")) << windowSvg.toStdString();

  QProcess cli;
  cli.start(testutil::BinDir() + "/glyphora-cli",
            {"vectorize", "--profile", name, "--settings-folder", data.path(), "--tracer-folder", tracer, "--dest",
             files.filePath("cli"), picture});
  ASSERT_TRUE(cli.waitForFinished(120000));
  EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
  EXPECT_EQ(testutil::ReadFile(files.filePath("cli/mark-traced.svg")), windowSvg);

  // Another setting, then the profile chosen: the page and its stored settings are the profile's.
  form->ComboBox4->setCurrentIndex(kPresetPhoto);
  form->EditNamePatternV->setText("{name}");
  emit form->EditNamePatternV->editingFinished();
  form->ComboBoxExistingV->setCurrentIndex(2);
  ASSERT_TRUE(form->ChooseVectorProfile(name, &error)) << error.toStdString();
  EXPECT_EQ(form->ComboBox4->currentIndex(), kPresetPoster);
  EXPECT_EQ(form->SpinTracer[0]->value(), 3);
  EXPECT_EQ(form->EditNamePatternV->text(), "{name}-traced");
  EXPECT_EQ(form->ComboBoxExistingV->currentIndex(), 1);
  const QString s = QString::fromLatin1(kSettingsSection);
  EXPECT_EQ(AppSettings().ReadInteger(s, "TracePreset", -1), kPresetPoster);
  EXPECT_EQ(AppSettings().ReadString(s, "VectorNamePattern", {}), "{name}-traced");
  EXPECT_EQ(form->CurrentTracerOptions().Preset, kPresetPoster);
}

// A profile made outside the window (here one saved before profiles had a
// page: a Rasterize one) that records a DPI beside another size mode keeps
// it when the page stores its settings: the files record it.
TEST_F(WindowBatchTest, AProfileRecordingADpiBesideAnotherSizeModeKeepsIt) {
  QDir().mkpath(data.filePath("profiles"));
  testutil::WriteFile(data.filePath("profiles/Print.ini"),
                      "[Profile]\r\nName=Print\r\n\r\n[Settings]\r\nDefault=Pixels\r\nWidthPixels=128\r\n"
                      "HeightPixels=7\r\nKeepAspectRatio=OFF\r\nFitMode=width\r\nDpi=300\r\n");
  form->ButtonRClick();
  form->ListRasterProfiles();
  form->ListVectorProfiles();
  EXPECT_NE(form->ComboBoxProfile->findData("Print"), -1);
  EXPECT_EQ(form->ComboBoxProfileV->findData("Print"), -1);
  QString error;
  ASSERT_TRUE(form->ChooseRasterProfile("Print", &error)) << error.toStdString();
  EXPECT_TRUE(form->SpinDpi->isHidden());
  // Another option changed: the page stores its settings, the DPI with them.
  form->SpinQuality->setValue(70);
  const QString s = QString::fromLatin1(kSettingsSection);
  EXPECT_EQ(AppSettings().ReadInteger(s, "Dpi", -1), 300);
  ASSERT_TRUE(form->SaveRasterProfile("Print again", &error)) << error.toStdString();
  EXPECT_EQ(TProfileStore(data.path()).Read("Print again")->Value("Dpi"), "300");

  form->AddDroppedPaths({Make("in/card.svg",
                              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"50mm\" height=\"25mm\" "
                              "viewBox=\"0 0 50 25\"><rect width=\"50\" height=\"25\" fill=\"red\"/></svg>")});
  form->ComboBoxDestination->setEditText(files.filePath("out"));
  const SeenResult result = ProcessAndWait(form->ButtonProcess);
  EXPECT_EQ(result.rows, (std::map<QString, QString>{{"LabelWritten", "1"}})) << result.failures.toStdString();
  const QImage written(files.filePath("out/card.png"));
  EXPECT_EQ(written.size(), QSize(128, 64));
  EXPECT_EQ(written.dotsPerMeterX(), 11811);

  // The DPI mode shows it in its field; a mode chosen after it records none, as before.
  form->ComboBoxFitMode->setCurrentText("DPI");
  EXPECT_EQ(form->SpinDpi->value(), 300);
  form->ComboBoxFitMode->setCurrentText("Box");
  EXPECT_EQ(AppSettings().ReadInteger(s, "Dpi", -1), 0);
}

// The built-in asset sets are read-only entries of the Rasterize chooser:
// chosen, they take the sizes, format and names out of the page's hands, and
// Process writes each drawing's set through the window's batch, never over a file.
TEST_F(WindowBatchTest, BuiltInAssetSetsWriteTheirTreeThroughTheWindowsBatch) {
  form->ButtonRClick();
  QString error;
  ASSERT_TRUE(form->SaveRasterProfile("Mine", &error)) << error.toStdString();
  // After the saved profiles and a separator, marked as built in.
  EXPECT_EQ(form->ComboBoxProfile->itemText(0), "Mine");
  EXPECT_EQ(form->ComboBoxProfile->itemData(1, Qt::AccessibleDescriptionRole).toString(), "separator");
  const int android = form->ComboBoxProfile->findData("Android drawables");
  ASSERT_EQ(android, 2);
  EXPECT_EQ(form->ComboBoxProfile->itemText(android), "Android drawables (built in)");
  EXPECT_EQ(form->ComboBoxProfile->count(), 2 + static_cast<int>(AssetSets().size()));
  EXPECT_FALSE(form->SaveRasterProfile("Android drawables", &error));
  EXPECT_TRUE(error.contains("built-in")) << error.toStdString();

  // Two drawings of different sizes, run by several workers.
  const QByteArray wide = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"12\"><rect width=\"30\" "
                          "height=\"12\" fill=\"blue\"/></svg>";
  form->AddDroppedPaths({Make("in/a.svg", Svg()), Make("in/b.svg", wide)});
  const std::map<QString, NaturalSize> natural{{"a", {20, 10}}, {"b", {30, 12}}};
  for (const char* id : {"android", "favicon"}) {
    SCOPED_TRACE(id);
    const AssetSet* set = FindAssetSet(QLatin1String(id));
    ASSERT_TRUE(set);
    emit form->ComboBoxProfile->activated(form->ComboBoxProfile->findData(QString::fromUtf8(set->title)));
    EXPECT_FALSE(form->LabelAssetSet->isHidden());
    EXPECT_TRUE(form->LabelAssetSet->text().contains(QString::fromUtf8(set->description)));
    for (QWidget* w : std::initializer_list<QWidget*>{form->SpinEdit1, form->ComboBoxFitMode, form->ComboBoxOutputFormat,
                                                      form->EditNamePattern, form->ComboBoxExisting,
                                                      form->ButtonSaveProfile})
      EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(form->ComboBoxDestination->isEnabled());

    const QString out = files.filePath(QStringLiteral("out-") + QLatin1String(id));
    form->ComboBoxDestination->setEditText(out);
    QStringList expected;
    std::map<QString, QSize> sizes;
    for (const auto& [stem, size] : natural)
      for (const AssetOutput& o : AssetSetOutputs(QLatin1String(id), stem, size)) {
        // Several drawings' favicons: each in a folder named as the drawing.
        const QString path = AssetSetHasFixedNames(QLatin1String(id)) ? stem + "/" + o.path : o.path;
        expected << path;
        if (o.kind == AssetKind::Png) sizes[path] = QSize(o.width, o.height);
      }
    expected.sort();
    SeenResult result = ProcessAndWait(form->ButtonProcess);
    EXPECT_EQ(result.rows, (std::map<QString, QString>{{"LabelWritten", QString::number(expected.size())}}))
        << result.failures.toStdString();
    ASSERT_EQ(TreeOf(out), expected);
    for (const auto& [path, size] : sizes) EXPECT_EQ(QImage(out + "/" + path).size(), size) << path.toStdString();
    if (QLatin1String(id) == QLatin1String("favicon")) {
      // Each manifest names icons that are beside it.
      for (const QString& stem : {QStringLiteral("a"), QStringLiteral("b")}) {
        const QJsonArray icons = QJsonDocument::fromJson(testutil::ReadFile(out + "/" + stem + "/site.webmanifest"))
                                     .object()
                                     .value("icons")
                                     .toArray();
        ASSERT_EQ(icons.size(), 2);
        for (const QJsonValue& icon : icons)
          EXPECT_TRUE(QFileInfo(out + "/" + stem + icon.toObject().value("src").toString()).isFile());
      }
    } else {
      // A second run numbers its files: nothing written before is replaced.
      const QByteArray first = testutil::ReadFile(out + "/drawable-hdpi/a.png");
      result = ProcessAndWait(form->ButtonProcess);
      EXPECT_EQ(TreeOf(out).size(), 2 * expected.size());
      EXPECT_TRUE(QFileInfo(out + "/drawable-hdpi/a (2).png").isFile());
      EXPECT_EQ(testutil::ReadFile(out + "/drawable-hdpi/a.png"), first);
    }
  }
  // The page's own options back: the controls are the user's again.
  form->ButtonLeaveAssetSet->click();
  EXPECT_TRUE(form->LabelAssetSet->isHidden());
  EXPECT_TRUE(form->ComboBoxOutputFormat->isEnabled());
  EXPECT_TRUE(form->ButtonSaveProfile->isEnabled());
  EXPECT_EQ(form->ComboBoxProfile->currentIndex(), -1);
}

struct WarningRow {
  bool vectorize;
  const char* destination;  // "@": the test's files folder; nullptr: leave the list empty
  bool chkTmp;
  const char* title;
  const char* text;
};

void PrintTo(const WarningRow& r, std::ostream* os) { *os << (r.vectorize ? "V " : "R ") << r.text; }

class WindowWarningTest : public WindowBatchTest, public ::testing::WithParamInterface<WarningRow> {};

TEST_P(WindowWarningTest, EachCheckStopsWithItsMessage) {
  const WarningRow& row = GetParam();
  row.vectorize ? form->ButtonVClick() : form->ButtonRClick();
  QTabWidget* pages = row.vectorize ? form->PageControlV : form->PageControlR;
  QComboBox* dest = row.vectorize ? form->ComboBoxDestination2 : form->ComboBoxDestination;
  QPushButton* process = row.vectorize ? form->Button10 : form->ButtonProcess;
  if (row.destination) {
    form->AddDroppedPaths({Make(row.vectorize ? "p/a.png" : "p/a.svg", "x")});
    QString d = QString::fromUtf8(row.destination).replace("@", files.path());
    if (row.chkTmp) Make("busy/chk.tmp", "");
    dest->setEditText(d);
  }
  pages->setCurrentIndex(1);
  testutil::SeenDialog seen;
  testutil::CatchNextModal(&seen);
  QTest::mouseClick(process, Qt::LeftButton);
  EXPECT_EQ(seen.title, row.title);
  EXPECT_EQ(seen.text, row.text);
  EXPECT_FALSE(form->BatchSession().isRunning());
  if (!row.destination) {
    EXPECT_EQ(pages->currentIndex(), 0);  // back on the file list
  }
  if (row.destination && QString(row.title) == "WARNING") {
    EXPECT_TRUE(form->focusWidget() == dest || form->focusWidget() == dest->lineEdit());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WindowWarningTest,
    ::testing::Values(WarningRow{false, nullptr, false, "WARNING", "No image files have been added!"},
                      WarningRow{true, nullptr, false, "WARNING", "No image files have been added!"},
                      WarningRow{false, "", false, "Error", "Unable to create directory"},
                      WarningRow{true, "", false, "Error", "Unable to create directory"},
                      WarningRow{false, "@/p/a.svg/x", false, "WARNING", "Directory does not exist!"},
                      WarningRow{true, "@/busy", true, "WARNING", "Unable to write to directory!"}));

// Several sizes: the dialog counts the files and, apart, the outputs; a
// file of another type is skipped, not failed.
TEST_F(WindowBatchTest, RasterizeCountsFilesOutputsAndSkippedFiles) {
  form->ButtonRClick();
  form->AddDroppedPaths({Make("s/a.svg", Svg()), Make("s/b.svg", Svg())});
  // A picture added through "All Files" of the file dialog.
  const QString photo = Make("s/photo.png", "not svg");
  auto* poll = new QTimer(form.get());
  QObject::connect(poll, &QTimer::timeout, [poll, photo] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    poll->stop();
    d->selectNameFilter(d->nameFilters().last());
    d->setDirectory(QFileInfo(photo).absolutePath());
    d->selectFile(photo);
    // The selection may wait for the folder's listing: the typed name does not.
    if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit")) edit->setText(QFileInfo(photo).fileName());
    QMetaObject::invokeMethod(d, "accept");
  });
  poll->start(20);
  form->ButtonFilesClick();
  ASSERT_EQ(form->SvgFileList().size(), 3);
  for (int w : {16, 32, 48}) {
    form->SpinEdit1->setValue(w);
    form->Button1Click();
  }
  const SeenResult result = ProcessAndWait(form->ButtonProcess);
  EXPECT_EQ(result.count, "2");
  EXPECT_EQ(result.rows, (std::map<QString, QString>{{"LabelWritten", "6"}, {"LabelNotSupported", "1"}}));
}

TEST_F(WindowBatchTest, VectorizeWithoutTracerSaysNothingWasWritten) {
  SetTracerFolderOverride(files.filePath("no-tracer-here"));
  form->ButtonVClick();
  form->AddDroppedPaths({Make("p/a.png", "x"), Make("p/b.png", "x")});
  SeenResult result;
  CatchResult(&result);
  QTest::mouseClick(form->Button10, Qt::LeftButton);
  ASSERT_TRUE(WaitIdle());
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.seen; }, 10000));
  EXPECT_EQ(result.count, "0");
  EXPECT_EQ(result.rows, (std::map<QString, QString>{{"LabelFailed", "2"}}));
  EXPECT_TRUE(result.failuresShown);
  EXPECT_TRUE(result.everythingFits);
  EXPECT_TRUE(result.failures.startsWith("Outputs written: 0. Failed: 2. Nothing was written."))
      << result.failures.toStdString();
  EXPECT_EQ(result.failures.count("The tracer was not found"), 2);
  EXPECT_TRUE(QDir(files.filePath("p")).entryList({"*.svg"}).isEmpty());
}

TEST_F(WindowBatchTest, VectorizeKeepsItsListWhenTheListChangesAndStopsAHangingTracer) {
  AppSettings().WriteInteger("Settings", kTracerTimeLimitKey, 1);
  form->ButtonVClick();
  form->ComboBox4->setCurrentIndex(1);  // Black and White
  form->ComboBox5->setCurrentIndex(1);
  form->AddDroppedPaths(
      {Make("p/cat.png", "picture"), Make("p/stuck.png", "hang"), Make("q/archive.tar.png", "picture")});
  SeenResult result;
  CatchResult(&result);
  QTest::mouseClick(form->Button10, Qt::LeftButton);
  EXPECT_EQ(form->Button10->text(), "Cancel");
  EXPECT_TRUE(form->StatusText().startsWith("Vectorizing " + files.filePath("p/")));
  EXPECT_TRUE(form->BatchSession().progressBar()->isVisible());
  form->Button8Click();  // "Clear" while the batch runs
  EXPECT_TRUE(form->ImageFileList().isEmpty());
  ASSERT_TRUE(WaitIdle());
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.seen; }, 10000));
  EXPECT_EQ(result.count, "2");  // the one that hung is not done
  EXPECT_EQ(result.rows, (std::map<QString, QString>{{"LabelWritten", "2"}, {"LabelFailed", "1"}}));
  EXPECT_TRUE(result.failures.contains("stuck.png: The tracer was stopped after the time limit of 1 seconds"))
      << result.failures.toStdString();
  EXPECT_TRUE(QFile::exists(files.filePath("p/cat.svg")));
  EXPECT_TRUE(QFile::exists(files.filePath("q/archive.tar.svg")));
  // "Scale down pictures larger than the budget" is on unless turned off.
  EXPECT_EQ(faketracer::RecordedArguments(testutil::ReadFile(files.filePath("p/cat.svg"))).mid(4),
            (QStringList{"--preset", "bw", "--clustering", "bw", "--downscale-to-budget"}));
  EXPECT_TRUE(form->MemoCMD->toPlainText().startsWith("traced ")) << form->MemoCMD->toPlainText().toStdString();
  EXPECT_EQ(form->Button10->text(), "Process");
}

// The Advanced section's fine settings reach the tracer through the batch: a
// changed value as its switch, one left at the preset's value not at all; with
// "Scale down pictures larger than the budget" turned off, the tracer refuses
// such a picture instead.
TEST_F(WindowBatchTest, VectorizePassesTheChangedFineSettingsOnly) {
  form->ButtonVClick();
  form->ComboBox4->setCurrentIndex(kPresetPoster);
  form->SpinTracer[0]->setValue(5);    // colours: poster has 8
  form->SpinTracer[3]->setValue(0.2);  // curve tolerance: poster's own
  ASSERT_TRUE(form->CheckBoxDownscale->isChecked());
  form->CheckBoxDownscale->click();
  form->AddDroppedPaths({Make("p/cat.png", "picture")});
  const SeenResult result = ProcessAndWait(form->Button10);
  EXPECT_EQ(result.rows, (std::map<QString, QString>{{"LabelWritten", "1"}}));
  EXPECT_EQ(faketracer::RecordedArguments(testutil::ReadFile(files.filePath("p/cat.svg"))).mid(4),
            (QStringList{"--preset", "poster", "--colors", "5"}));
}

// Vectorize names its outputs by the page's pattern and existing-file
// choice, remembers both, and refuses a pattern that leaves the folder.
TEST_F(WindowBatchTest, VectorizeNamePatternAndExistingFiles) {
  form->ButtonVClick();
  EXPECT_EQ(form->EditNamePatternV->text(), "{name}");
  EXPECT_EQ(form->ComboBoxExistingV->currentIndex(), 0);
  const QString gif = Make("p/astronaut.gif", "picture");
  const QString png = Make("p/astronaut.png", "picture");
  form->AddDroppedPaths({gif, png});
  form->EditNamePatternV->setText("{name}.{ext}");
  emit form->EditNamePatternV->editingFinished();
  form->ComboBoxExistingV->setCurrentIndex(1);  // Skip
  const QString s = QString::fromLatin1(kSettingsSection);
  EXPECT_EQ(AppSettings().ReadString(s, "VectorNamePattern", {}), "{name}.{ext}");
  EXPECT_EQ(AppSettings().ReadString(s, "VectorExistingFiles", {}), "skip");
  testutil::WriteFile(files.filePath("p/astronaut.png.svg"), "kept");
  const SeenResult result = ProcessAndWait(form->Button10);
  EXPECT_EQ(result.rows, (std::map<QString, QString>{{"LabelWritten", "1"}, {"LabelSkipped", "1"}}));
  EXPECT_EQ(faketracer::RecordedArguments(testutil::ReadFile(files.filePath("p/astronaut.gif.svg"))).mid(0, 2),
            (QStringList{"-i", gif}));
  EXPECT_EQ(testutil::ReadFile(files.filePath("p/astronaut.png.svg")), QByteArray("kept"));

  form->EditNamePatternV->setText("/{name}");
  testutil::SeenDialog seen;
  testutil::CatchNextModal(&seen);
  QTest::mouseClick(form->Button10, Qt::LeftButton);
  EXPECT_TRUE(seen.text.contains("subfolders stay inside the destination")) << seen.text.toStdString();
  EXPECT_FALSE(form->BatchSession().isRunning());
}

// An input folder the outputs cannot go into stops the batch before any
// work: no tracer starts, and the message lists the folder with its reason.
TEST_F(WindowBatchTest, AnUnwritableSameFolderStopsTheBatchBeforeAnyTracerStarts) {
  // A stand-in tracer that records each start, then fails.
  QTemporaryDir tracer;
  const QString log = tracer.filePath("started.log");
  const QString program = tracer.filePath("vtracer");
  testutil::WriteFile(program, QString("#!/bin/sh\necho started >> '%1'\nexit 1\n").arg(log).toUtf8());
  const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                    QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
  ASSERT_TRUE(QFile::setPermissions(program, open));
  SetTracerFolderOverride(tracer.path());
  form->ButtonVClick();
  form->AddDroppedPaths({Make("ok/a.png", "x"), Make("locked/b.png", "x"), Make("locked/c.png", "x")});
  form->PageControlV->setCurrentIndex(1);
  // Readable by all, written only by the owner: the check runs as another
  // user when the test runs as root (who writes anywhere).
  for (const QString& folder : {files.path(), files.filePath("ok"), files.filePath("locked")})
    ASSERT_TRUE(QFile::setPermissions(folder, open));
  ASSERT_TRUE(QFile::setPermissions(files.filePath("ok"), open | QFileDevice::WriteGroup | QFileDevice::WriteOther));
  ASSERT_TRUE(QFile::setPermissions(files.filePath("locked"), open & ~QFileDevice::WriteOwner));
  const bool root = ::geteuid() == 0;
  testutil::SeenDialog seen;
  testutil::CatchNextModal(&seen);
  if (root) {
    ASSERT_EQ(::seteuid(65534), 0);
  }
  QTest::mouseClick(form->Button10, Qt::LeftButton);
  if (root) {
    ASSERT_EQ(::seteuid(0), 0);
  }
  EXPECT_EQ(seen.title, "WARNING");
  EXPECT_EQ(seen.text, "These output folders cannot be written:\n" + files.filePath("locked/") + ": Permission denied");
  EXPECT_FALSE(form->BatchSession().isRunning());
  EXPECT_FALSE(QFileInfo::exists(log));

  // Writable again, the same list runs and the stand-in starts for each input.
  ASSERT_TRUE(QFile::setPermissions(files.filePath("locked"), open));
  ProcessAndWait(form->Button10);
  EXPECT_GE(testutil::ReadFile(log).count("started"), 3);
}

TEST_F(WindowBatchTest, SecondClickCancelsAfterTheFilesInProgress) {
  form->ButtonVClick();
  QStringList pictures;
  for (int i = 0; i < 12; ++i) pictures << Make(QString("p/f%1.png").arg(i, 2, 10, QChar('0')), "hang");
  AppSettings().WriteInteger("Settings", kTracerTimeLimitKey, 1);
  form->AddDroppedPaths(pictures);
  SeenResult result;
  CatchResult(&result);
  QTest::mouseClick(form->Button10, Qt::LeftButton);
  // The first file in progress (its stand-in tracer runs), then "Cancel":
  // the files after it that no worker has started are left out.
  ASSERT_TRUE(QTest::qWaitFor([&] { return StandInTracerRuns(pictures.first()); }, 60000));
  QTest::mouseClick(form->Button10, Qt::LeftButton);
  ASSERT_TRUE(WaitIdle());
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.seen; }, 10000));
  // Nothing was written: the files in progress hung until their limit,
  // and the rest were never started.
  EXPECT_EQ(result.count, "0");
  ASSERT_TRUE(result.rows.count("LabelCancelled"));
  ASSERT_TRUE(result.rows.count("LabelFailed"));
  EXPECT_EQ(result.rows["LabelCancelled"].toInt() + result.rows["LabelFailed"].toInt(), 12);
  EXPECT_TRUE(result.failures.contains("Cancelled:")) << result.failures.toStdString();
  EXPECT_EQ(form->Button10->text(), "Process");
}

}  // namespace
