// The fidelity of a picture to another: PSNR of both laid on white.
#include "raster/fidelity.h"

#include <gtest/gtest.h>
#include <QImage>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// W x H of one colour (straight ARGB), with pixel (0, 0) set to First when given.
QImage Filled(int w, int h, QRgb colour, std::optional<QRgb> first = std::nullopt) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(colour);
  if (first) image.setPixel(0, 0, *first);
  return image;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

TEST(PsnrOnWhite, ComparesColoursAsTheyLookOnWhite) {
  const struct {
    const char* what;
    QImage a, b;
    double expected;
  } rows[] = {
      {"the same picture", Filled(3, 2, qRgb(10, 200, 30)), Filled(3, 2, qRgb(10, 200, 30)), kInf},
      // Nothing drawn looks like the paper itself.
      {"transparent against white", Filled(2, 2, qRgba(0, 0, 0, 0)), Filled(2, 2, qRgb(255, 255, 255)), kInf},
      // Half-covering black on white is the grey of the other.
      {"half black against grey", Filled(1, 1, qRgba(0, 0, 0, 128)), Filled(1, 1, qRgb(127, 127, 127)), kInf},
      {"black against white", Filled(1, 1, qRgb(0, 0, 0)), Filled(1, 1, qRgb(255, 255, 255)), 0.0},
      // One of four pixels 10 off in red: MSE = 100 / 12.
      {"one channel of one pixel", Filled(2, 2, qRgb(50, 50, 50)), Filled(2, 2, qRgb(50, 50, 50), qRgb(60, 50, 50)),
       10 * std::log10(65025.0 / (100.0 / 12.0))},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::optional<double> psnr = PsnrOnWhite(r.a, r.b);
    ASSERT_TRUE(psnr.has_value());
    if (std::isinf(r.expected))
      EXPECT_TRUE(std::isinf(*psnr)) << *psnr;
    else
      EXPECT_NEAR(*psnr, r.expected, 1e-9);
    // The measure is symmetric.
    EXPECT_EQ(PsnrOnWhite(r.b, r.a), psnr);
  }
}

TEST(PsnrOnWhite, NothingForPicturesThatCannotBeCompared) {
  EXPECT_FALSE(PsnrOnWhite(Filled(2, 2, 0), Filled(2, 3, 0)));
  EXPECT_FALSE(PsnrOnWhite(QImage(), QImage()));
  EXPECT_FALSE(PsnrOnWhite(Filled(1, 1, 0), QImage()));
}
