// Contrast of colours as the accessibility guidelines measure it (WCAG 2:
// relative luminance, ratio (L1 + 0.05) / (L2 + 0.05) from 1 to 21), and the
// window's palette made readable by it: text at least 4.5:1 on its ground,
// the focus indicator at least 3:1 on what surrounds it.
#pragma once

#include <QColor>
#include <QPalette>

inline constexpr double kTextContrast = 4.5;
inline constexpr double kFocusContrast = 3.0;

// Relative luminance of an opaque colour, 0 (black) to 1 (white).
double RelativeLuminance(const QColor& colour);
// From 1 (the same) to 21 (black on white); order does not matter. A
// translucent foreground counts as drawn over the background.
double ContrastRatio(const QColor& foreground, const QColor& background);
// Black or white, whichever reads better on background.
QColor ReadableInkOn(const QColor& background);

// The palette with every pair of text and ground that falls short made
// readable (the selection's ground darkened or lightened, placeholder texts
// moved towards the text colour); pairs that pass keep their colours, so a
// desktop's own palette, dark or light, stays itself. Disabled texts are
// left as they are (no contrast is asked of them).
QPalette WithReadableContrast(QPalette palette);
// The colour of the focus indicator: the selection's ground where it stands
// out from the window, the fields and the buttons, else the text colour.
QColor FocusRingColour(const QPalette& palette);
