// The about box under the offscreen platform: caption, licence, the Info
// menu, the hidden picture's slide and one tick of the rain, probed pixel by pixel.
#include "ui/about_box.h"
#include "core/appinfo.h"
#include "i18n/language.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <set>

namespace {

// Registered as the handler for file URLs, so any file URL that QDesktopServices opens is appended
// here and never reaches the desktop.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened << url; }
};

// The product name and version are set before each test because the box reads them when it is
// built, giving "Glyphora 1.1" in Label2.
struct AboutFixture : ::testing::Test {
  QPointer<TAboutBox> box;
  void SetUp() override {
    AppProductName = QStringLiteral("Glyphora");
    AppShortVersion = QStringLiteral("1.1");
  }
  // Kept apart from SetUp so a test can load a language before the box is built. With
  // delete-on-close off, a closed box stays alive until TearDown deletes it. The QPointer becomes
  // null if the box goes away earlier.
  void Make() {
    box = new TAboutBox;
    box->setAttribute(Qt::WA_DeleteOnClose, false);
  }
  void TearDown() override {
    delete box.data();
    // Unloading the language puts the next test back in English.
    UnloadLanguage();
  }
  template <class T>
  T* Child(const char* name) {
    return box->findChild<T*>(QLatin1String(name));
  }
};

// A 20 ms timer fires inside the event loop of any modal box the action opens. It records that box
// as "title|text" and clicks its Ok button, so the action can return. The timer is destroyed with
// the function, so it does not outlast the call.
std::vector<QString> AnswerBoxes(const std::function<void()>& action) {
  std::vector<QString> seen;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      seen.push_back(b->windowTitle() + QLatin1Char('|') + b->text());
      b->button(QMessageBox::Ok)->click();
    }
  });
  timer.start();
  action();
  return seen;
}

}  // namespace

struct CaptionCase {
  // A nonzero id loads that language's file from the source tree's Languages folder before the box
  // is built.
  unsigned languageId;  // 0: English
  const char* caption;
  const char* info;
  const char* license;
};

class AboutCaption : public AboutFixture, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(AboutCaption, TextsGoThroughTheLanguageFile) {
  const CaptionCase& c = GetParam();
  if (c.languageId) LoadLanguageFrom(testutil::SourceDir() + QStringLiteral("/Languages"), c.languageId);
  Make();
  EXPECT_EQ(box->windowTitle(), QString::fromUtf8(c.caption));
  EXPECT_EQ(Child<QPushButton>("BitBtn2")->text(), QString::fromUtf8(c.info));
  EXPECT_EQ(Child<QMenu>("PopupMenu1")->actions().at(2)->text(), QString::fromUtf8(c.license));
  EXPECT_EQ(Child<QLabel>("Label2")->text(), QStringLiteral("Glyphora 1.1"));
  EXPECT_EQ(Child<QLabel>("Label5")->toolTip(), QStringLiteral("https://") + QStringLiteral(GLYPHORA_VENDOR_HOST));
  // Size, panel geometry and rain letters are checked in every language: the translation changes
  // only texts.
  EXPECT_EQ(box->size(), QSize(446, 374));
  EXPECT_EQ(Child<QWidget>("PanelEgg")->geometry(), QRect(61, 77, 324, 220));
  EXPECT_EQ(RainCharacters, QStringLiteral("kes"));
}

INSTANTIATE_TEST_SUITE_P(About, AboutCaption,
                         ::testing::Values(CaptionCase{0, "About Glyphora", "Info", "License..."},
                                           CaptionCase{1031, "Über Glyphora", "Info", "Lizenz..."}));

TEST_F(AboutFixture, LicenseOpensTheShippedFileOrSaysItIsMissing) {
  UrlRecorder recorder;
  // From here until the handler is unset, opening the licence is recorded instead of starting an
  // editor.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
  QTemporaryDir dir;
  Make();
  // The program folder is an empty temporary folder, so license.txt is missing at first.
  box->setProgramFolder(dir.path());
  // Missing: an error box, no editor.
  auto boxes = AnswerBoxes([this] { box->LicensePrivacyPolicy1Click(); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], QStringLiteral("License|File not found!"));
  EXPECT_TRUE(recorder.opened.isEmpty());
  // Present: handed to the desktop's editor as the file itself.
  testutil::WriteFile(dir.filePath(QStringLiteral("license.txt")), "licence text");
  boxes = AnswerBoxes([this] { box->LicensePrivacyPolicy1Click(); });
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(recorder.opened.size(), 1);
  EXPECT_EQ(recorder.opened[0], QUrl::fromLocalFile(dir.filePath(QStringLiteral("license.txt"))));
  // The handler is removed so later tests open file URLs normally again.
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  // The build ships the licence beside the program.
  EXPECT_TRUE(QFile::exists(testutil::BinDir() + QStringLiteral("/license.txt")));
}

TEST_F(AboutFixture, TheClickThatClosesTheMenuDoesNotReopenIt) {
  Make();
  box->show();
  auto* button = Child<QPushButton>("BitBtn2");
  auto* menu = Child<QMenu>("PopupMenu1");
  int menusSeen = 0;
  QTimer closer;
  closer.setInterval(10);
  // The closer fires inside the menu's own event loop and closes each popup it finds, counting it,
  // so ShowButtonMenu returns once the menu is gone.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      ++menusSeen;
      popup->close();
    }
  });
  closer.start();
  EXPECT_TRUE(box->ShowButtonMenu(button, menu));
  // This call comes within 100 ms of the menu closing, so it is treated as the click that closed
  // the menu: nothing opens and menusSeen stays at 1.
  EXPECT_FALSE(box->ShowButtonMenu(button, menu));  // within 100 ms of closing
  EXPECT_EQ(menusSeen, 1);
  // Only one call is refused: after a refusal, the next call opens the menu even inside the 100
  // ms.
  EXPECT_TRUE(box->ShowButtonMenu(button, menu));  // the last call was forgotten
  QTest::qWait(120);  // past the 100 ms: time itself is what this waits for
  EXPECT_TRUE(box->ShowButtonMenu(button, menu));  // and later it opens again
  EXPECT_EQ(menusSeen, 3);
}

TEST_F(AboutFixture, TheSlideRefusesASecondDoubleClickWhileItRuns) {
  Make();
  box->show();
  auto* panel = Child<QWidget>("Panel1");
  auto* egg = Child<QWidget>("PanelEgg");
  // The double click starts the slide timer and shows the picture panel.
  box->Image1DblClick();
  ASSERT_TRUE(box->TimerEgg->isActive());
  EXPECT_GE(box->TimerEgg->interval(), 1);
  EXPECT_TRUE(egg->isVisible());
  // One tick, run by hand, puts the panel at x 53. The checks after the two extra double clicks
  // show that they neither restarted nor reversed the slide.
  box->TimerEggTimer();
  EXPECT_EQ(panel->x(), 53);
  box->ImageEggDblClick();  // ignored while sliding
  box->Image1DblClick();    // likewise
  EXPECT_EQ(panel->x(), 53);
  EXPECT_TRUE(egg->isVisible());
  // The slide ends by stopping its own timer once the panel has passed the window's right edge.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !box->TimerEgg->isActive(); }, 60000));
  EXPECT_FALSE(box->TimerEgg->isActive());
  EXPECT_GT(panel->x(), box->width());
  // Once the slide has finished, a double click on the picture hides it and puts the panel back at
  // x 48.
  box->ImageEggDblClick();
  EXPECT_FALSE(egg->isVisible());
  EXPECT_EQ(panel->x(), 48);
}

TEST_F(AboutFixture, OneTickDrawsOnlyTheRainLettersInItsGreens) {
  Make();
  // The grid is the frame size divided by the cell size, 8 by 12 pixels: 200 / 8 = 25 columns and
  // 120 / 12 = 10 rows.
  box->setFixedSize(200, 120);  // a small window: 25 by 10 cells
  box->show();
  // With the timer stopped, the tick run by hand below is the only one, so RainTick and the canvas
  // are known.
  box->tmTimer->stop();
  ASSERT_EQ(box->matrixWidth, box->frameGeometry().width() / 8);
  ASSERT_EQ(box->matrixHeight, box->frameGeometry().height() / 12);
  // There are two drops per column, and drop i lies in column i mod width. With 25 columns that
  // makes 50 drops, and drops 0 and 25 both fall in column 0.
  ASSERT_EQ(RainDrops.size(), static_cast<size_t>(2 * box->matrixWidth));
  for (size_t i = 0; i < RainDrops.size(); ++i) {
    EXPECT_EQ(RainDrops[i].column, static_cast<int>(i) % box->matrixWidth);
    EXPECT_TRUE(RainDrops[i].row >= 0 && RainDrops[i].row < box->matrixHeight);
    EXPECT_TRUE(RainDrops[i].speed >= 1 && RainDrops[i].speed <= 3);
    EXPECT_TRUE(RainDrops[i].brightness >= 0 && RainDrops[i].brightness <= 99);
  }
  // Give every drop a bright, known colour so each drawn cell shows.
  for (RainDrop& d : RainDrops) d.brightness = 90;
  const std::vector<RainDrop> before = RainDrops;
  box->tmTimerTimer();
  EXPECT_EQ(RainTick, 1);

  // Reference shapes of the three letters.
  std::vector<QImage> shapes;
  // Each letter is drawn in white with the box's own font and cell routine, so a lit canvas cell
  // has to match one of these shapes pixel for pixel.
  for (QChar ch : QStringLiteral("kes")) {
    QImage ref(8, 12, QImage::Format_RGB32);
    QPainter p(&ref);
    p.setFont(TAboutBox::RainFont());
    TAboutBox::DrawRainCell(p, QRect(0, 0, 8, 12), ch, Qt::white);
    p.end();
    shapes.push_back(ref);
  }
  // A pixel is lit when any of its red, green or blue bits are set; the mask 0xFFFFFF leaves out
  // alpha.
  auto mask = [](const QImage& img, int x0, int y0) {
    std::vector<bool> m;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 8; ++x) m.push_back((img.pixel(x0 + x, y0 + y) & 0xFFFFFF) != 0);
    return m;
  };
  std::vector<std::vector<bool>> letterMasks;
  for (const QImage& s : shapes) letterMasks.push_back(mask(s, 0, 0));

  const QImage canvas = box->outCanvas;
  std::set<int> greens;
  int litCells = 0;
  // The canvas is walked in whole 8 by 12 cells. A partial cell at the right or bottom edge is
  // skipped.
  for (int cy = 0; cy + 12 <= canvas.height(); cy += 12) {
    for (int cx = 0; cx + 8 <= canvas.width(); cx += 8) {
      const auto m = mask(canvas, cx, cy);
      if (std::none_of(m.begin(), m.end(), [](bool b) { return b; })) continue;
      ++litCells;
      // A lit cell must equal one letter's mask exactly, so a shifted, clipped or overlapping
      // glyph fails.
      EXPECT_TRUE(std::find(letterMasks.begin(), letterMasks.end(), m) != letterMasks.end())
          << "cell " << cx / 8 << "," << cy / 12 << " is no rain letter";
      for (int y = cy; y < cy + 12; ++y) {
        for (int x = cx; x < cx + 8; ++x) {
          const QColor c = canvas.pixelColor(x, y);
          if (c == Qt::black) continue;
          // Every non-black pixel is a tint of green in integer arithmetic. For example, green 229
          // requires red 229*150/255 = 134 and blue 229*100/255 = 89.
          EXPECT_EQ(c.red(), c.green() * 150 / 255) << x << "," << y;
          EXPECT_EQ(c.blue(), c.green() * 100 / 255) << x << "," << y;
          greens.insert(c.green());
        }
      }
    }
  }
  // With 50 drops, more lit cells than columns shows that trails are drawn as well as heads.
  EXPECT_GT(litCells, box->matrixWidth);
  // Head (brightness 90) and trail colours only.
  const int f = 90 * 255 / 100;
  std::set<int> allowed{f, f / 3};
  for (int g : greens) EXPECT_TRUE(allowed.count(g)) << g;
  for (const RainDrop& d : RainDrops) EXPECT_TRUE(RainCharacters.contains(d.last));
  // Drops moved by their speed (tick 0 moves all).
  for (size_t i = 0; i < RainDrops.size(); ++i) {
    // Every drop moves exactly one row on tick 0. A drop wraps to row 0 only past height + 1, so
    // here the drop at row 9 goes to 10.
    const int expected = before[i].row + 1 > box->matrixHeight + 1 ? 0 : before[i].row + 1;
    EXPECT_EQ(RainDrops[i].row, expected);
  }

  // The rain reaches the window only through a tick; any other repaint is black.
  const QImage afterTick = box->grab().toImage();
  bool anyGreen = false;
  for (int y = 0; y < afterTick.height() && !anyGreen; ++y)
    for (int x = 0; x < 40 && !anyGreen; ++x) anyGreen = afterTick.pixelColor(x, y).green() > 0;
  EXPECT_TRUE(anyGreen);
  const QImage repaint = box->grab(QRect(0, 0, 40, box->height())).toImage();
  for (int y = 0; y < repaint.height(); ++y)
    for (int x = 0; x < repaint.width(); ++x) ASSERT_EQ(repaint.pixelColor(x, y), QColor(Qt::black)) << x << "," << y;
}

TEST_F(AboutFixture, ResizingResetsTheGrid) {
  Make();
  box->show();
  box->setFixedSize(800, 600);
  // The resize reaches the box through events, so the grid is awaited rather than read at once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return box->matrixWidth == box->frameGeometry().width() / 8; }, 60000));
  EXPECT_EQ(box->matrixWidth, box->frameGeometry().width() / 8);
  EXPECT_EQ(RainDrops.size(), static_cast<size_t>(2 * box->matrixWidth));
  // 24000 / 8 = 3000 columns would want 6000 drops; the count stops at 5000.
  box->setFixedSize(24000, 200);  // 3000 columns would want 6000 drops
  EXPECT_TRUE(QTest::qWaitFor([&] { return RainDrops.size() == 5000u; }, 60000));
  EXPECT_EQ(RainDrops.size(), 5000u);
}

#include "about_box_test.moc"
