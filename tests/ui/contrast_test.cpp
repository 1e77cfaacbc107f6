// Contrast of the palette roles the window draws text, selections and the
// focus ring with (a table over the desktop palettes we meet), and the focus
// ring itself, probed pixel by pixel.
#include "ui/contrast.h"
#include "ui/focus_ring.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTableView>
#include <QTest>

#include <memory>


namespace {
// Qt's own palette of the Fusion style; the style object goes with it.
QPalette FusionPalette() {
  const std::unique_ptr<QStyle> style(QStyleFactory::create(QStringLiteral("Fusion")));
  return style->standardPalette();
}
}  // namespace

namespace {

TEST(Contrast, RatiosAsTheGuidelinesCount) {
  EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
  // The selection of Qt's own palette: white on #308cc6 falls short.
  EXPECT_NEAR(ContrastRatio(Qt::white, QColor(0x30, 0x8c, 0xc6)), 3.69, 0.01);
  // Half-transparent black on white shows as mid-grey.
  EXPECT_NEAR(ContrastRatio(QColor(0, 0, 0, 128), Qt::white), ContrastRatio(QColor(127, 127, 127), Qt::white), 0.05);
}

// The colour button's ink: the better of black and white, by contrast; by
// lightness alone white was written on bright green (1.4:1).
TEST(Contrast, InkOnAColourReadsBest) {
  for (const QColor ground : {QColor(0, 255, 0), QColor(255, 255, 0), QColor(0, 0, 255), QColor(128, 128, 128),
                              QColor(255, 0, 0), QColor(255, 255, 255), QColor(0, 0, 0), QColor(0x30, 0x8c, 0xc6)}) {
    SCOPED_TRACE(ground.name().toStdString());
    const QColor ink = ReadableInkOn(ground);
    const QColor other = ink == QColor(Qt::black) ? QColor(Qt::white) : QColor(Qt::black);
    EXPECT_GE(ContrastRatio(ink, ground), ContrastRatio(other, ground));
    EXPECT_GE(ContrastRatio(ink, ground), kTextContrast);
  }
}

// The desktops' palettes: Qt's own (Fusion, what the window gets without a
// desktop theme), a dark one, and a light one with a pale selection.
QPalette DarkPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(53, 53, 53));
  p.setColor(QPalette::WindowText, Qt::white);
  p.setColor(QPalette::Base, QColor(35, 35, 35));
  p.setColor(QPalette::Text, Qt::white);
  p.setColor(QPalette::Button, QColor(53, 53, 53));
  p.setColor(QPalette::ButtonText, Qt::white);
  p.setColor(QPalette::Highlight, QColor(42, 130, 218));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 80));
  p.setColor(QPalette::ToolTipBase, QColor(25, 25, 25));
  p.setColor(QPalette::ToolTipText, Qt::white);
  return p;
}

QPalette PaleSelectionPalette() {
  QPalette p = FusionPalette();
  p.setColor(QPalette::Highlight, QColor(173, 216, 230));
  p.setColor(QPalette::HighlightedText, Qt::black);
  return p;
}

struct Pair {
  const char* what;
  QPalette::ColorRole ink;
  QPalette::ColorRole ground;
  double minimum;
};

const Pair kPairs[] = {
    {"text in fields", QPalette::Text, QPalette::Base, kTextContrast},
    {"captions", QPalette::WindowText, QPalette::Window, kTextContrast},
    {"button captions", QPalette::ButtonText, QPalette::Button, kTextContrast},
    {"selected rows, menu items and list entries", QPalette::HighlightedText, QPalette::Highlight, kTextContrast},
    {"placeholder in a field", QPalette::PlaceholderText, QPalette::Base, kTextContrast},
    {"placeholder in a preview", QPalette::PlaceholderText, QPalette::Window, kTextContrast},
    {"tooltips", QPalette::ToolTipText, QPalette::ToolTipBase, kTextContrast},
};

TEST(Contrast, EveryTextAndTheFocusRingReadOnEachPalette) {
  const struct {
    const char* name;
    QPalette palette;
  } palettes[] = {{"Fusion", FusionPalette()},
                  {"dark", DarkPalette()},
                  {"pale selection", PaleSelectionPalette()}};
  for (const auto& [name, given] : palettes) {
    SCOPED_TRACE(name);
    const QPalette p = WithReadableContrast(given);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      for (const Pair& pair : kPairs) {
        SCOPED_TRACE(pair.what);
        EXPECT_GE(ContrastRatio(p.color(group, pair.ink), p.color(group, pair.ground)), pair.minimum)
            << p.color(group, pair.ink).name(QColor::HexArgb).toStdString() << " on "
            << p.color(group, pair.ground).name().toStdString();
      }
    }
    const QColor ring = FocusRingColour(p);
    for (QPalette::ColorRole around : {QPalette::Window, QPalette::Base, QPalette::Button}) {
      SCOPED_TRACE(around);
      EXPECT_GE(ContrastRatio(ring, p.color(QPalette::Active, around)), kFocusContrast);
    }
    // What passed keeps its colour: the desktop's look stays its own.
    for (QPalette::ColorRole kept : {QPalette::Window, QPalette::Base, QPalette::Text, QPalette::WindowText})
      EXPECT_EQ(p.color(QPalette::Active, kept), given.color(QPalette::Active, kept));
  }
}

// The ring follows the focus, two pixels wide in the ring's colour over the
// control's edge, also on a list without rows (which shows no focus itself);
// inside its edge where the control asks.
TEST(FocusRing, FollowsTheFocusAndShowsOnAnEmptyList) {
  QApplication::setPalette(WithReadableContrast(FusionPalette()));
  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  layout->setContentsMargins(10, 10, 10, 10);
  auto* edit = new QLineEdit(&window);
  auto* list = new QTableView(&window);
  auto* button = new QPushButton(QStringLiteral("Go"), &window);
  button->setProperty(kFocusRingInset, 3);
  for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(list), static_cast<QWidget*>(button)})
    layout->addWidget(w);
  window.resize(400, 120);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  TFocusRing ring(&window);
  const QColor colour = FocusRingColour(QApplication::palette());

  const struct {
    QWidget* control;
    int inset;
  } rows[] = {{edit, 0}, {list, 0}, {button, 3}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.control->metaObject()->className());
    r.control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ring.Target() == r.control; }, 5000));
    ASSERT_NE(ring.Ring(), nullptr);
    EXPECT_TRUE(ring.Ring()->isVisible());
    const QRect edge = r.control->geometry().adjusted(r.inset, r.inset, -r.inset, -r.inset);
    EXPECT_EQ(ring.Ring()->geometry(), edge);
    const QImage shot = window.grab().toImage();
    const int midY = edge.center().y();
    for (int dx : {0, 1}) {
      EXPECT_EQ(shot.pixelColor(edge.left() + dx, midY).rgb(), colour.rgb()) << dx;
      EXPECT_EQ(shot.pixelColor(edge.right() - dx, midY).rgb(), colour.rgb()) << dx;
    }
    // The third pixel in is the control's own again.
    EXPECT_NE(shot.pixelColor(edge.left() + kFocusRingWidth + 2, midY).rgb(), colour.rgb());
  }
  // Focus gone from the window's controls: no ring left behind.
  button->clearFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ring.Target() == nullptr; }, 5000));
  EXPECT_FALSE(ring.Ring()->isVisible());
}

}  // namespace
