// How faithful one picture is to another: the peak signal-to-noise ratio of
// their colours as they look on white paper. The Vectorize preview reports
// it for a trace rendered back against its input.
#pragma once

#include <QImage>
#include <optional>

// PSNR in decibels of B against A, both laid on opaque white first (alpha
// composited over white), over the red, green and blue values of every pixel:
// 10 log10(255^2 / mean squared difference). Pictures that look the same on
// white give +infinity. Nothing when the sizes differ or either is empty.
std::optional<double> PsnrOnWhite(const QImage& a, const QImage& b);
