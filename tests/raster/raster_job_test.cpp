// The rasterize batch through the runner and its workers, with real drawings.
#include "raster/raster_job.h"
#include "core/appinfo.h"
#include "raster_fixtures.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

namespace {

QByteArray Svg(const QByteArray& w, const QByteArray& h) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
         "\"><rect width=\"100%\" height=\"100%\" fill=\"#0000ff\"/></svg>";
}

TEST(RasterOptionsJson, EveryFieldSurvivesTheTripToTheWorker) {
  RasterOptions o;
  o.sizes.widthPercent = true;
  o.sizes.widthText = "150";
  o.sizes.heightText = "-3";
  o.sizes.listRows = QList<QPair<QString, QString>>{{"16", "16"}, {"x", "64"}};
  o.outputFormat = "WEBP";
  o.grayscale = true;
  o.overlayPath = "/a b/o\"verlay.png";
  o.destination = "/out";
  o.pageTitle = "Maker - Product";
  const RasterOptions back = RasterOptionsFromJson(RasterOptionsToJson(o));
  EXPECT_EQ(back.sizes.widthPercent, true);
  EXPECT_EQ(back.sizes.heightPercent, false);
  EXPECT_EQ(back.sizes.widthText, "150");
  EXPECT_EQ(back.sizes.heightText, "-3");
  EXPECT_EQ(back.sizes.listRows, o.sizes.listRows);
  EXPECT_EQ(back.outputFormat, "WEBP");
  EXPECT_TRUE(back.grayscale);
  EXPECT_EQ(back.overlayPath, o.overlayPath);
  EXPECT_EQ(back.destination, "/out");
  EXPECT_EQ(back.pageTitle, "Maker - Product");
  // Absent stays absent: no destination is "beside each input", not a folder named "".
  const RasterOptions fresh = RasterOptionsFromJson(RasterOptionsToJson(RasterOptions{}));
  EXPECT_FALSE(fresh.destination.has_value());
  EXPECT_FALSE(fresh.sizes.listRows.has_value());
}

TEST(RenderBatch, SizeRowsNamesAndFailuresOfSingleFiles) {
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath("a"));
  QDir().mkpath(dir.filePath("b"));
  QDir().mkpath(dir.filePath("out"));
  testutil::WriteFile(dir.filePath("a/logo.svg"), Svg("200", "100"));
  testutil::WriteFile(dir.filePath("b/logo.SVG"), Svg("10", "10"));
  testutil::WriteFile(dir.filePath("b/notes.txt"), "not a drawing");
  RasterOptions o;
  o.sizes.listRows = QList<QPair<QString, QString>>{{"64", "32"}, {"16", "16"}};
  o.outputFormat = "PNG";
  o.destination = dir.filePath("out");
  BatchLimits limits = MakeRasterizeLimits(2);
  limits.workerProgram = testutil::BinDir() + "/glyphora-cli";
  TBatchRunner runner;
  const BatchResult r = runner.runToEnd(MakeRasterizePlan({dir.filePath("a/logo.svg"), dir.filePath("gone.svg"),
                                                            dir.filePath("b/notes.txt"), dir.filePath("b/logo.SVG")},
                                                           o),
                                         limits);
  const QString out = dir.filePath("out/");
  EXPECT_EQ(r.outputs,
            (QStringList{out + "logo.png", out + "logo (2).png", out + "logo (3).png", out + "logo (4).png"}));
  EXPECT_EQ(QImage(out + "logo.png").size(), QSize(64, 32));
  EXPECT_EQ(QImage(out + "logo (2).png").size(), QSize(16, 16));
  // The unreadable drawing fails at both sizes, the text file once; the batch went on.
  ASSERT_EQ(r.failures.size(), 3);
  EXPECT_EQ(r.failures[0].index, 1);
  EXPECT_EQ(r.failures[1].index, 1);
  EXPECT_EQ(r.failures[2].reason, "Not an SVG file: nothing was rendered");
  EXPECT_TRUE(QDir(dir.path()).entryList({"glyphora-batch-*"}, QDir::Dirs).isEmpty());
}

TEST(RenderBatch, DrawingsThatAbortOrHangTheRendererCostOnlyThemselves) {
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath("out"));
  const QString aborts = dir.filePath("aborts.svg");
  testutil::WriteFile(aborts, rasterfix::AbortingSvg());
  const QString hangs = dir.filePath("hangs.svg");
  testutil::WriteFile(hangs, rasterfix::HangingSvg());
  const QString fine = dir.filePath("fine.svg");
  testutil::WriteFile(fine, Svg("10", "10"));
  RasterOptions o;
  o.destination = dir.filePath("out");
#if defined(GLYPHORA_SANITIZED)
  // The instrumented worker starts and renders several times slower.
  constexpr int kLimitMs = 6000;
#else
  // The limit runs from the moment the job is queued, so it includes starting a
  // replacement worker, which a busy machine makes slow.
  constexpr int kLimitMs = 5000;
#endif
  BatchLimits limits = MakeRasterizeLimits(1, kLimitMs);
  limits.workerProgram = testutil::BinDir() + "/glyphora-cli";
  TBatchRunner runner;
  const BatchResult r = runner.runToEnd(MakeRasterizePlan({aborts, hangs, fine}, o), limits);
  EXPECT_EQ(r.outputs, QStringList{dir.filePath("out/fine.png")});
  ASSERT_EQ(r.failures.size(), 2);
  EXPECT_TRUE(r.failures[0].reason.startsWith("The worker crashed (Aborted)")) << r.failures[0].reason.toStdString();
  EXPECT_EQ(r.failures[1].reason, QString("Stopped after the time limit of %1 seconds").arg(kLimitMs / 1000.0));
}

}  // namespace
