/*
 * Scores two pictures by the peak signal-to-noise ratio of their colours after both are composited
 * over white, summing squared differences over red, green and blue.
 */
#include "raster/fidelity.h"

#include <cmath>
#include <cstdint>
#include <limits>

std::optional<double> PsnrOnWhite(const QImage& a, const QImage& b) {
  if (a.isNull() || b.isNull() || a.size() != b.size()) return std::nullopt;
  // Premultiplied, a channel on white is c + (255 - alpha): exact, no division.
  const QImage pa = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage pb = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  std::uint64_t sum = 0;
  for (int y = 0; y < pa.height(); ++y) {
    const auto* ra = reinterpret_cast<const QRgb*>(pa.constScanLine(y));
    const auto* rb = reinterpret_cast<const QRgb*>(pb.constScanLine(y));
    for (int x = 0; x < pa.width(); ++x) {
      const int wa = 255 - qAlpha(ra[x]), wb = 255 - qAlpha(rb[x]);
      const int dr = (qRed(ra[x]) + wa) - (qRed(rb[x]) + wb);
      const int dg = (qGreen(ra[x]) + wa) - (qGreen(rb[x]) + wb);
      const int db = (qBlue(ra[x]) + wa) - (qBlue(rb[x]) + wb);
      // One pixel adds at most 3 * 255^2 = 195075, which fits an int; the 64-bit sum keeps large
      // pictures from overflowing.
      sum += static_cast<std::uint64_t>(dr * dr + dg * dg + db * db);
    }
  }
  // A zero error would divide by zero in the ratio below, so identical-looking pictures return
  // infinity directly.
  if (sum == 0) return std::numeric_limits<double>::infinity();
  const double mse = static_cast<double>(sum) / (3.0 * pa.width() * pa.height());
  // A mean squared difference of 1 gives 10 log10(65025), about 48.1 dB.
  return 10.0 * std::log10(255.0 * 255.0 / mse);
}
