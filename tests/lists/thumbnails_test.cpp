// "View" -> "Thumbnails" in the real window, offscreen, with the real
// workers: the rows show the drawing or picture itself, files that cannot
// be shown (junk, a drawing that crashes or hangs the renderer, a picture too
// large for the memory budget) get the broken mark and its reason, and
// thumbnail work never holds the window or outlives the list or the window.
#include "lists/thumbnails.h"
#include "app/list_page.h"
#include "app/main_window.h"
#include "batch/batch_runner.h"
#include "raster_fixtures.h"
#include "test_util.h"
#include "ui/icon_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QAction>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace {

using State = TThumbnailer::Thumbnail::State;

using testutil::ChildProcesses;

class ThumbnailsTest : public ::testing::Test {
 protected:
  void SetUp() override { TBatchRunner::SetDefaultWorkerProgram(testutil::BinDir() + QStringLiteral("/glyphora-cli")); }
  void TearDown() override {
    form.reset();
    TBatchRunner::SetDefaultWorkerProgram({});
  }
  TAppForm& Start() {
    form.reset();
    AppFormOptions o;
    o.dataFolder = data.path();
    o.arguments = QStringList{};
    o.startUpdateCheck = false;
    form = std::make_unique<TAppForm>(nullptr, o);
    form->resize(800, 700);  // room for every row of a test on screen
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return *form;
  }
  QString Make(const QString& name, const QByteArray& bytes) {
    const QString p = files.filePath(name);
    testutil::WriteFile(p, bytes);
    return p;
  }
  QVariant Data(QTableView* view, int row, int role) { return view->model()->data(view->model()->index(row, 0), role); }
  QImage Decoration(QTableView* view, int row) {
    return qvariant_cast<QIcon>(Data(view, row, Qt::DecorationRole)).pixmap(view->iconSize()).toImage();
  }
  // Waits until every row's thumbnail is made or marked broken.
  bool WaitForAll(const QStringList& paths) {
    return QTest::qWaitFor(
        [&] {
          for (const QString& p : paths)
            if (form->Thumbnailer().Find(p).state == State::Unknown) return false;
          return true;
        },
        60000);
  }
  bool IsBroken(QTableView* view, int row) {
    return qvariant_cast<QIcon>(Data(view, row, Qt::DecorationRole)).cacheKey() ==
           form->IconCache().BrokenIcon().cacheKey();
  }

  QTemporaryDir data, files;
  std::unique_ptr<TAppForm> form;
};

MATCHER_P2(Near, colour, alpha, "") {
  const QColor c = QColor::fromRgba(arg);
  *result_listener << "rgba(" << c.red() << "," << c.green() << "," << c.blue() << "," << c.alpha() << ")";
  return std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
         std::abs(c.blue() - colour.blue()) < 40 && std::abs(c.alpha() - alpha) < 8;
}

TEST_F(ThumbnailsTest, DrawingsShowThemselvesAndBrokenOnesTheMarkWhileTheWindowAnswers) {
  TAppForm& f = Start();
  // Short for the drawing that hangs, long enough for a worker to start on a busy machine.
  f.Thumbnailer().SetTimeLimitMs(5000);
  f.ButtonRClick();
  const QStringList paths = {Make("red.svg", rasterfix::FilledSvg("10", "10", "#ff0000")),
                             Make("wide.svg", rasterfix::FilledSvg("40", "10", "#00ff00")), Make("<b>junk.svg", "junk"),
                             Make("aborts.svg", rasterfix::AbortingSvg()), Make("hangs.svg", rasterfix::HangingSvg())};
  f.AddDroppedPaths(paths);
  f.Thumbnails1->trigger();
  EXPECT_EQ(f.ListView1->iconSize(), QSize(kThumbnailSide, kThumbnailSide));
  State hangingAtFirst = State::Ready;
  QTimer::singleShot(300, &f, [&] { hangingAtFirst = f.Thumbnailer().Find(paths[4]).state; });
  ASSERT_TRUE(WaitForAll(paths));
  // The window went on while the hanging drawing was being made.
  EXPECT_EQ(hangingAtFirst, State::Unknown);

  const int mid = kThumbnailSide / 2;
  EXPECT_THAT(Decoration(f.ListView1, 0).pixel(mid, mid), Near(QColor(Qt::red), 255));
  // Fitted and centred: a wide drawing leaves the top and bottom clear.
  EXPECT_THAT(Decoration(f.ListView1, 1).pixel(mid, mid), Near(QColor(Qt::green), 255));
  EXPECT_EQ(qAlpha(Decoration(f.ListView1, 1).pixel(mid, 2)), 0);
  const struct {
    int row;
    const char* reason;
  } broken[] = {{2, "cannot parse &lt;b&gt;junk.svg: "}, {3, "The worker crashed"}, {4, "time limit of 5 seconds"}};
  for (const auto& b : broken) {
    SCOPED_TRACE(b.row);
    EXPECT_TRUE(IsBroken(f.ListView1, b.row));
    // The file's name, not its path (the row shows that), and as plain text.
    const QString tip = Data(f.ListView1, b.row, Qt::ToolTipRole).toString();
    EXPECT_TRUE(
        tip.startsWith(QStringLiteral("<p style=\"white-space:pre\">Broken file: no thumbnail could be made.</p><p>")))
        << tip.toStdString();
    EXPECT_TRUE(tip.contains(QLatin1String(b.reason))) << tip.toStdString();
    EXPECT_FALSE(tip.contains(files.path())) << tip.toStdString();
  }
  EXPECT_FALSE(Data(f.ListView1, 0, Qt::ToolTipRole).isValid());

  // A file that changes gets a new thumbnail the next time its row is drawn.
  testutil::WriteFile(paths[0], rasterfix::FilledSvg("10", "10", "#0000ff", "id=\"changed\""));
  f.ListView1->viewport()->update();
  EXPECT_TRUE(QTest::qWaitFor([&] { return QColor::fromRgba(Decoration(f.ListView1, 0).pixel(mid, mid)).blue() > 200; },
                              30000));

  // Off: the rows of before, with their type icons.
  f.Thumbnails1->trigger();
  EXPECT_EQ(f.ListView1->iconSize(), QSize(16, 16));
  EXPECT_FALSE(IsBroken(f.ListView1, 2));
  EXPECT_FALSE(Data(f.ListView1, 2, Qt::ToolTipRole).isValid());
}

TEST_F(ThumbnailsTest, PicturesAreScaledDownAndThoseBeyondTheBudgetRefusedFromTheirHeader) {
  TAppForm& f = Start();
  auto save = [&](const QString& name, QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(files.filePath(name)));
    return files.filePath(name);
  };
  // A 30000 x 30000 PNG of a few bytes: decoded, it would take 3.6 GB.
  QByteArray bomb = testutil::ReadFile(save(QStringLiteral("bomb.png"), QSize(8, 8), Qt::black));
  for (int at : {16, 20}) bomb[at] = 0, bomb[at + 1] = 0, bomb[at + 2] = char(30000 >> 8), bomb[at + 3] = 30000 & 255;
  testutil::WriteFile(files.filePath(QStringLiteral("bomb.png")), bomb);
  const QString tiff = files.filePath(QStringLiteral("green.tif"));
  ASSERT_EQ(testutil::Run(QStringLiteral("convert"),
                          {QStringLiteral("-size"), QStringLiteral("64x32"), QStringLiteral("xc:#00ff00"), tiff})
                .exitCode,
            0);
  const struct {
    QString path;
    QColor centre;  // invalid: broken, with Reason
    bool clearTop;  // a wide picture leaves the top clear
    const char* reason;
  } rows[] = {
      {save(QStringLiteral("red.png"), QSize(300, 150), Qt::red), Qt::red, true, ""},
      {save(QStringLiteral("blue.jpg"), QSize(2400, 2400), Qt::blue), Qt::blue, false, ""},
      {tiff, Qt::green, true, ""},
      {save(QStringLiteral("tiny.bmp"), QSize(4, 4), Qt::yellow), QColor(), false, ""},
      {files.filePath(QStringLiteral("bomb.png")), QColor(), false, "too large for the memory budget (30000 x 30000"},
      {Make(QStringLiteral("junk.gif"), "GIF89a and nothing more"), QColor(), false, "picture"},
  };
  QStringList paths;
  for (const auto& r : rows) paths << r.path;
  f.ButtonVClick();
  f.AddDroppedPaths(paths);
  f.Thumbnails1->trigger();
  ASSERT_TRUE(WaitForAll(paths));
  const int mid = kThumbnailSide / 2;
  for (int i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i].toStdString());
    const QImage picture = Decoration(f.ListView3, i);
    if (i == 3) {
      // Smaller than the thumbnail: at its own size, in the middle.
      EXPECT_THAT(picture.pixel(mid, mid), Near(QColor(Qt::yellow), 255));
      EXPECT_EQ(qAlpha(picture.pixel(mid - 3, mid)), 0);
    } else if (rows[i].centre.isValid()) {
      EXPECT_THAT(picture.pixel(mid, mid), Near(rows[i].centre, 255));
      EXPECT_EQ(qAlpha(picture.pixel(mid, 2)), rows[i].clearTop ? 0 : 255);
    } else {
      EXPECT_TRUE(IsBroken(f.ListView3, i));
      EXPECT_TRUE(Data(f.ListView3, i, Qt::ToolTipRole).toString().contains(QLatin1String(rows[i].reason)))
          << Data(f.ListView3, i, Qt::ToolTipRole).toString().toStdString();
    }
  }
}

// Clearing the list and closing the window kill the workers at once, even
// in the middle of a drawing that would take practically for ever.
TEST_F(ThumbnailsTest, ClearingTheListOrClosingTheWindowStopsTheWorkAtOnce) {
  TAppForm& f = Start();
  f.ButtonRClick();
  f.Thumbnails1->trigger();
  f.AddDroppedPaths({Make("hangs.svg", rasterfix::HangingSvg())});
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.Thumbnailer().IsBusy(); }, 10000));
  // The workers give way to the window, once they are up.
  auto niceOf = [](const QString& pid) {
    const QString stat = QString::fromLatin1(testutil::ReadFile(QStringLiteral("/proc/%1/stat").arg(pid)));
    // The 19th field, the 17th after the name's closing parenthesis.
    return stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' ')).value(16);
  };
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const QStringList workers = ChildProcesses();
        return !workers.isEmpty() && std::all_of(workers.begin(), workers.end(), [&](const QString& pid) {
          return niceOf(pid) == QLatin1String("10");
        });
      },
      20000));
  f.ButtonClearClick();
  EXPECT_FALSE(f.Thumbnailer().IsBusy());
  EXPECT_TRUE(ChildProcesses().isEmpty()) << ChildProcesses().join(' ').toStdString();

  f.AddDroppedPaths({files.filePath("hangs.svg")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->Thumbnailer().IsBusy() && !ChildProcesses().isEmpty(); }, 60000));
  form->close();
  form.reset();
  EXPECT_TRUE(ChildProcesses().isEmpty()) << ChildProcesses().join(' ').toStdString();
}

}  // namespace
