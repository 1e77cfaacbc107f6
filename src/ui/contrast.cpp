#include "ui/contrast.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

double Channel(int value) {
  const double c = value / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Foreground over background, as it shows.
QColor Over(const QColor& foreground, const QColor& background) {
  const double a = foreground.alphaF();
  if (a >= 1.0) return foreground;
  auto mix = [a](int f, int b) { return static_cast<int>(std::lround(f * a + b * (1.0 - a))); };
  return QColor(mix(foreground.red(), background.red()), mix(foreground.green(), background.green()),
                mix(foreground.blue(), background.blue()));
}

QColor Mix(const QColor& from, const QColor& to, double t) {
  auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
  return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
}

double WorstContrast(const QColor& foreground, std::initializer_list<QColor> grounds) {
  double worst = 21.0;
  for (const QColor& g : grounds) worst = std::min(worst, ContrastRatio(foreground, g));
  return worst;
}

// The ground moved towards black or white (whichever helps the ink) until the
// ink reads on it; a little beyond the bare minimum, against rounding.
QColor GroundFor(const QColor& ground, const QColor& ink, double minimum) {
  if (ContrastRatio(ink, ground) >= minimum) return ground;
  const QColor away = RelativeLuminance(ink) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
  for (int step = 1; step <= 100; ++step) {
    const QColor c = Mix(ground, away, step / 100.0);
    if (ContrastRatio(ink, c) >= minimum + 0.1) return c;
  }
  return away;
}

// The ink moved towards target (the text colour) until it reads on every ground.
QColor InkFor(const QColor& ink, const QColor& target, std::initializer_list<QColor> grounds, double minimum) {
  if (WorstContrast(ink, grounds) >= minimum) return ink;
  for (int step = 1; step <= 100; ++step) {
    const QColor c = Mix(ink, target, step / 100.0);
    if (WorstContrast(c, grounds) >= minimum + 0.1) return c;
  }
  return target;
}

}  // namespace

double RelativeLuminance(const QColor& colour) {
  const QColor c = colour.toRgb();
  return 0.2126 * Channel(c.red()) + 0.7152 * Channel(c.green()) + 0.0722 * Channel(c.blue());
}

double ContrastRatio(const QColor& foreground, const QColor& background) {
  const double a = RelativeLuminance(Over(foreground, background));
  const double b = RelativeLuminance(background);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor ReadableInkOn(const QColor& background) {
  const QColor black(Qt::black), white(Qt::white);
  return ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
}

QPalette WithReadableContrast(QPalette p) {
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    auto colour = [&](QPalette::ColorRole role) { return p.color(group, role); };
    // Selected rows, menu items and list entries: the selection's ground.
    p.setColor(group, QPalette::Highlight,
               GroundFor(colour(QPalette::Highlight), colour(QPalette::HighlightedText), kTextContrast));
    // Hints in empty fields and in the previews, on fields and on the window.
    const QColor placeholder = Over(colour(QPalette::PlaceholderText), colour(QPalette::Base));
    p.setColor(
        group, QPalette::PlaceholderText,
        InkFor(placeholder, colour(QPalette::Text), {colour(QPalette::Base), colour(QPalette::Window)}, kTextContrast));
    // The ordinary pairs pass on every usual palette; should one not, its
    // ground gives way.
    for (auto [ink, ground] : {std::pair{QPalette::Text, QPalette::Base},
                               {QPalette::WindowText, QPalette::Window},
                               {QPalette::ButtonText, QPalette::Button},
                               {QPalette::ToolTipText, QPalette::ToolTipBase}}) {
      p.setColor(group, ground, GroundFor(colour(ground), colour(ink), kTextContrast));
    }
  }
  return p;
}

QColor FocusRingColour(const QPalette& p) {
  const QColor highlight = p.color(QPalette::Active, QPalette::Highlight);
  const auto grounds = {p.color(QPalette::Active, QPalette::Window), p.color(QPalette::Active, QPalette::Base),
                        p.color(QPalette::Active, QPalette::Button)};
  if (WorstContrast(highlight, grounds) >= kFocusContrast) return highlight;
  return p.color(QPalette::Active, QPalette::WindowText);
}
