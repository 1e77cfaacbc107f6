// The vtracer program, run as a real process; its drawings are rasterised back with librsvg.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <cairo.h>
#include <gtest/gtest.h>
#include <librsvg/rsvg.h>

#include "image.h"

extern char** environ;

namespace fs = std::filesystem;
using vtracer::Image;

namespace {

struct Rgba {
  std::uint8_t r, g, b, a;
};

Image makeImage(int w, int h, const std::function<Rgba(int, int)>& f) {
  Image img;
  img.width = w, img.height = h;
  img.rgba.resize(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgba c = f(x, y);
      std::uint8_t* p = img.rgba.data() + (static_cast<std::size_t>(y) * w + x) * 4;
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  return img;
}

// Writes a PAM file; ImageMagick turns it into the other formats.
void writePam(const Image& img, const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P7\nWIDTH " << img.width << "\nHEIGHT " << img.height
      << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  out.write(reinterpret_cast<const char*>(img.rgba.data()), static_cast<std::streamsize>(img.rgba.size()));
}

struct RunResult {
  int exitCode = -1;
  std::string err;
  std::string out;
};

pid_t spawn(const std::vector<std::string>& args, const fs::path& errFile, const fs::path& outFile = "/dev/null") {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

int waitExit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Rasterises an SVG at the given size; straight RGBA.
Image rasterise(const fs::path& svg, int w, int h) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_file(svg.c_str(), &error);
  EXPECT_NE(handle, nullptr) << (error ? error->message : "");
  Image img;
  img.width = w, img.height = h;
  img.rgba.assign(static_cast<std::size_t>(w) * h * 4, 0);
  if (!handle) return img;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  RsvgRectangle viewport{0, 0, static_cast<double>(w), static_cast<double>(h)};
  EXPECT_TRUE(rsvg_handle_render_document(handle, cr, &viewport, &error));
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t px = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
      const int a = static_cast<int>(px >> 24);
      std::uint8_t* o = img.rgba.data() + (static_cast<std::size_t>(y) * w + x) * 4;
      auto un = [&](int v) { return static_cast<std::uint8_t>(a ? std::min(255, (v * 255 + a / 2) / a) : 0); };
      o[0] = un((px >> 16) & 255), o[1] = un((px >> 8) & 255), o[2] = un(px & 255), o[3] = static_cast<std::uint8_t>(a);
    }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  return img;
}

// Colour on white, so transparent and white compare equal.
std::array<double, 3> onWhite(const Image& img, int x, int y) {
  const std::uint8_t* p = img.pixel(x, y);
  const double a = p[3] / 255.0;
  return {p[0] * a + 255 * (1 - a), p[1] * a + 255 * (1 - a), p[2] * a + 255 * (1 - a)};
}

double meanAbsDiff(const Image& a, const Image& b) {
  double sum = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      auto p = onWhite(a, x, y), q = onWhite(b, x, y);
      for (int c = 0; c < 3; ++c) sum += std::abs(p[c] - q[c]);
    }
  return sum / (3.0 * a.width * a.height);
}

// The colours of the layers, filled or stroked.
std::set<std::string> fills(const std::string& svg) {
  std::set<std::string> out;
  std::regex re("(?:fill|stroke)=\"(#[0-9a-f]+)\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it)
    out.insert((*it)[1]);
  return out;
}

int pathCount(const std::string& svg) {
  int n = 0;
  for (std::size_t p = svg.find("<path"); p != std::string::npos; p = svg.find("<path", p + 1)) ++n;
  return n;
}

Rgba hex(const std::string& s) {
  unsigned v = 0;
  std::sscanf(s.c_str() + 1, "%x", &v);
  if (s.size() == 4)
    return {static_cast<std::uint8_t>(((v >> 8) & 15) * 17), static_cast<std::uint8_t>(((v >> 4) & 15) * 17),
            static_cast<std::uint8_t>((v & 15) * 17), 255};
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v), 255};
}

// 64x64: red field with a blue square from 16 to 47.
Image twoColourSquare() {
  return makeImage(64, 64, [](int x, int y) {
    const bool in = x >= 16 && x < 48 && y >= 16 && y < 48;
    return in ? Rgba{20, 40, 200, 255} : Rgba{220, 30, 30, 255};
  });
}

class VtracerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vtracer-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }

  RunResult run(std::vector<std::string> args) {
    args.insert(args.begin(), VTRACER_EXE);
    const fs::path errFile = dir / "stderr.txt", outFile = dir / "stdout.txt";
    const pid_t pid = spawn(args, errFile, outFile);
    EXPECT_GT(pid, 0);
    RunResult r;
    r.exitCode = waitExit(pid);
    r.err = readText(errFile);
    r.out = readText(outFile);
    fs::remove(errFile);
    fs::remove(outFile);
    return r;
  }

  // Writes the picture as PNG (or another format ImageMagick knows) and returns its path.
  fs::path save(const Image& img, const std::string& name, const std::string& format = "png") {
    const fs::path pam = dir / (name + ".pam");
    writePam(img, pam);
    const fs::path out = dir / name;
    // The last word of `format` is ImageMagick's format name; any words before it are options.
    const std::string cmd = "convert '" + pam.string() + "' " + format + ":'" + out.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    fs::remove(pam);
    return out;
  }

  // Traces `input` with the options and returns the SVG text (empty on failure).
  std::string trace(const fs::path& input, const std::vector<std::string>& options, const fs::path& svg) {
    std::vector<std::string> args = {"-i", input.string(), "-o", svg.string()};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult r = run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return readText(svg);
  }

  std::vector<fs::path> filesInDir() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
    return out;
  }

  fs::path dir;
};

// ---- every mode and hierarchy reproduces a two-colour picture ----

struct ModeCase {
  std::string mode, hierarchy;
  double tolerance;  // mean absolute difference per channel, 0..255
  friend void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.mode << " " << c.hierarchy; }
};

class TwoColourSquareTest : public VtracerTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(TwoColourSquareTest, RasterisedDrawingMatchesThePicture) {
  const Image src = twoColourSquare();
  const fs::path svg = dir / "out.svg";
  const std::string text =
      trace(save(src, "in.png"), {"--mode", GetParam().mode, "--hierarchical", GetParam().hierarchy}, svg);
  EXPECT_NE(text.find("width=\"64\" height=\"64\" viewBox=\"0 0 64 64\""), std::string::npos) << text;
  const Image back = rasterise(svg, 64, 64);
  EXPECT_LE(meanAbsDiff(src, back), GetParam().tolerance);
  // The middle of each region has its colour exactly, and nothing is left transparent
  // away from the seam.
  for (auto [x, y] : {std::pair{32, 32}, std::pair{4, 4}, std::pair{60, 30}}) {
    const std::uint8_t* p = back.pixel(x, y);
    const std::uint8_t* q = src.pixel(x, y);
    EXPECT_EQ(p[3], 255);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], q[c], 2) << x << "," << y;
  }
  EXPECT_EQ(fills(text).size(), 2u) << text;
}

INSTANTIATE_TEST_SUITE_P(Modes, TwoColourSquareTest,
                         ::testing::Values(ModeCase{"pixel", "cutout", 0.01}, ModeCase{"pixel", "stacked", 0.01},
                                           ModeCase{"polygon", "cutout", 1.5}, ModeCase{"polygon", "stacked", 1.0},
                                           ModeCase{"spline", "cutout", 1.5}, ModeCase{"spline", "stacked", 1.0}),
                         [](const auto& info) { return info.param.mode + "_" + info.param.hierarchy; });

TEST_F(VtracerTest, ModesShapeThePathData) {
  // A disc: splines curve it, polygons keep straight segments, pixels follow the pixel grid.
  const Image disc = makeImage(80, 80, [](int x, int y) {
    const double d = std::hypot(x + 0.5 - 40, y + 0.5 - 40);
    return d < 30 ? Rgba{0, 0, 0, 255} : Rgba{255, 255, 255, 255};
  });
  const fs::path in = save(disc, "disc.png");
  const std::string spline = trace(in, {"--mode", "spline"}, dir / "s.svg");
  const std::string polygon = trace(in, {"--mode", "polygon"}, dir / "p.svg");
  const std::string pixel = trace(in, {"--mode", "pixel"}, dir / "x.svg");
  EXPECT_NE(spline.find('c'), std::string::npos);
  std::smatch m;
  std::regex d("d=\"([^\"]*)\"");
  for (const auto& [text, allowed] :
       {std::pair{polygon, std::string("mlhvz0123456789.- ")}, std::pair{pixel, std::string("mhvz0123456789- ")}}) {
    for (auto it = std::sregex_iterator(text.begin(), text.end(), d); it != std::sregex_iterator(); ++it)
      EXPECT_EQ((*it)[1].str().find_first_not_of(allowed), std::string::npos) << (*it)[1];
  }
  EXPECT_LT(meanAbsDiff(disc, rasterise(dir / "s.svg", 80, 80)), 4.0);  // the source has hard edges
}

// ---- transparency ----

class TransparencyTest : public VtracerTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(TransparencyTest, NothingIsDrawnWhereThePictureIsEmpty) {
  // An orange disc with a soft (anti-aliased) rim on a transparent background.
  const Image src = makeImage(96, 96, [](int x, int y) {
    const double d = std::hypot(x + 0.5 - 48, y + 0.5 - 48);
    const double cover = std::clamp(30.5 - d, 0.0, 1.0);
    return Rgba{240, 120, 10, static_cast<std::uint8_t>(std::lround(cover * 255))};
  });
  const fs::path svg = dir / "out.svg";
  trace(save(src, "in.png"), {"--clustering", GetParam()}, svg);
  const Image back = rasterise(svg, 96, 96);
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x) {
      const double d = std::hypot(x + 0.5 - 48, y + 0.5 - 48);
      if (d > 32) {
        ASSERT_EQ(back.pixel(x, y)[3], 0) << x << "," << y;
      }
      if (d < 28) {
        ASSERT_EQ(back.pixel(x, y)[3], 255) << x << "," << y;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Clusterings, TransparencyTest, ::testing::Values("bw", "color-cluster", "watershed"),
                         [](const auto& info) { return std::regex_replace(info.param, std::regex("-"), "_"); });

TEST_F(VtracerTest, HalfTransparentAreaKeepsItsOpacity) {
  // A large area at 60 % opacity is drawn at that opacity, not as solid paint.
  const Image src = makeImage(64, 64, [](int x, int y) {
    if (x < 32) return Rgba{0, 100, 0, 255};
    return y < 32 ? Rgba{0, 0, 200, 153} : Rgba{0, 0, 0, 0};
  });
  const fs::path svg = dir / "out.svg";
  const std::string text = trace(save(src, "in.png"), {}, svg);
  const Image back = rasterise(svg, 64, 64);
  EXPECT_NEAR(back.pixel(48, 16)[3], 153, 4) << text;
  EXPECT_EQ(back.pixel(16, 48)[3], 255);
  EXPECT_EQ(back.pixel(48, 48)[3], 0);
}

// ---- input formats, recognised by content ----

struct FormatCase {
  std::string name, format;
  double tolerance;
  friend void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }
};
class InputFormatTest : public VtracerTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(InputFormatTest, IsDecodedAndTraced) {
  const Image src = twoColourSquare();
  // A misleading extension on purpose: the content decides.
  const fs::path in = save(src, "picture.dat", GetParam().format);
  const fs::path svg = dir / "out.svg";
  trace(in, {}, svg);
  EXPECT_LE(meanAbsDiff(src, rasterise(svg, 64, 64)), GetParam().tolerance);
}

INSTANTIATE_TEST_SUITE_P(Formats, InputFormatTest,
                         ::testing::Values(FormatCase{"png", "png", 1.0}, FormatCase{"png_indexed", "png8", 1.0},
                                           FormatCase{"png_16bit", "png48", 1.0}, FormatCase{"jpeg", "jpg", 3.0},
                                           FormatCase{"tiff", "tiff", 1.0}, FormatCase{"bmp", "bmp", 1.0},
                                           FormatCase{"bmp_24bit", "bmp3", 1.0}, FormatCase{"gif", "gif", 1.0},
                                           FormatCase{"webp_lossless", "-define webp:lossless=true webp", 1.0}),
                         [](const auto& info) { return info.param.name; });

TEST_F(VtracerTest, TransparentGifAndWebpKeepTheirTransparency) {
  const Image src = makeImage(48, 48, [](int x, int y) {
    return (x >= 12 && x < 36 && y >= 12 && y < 36) ? Rgba{10, 10, 10, 255} : Rgba{0, 0, 0, 0};
  });
  for (const std::string fmt : {"gif", "webp", "tiff", "bmp"}) {
    const fs::path svg = dir / ("out-" + fmt + ".svg");
    trace(save(src, "t." + fmt, fmt), {"--mode", "pixel"}, svg);
    const Image back = rasterise(svg, 48, 48);
    EXPECT_EQ(back.pixel(2, 2)[3], 0) << fmt;
    EXPECT_EQ(back.pixel(24, 24)[3], 255) << fmt;
  }
}

// ---- failures: no output file, clear message, the documented exit status ----

TEST_F(VtracerTest, CorruptOrMissingPictureFailsWithoutOutput) {
  const fs::path png = save(twoColourSquare(), "good.png");
  std::string bytes = readText(png);
  struct Case {
    std::string name, content;
  };
  const std::vector<Case> cases = {{"truncated.png", bytes.substr(0, bytes.size() / 2)},
                                   {"garbage.png", std::string(500, '\x5a')},
                                   {"empty.png", ""},
                                   {"header-only.jpg", std::string("\xff\xd8\xff\xe0", 4) + std::string(30, '\0')},
                                   {"bad.bmp", "BM" + std::string(60, '\x7f')},
                                   {"bad.gif", "GIF89a" + std::string(20, '\xff')}};
  for (const auto& c : cases) {
    const fs::path in = dir / c.name;
    std::ofstream(in, std::ios::binary) << c.content;
    const fs::path out = dir / (c.name + ".svg");
    const RunResult r = run({"-i", in.string(), "-o", out.string()});
    EXPECT_EQ(r.exitCode, 1) << c.name;
    EXPECT_NE(r.err.find(c.name), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out)) << c.name;
  }
  const RunResult missing = run({"-i", (dir / "nope.png").string(), "-o", (dir / "nope.svg").string()});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("No such file"), std::string::npos) << missing.err;
  EXPECT_FALSE(fs::exists(dir / "nope.svg"));
}

TEST_F(VtracerTest, UsageErrorsExitTwoWithoutOutput) {
  const std::string in = save(twoColourSquare(), "in.png").string();
  const std::string out = (dir / "out.svg").string();
  const std::vector<std::vector<std::string>> cases = {
      {"-i", in, "-o", out, "--colours", "4"},
      {"-i", in, "-o", out, "--colors", "1"},
      {"-i", in, "-o", out, "--colors", "257"},
      {"-i", in, "-o", out, "--colors", "4x"},
      {"-i", in, "-o", out, "--colors", ""},
      {"-i", in, "-o", out, "--colors", "8", "--colors", "8"},
      {"-i", in, "-o", out, "--speckle", "-1"},
      {"-i", in, "-o", out, "--corner-threshold", "1.5"},
      {"-i", in, "-o", out, "--curve-tolerance", "nan"},
      {"-i", in, "-o", out, "--curve-tolerance", "-0.5"},
      {"-i", in, "-o", out, "--threshold", "256"},
      {"-i", in, "-o", out, "--precision", "4"},
      {"-i", in, "-o", out, "--min-psnr", "9.5"},
      {"-i", in, "-o", out, "--min-psnr", "100"},
      {"-i", in, "-o", out, "--min-psnr", "inf"},
      {"-i", in, "-o", out, "--preset", "automatic"},
      {"-i", in, "-o", out, "--mode", "curvy"},
      {"-i", in, "-o", out, "--mode"},
      {"-i", in, "-o", out, "--preset", "bw", "--preset", "photo"},
      {"-i", in},
      {"-o", out},
      {"-i", in, "-o", out, "extra"},
      {"-i", in, "-o", out, "--mode=pixel"},
  };
  for (const auto& args : cases) {
    const RunResult r = run(args);
    EXPECT_EQ(r.exitCode, 2) << args.back();
    EXPECT_NE(r.err.find("Usage:"), std::string::npos);
    EXPECT_FALSE(fs::exists(out)) << args.back();
  }
  EXPECT_EQ(run({"--help"}).exitCode, 0);
}

TEST_F(VtracerTest, OptionsInAnyOrderAndOutputReplaced) {
  const fs::path in = save(twoColourSquare(), "in.png");
  const fs::path out = dir / "out.svg";
  std::ofstream(out) << "old";
  const RunResult r = run({"--mode", "polygon", "-o", out.string(), "--hierarchical", "cutout", "-i", in.string(),
                           "--clustering", "color-cluster", "--preset", "poster"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readText(out).rfind("<svg", 0), 0u);
  EXPECT_EQ(filesInDir().size(), 2u);  // no temporary file left beside it
}

TEST_F(VtracerTest, RefusesToOverwriteTheInput) {
  const fs::path in = save(twoColourSquare(), "in.png");
  const std::string before = readText(in);
  const RunResult r = run({"-i", in.string(), "-o", (dir / "." / "in.png").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(readText(in), before);
}

TEST_F(VtracerTest, StoppedRunLeavesNoOutputFile) {
  // Large enough that tracing takes well over the moment we stop it.
  const fs::path in = dir / "noise.png";
  ASSERT_EQ(std::system(("convert -size 2400x2400 xc: +noise Random -seed 7 '" + in.string() + "'").c_str()), 0);
  for (int sig : {SIGTERM, SIGKILL}) {
    const fs::path out = dir / ("out-" + std::to_string(sig) + ".svg");
    const pid_t pid =
        spawn({VTRACER_EXE, "-i", in.string(), "-o", out.string(), "--clustering", "watershed"}, dir / "err.txt");
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    kill(pid, sig);
    const int code = waitExit(pid);
    ASSERT_EQ(code, 128 + sig) << "the tracer ended before it was stopped; the picture is too small";
    EXPECT_FALSE(fs::exists(out));
    if (sig == SIGTERM) {
      for (const auto& p : filesInDir()) EXPECT_EQ(p.string().find(out.string()), std::string::npos) << p;
    }
  }
}

// ---- what the options do ----

TEST_F(VtracerTest, BlackAndWhiteFollowsLuminanceNotOneChannel) {
  // Red is dark (luminance 54) though its red channel is full; cyan is bright though
  // its red channel is empty. A luminance tracing blackens the red square only.
  const Image src = makeImage(64, 64, [](int x, int y) {
    const bool in = x >= 16 && x < 48 && y >= 16 && y < 48;
    return in ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 255, 255};
  });
  const fs::path in = save(src, "in.png");
  for (const std::vector<std::string>& opts :
       {std::vector<std::string>{"--clustering", "bw"}, std::vector<std::string>{"--preset", "bw"}}) {
    const fs::path svg = dir / "bw.svg";
    const std::string text = trace(in, opts, svg);
    EXPECT_EQ(fills(text), std::set<std::string>{"#000"}) << text;
    const Image back = rasterise(svg, 64, 64);
    EXPECT_EQ(back.pixel(32, 32)[3], 255);
    EXPECT_EQ(back.pixel(4, 4)[3], 0);
  }
}

TEST_F(VtracerTest, ColourClusteringFindsThePicturesColours) {
  // Four flat colours with anti-aliased boundaries (so there are many more distinct values).
  const Rgba cols[4] = {{230, 230, 230, 255}, {200, 30, 40, 255}, {30, 90, 200, 255}, {250, 200, 20, 255}};
  const Image src = makeImage(128, 128, [&](int x, int y) {
    double acc[3] = {0, 0, 0};
    for (int s = 0; s < 16; ++s) {
      const double px = x + (s % 4 + 0.5) / 4, py = y + (s / 4 + 0.5) / 4;
      int k = std::hypot(px - 64, py - 64) < 40 ? (px < 64 ? 1 : 2) : (py > 100 ? 3 : 0);
      acc[0] += cols[k].r, acc[1] += cols[k].g, acc[2] += cols[k].b;
    }
    return Rgba{static_cast<std::uint8_t>(acc[0] / 16), static_cast<std::uint8_t>(acc[1] / 16),
                static_cast<std::uint8_t>(acc[2] / 16), 255};
  });
  const fs::path svg = dir / "out.svg";
  const std::string text = trace(save(src, "in.png"), {"--clustering", "color-cluster"}, svg);
  const auto found = fills(text);
  EXPECT_EQ(found.size(), 4u) << text;
  for (const auto& f : found) {
    const Rgba c = hex(f);
    double best = 1e9;
    for (const auto& k : cols)
      best = std::min(best, std::abs(c.r - k.r) + std::abs(c.g - k.g) + std::abs(c.b - k.b) + 0.0);
    EXPECT_LT(best, 15) << f;
  }
  EXPECT_LT(meanAbsDiff(src, rasterise(svg, 128, 128)), 2.0);
}

TEST_F(VtracerTest, WatershedFillsSoftRegionsWithTheirMeanColour) {
  // Three blurred blobs on a soft vertical gradient: hundreds of distinct colours, few regions.
  const Image src = makeImage(160, 120, [](int x, int y) {
    double r = 235 - y * 0.2, g = 235 - y * 0.2, b = 240;
    struct Blob {
      double cx, cy, rad, r, g, b;
    } blobs[3] = {{45, 60, 28, 200, 40, 40}, {110, 40, 22, 40, 160, 60}, {115, 90, 18, 40, 60, 190}};
    for (const auto& bl : blobs) {
      const double t = std::clamp((bl.rad - std::hypot(x - bl.cx, y - bl.cy)) / 6.0 + 0.5, 0.0, 1.0);
      r = r * (1 - t) + bl.r * t, g = g * (1 - t) + bl.g * t, b = b * (1 - t) + bl.b * t;
    }
    return Rgba{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b), 255};
  });
  const fs::path svg = dir / "out.svg";
  const std::string text = trace(save(src, "in.png"), {"--clustering", "watershed"}, svg);
  const Image back = rasterise(svg, 160, 120);
  EXPECT_GE(fills(text).size(), 4u);
  EXPECT_LE(pathCount(text), 12) << text;
  // Each blob's centre has the blob's colour.
  for (auto [x, y] : {std::pair{45, 60}, std::pair{110, 40}, std::pair{115, 90}}) {
    auto p = onWhite(back, x, y);
    auto q = onWhite(src, x, y);
    EXPECT_LT(std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]), 30) << x << "," << y;
  }
  EXPECT_LT(meanAbsDiff(src, back), 8.0);
}

TEST_F(VtracerTest, StackedLayersLieUnderSmallerOnesCutoutRegionsAreDisjoint) {
  const fs::path in = save(twoColourSquare(), "in.png");
  for (const std::string h : {"stacked", "cutout"}) {
    const fs::path svg = dir / (h + ".svg");
    const std::string text = trace(in, {"--hierarchical", h}, svg);
    // Keep only the first (largest) layer and see whether it covers the square's middle.
    const std::size_t second = text.find("<path", text.find("<path") + 1);
    ASSERT_NE(second, std::string::npos);
    const fs::path first = dir / (h + "-first.svg");
    std::ofstream(first) << text.substr(0, second) << "</svg>\n";
    const Image back = rasterise(first, 64, 64);
    EXPECT_EQ(back.pixel(32, 32)[3], h == "stacked" ? 255 : 0) << h;
    EXPECT_EQ(back.pixel(4, 4)[3], 255) << h;
  }
}

TEST_F(VtracerTest, PresetsSetColourCountAndOptionsRefineThem) {
  // A smooth two-dimensional gradient: the colour count is whatever the preset allows.
  const Image src = makeImage(128, 128, [](int x, int y) {
    return Rgba{static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 2), static_cast<std::uint8_t>(255 - x),
                255};
  });
  const fs::path in = save(src, "in.png");
  const auto poster = fills(trace(in, {"--preset", "poster"}, dir / "poster.svg"));
  const auto photo = fills(trace(in, {"--preset", "photo"}, dir / "photo.svg"));
  EXPECT_LE(poster.size(), 8u);
  EXPECT_GT(photo.size(), poster.size());
  EXPECT_LT(meanAbsDiff(src, rasterise(dir / "photo.svg", 128, 128)),
            meanAbsDiff(src, rasterise(dir / "poster.svg", 128, 128)));
  // The bw preset refined by pixel mode: black only, along the pixel grid.
  const std::string bwPixel = trace(in, {"--mode", "pixel", "--preset", "bw"}, dir / "bwpixel.svg");
  EXPECT_EQ(fills(bwPixel), std::set<std::string>{"#000"});
  EXPECT_EQ(bwPixel.find('c', bwPixel.find(" d=")), std::string::npos);
}

TEST_F(VtracerTest, StackedHasNoSeamsBetweenNeighbours) {
  // Opaque picture with a curved boundary: stacked layers leave no partly transparent
  // pixel anywhere, while the disjoint cutout regions meet along anti-aliased seams.
  const Image src = makeImage(96, 96, [](int x, int y) {
    return std::hypot(x - 40.3, y - 52.7) < 31 ? Rgba{20, 120, 60, 255} : Rgba{250, 240, 200, 255};
  });
  const fs::path in = save(src, "in.png");
  auto partial = [&](const std::string& h) {
    const fs::path svg = dir / (h + ".svg");
    trace(in, {"--hierarchical", h}, svg);
    const Image back = rasterise(svg, 96, 96);
    int n = 0;
    for (std::size_t i = 3; i < back.rgba.size(); i += 4) n += back.rgba[i] < 255;
    return n;
  };
  EXPECT_EQ(partial("stacked"), 0);
  EXPECT_GT(partial("cutout"), 0);
}

}  // namespace

TEST_F(VtracerTest, PhotoPresetFillsEachRegionWithItsOwnColour) {
  // Two reds too close to be two colours, in separate squares on white, above a grey
  // ramp (so the picture has more colours than any cap and is clustered): the photo
  // preset gives each square its own red, the poster preset one red for both.
  const Image src = makeImage(96, 64, [](int x, int y) {
    const bool inY = y >= 8 && y < 40;
    if (inY && x >= 8 && x < 40) return Rgba{200, 40, 40, 255};
    if (inY && x >= 56 && x < 88) return Rgba{206, 44, 40, 255};
    if (y >= 48)
      return Rgba{static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(x * 2),
                  255};
    return Rgba{255, 255, 255, 255};
  });
  const fs::path in = save(src, "in.png");
  for (const std::string preset : {"photo", "poster"}) {
    const fs::path svg = dir / (preset + ".svg");
    trace(in, {"--preset", preset}, svg);
    const Image back = rasterise(svg, 96, 64);
    const double left = onWhite(back, 24, 24)[0], right = onWhite(back, 72, 24)[0];
    if (preset == "photo") {
      EXPECT_NEAR(left, 200, 1.5);
      EXPECT_NEAR(right, 206, 1.5);
    } else {
      EXPECT_EQ(left, right);
    }
  }
}

namespace {

// ---- the fine settings ----

// A smooth two-dimensional gradient: more colours than any setting keeps.
Image gradientPicture() {
  return makeImage(128, 128, [](int x, int y) {
    return Rgba{static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 2), static_cast<std::uint8_t>(255 - x),
                255};
  });
}

// An 80x80 black disc with hard edges on white.
Image hardDisc() {
  return makeImage(80, 80, [](int x, int y) {
    return std::hypot(x + 0.5 - 40, y + 0.5 - 40) < 30 ? Rgba{0, 0, 0, 255} : Rgba{255, 255, 255, 255};
  });
}

// The path data of every path element, joined.
std::string pathData(const std::string& svg) {
  std::string all;
  std::regex d("d=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), d); it != std::sregex_iterator(); ++it)
    all += (*it)[1].str() + " ";
  return all;
}

// The most digits after a decimal point in any number of the text.
int mostDecimals(const std::string& data) {
  int most = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] != '.') continue;
    int n = 0;
    while (i + 1 + n < data.size() && std::isdigit(static_cast<unsigned char>(data[i + 1 + n]))) ++n;
    most = std::max(most, n);
  }
  return most;
}

TEST_F(VtracerTest, MoreColoursGiveMorePathsAndAFaithfulerGradient) {
  const Image src = gradientPicture();
  const fs::path in = save(src, "in.png");
  const std::string few = trace(in, {"--colors", "4"}, dir / "few.svg");
  const std::string many = trace(in, {"--colors", "40"}, dir / "many.svg");
  EXPECT_LE(fills(few).size(), 4u);
  EXPECT_GT(fills(many).size(), 20u);
  EXPECT_GT(pathCount(many), pathCount(few));
  EXPECT_LT(meanAbsDiff(src, rasterise(dir / "many.svg", 128, 128)),
            0.6 * meanAbsDiff(src, rasterise(dir / "few.svg", 128, 128)));
}

TEST_F(VtracerTest, SpeckleSizeDecidesWhichDotsStay) {
  // White with a black dot of 3 pixels (an L) and a black 3x3 dot (9 pixels).
  const Image src = makeImage(64, 64, [](int x, int y) {
    const bool small = (x == 10 && (y == 10 || y == 11)) || (x == 11 && y == 11);
    const bool big = x >= 40 && x < 43 && y >= 40 && y < 43;
    return small || big ? Rgba{0, 0, 0, 255} : Rgba{255, 255, 255, 255};
  });
  const fs::path in = save(src, "in.png");
  struct Case {
    std::vector<std::string> options;
    bool smallStays, bigStays;
  };
  const std::vector<Case> cases = {
      {{"--speckle", "0"}, true, true},
      {{"--speckle", "3"}, true, true},
      {{"--speckle", "4"}, false, true},
      {{"--speckle", "10"}, false, false},
      {{}, false, true},  // the default: 4 pixels in a small picture
  };
  for (const Case& c : cases) {
    std::vector<std::string> options = c.options;
    // Pixel outlines show each pixel kept; with a preset, pixel mode keeps its speckle size.
    options.insert(options.end(), {"--mode", "pixel", "--preset", "poster"});
    const fs::path svg = dir / "out.svg";
    trace(in, options, svg);
    const Image back = rasterise(svg, 64, 64);
    const std::string name = c.options.empty() ? "default" : c.options[1];
    EXPECT_EQ(onWhite(back, 10, 10)[0] < 128, c.smallStays) << name;
    EXPECT_EQ(onWhite(back, 41, 41)[0] < 128, c.bigStays) << name;
  }
}

TEST_F(VtracerTest, ThresholdMovesTheBlackAndWhiteEdge) {
  // A grey ramp: column x has luminance x.
  const Image src = makeImage(256, 8, [](int x, int) {
    const auto v = static_cast<std::uint8_t>(x);
    return Rgba{v, v, v, 255};
  });
  const fs::path in = save(src, "in.png");
  for (const int t : {40, 128, 200}) {
    const fs::path svg = dir / "out.svg";
    trace(in, {"--preset", "bw", "--mode", "pixel", "--threshold", std::to_string(t)}, svg);
    const Image back = rasterise(svg, 256, 8);
    int firstWhite = 256;
    for (int x = 0; x < 256 && firstWhite == 256; ++x)
      if (onWhite(back, x, 4)[0] > 128) firstWhite = x;
    EXPECT_EQ(firstWhite, t + 1) << t;  // at or below the threshold is black
  }
}

TEST_F(VtracerTest, CornerThresholdAndCurveToleranceShapeTheCurves) {
  const Image src = hardDisc();
  const fs::path in = save(src, "in.png");
  const std::string sharp = pathData(trace(in, {"--corner-threshold", "0"}, dir / "sharp.svg"));
  const std::string round = pathData(trace(in, {"--corner-threshold", "1.34"}, dir / "round.svg"));
  EXPECT_EQ(sharp.find('c'), std::string::npos) << sharp;  // every vertex a corner: straight lines
  EXPECT_NE(round.find('c'), std::string::npos);
  EXPECT_EQ(round.find_first_of("lhv"), std::string::npos) << round;  // no corner left
  const std::string tight = pathData(trace(in, {"--curve-tolerance", "0"}, dir / "tight.svg"));
  const std::string loose = pathData(trace(in, {"--curve-tolerance", "5"}, dir / "loose.svg"));
  EXPECT_LT(loose.size(), tight.size());
  for (const char* name : {"sharp.svg", "round.svg", "tight.svg", "loose.svg"})
    EXPECT_LT(meanAbsDiff(src, rasterise(dir / name, 80, 80)), 6.0) << name;
}

TEST_F(VtracerTest, PrecisionSetsTheDecimalsOfTheCoordinates) {
  const Image src = hardDisc();
  const fs::path in = save(src, "in.png");
  for (int p = 0; p <= 3; ++p) {
    const fs::path svg = dir / "p.svg";
    const std::string data = pathData(trace(in, {"--precision", std::to_string(p)}, svg));
    EXPECT_EQ(mostDecimals(data), p) << data;
    EXPECT_LT(meanAbsDiff(src, rasterise(svg, 80, 80)), 4.0) << p;
  }
  // Pixel mode writes whole pixels whatever the precision.
  EXPECT_EQ(mostDecimals(pathData(trace(in, {"--mode", "pixel", "--precision", "3"}, dir / "px.svg"))), 0);
}

// ---- logos of 256 px and more: edges, stacking, compact lines ----

// The path data of the (first) layer filled with this colour; empty if there is none.
std::string layerData(const std::string& svg, const std::string& colour) {
  const std::string key = "fill=\"" + colour + "\" d=\"";
  const std::size_t at = svg.find(key);
  if (at == std::string::npos) return {};
  const std::size_t from = at + key.size();
  return svg.substr(from, svg.find('"', from) - from);
}

// PSNR of a drawing rendered back against the picture, both laid on white and rounded
// to whole levels (as bench/trace_pixel_exact.py measures it): 99 when equal.
double psnrOnWhite(const Image& picture, const Image& back) {
  double sum = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const auto p = onWhite(picture, x, y), q = onWhite(back, x, y);
      for (int c = 0; c < 3; ++c) sum += std::pow(std::round(p[c]) - std::round(q[c]), 2);
    }
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255 / (sum / (3.0 * picture.width * picture.height)));
}

TEST_F(VtracerTest, AntiAliasedEdgesBetweenPixelsComeBackCloseToWhereTheyLie) {
  // 300x300, white: a dark blue disc and an orange square turned 45 degrees, centred
  // between pixels, anti-aliased (coverage from 8x8 samples a pixel). From 256 px the
  // default writes the ends of segments on half pixels: whole pixels put its edges up
  // to half a pixel off (32.2 dB before).
  const Image src = makeImage(300, 300, [](int x, int y) {
    double acc[3] = {0, 0, 0};
    for (int s = 0; s < 64; ++s) {
      const double px = x + (s % 8 + 0.5) / 8, py = y + (s / 8 + 0.5) / 8;
      Rgba c{255, 255, 255, 255};
      if (std::hypot(px - 150.2, py - 140.7) < 100.3) c = {20, 40, 160, 255};
      if (std::abs(px - 150) + std::abs(py - 140) < 50) c = {250, 140, 20, 255};
      acc[0] += c.r, acc[1] += c.g, acc[2] += c.b;
    }
    return Rgba{static_cast<std::uint8_t>(std::lround(acc[0] / 64)), static_cast<std::uint8_t>(std::lround(acc[1] / 64)),
                static_cast<std::uint8_t>(std::lround(acc[2] / 64)), 255};
  });
  const fs::path in = save(src, "in.png");
  for (const auto& options : {std::vector<std::string>{}, std::vector<std::string>{"--preset", "auto"}}) {
    const fs::path svg = dir / "out.svg";
    const std::string text = trace(in, options, svg);
    EXPECT_GT(psnrOnWhite(src, rasterise(svg, 300, 300)), 33.5) << (options.empty() ? "default" : "auto");
    EXPECT_LT(text.size(), 800u);
  }
}

TEST_F(VtracerTest, ALayerThatEnclosesOthersIsDrawnUnderThemInOnePiece) {
  // A white field around a large pink disc (which has more pixels of its own than the
  // white) with a dark disc inside: the white goes under both as one rectangle, so
  // no layer needs a hole for another and no seam of blended edges shows.
  const Image src = makeImage(300, 300, [](int x, int y) {
    double acc[3] = {0, 0, 0};
    for (int s = 0; s < 16; ++s) {
      const double px = x + (s % 4 + 0.5) / 4, py = y + (s / 4 + 0.5) / 4;
      Rgba c{255, 255, 255, 255};
      if (std::hypot(px - 150, py - 150) < 140) c = {245, 0, 87, 255};
      if (std::hypot(px - 150, py - 150) < 50) c = {33, 33, 33, 255};
      acc[0] += c.r, acc[1] += c.g, acc[2] += c.b;
    }
    return Rgba{static_cast<std::uint8_t>(std::lround(acc[0] / 16)), static_cast<std::uint8_t>(std::lround(acc[1] / 16)),
                static_cast<std::uint8_t>(std::lround(acc[2] / 16)), 255};
  });
  const fs::path in = save(src, "in.png");
  const fs::path svg = dir / "out.svg";
  const std::string text = trace(in, {}, svg);
  const std::size_t firstPath = text.find("<path ");
  ASSERT_NE(firstPath, std::string::npos);
  EXPECT_EQ(text.compare(firstPath, 18, "<path fill=\"#fff\" "), 0) << text.substr(firstPath, 40);
  const std::string white = layerData(text, "#fff"), pink = layerData(text, "#f50057");
  EXPECT_TRUE(std::regex_match(white, std::regex("m[0-9]+ [0-9]+([hv]-?[0-9]+){3,4}z"))) << white;
  // The pink disc: one outline, no hole.
  EXPECT_EQ(std::count(pink.begin(), pink.end(), 'm'), 1) << pink;
  EXPECT_LT(meanAbsDiff(src, rasterise(svg, 300, 300)), 1.0);
}

TEST_F(VtracerTest, LinesInOneDirectionAreWrittenAsOne) {
  // potrace ends a corner's lines halfway along each side; a rectangle on whole pixels
  // is four lines, and the last, back to the start, is the close command's.
  const Image src = makeImage(300, 300, [](int x, int y) {
    return x >= 50 && x < 250 && y >= 60 && y < 160 ? Rgba{200, 30, 30, 255} : Rgba{255, 255, 255, 255};
  });
  const fs::path in = save(src, "in.png");
  for (const std::string precision : {"0", "2"}) {
    const std::string square = layerData(trace(in, {"--precision", precision}, dir / "out.svg"), "#c81e1e");
    // potrace starts halfway down the left side: four lines, each side whole but that one.
    EXPECT_EQ(square, "m50 110v50h200v-100h-200z") << precision;
  }
}

// ---- the auto preset ----

// 40x32 pixel art: a shaded body (about 150 colours) with a dark outline and a
// half-transparent shadow on a transparent background; hard pixel edges.
Image sprite() {
  return makeImage(40, 32, [](int x, int y) {
    const double e = std::hypot((x - 20) / 14.0, (y - 14) / 10.0);
    if (e < 0.85)
      return Rgba{static_cast<std::uint8_t>(100 + 8 * (x / 3)), static_cast<std::uint8_t>(60 + 8 * (y / 3)), 180, 255};
    if (e < 1.0) return Rgba{20, 20, 40, 255};
    if (y >= 26 && y < 30 && x >= 8 && x < 32) return Rgba{0, 0, 0, 100};
    return Rgba{0, 0, 0, 0};
  });
}

// 320x200 scan of text: rows of dark strokes on off-white paper, both noisy.
Image scan() {
  return makeImage(320, 200, [](int x, int y) {
    const unsigned h = static_cast<unsigned>(x * 7919 + y * 104729) * 2654435761u;
    const int noise = static_cast<int>(h >> 28) - 8;
    const int row = y % 24, col = x % 23;
    const bool ink = y > 16 && y < 184 && x > 16 && x < 304 && row >= 8 && row < 18 &&
                     (col < 3 || (row >= 15 && col < 14) || ((x / 23) % 3 == 0 && col >= 10 && col < 13));
    const int v = ink ? 35 + noise : 240 + noise;
    return Rgba{static_cast<std::uint8_t>(v + 3), static_cast<std::uint8_t>(v + 1), static_cast<std::uint8_t>(v - 3),
                255};
  });
}

// 200x150 photo-like picture: a noisy two-dimensional gradient.
Image photoLike() {
  return makeImage(200, 150, [](int x, int y) {
    const unsigned h = static_cast<unsigned>(x * 31 + y * 1013) * 2654435761u;
    const int noise = static_cast<int>(h >> 29) - 4;
    return Rgba{static_cast<std::uint8_t>(x + noise + 20), static_cast<std::uint8_t>(y + 40 - noise),
                static_cast<std::uint8_t>(150 + noise), 255};
  });
}

// 300x300 flat logo: a blue disc and an orange bar on white, anti-aliased.
Image flatLogo() {
  return makeImage(300, 300, [](int x, int y) {
    double acc[3] = {0, 0, 0};
    for (int s = 0; s < 16; ++s) {
      const double px = x + (s % 4 + 0.5) / 4, py = y + (s / 4 + 0.5) / 4;
      Rgba c{255, 255, 255, 255};
      if (std::hypot(px - 150, py - 120) < 80) c = {30, 80, 200, 255};
      if (py > 220 && py < 260 && px > 60 && px < 240) c = {250, 140, 20, 255};
      acc[0] += c.r, acc[1] += c.g, acc[2] += c.b;
    }
    return Rgba{static_cast<std::uint8_t>(acc[0] / 16), static_cast<std::uint8_t>(acc[1] / 16),
                static_cast<std::uint8_t>(acc[2] / 16), 255};
  });
}

TEST_F(VtracerTest, AutoNamesTheKindOfEachPicture) {
  const std::vector<std::pair<Image, std::string>> cases = {
      {sprite(), "pixel art"}, {scan(), "black and white"}, {photoLike(), "photo"}, {flatLogo(), "logo"}};
  for (const auto& [img, kind] : cases) {
    const fs::path in = save(img, "in.png");
    const RunResult r = run({"-i", in.string(), "-o", (dir / "out.svg").string(), "--preset", "auto"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("vtracer: auto: " + kind + " ("), std::string::npos) << kind << ": " << r.out;
  }
}

TEST_F(VtracerTest, AutoTracesASpritePixelExact) {
  const Image src = sprite();
  const fs::path svg = dir / "out.svg";
  const std::string text = trace(save(src, "in.png"), {"--preset", "auto"}, svg);
  // Whole pixels (a stroked layer's runs lie along the middles of rows or columns).
  EXPECT_TRUE(std::regex_match(pathData(text), std::regex("([mhvz0-9 -]|\\.5)*"))) << text;
  const Image back = rasterise(svg, 40, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 40; ++x) {
      const std::uint8_t *p = src.pixel(x, y), *q = back.pixel(x, y);
      ASSERT_NEAR(q[3], p[3], 2) << x << "," << y;
      if (p[3] == 255) {
        for (int c = 0; c < 3; ++c) ASSERT_EQ(q[c], p[c]) << x << "," << y;
      }
    }
  // Options given with auto still refine its choice.
  const std::string spline = trace(save(src, "in.png"), {"--preset", "auto", "--mode", "spline"}, dir / "s.svg");
  EXPECT_NE(pathData(spline).find('c'), std::string::npos);
}

// 64x48 shaded sprite, opaque on white: a dark outline around a body of well over a
// thousand shades; no anti-aliasing anywhere.
Image shadedSprite() {
  return makeImage(64, 48, [](int x, int y) {
    const double e = std::hypot((x - 32) / 26.0, (y - 24) / 18.0);
    if (e < 0.9)
      return Rgba{static_cast<std::uint8_t>(60 + 3 * x), static_cast<std::uint8_t>(40 + 4 * y),
                  static_cast<std::uint8_t>(90 + (x * 7 + y * 13) % 60), 255};
    if (e < 1.05) return Rgba{25, 20, 30, 255};
    return Rgba{255, 255, 255, 255};
  });
}

// 24x24 flat sprite in two greys on transparency, like ink and paper.
Image greySprite() {
  return makeImage(24, 24, [](int x, int y) {
    if (x >= 4 && x < 20 && y >= 4 && y < 20) return (x + y) % 6 < 3 ? Rgba{30, 30, 30, 255} : Rgba{235, 235, 235, 255};
    return Rgba{0, 0, 0, 0};
  });
}

// 100x100 anti-aliased logo: a red disc on white, edges blended over 16 samples a pixel.
Image smallLogo() {
  return makeImage(100, 100, [](int x, int y) {
    int in = 0;
    for (int s = 0; s < 16; ++s) in += std::hypot(x + (s % 4 + 0.5) / 4 - 50, y + (s / 4 + 0.5) / 4 - 50) < 38;
    const auto mix = [&](int a, int b) { return static_cast<std::uint8_t>((a * in + b * (16 - in)) / 16); };
    return Rgba{mix(210, 255), mix(30, 255), mix(40, 255), 255};
  });
}

// Pixel mode's output rendered back at the picture's size gives the picture again,
// whichever way each layer is written (outlines of its pixels, of its pixels merged
// with the later layers' it may paint under, or one-pixel strokes along rows or
// columns): opaque pixels exactly, half-transparent ones to the opacity's hundredths.
TEST_F(VtracerTest, PixelExactTracesRenderBackToThePicture) {
  struct Row {
    const char* name;
    Image picture;
    std::vector<std::string> options;
  };
  const auto u8 = [](int v) { return static_cast<std::uint8_t>(v); };
  const std::vector<Row> rows = {
      {"shaded sprite", shadedSprite(), {"--preset", "auto"}},
      {"sprite on transparency", sprite(), {"--preset", "auto"}},
      // A stippled shadow: one colour on every other pixel, the worst case for outlines.
      {"stipple", makeImage(31, 17, [&](int x, int y) {
         if ((x + y) % 2 == 0 && x > 2 && y > 1) return Rgba{10, 10, 10, 255};
         return x < 20 ? Rgba{200, 180, 40, 255} : Rgba{0, 0, 0, 0};
       }), {"--preset", "auto"}},
      // Rings inside rings (holes with islands) and pixels touching only at corners.
      {"rings and diagonals", makeImage(33, 33, [&](int x, int y) {
         const int r = std::max(std::abs(x - 16), std::abs(y - 16));
         if (x == y || x + y == 32) return Rgba{250, 250, 250, 255};
         return r % 4 < 2 ? Rgba{u8(30 + 20 * (r / 4)), 90, 160, 255} : Rgba{160, 40, u8(40 + 15 * (r / 4)), 255};
       }), {"--preset", "auto"}},
      // Every pixel its own colour, several of them half transparent, up to the edges.
      {"every pixel its colour", makeImage(19, 13, [&](int x, int y) {
         return Rgba{u8(13 * x), u8(19 * y), u8(7 * x + 11 * y), u8((x * y) % 5 == 1 ? 128 : 255)};
       }), {"--preset", "auto"}},
      {"one pixel", makeImage(1, 1, [](int, int) { return Rgba{1, 2, 3, 255}; }), {"--preset", "auto"}},
      // Pixel mode without a preset: up to 64 colours, kept exactly when there are no more.
      {"flat sprite, pixel mode", makeImage(48, 40, [&](int x, int y) {
         if ((x / 4 + y / 3) % 5 == 0) return Rgba{0, 0, 0, 0};
         return Rgba{u8(90 * ((x * 3 + y) % 3)), u8(100 * ((x + 2 * y) % 3)), u8(60 * (x % 4)), 255};
       }), {"--mode", "pixel"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Image& src = row.picture;
    const fs::path svg = dir / "out.svg";
    const std::string text = trace(save(src, "in.png"), row.options, svg);
    const Image back = rasterise(svg, src.width, src.height);
    for (int y = 0; y < src.height; ++y)
      for (int x = 0; x < src.width; ++x) {
        const std::uint8_t *p = src.pixel(x, y), *q = back.pixel(x, y);
        if (p[3] == 255) {
          ASSERT_EQ(q[3], 255) << x << "," << y << "\n" << text;
          for (int c = 0; c < 3; ++c) ASSERT_EQ(q[c], p[c]) << x << "," << y << "\n" << text;
        } else {
          ASSERT_NEAR(q[3], p[3], 2) << x << "," << y << "\n" << text;
          if (p[3] > 0) {
            for (int c = 0; c < 3; ++c) ASSERT_NEAR(q[c], p[c], 2) << x << "," << y << "\n" << text;
          }
        }
      }
  }
}

// A shaded sprite costs a layer per shade when every colour is kept; --min-psnr merges
// shades that differ a little while the drawing keeps that PSNR on white. Rendered back
// by librsvg, each trace keeps its floor and is smaller than the exact one.
TEST_F(VtracerTest, NearExactPixelArtKeepsItsFloor) {
  // Shades in steps of one to three levels on transparency, in a dark outline that is
  // half transparent on the right.
  const Image translucent = makeImage(56, 40, [](int x, int y) {
    const double e = std::hypot((x - 28) / 22.0, (y - 20) / 15.0);
    const auto u8 = [](int v) { return static_cast<std::uint8_t>(v); };
    if (e < 0.85) return Rgba{u8(120 + x + y), u8(60 + 2 * y), u8(200 - x), 255};
    if (e < 1.0) return Rgba{u8(40 + x % 3), 30, u8(50 + y % 4), u8(x > 40 ? 3 * x : 255)};
    return Rgba{0, 0, 0, 0};
  });
  const struct {
    const char* name;
    Image picture;
    std::vector<std::string> options;
    double floor;
  } rows[] = {
      {"shaded sprite at 62 dB", shadedSprite(), {"--min-psnr", "62"}, 62},
      {"half-transparent shading at 62 dB", translucent, {"--min-psnr", "62"}, 62},
      {"shaded sprite at 45 dB", shadedSprite(), {"--min-psnr", "45"}, 45},
      {"half-transparent shading at 45 dB", translucent, {"--min-psnr", "45"}, 45},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path in = save(row.picture, "in.png"), svg = dir / "near.svg";
    std::vector<std::string> args = {"-i", in.string(), "-o", svg.string(), "--preset", "auto"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    const RunResult r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string near = readText(svg);
    const std::string exact = trace(in, {"--preset", "auto", "--min-psnr", "99"}, dir / "exact.svg");
    EXPECT_GE(psnrOnWhite(row.picture, rasterise(svg, row.picture.width, row.picture.height)), row.floor);
    EXPECT_EQ(psnrOnWhite(row.picture, rasterise(dir / "exact.svg", row.picture.width, row.picture.height)) >= 60,
              true);
    EXPECT_LT(pathCount(near), pathCount(exact));
    EXPECT_LT(near.size(), exact.size());
  }
}

// A stipple (a dithered shadow: one colour on every other pixel) costs a few
// characters a pixel, as runs along its rows, not a square outline around each pixel.
TEST_F(VtracerTest, PixelExactTraceOfAStippleIsShort) {
  const Image src = makeImage(64, 64, [](int x, int y) {
    return (x + y) % 2 ? Rgba{20, 20, 20, 255} : Rgba{220, 200, 60, 255};
  });
  const std::string text = trace(save(src, "in.png"), {"--preset", "auto"}, dir / "out.svg");
  EXPECT_LT(text.size(), 8u * 64 * 64 / 2) << text.substr(0, 400);
}

// 400x400 logo on white: a disc and a bar shaded by slow gradients in two directions
// (thousands of colours, yet nearly every pixel equal to its neighbours) and a dark
// ring, their edges anti-aliased over a pixel.
Image gradientLogo() {
  return makeImage(400, 400, [](int x, int y) {
    const double px = x + 0.5, py = y + 0.5;
    double c[3] = {255, 255, 255};
    auto lay = [&](double inside, double r, double g, double b) {  // inside: distance into the shape
      const double cover = std::clamp(inside + 0.5, 0.0, 1.0);
      c[0] += (r - c[0]) * cover, c[1] += (g - c[1]) * cover, c[2] += (b - c[2]) * cover;
    };
    const double d = std::hypot(px - 200, py - 170);
    lay(140 - d, 40 + px / 3, 60 + py / 3, 200);
    lay(std::min({px - 60, 340 - px, py - 330, 370 - py}), 250, 100 + px / 3, py / 3);
    lay(4 - std::abs(d - 90), 30, 30, 30);
    return Rgba{static_cast<std::uint8_t>(std::lround(c[0])), static_cast<std::uint8_t>(std::lround(c[1])),
                static_cast<std::uint8_t>(std::lround(c[2])), 255};
  });
}

// Auto decides by what a picture is: pixel art by its hard edges and small size,
// whatever its colours (a shaded sprite, a sprite in greys), and traces it
// pixel-exact; a small anti-aliased logo gets curves; a photo crop and a scan as before.
TEST_F(VtracerTest, AutoDecidesByWhatThePictureIs) {
  const struct {
    const char* name;
    Image picture;
    const char* kind;
    bool exact;
  } rows[] = {
      {"shaded sprite", shadedSprite(), "pixel art", true},
      {"flat sprite", sprite(), "pixel art", true},
      {"grey sprite", greySprite(), "pixel art", true},
      {"anti-aliased logo", smallLogo(), "logo", false},
      {"photo crop", photoLike(), "photo", false},
      {"scan", scan(), "black and white", false},
      // Thousands of colours, but flat with anti-aliased edges: a drawing.
      {"logo with gradients", gradientLogo(), "logo", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path in = save(row.picture, "in.png"), svg = dir / "out.svg";
    const RunResult r = run({"-i", in.string(), "-o", svg.string(), "--preset", "auto"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("vtracer: auto: ") + row.kind + " ("), std::string::npos) << r.out;
    if (!row.exact) continue;
    const Image back = rasterise(svg, row.picture.width, row.picture.height);
    int wrong = 0;
    for (int y = 0; y < row.picture.height; ++y)
      for (int x = 0; x < row.picture.width; ++x) {
        const std::uint8_t *p = row.picture.pixel(x, y), *q = back.pixel(x, y);
        bool same = std::abs(p[3] - q[3]) <= 2;
        for (int c = 0; c < 3 && p[3] == 255; ++c) same = same && p[c] == q[c];
        wrong += !same;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(VtracerTest, AutoTracesAScanInBlackAndWhite) {
  const Image src = scan();
  const fs::path svg = dir / "out.svg";
  const std::string text = trace(save(src, "in.png"), {"--preset", "auto"}, svg);
  EXPECT_EQ(fills(text), std::set<std::string>{"#000"}) << text.substr(0, 300);
  const Image back = rasterise(svg, 320, 200);
  EXPECT_LT(onWhite(back, 24, 36)[0], 60);    // a stroke
  EXPECT_GT(onWhite(back, 100, 12)[0], 200);  // the margin
}

// ---- shapes at low resolution, against the ideal shape ----

// Black on white at 512x512, drawn by ImageMagick (which the low-resolution pictures
// are made from, by scaling down with anti-aliasing).
const char* const kShapeDrawings[][2] = {
    {"circle", "-draw 'circle 256,256 256,56'"},
    {"square", "-draw 'rectangle 123,123 388,388'"},
    {"letter", "-font DejaVu-Sans-Bold -pointsize 460 -gravity center -annotate +0+0 R"},
};

// Chamfer (3-4) distance of every pixel to the nearest boundary pixel of the mask, in
// pixels.
std::vector<double> distanceToBoundary(const std::vector<bool>& in, int n) {
  const double kInf = 1e9;
  std::vector<double> d(static_cast<std::size_t>(n) * n, kInf);
  auto at = [&](int x, int y) { return static_cast<std::size_t>(y) * n + x; };
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const bool v = in[at(x, y)];
      if ((x > 0 && in[at(x - 1, y)] != v) || (x + 1 < n && in[at(x + 1, y)] != v) ||
          (y > 0 && in[at(x, y - 1)] != v) || (y + 1 < n && in[at(x, y + 1)] != v))
        d[at(x, y)] = 0;
    }
  for (int pass = 0; pass < 2; ++pass)
    for (int k = 0; k < n * n; ++k) {
      const int i = pass == 0 ? k : n * n - 1 - k, x = i % n, y = i / n, s = pass == 0 ? -1 : 1;
      auto relax = [&](int xx, int yy, double step) {
        if (xx >= 0 && yy >= 0 && xx < n && yy < n) d[at(x, y)] = std::min(d[at(x, y)], d[at(xx, yy)] + step);
      };
      relax(x + s, y, 1.0), relax(x, y + s, 1.0), relax(x + s, y + s, 4.0 / 3), relax(x - s, y + s, 4.0 / 3);
    }
  return d;
}

struct ShapeCase {
  int shape;  // index into kShapeDrawings
  int size;
  std::string preset;  // "" for the default
  friend void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << kShapeDrawings[c.shape][0] << " " << c.size << " " << c.preset;
  }
};
class LowResolutionShapeTest : public VtracerTest, public ::testing::WithParamInterface<ShapeCase> {};

// The trace, drawn at 512x512, covers the ideal shape but for a thin seam along its
// outline: nowhere off by more than half a pixel of the small picture, and on average
// by less than a sixth of one (a lumpy or flattened circle, a rounded square corner, an outline
// on the pixel staircase or a blurred letter fails).
TEST_P(LowResolutionShapeTest, TraceHasTheIdealShape) {
  constexpr int kBig = 512;
  const ShapeCase c = GetParam();
  const fs::path ideal = dir / "ideal.png", small = dir / "small.png", svg = dir / "out.svg";
  const std::string draw = "convert -size 512x512 xc:white -fill black " + std::string(kShapeDrawings[c.shape][1]) +
                           " '" + ideal.string() + "'";
  ASSERT_EQ(std::system(draw.c_str()), 0) << draw;
  const std::string scale = "convert '" + ideal.string() + "' -resize " + std::to_string(c.size) + "x" +
                            std::to_string(c.size) + " '" + small.string() + "'";
  ASSERT_EQ(std::system(scale.c_str()), 0);
  std::vector<std::string> options;
  if (!c.preset.empty()) options = {"--preset", c.preset};
  trace(small, options, svg);
  const Image back = rasterise(svg, kBig, kBig);
  // The ideal as a mask, read back through ImageMagick's text output of grey levels.
  const fs::path grey = dir / "ideal.gray";
  ASSERT_EQ(
      std::system(("convert '" + ideal.string() + "' -colorspace gray -depth 8 'gray:" + grey.string() + "'").c_str()),
      0);
  const std::string g = readText(grey);
  ASSERT_EQ(g.size(), static_cast<std::size_t>(kBig) * kBig);
  std::vector<bool> inIdeal(g.size());
  for (std::size_t i = 0; i < g.size(); ++i) inIdeal[i] = static_cast<std::uint8_t>(g[i]) < 128;
  const std::vector<double> dist = distanceToBoundary(inIdeal, kBig);
  const double unit = static_cast<double>(kBig) / c.size;  // one pixel of the small picture
  std::size_t outline = 0, wrong = 0;
  double worst = 0;
  for (int y = 0; y < kBig; ++y)
    for (int x = 0; x < kBig; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * kBig + x;
      const bool traced = onWhite(back, x, y)[0] < 128;
      outline += inIdeal[i] && dist[i] == 0;
      if (traced == inIdeal[i]) continue;
      ++wrong;
      worst = std::max(worst, dist[i] / unit);
    }
  // The mismatched area spread along the outline: how far off the outline is on average.
  const double meanOffset = static_cast<double>(wrong) / outline / unit;
  RecordProperty("meanOffset", std::to_string(meanOffset));
  EXPECT_LE(worst, 0.5) << "off by " << worst << " pixels";
  EXPECT_LT(meanOffset, 0.15);
}

std::vector<ShapeCase> shapeCases() {
  std::vector<ShapeCase> out;
  for (int shape = 0; shape < 3; ++shape)
    for (int size : {32, 64, 128})
      for (const char* preset : {"", "auto"}) out.push_back({shape, size, preset});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Shapes, LowResolutionShapeTest, ::testing::ValuesIn(shapeCases()), [](const auto& info) {
  return std::string(kShapeDrawings[info.param.shape][0]) + std::to_string(info.param.size) +
         (info.param.preset.empty() ? "_default" : "_" + info.param.preset);
});

}  // namespace
