// The memory budget: the figure a picture is checked with from its header against
// the tracer's measured peak, and pictures over the budget traced scaled down.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <cairo.h>
#include <gtest/gtest.h>
#include <librsvg/rsvg.h>

#include "image.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct TraceRun {
  int exitCode = -1;
  long peakKb = 0;  // the process's peak resident size
  std::string out, err;
};

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Writes RGB pixels as a PNG (by ImageMagick).
void savePng(const fs::path& path, int w, int h, const std::function<void(int, int, std::uint8_t*)>& pixel) {
  const fs::path raw = path.string() + ".rgb";
  {
    std::ofstream out(raw, std::ios::binary);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) pixel(x, y, row.data() + x * 3);
      out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
    }
  }
  const std::string cmd = "convert -size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 'rgb:" +
                          raw.string() + "' 'png24:" + path.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  fs::remove(raw);
}

class MemoryBudgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vtracer-memory-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the tracer and reads its peak resident size from the kernel's account of it.
  TraceRun trace(const fs::path& in, const std::vector<std::string>& options) {
    std::vector<std::string> args = {VTRACER_EXE, "-i", in.string(), "-o", (dir / "out.svg").string()};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const fs::path outFile = dir / "stdout.txt", errFile = dir / "stderr.txt";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    TraceRun r;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    EXPECT_GT(pid, 0);
    if (pid <= 0) return r;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.peakKb = usage.ru_maxrss;
    r.out = readText(outFile);
    r.err = readText(errFile);
    return r;
  }

  fs::path dir;
};

// ---- the figure the budget check uses, against the peak measured ----

struct PeakCase {
  std::string name;
  std::string picture;  // noise, checkerboard, photo
  std::vector<std::string> options;
  std::uint64_t bytesPerPixel;  // the figure the tracer checks these options with
  friend void PrintTo(const PeakCase& c, std::ostream* os) { *os << c.name; }
};

class MeasuredPeakTest : public MemoryBudgetTest, public ::testing::WithParamInterface<PeakCase> {};

// The costliest pictures there are for the clusterings (every pixel its own region:
// noise, a one-pixel checkerboard) and a photo-like one, at 1.2 megapixels: with the
// budget set just large enough for the check to let them through, the tracer's peak
// above that of tracing one pixel stays within the budget; just below, they are refused.
TEST_P(MeasuredPeakTest, StaysWithinTheBudgetTheCheckAllows) {
#if defined(GLYPHORA_SANITIZED)
  GTEST_SKIP() << "the sanitizer's allocator adds its own bytes to every block: peaks are measured without it";
#endif
  const PeakCase& c = GetParam();
  constexpr int w = 1200, h = 1000;
  const fs::path in = dir / (c.picture + ".png");
  std::mt19937 random(7);
  savePng(in, w, h, [&](int x, int y, std::uint8_t* p) {
    if (c.picture == "noise") {
      for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(random() & 255);
    } else if (c.picture == "checkerboard") {
      p[0] = p[1] = p[2] = (x + y) % 2 ? 0 : 255;
    } else {
      const int noise = static_cast<int>(random() % 9) - 4;
      p[0] = static_cast<std::uint8_t>(std::clamp(x / 5 + noise, 0, 255));
      p[1] = static_cast<std::uint8_t>(std::clamp(y / 4 - noise, 0, 255));
      p[2] = static_cast<std::uint8_t>(std::clamp(128 + static_cast<int>(60 * std::sin(x / 40.0 + y / 70.0)), 0, 255));
    }
  });
  const fs::path one = dir / "one.png";
  savePng(one, 1, 1, [](int, int, std::uint8_t* p) { p[0] = p[1] = p[2] = 90; });
  const TraceRun base = trace(one, c.options);
  ASSERT_EQ(base.exitCode, 0) << base.err;

  const std::uint64_t need = static_cast<std::uint64_t>(w) * h * c.bytesPerPixel;
  const long budgetMb = static_cast<long>((need + (1u << 20) - 1) >> 20);
  std::vector<std::string> options = c.options;
  options.insert(options.end(), {"--max-memory", std::to_string(budgetMb)});
  const TraceRun r = trace(in, options);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const double usedBytes = (r.peakKb - base.peakKb) * 1024.0;
  EXPECT_LE(usedBytes, static_cast<double>(budgetMb) * (1 << 20))
      << c.name << ": " << usedBytes / (w * h) << " bytes a pixel";

  options = c.options;
  options.insert(options.end(), {"--max-memory", std::to_string(budgetMb - 1)});
  const TraceRun refused = trace(in, options);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("too large for the memory budget"), std::string::npos) << refused.err;
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, MeasuredPeakTest,
    ::testing::Values(PeakCase{"noise_default", "noise", {}, vtracer::kTraceBytesPerPixel},
                      PeakCase{"noise_auto", "noise", {"--preset", "auto"}, vtracer::kTraceBytesPerPixel},
                      PeakCase{"noise_watershed", "noise", {"--clustering", "watershed"}, vtracer::kTraceBytesPerPixel},
                      PeakCase{"noise_pixel", "noise", {"--mode", "pixel"}, vtracer::kTraceBytesPerPixel},
                      PeakCase{"noise_bw", "noise", {"--preset", "bw"}, vtracer::kBlackWhiteBytesPerPixel},
                      PeakCase{"checkerboard_default", "checkerboard", {}, vtracer::kTraceBytesPerPixel},
                      PeakCase{"checkerboard_photo", "checkerboard", {"--preset", "photo"}, vtracer::kTraceBytesPerPixel},
                      PeakCase{"checkerboard_bw", "checkerboard", {"--clustering", "bw"}, vtracer::kBlackWhiteBytesPerPixel},
                      PeakCase{"photo_auto", "photo", {"--preset", "auto"}, vtracer::kTraceBytesPerPixel},
                      PeakCase{"photo_default", "photo", {}, vtracer::kTraceBytesPerPixel}),
    [](const auto& info) { return info.param.name; });

// ---- a picture over the budget, scaled down when allowed ----

TEST_F(MemoryBudgetTest, ScaledDownToFitOnlyWhenAllowedAndDrawnAtItsOwnSize) {
  constexpr int w = 900, h = 600;
  const fs::path in = dir / "shapes.png";
  // A blue disc and an orange bar on white: large flat shapes a smaller trace keeps.
  savePng(in, w, h, [](int x, int y, std::uint8_t* p) {
    p[0] = p[1] = p[2] = 255;
    if (std::hypot(x - 300, y - 280) < 200) p[0] = 30, p[1] = 80, p[2] = 200;
    if (y > 480 && y < 560 && x > 100 && x < 800) p[0] = 250, p[1] = 140, p[2] = 20;
  });
  // 8 MB holds the tracing of 209715 pixels, not of 540000.
  const TraceRun refused = trace(in, {"--max-memory", "8"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("--downscale-to-budget"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(dir / "out.svg"));

  const TraceRun r = trace(in, {"--max-memory", "8", "--downscale-to-budget"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("vtracer: scaled down from 900x600 to 560x373 pixels to fit the memory budget of 8 MB"),
            std::string::npos)
      << r.out;
  const std::string svg = readText(dir / "out.svg");
  EXPECT_NE(svg.find("width=\"900\" height=\"600\" viewBox=\"0 0 900 600\""), std::string::npos)
      << svg.substr(0, 200);

  // Drawn back at the picture's size, it covers the picture: the disc's centre, the
  // bar, the paper, and the disc's right edge within two pixels of where it was.
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_file((dir / "out.svg").c_str(), &error);
  ASSERT_NE(handle, nullptr);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  RsvgRectangle viewport{0, 0, w, h};
  ASSERT_TRUE(rsvg_handle_render_document(handle, cr, &viewport, &error));
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  auto blue = [&](int x, int y) { return data[y * stride + x * 4] > 150 && data[y * stride + x * 4 + 2] < 100; };
  auto red = [&](int x, int y) { return static_cast<int>(data[y * stride + x * 4 + 2]); };
  EXPECT_TRUE(blue(300, 280));
  EXPECT_GT(red(450, 520), 200);
  EXPECT_GT(red(850, 50), 240);
  EXPECT_TRUE(blue(497, 280));
  EXPECT_FALSE(blue(503, 280));
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  g_object_unref(handle);
}

// A quick look at a large picture: traced from a copy of at most --max-pixels pixels,
// said on standard output, drawn at the picture's own size; a smaller picture is
// traced whole; a bound out of range is a usage error.
TEST_F(MemoryBudgetTest, MaxPixelsTracesAScaledCopyAtThePicturesSize) {
  const fs::path in = dir / "wide.png";
  savePng(in, 1000, 400, [](int x, int, std::uint8_t* p) {
    p[0] = x < 500 ? 200 : 20, p[1] = 60, p[2] = x < 500 ? 40 : 220;
  });
  const TraceRun r = trace(in, {"--max-pixels", "100000"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("vtracer: scaled down from 1000x400 to 500x200 pixels for a preview of at most 100000 pixels"),
            std::string::npos)
      << r.out;
  const std::string svg = readText(dir / "out.svg");
  EXPECT_NE(svg.find("width=\"1000\" height=\"400\" viewBox=\"0 0 1000 400\""), std::string::npos)
      << svg.substr(0, 200);
  EXPECT_NE(svg.find("scale(2 2)"), std::string::npos) << svg.substr(0, 300);

  const TraceRun whole = trace(in, {"--max-pixels", "400000"});
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  EXPECT_EQ(whole.out.find("scaled down"), std::string::npos) << whole.out;
  for (const char* bad : {"0", "100000001", "-5", "1e6", ""}) {
    const TraceRun refused = trace(in, {"--max-pixels", bad});
    EXPECT_EQ(refused.exitCode, 2) << bad;
    EXPECT_NE(refused.err.find("--max-pixels"), std::string::npos) << refused.err;
  }
}

}  // namespace

// The scaled copy: each new pixel is the mean of the area of old pixels it covers
// (a pixel split between two new ones counts by its share in each), weighted by
// opacity, so a clear pixel lends no colour to an opaque neighbour.
TEST(ScaledCopyTest, EachPixelIsTheMeanOfTheAreaItCovers) {
  struct Row {
    const char* what;
    int width, height;
    std::vector<std::uint8_t> rgba;
    std::uint64_t pixels;  // the budget, in pixels
    int newWidth, newHeight;
    std::vector<std::uint8_t> expected;
  };
  const std::vector<Row> rows = {
      {"2x2 blocks halve exactly", 4, 2,
       {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255,
        255, 0, 0, 255, 255, 0, 0, 255, 200, 100, 0, 255, 200, 100, 0, 255},
       2, 2, 1, {255, 0, 0, 255, 100, 50, 0, 255}},
      // 3 pixels onto 2: the middle one counts half in each, the outer ones whole.
      {"a pixel shared by two", 3, 1, {0, 0, 0, 255, 150, 90, 30, 255, 255, 255, 255, 255}, 2, 2, 1,
       {50, 30, 10, 255, 220, 200, 180, 255}},
      {"clear lends no colour", 2, 1, {255, 0, 0, 255, 0, 255, 0, 0}, 1, 1, 1, {255, 0, 0, 128}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    vtracer::Image img;
    img.width = r.width, img.height = r.height, img.rgba = r.rgba;
    const vtracer::Image out = vtracer::scaledToBudget(std::move(img), vtracer::MemoryBudget{r.pixels, 1, true});
    ASSERT_EQ(out.width, r.newWidth);
    ASSERT_EQ(out.height, r.newHeight);
    EXPECT_EQ(out.rgba, r.expected);
  }
}
