// The previews beside the options, in the real window offscreen with real
// workers and the real tracer: they follow the options (pixel probes and
// the figures), a drawing that crashes or hangs the renderer costs only the
// preview, a long trace can be stopped, and zoom and "Hide preview" work and
// are remembered.
#include "app/main_window.h"
#include "app/preview_pane.h"
#include "app/preview_run.h"
#include "app/trace_preview.h"
#include "batch/batch_runner.h"
#include "core/appinfo.h"
#include "core/settings_store.h"
#include "fake_tracer_util.h"
#include "raster_fixtures.h"
#include "test_util.h"
#include "vector/tracer.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// A 40 x 20 drawing, red all over.
QByteArray RedSvg() { return rasterfix::FilledSvg("40", "20", "#ff0000"); }

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TBatchRunner::SetDefaultWorkerProgram(testutil::BinDir() + "/glyphora-cli");
    SetTracerFolderOverride(testutil::BinDir() + "/vtracer");
    Start();
  }
  void TearDown() override {
    form.reset();
    TPreviewController::SetRenderTimeLimitMs(0);
    TTracePreview::SetTraceTimeLimitMs(0);
    SetTracerFolderOverride({});
    TBatchRunner::SetDefaultWorkerProgram({});
  }
  void Start() {
    form.reset();
    AppFormOptions o;
    o.dataFolder = data.path();
    o.arguments = QStringList{};
    o.startUpdateCheck = false;
    form = std::make_unique<TAppForm>(nullptr, o);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
  QString Make(const QString& name, const QByteArray& bytes) {
    const QString p = files.filePath(name);
    testutil::WriteFile(p, bytes);
    return p;
  }
  // Waits (the window's events running) until Done holds; false after 60 s.
  static bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 60000); }
  static QRgb Pixel(TPreviewPane* pane, int x, int y, int view = 0) {
    const QImage& image = pane->View(view)->Image();
    return image.valid(x, y) ? image.pixel(x, y) : 0;
  }
  // Within Tolerance in every channel (lossy formats).
  static bool Near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
  }
  static std::string Shown(TPreviewPane* pane) {
    return (pane->Info() + QStringLiteral(" | ") + pane->Message()).toStdString();
  }

  QTemporaryDir data, files;
  std::unique_ptr<TAppForm> form;
};

TEST_F(PreviewTest, RasterizePreviewFollowsTheOptions) {
  form->ButtonRClick();
  form->AddDroppedPaths({Make("red.svg", RedSvg())});
  form->PageControlR->setCurrentIndex(1);
  TPreviewPane* pane = form->RasterPreviewPane;
  // 512 x 512 PNG: the 2:1 drawing red in the middle, nothing above it.
  ASSERT_TRUE(WaitFor([&] { return Pixel(pane, 256, 256) == qRgb(255, 0, 0); })) << Shown(pane);
  EXPECT_EQ(qAlpha(Pixel(pane, 256, 10)), 0);
  EXPECT_TRUE(pane->Info().startsWith("PNG: 512 x 512 pixels, ")) << Shown(pane);

  // Grayscale turns the red into its grey.
  form->CheckBoxGrayscale->setChecked(true);
  ASSERT_TRUE(WaitFor([&] { return Pixel(pane, 256, 256) == qRgb(54, 54, 54); })) << Shown(pane);

  // A new width (the height follows it) is the output's new pixel size.
  form->SpinEdit1->setValue(100);
  ASSERT_TRUE(WaitFor([&] { return pane->Info().startsWith("PNG: 100 x 100 pixels, "); })) << Shown(pane);
  EXPECT_EQ(pane->View(0)->Image().size(), QSize(100, 100));

  // JPG as it will be written: no transparency, laid on white.
  form->ComboBoxOutputFormat->setCurrentText("JPG");
  ASSERT_TRUE(WaitFor([&] { return pane->Info().startsWith("JPG: 100 x 100 pixels, "); })) << Shown(pane);
  const QRgb above = Pixel(pane, 50, 5);
  EXPECT_EQ(qAlpha(above), 255);
  EXPECT_GE(qMin(qRed(above), qMin(qGreen(above), qBlue(above))), 250) << std::hex << above;
  EXPECT_TRUE(pane->Message().isEmpty()) << Shown(pane);
}

// A built-in asset set chosen: the page's options are not what Process
// writes, so no picture of them is shown; the page's options back, it is.
TEST_F(PreviewTest, RasterizePreviewSaysNothingForABuiltInSet) {
  form->ButtonRClick();
  form->AddDroppedPaths({Make("red.svg", RedSvg())});
  form->PageControlR->setCurrentIndex(1);
  TPreviewPane* pane = form->RasterPreviewPane;
  ASSERT_TRUE(WaitFor([&] { return Pixel(pane, 256, 256) == qRgb(255, 0, 0); })) << Shown(pane);
  QString error;
  ASSERT_TRUE(form->ChooseRasterProfile("iOS @1x @2x @3x", &error)) << error.toStdString();
  ASSERT_TRUE(WaitFor([&] { return pane->Message().contains("built-in set"); })) << Shown(pane);
  EXPECT_TRUE(pane->View(0)->Image().isNull());
  EXPECT_TRUE(pane->Info().isEmpty()) << Shown(pane);
  form->LeaveAssetSet();
  ASSERT_TRUE(WaitFor([&] { return Pixel(pane, 256, 256) == qRgb(255, 0, 0); })) << Shown(pane);
  EXPECT_TRUE(pane->Message().isEmpty()) << Shown(pane);
}

// Each format as its file holds it; HTML and PDF show the picture they hold
// and count their own bytes.
TEST_F(PreviewTest, EveryFormatIsShownAsItsFileHoldsIt) {
  form->ButtonRClick();
  form->AddDroppedPaths({Make("red.svg", RedSvg())});
  form->SpinEdit1->setValue(64);
  form->PageControlR->setCurrentIndex(1);
  TPreviewPane* pane = form->RasterPreviewPane;
  const struct {
    const char* format;
    QRgb above;  // a pixel above the 2:1 drawing, where it leaves the picture clear
  } rows[] = {
      {"WEBP", qRgba(0, 0, 0, 0)},
      // A 32-bit bitmap's alpha is read as picture readers read it: not at all.
      {"BMP", qRgb(0, 0, 0)},
      {"ICO", qRgba(0, 0, 0, 0)},
      {"HTML", qRgba(0, 0, 0, 0)},
      {"PDF", qRgb(255, 255, 255)},
      {"PDF (vector)", qRgba(0, 0, 0, 0)},
      // Decoded by the engine: no image plugin here reads AVIF or TIFF.
      {"AVIF", qRgba(0, 0, 0, 0)},
      {"TIFF", qRgba(0, 0, 0, 0)},
      {"PNG (palette)", qRgba(0, 0, 0, 0)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.format);
    form->ComboBoxOutputFormat->setCurrentText(r.format);
    ASSERT_TRUE(WaitFor([&] { return pane->Info().startsWith(QLatin1String(r.format) + ": 64 x 64 pixels, "); }))
        << Shown(pane);
    EXPECT_TRUE(Near(Pixel(pane, 32, 32), qRgb(255, 0, 0), 4)) << std::hex << Pixel(pane, 32, 32);
    EXPECT_EQ(Pixel(pane, 32, 2), r.above) << std::hex << Pixel(pane, 32, 2);
  }
}

TEST_F(PreviewTest, ADrawingThatCrashesOrHangsTheRendererCostsOnlyThePreview) {
  // The drawings that crash the renderer or preview well get all the time a
  // loaded machine may need to start a worker; the one that hangs is stopped
  // at a short limit, whatever holds its worker up.
  constexpr int kGenerousMs = 120000;
  constexpr int kShortMs = 3000;
  TPreviewController::SetRenderTimeLimitMs(kGenerousMs);
  form->ButtonRClick();
  form->AddDroppedPaths({Make("broken.svg", rasterfix::AbortingSvg()), Make("hanging.svg", rasterfix::HangingSvg()),
                         Make("red.svg", RedSvg())});
  form->PageControlR->setCurrentIndex(1);
  TPreviewPane* pane = form->RasterPreviewPane;
  // The first row: its worker dies, the pane says so.
  ASSERT_TRUE(WaitFor([&] { return !pane->Message().isEmpty(); })) << Shown(pane);
  EXPECT_TRUE(pane->Message().startsWith("No preview: The worker crashed")) << Shown(pane);
  EXPECT_TRUE(pane->View(0)->Image().isNull());

  // The second: busy while the renderer hangs, then stopped at the limit;
  // the window answers throughout (this test runs on its events).
  TPreviewController::SetRenderTimeLimitMs(kShortMs);
  form->ListView1->selectRow(1);
  ASSERT_TRUE(WaitFor([&] { return pane->IsBusy(); }));
  ASSERT_TRUE(WaitFor([&] { return pane->Message().contains("time limit"); })) << Shown(pane);
  EXPECT_FALSE(pane->IsBusy());

  // And the next drawing previews as usual.
  TPreviewController::SetRenderTimeLimitMs(kGenerousMs);
  form->ListView1->selectRow(2);
  ASSERT_TRUE(WaitFor([&] { return Pixel(pane, 256, 256) == qRgb(255, 0, 0); })) << Shown(pane);
  EXPECT_TRUE(pane->Message().isEmpty()) << Shown(pane);
}

TEST_F(PreviewTest, TracePreviewFollowsThePresetAndMeasuresTheTrace) {
  if (!QFileInfo(testutil::BinDir() + "/vtracer/vtracer").isExecutable()) GTEST_SKIP() << "no tracer built";
  // Three flat colours on white.
  QImage picture(90, 60, QImage::Format_RGB32);
  picture.fill(Qt::white);
  {
    QPainter p(&picture);
    p.fillRect(QRect(5, 5, 30, 50), Qt::red);
    p.fillRect(QRect(40, 10, 20, 20), Qt::blue);
    p.fillRect(QRect(62, 30, 24, 25), QColor(0, 160, 0));
  }
  const QString path = files.filePath("flat.png");
  ASSERT_TRUE(picture.save(path));
  form->ButtonVClick();
  form->AddDroppedPaths({path});
  form->PageControlV->setCurrentIndex(1);
  TPreviewPane* pane = form->TracePreviewPane;
  const QRegularExpression figures(QStringLiteral("^(\\d+) paths, ([\\d,]+) bytes, traced in [\\d.]+ s"));
  const auto paths = [&] {
    const auto m = figures.match(pane->Info());
    return m.hasMatch() && pane->Info().contains("PSNR") ? m.captured(1).toInt() : -1;
  };
  ASSERT_TRUE(WaitFor([&] { return paths() >= 0; })) << Shown(pane);
  const int colourPaths = paths();
  // The picture and its trace, drawn back at its size.
  EXPECT_EQ(Pixel(pane, 20, 30, 0), qRgb(255, 0, 0));
  EXPECT_EQ(pane->View(1)->Image().size(), QSize(90, 60));
  EXPECT_EQ(qRed(Pixel(pane, 20, 30, 1)), 255) << std::hex << Pixel(pane, 20, 30, 1);

  // Black and white: the drawing is one black layer.
  form->ComboBox4->setCurrentIndex(kPresetBlackWhite);
  ASSERT_TRUE(WaitFor([&] { return paths() >= 0 && paths() != colourPaths; })) << Shown(pane) << " " << colourPaths;
  EXPECT_EQ(paths(), 1) << Shown(pane);
  EXPECT_GT(colourPaths, 1);
}

// A picture larger than the preview's bound is previewed from a scaled copy, which the
// figures say; the trace is still drawn at the picture's size.
TEST_F(PreviewTest, ALargePictureIsPreviewedFromAScaledCopy) {
  if (!QFileInfo(testutil::BinDir() + "/vtracer/vtracer").isExecutable()) GTEST_SKIP() << "no tracer built";
  QImage picture(2000, 1200, QImage::Format_RGB32);
  picture.fill(Qt::white);
  {
    QPainter p(&picture);
    p.fillRect(QRect(100, 100, 800, 900), Qt::red);
    p.fillRect(QRect(1100, 300, 700, 500), Qt::blue);
  }
  const QString path = files.filePath("large.png");
  ASSERT_TRUE(picture.save(path));
  form->ButtonVClick();
  form->AddDroppedPaths({path});
  form->PageControlV->setCurrentIndex(1);
  TPreviewPane* pane = form->TracePreviewPane;
  const QRegularExpression scaled(
      QStringLiteral("previewed from a copy scaled down to (\\d+) x (\\d+) pixels; the batch traces every pixel"));
  ASSERT_TRUE(WaitFor([&] { return scaled.match(pane->Info()).hasMatch() && pane->Info().contains("PSNR"); }))
      << Shown(pane);
  const auto m = scaled.match(pane->Info());
  EXPECT_LE(m.captured(1).toLongLong() * m.captured(2).toLongLong(), TTracePreview::kPreviewTracePixels);
  EXPECT_LT(m.captured(1).toInt(), 2000);
  EXPECT_EQ(pane->View(1)->Image().size(), QSize(2000, 1200));
  EXPECT_EQ(qRed(Pixel(pane, 500, 500, 1)), 255) << std::hex << Pixel(pane, 500, 500, 1);
  EXPECT_EQ(qBlue(Pixel(pane, 1400, 500, 1)), 255) << std::hex << Pixel(pane, 1400, 500, 1);
}

TEST_F(PreviewTest, ALongTraceShowsItsSecondsAndCanBeStoppedOrRunsOutOfTime) {
  SetTracerFolderOverride(faketracer::Folder());
  form->ButtonVClick();
  form->AddDroppedPaths({Make("stuck.png", "hang")});  // the stand-in tracer waits forever
  form->PageControlV->setCurrentIndex(1);
  TPreviewPane* pane = form->TracePreviewPane;
  ASSERT_TRUE(WaitFor([&] {
    return pane->IsBusy() && pane->Info().contains(QRegularExpression("^Tracing\\.\\.\\. [1-9]"));
  })) << Shown(pane);
  EXPECT_TRUE(pane->StopButton->isVisible());
  QTest::mouseClick(pane->StopButton, Qt::LeftButton);
  EXPECT_FALSE(pane->IsBusy());
  EXPECT_TRUE(pane->Message().startsWith("Stopped.")) << Shown(pane);

  // Any change starts again; the tracer's limit ends it.
  TTracePreview::SetTraceTimeLimitMs(1000);
  form->ComboBox7->setCurrentIndex(2);
  ASSERT_TRUE(WaitFor([&] { return pane->Message().startsWith("The trace failed:"); })) << Shown(pane);
  EXPECT_TRUE(pane->Message().contains("time limit")) << Shown(pane);
  EXPECT_FALSE(pane->IsBusy());
}

// The caption counts the size list as it is after each row, and an ICO
// preview counts the bytes of the whole file the batch writes (every size).
TEST_F(PreviewTest, SizeCaptionAndIcoBytesFollowTheSizeList) {
  const QString svg = Make("red.svg", RedSvg());
  form->ButtonRClick();
  form->AddDroppedPaths({svg});
  form->PageControlR->setCurrentIndex(1);
  TPreviewPane* pane = form->RasterPreviewPane;
  ASSERT_TRUE(WaitFor([&] { return pane->Info().startsWith("PNG: 512 x 512 pixels, "); })) << Shown(pane);
  const int sides[] = {64, 32, 16};
  for (int rows = 1; rows <= 3; ++rows) {
    form->SpinEdit1->setValue(sides[rows - 1]);
    form->Button1Click();  // adds the size shown as a row
    const QString caption = rows == 1 ? QStringLiteral("PNG: 64 x 64 pixels, ") : QStringLiteral("Size 1 of %1").arg(rows);
    ASSERT_TRUE(WaitFor([&] { return pane->Info().startsWith(caption); })) << rows << ": " << Shown(pane);
  }

  // The batch's own ICO file of the three sizes, written by the command line.
  QTemporaryDir out;
  QProcess cli;
  cli.start(testutil::BinDir() + "/glyphora-cli", {"rasterize", "--format", "ico", "--size", "64x64", "--size",
                                                   "32x32", "--size", "16x16", "--dest", out.path(), svg});
  ASSERT_TRUE(cli.waitForFinished(60000) && cli.exitCode() == 0) << cli.readAllStandardError().toStdString();
  const qint64 fileBytes = QFileInfo(out.filePath("red.ico")).size();
  ASSERT_GT(fileBytes, 0);
  form->ComboBoxOutputFormat->setCurrentText("ICO");
  const QString bytes = QLocale().toString(fileBytes) + QStringLiteral(" bytes");
  ASSERT_TRUE(WaitFor([&] { return pane->Info().contains("ICO: ") && pane->Info().endsWith(bytes); }))
      << Shown(pane) << " expected " << bytes.toStdString();
}

// The reset button of a fine setting brings back the preset's trace.
TEST_F(PreviewTest, TracePreviewAfterAResetIsThePresetsOwn) {
  if (!QFileInfo(testutil::BinDir() + "/vtracer/vtracer").isExecutable()) GTEST_SKIP() << "no tracer built";
  // Round shapes, whose curves take decimals.
  QImage picture(90, 60, QImage::Format_RGB32);
  picture.fill(Qt::white);
  {
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::red);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(5, 5, 40, 45));
    p.setBrush(Qt::blue);
    p.drawEllipse(QRect(50, 12, 33, 38));
  }
  const QString path = files.filePath("round.png");
  ASSERT_TRUE(picture.save(path));
  form->ButtonVClick();
  form->AddDroppedPaths({path});
  form->PageControlV->setCurrentIndex(1);
  TPreviewPane* pane = form->TracePreviewPane;
  // "N paths, B bytes" without the time the trace took.
  const QRegularExpression figures(QStringLiteral("^\\d+ paths, [\\d,.\\s]+ bytes"));
  const auto shape = [&] {
    const auto m = figures.match(pane->Info());
    return m.hasMatch() && pane->Info().contains("PSNR") && !pane->IsBusy() ? m.captured(0) : QString();
  };
  ASSERT_TRUE(WaitFor([&] { return !shape().isEmpty(); })) << Shown(pane);
  const QString preset = shape();
  const QImage presetTrace = pane->View(1)->Image();

  constexpr size_t kPrecision = 5;  // "Coordinate decimals", by the picture's size without a preset
  ASSERT_EQ(QLatin1String(TracerSettings()[kPrecision].name), QLatin1String("precision"));
  if (!form->PanelAdvanced->isVisible()) form->ButtonAdvanced->click();
  form->SpinTracer[kPrecision]->setValue(3);
  ASSERT_TRUE(WaitFor([&] { return !shape().isEmpty() && shape() != preset; })) << Shown(pane);
  ASSERT_TRUE(form->ButtonResetTracer[kPrecision]->isEnabled());
  form->ButtonResetTracer[kPrecision]->click();
  EXPECT_EQ(form->SpinTracer[kPrecision]->text(), QStringLiteral("half pixels from 256 px"));
  ASSERT_TRUE(WaitFor([&] { return shape() == preset; })) << Shown(pane) << " preset: " << preset.toStdString();
  EXPECT_EQ(pane->View(1)->Image(), presetTrace);
}

TEST_F(PreviewTest, ZoomAndHidePreviewAreKept) {
  form->ButtonRClick();
  form->AddDroppedPaths({Make("red.svg", RedSvg())});
  form->PageControlR->setCurrentIndex(1);
  TPreviewPane* pane = form->RasterPreviewPane;
  ASSERT_TRUE(WaitFor([&] { return !pane->View(0)->Image().isNull(); })) << Shown(pane);
  const struct {
    int index;
    QSize canvas;  // at least
  } zooms[] = {{1, {512, 512}}, {2, {1024, 1024}}};
  for (const auto& z : zooms) {
    pane->ZoomBox->setCurrentIndex(z.index);
    EXPECT_EQ(pane->View(0)->widget()->size().expandedTo(z.canvas), pane->View(0)->widget()->size());
  }
  pane->ZoomBox->setCurrentIndex(0);
  EXPECT_EQ(pane->View(0)->widget()->size(), pane->View(0)->viewport()->size());

  auto* hide = form->findChild<QCheckBox*>("TabSheet2HidePreview");
  ASSERT_NE(hide, nullptr);
  hide->click();
  EXPECT_FALSE(pane->isVisible());
  EXPECT_EQ(AppSettings().ReadString("Settings", "HidePreview", {}), "ON");
  // The other mode's preview stays hidden too, and so does the next start.
  form->ButtonVClick();
  form->PageControlV->setCurrentIndex(1);
  EXPECT_FALSE(form->TracePreviewPane->isVisible());
  Start();
  form->ButtonRClick();
  form->PageControlR->setCurrentIndex(1);
  EXPECT_FALSE(form->RasterPreviewPane->isVisible());
  EXPECT_TRUE(form->findChild<QCheckBox*>("TabSheet2HidePreview")->isChecked());
  form->findChild<QCheckBox*>("TabSheet2HidePreview")->click();
  EXPECT_TRUE(form->RasterPreviewPane->isVisible());
  EXPECT_EQ(AppSettings().ReadString("Settings", "HidePreview", {}), "OFF");
}

}  // namespace
