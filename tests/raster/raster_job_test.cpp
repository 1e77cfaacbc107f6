// The rasterize batch through the runner and its workers, with real drawings.
#include "raster/raster_job.h"
#include "batch/result_words.h"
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
  o.outputFormat = OutputFormat::Webp;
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
  EXPECT_EQ(back.outputFormat, OutputFormat::Webp);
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
  o.outputFormat = OutputFormat::Png;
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
  // The worker's failure arrives as its code, for the window to word.
  for (int k : {0, 1}) {
    EXPECT_EQ(r.failures[k].reason.kind, FailureKind::DrawingUnreadable)
        << ResultText(r.failures[k].reason).toStdString();
    EXPECT_EQ(r.failures[k].reason.path, dir.filePath("gone.svg"));
    EXPECT_FALSE(r.failures[k].reason.systemError.isEmpty());
  }
  EXPECT_EQ(ResultText(r.failures[2].reason), "Not an SVG file: nothing was rendered");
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
  EXPECT_TRUE(ResultText(r.failures[0].reason).startsWith("The worker crashed (Aborted)"))
      << ResultText(r.failures[0].reason).toStdString();
  EXPECT_EQ(ResultText(r.failures[1].reason),
            QString("Stopped after the time limit of %1 seconds").arg(kLimitMs / 1000.0));
}

}  // namespace

// A job from another version of the program may name a format this one
// lacks (or in another letter case): its input fails with the name, and
// nothing is rendered as PNG in its place.
TEST(RenderJob, UnknownFormatNameFailsTheInput) {
  QTemporaryDir dir;
  const QString svg = dir.filePath("a.svg");
  testutil::WriteFile(svg, Svg("10", "10"));
  for (const char* name : {"GIF", "png"}) {
    batchproto::JobRequest job;
    job.kind = QString::fromLatin1(kRenderJobKind);
    job.source = svg;
    job.tempBase = dir.filePath("job-1");
    job.options = RasterOptionsToJson(RasterOptions{});
    job.options["outputFormat"] = QString::fromLatin1(name);
    QList<batchproto::OutputMessage> outputs;
    RenderJob(job, [&](const batchproto::OutputMessage& m) { outputs.append(m); });
    ASSERT_EQ(outputs.size(), 1) << name;
    EXPECT_EQ(outputs[0].outcome, batchproto::OutputMessage::Outcome::Failed) << name;
    EXPECT_TRUE(outputs[0].failure.detail.contains(QStringLiteral("unknown output format \"%1\"").arg(QLatin1String(name))))
        << outputs[0].failure.detail.toStdString();
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.svg"});
}
