// Output size rules of the rasterizer: a drawing's intrinsic size and the
// list of pixel sizes a batch makes for it. Pure functions over plain values.
#pragma once

#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <optional>

// Rounds to the nearest integer, halves to the even neighbour (12.5 -> 12,
// 13.5 -> 14). Values beyond the int range saturate.
int RoundHalfEven(double value);

// Intrinsic size of the SVG file at Path in whole pixels, at 90 dots per
// inch: the root's width and height; when either is missing, relative or not
// positive, the viewBox size (both sides > 0); else 0 x 0. Never fails: an
// unreadable or unparsable file gives 0 x 0.
QSize DrawingSize(const QString& path);

// The size controls as plain values, filled by the window, the settings and
// glyphora-cli alike. A default value is a fresh start: 512 x 512 pixels.
struct SizeSettings {
  bool widthPercent = false;                   // width unit "Percent" (else "Pixels")
  bool heightPercent = false;                  // height unit "Percent" (else "Pixels")
  QString widthText = QStringLiteral("512");   // the width field's text
  QString heightText = QStringLiteral("512");  // the height field's text
  // The size list when it is in use (visible): rows of (width text, height
  // text) exactly as added. Unset: the two fields are used.
  std::optional<QList<QPair<QString, QString>>> listRows;
};

// Reads a field or row text as an integer; Fallback for anything that is not
// one (empty, "-", letters, out of range).
int SizeTextToInt(const QString& text, int fallback);

// Pixel sizes to make for one drawing, in order: one per list row when the
// list is in use (non-integer texts count as 100), else the two fields
// (non-integer texts count as 0). Percent sides are intrinsic x number / 100
// rounded halves-to-even. Sizes of 0 or less pass through unchanged; the
// renderer refuses them with a message.
QList<QSize> OutputSizes(const SizeSettings& settings, QSize intrinsic);

// True when OutputSizes needs the intrinsic size (a side is in percent).
bool SizesNeedIntrinsic(const SizeSettings& settings);
