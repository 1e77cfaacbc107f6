// Pictures made to hurt: tiny files that declare huge pictures, damaged data,
// FIFOs, colour spaces beside RGB, and the drawings the writer must never make.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <zlib.h>

#include "image.h"
#include "labels.h"
#include "svg_writer.h"

extern char** environ;

namespace fs = std::filesystem;
using Bytes = std::string;

namespace {

// ---- the files, byte by byte ----

void be32(Bytes& b, std::uint32_t v) {
  // Writes the 32 bits most significant byte first, as PNG lengths and checksums need: 13 becomes
  // 00 00 00 0d.
  for (int s = 24; s >= 0; s -= 8) b += static_cast<char>(v >> s);
}
// Low byte first; le32 below is built from two such halves, the low half first.
void le16(Bytes& b, std::uint32_t v) { b += static_cast<char>(v), b += static_cast<char>(v >> 8); }
void le32(Bytes& b, std::uint32_t v) { le16(b, v & 0xffff), le16(b, v >> 16); }

// The length field counts only the data, but the checksum covers the four type letters and the
// data, so the type is prepended before the crc32.
Bytes pngChunk(const char* type, const Bytes& data) {
  Bytes c;
  be32(c, static_cast<std::uint32_t>(data.size()));
  const Bytes body = type + data;
  c += body;
  be32(c, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  return c;
}

// A grey PNG, every pixel 0x80; its IDAT holds all rows, or only the first few
// rows of a large picture (enough for a header to be read).
Bytes png(std::uint32_t w, std::uint32_t h, int bitDepth = 8) {
  // Pictures up to four million pixels get all their rows. Larger ones, such as 8000 x 8000, get
  // only 64 rows of 64 pixels while IHDR still declares the full size, so the file stays small but
  // cannot be decoded whole.
  const bool whole = std::uint64_t(w) * h <= 4'000'000;
  Bytes ihdr;
  be32(ihdr, w), be32(ihdr, h);
  ihdr += static_cast<char>(bitDepth), ihdr += Bytes(4, '\0');
  // Bits are rounded up to whole bytes per row: 10 pixels at 1 bit need (10 + 7) / 8 = 2 bytes.
  const std::size_t rows = whole ? h : 64, rowBytes = ((whole ? w : 64) * std::size_t(bitDepth) + 7) / 8;
  Bytes raw;
  // Each stored row is preceded by a zero filter byte, as PNG rows require.
  for (std::size_t y = 0; y < rows; ++y) raw += '\0' + Bytes(rowBytes, '\x80');
  // compressBound gives the worst case; compress then lowers packedSize to the bytes actually
  // written, which the resize keeps.
  uLongf packedSize = compressBound(raw.size());
  Bytes packed(packedSize, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
           raw.size());
  packed.resize(packedSize);
  return "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", ihdr) + pngChunk("IDAT", packed) + pngChunk("IEND", "");
}

// A small JPEG from TurboJPEG (CMYK input makes a YCCK file), its frame size then
// rewritten to W x H when given.
Bytes jpeg(int pixelFormat, const std::vector<unsigned char>& pixel, int newW = 0, int newH = 0) {
  std::vector<unsigned char> src;
  // A 16 x 16 picture of the one given pixel; its size in bytes per pixel follows from
  // pixel.size().
  for (int i = 0; i < 16 * 16; ++i) src.insert(src.end(), pixel.begin(), pixel.end());
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // A pitch of 0 lets TurboJPEG take rows as tightly packed; 4:4:4 keeps the chroma unsubsampled.
  EXPECT_EQ(tjCompress2(tj, src.data(), 16, 0, 16, pixelFormat, &out, &size, TJSAMP_444, 95, 0), 0);
  Bytes b(reinterpret_cast<char*>(out), size);
  tjFree(out);
  tjDestroy(tj);
  if (newW > 0) {
    // In the frame header the marker is followed by a two-byte length and a one-byte precision, so
    // height sits big-endian at +5 and width at +7.
    const std::size_t sof = b.find("\xff\xc0");
    b[sof + 5] = static_cast<char>(newH >> 8), b[sof + 6] = static_cast<char>(newH);
    b[sof + 7] = static_cast<char>(newW >> 8), b[sof + 8] = static_cast<char>(newW);
  }
  return b;
}

// A little-endian LZW TIFF of 8-bit samples whose one strip is missing from the file.
Bytes tiff(std::uint32_t w, std::uint32_t h, std::uint16_t samples) {
  struct Tag {
    std::uint16_t tag, type;
    std::uint32_t value;
  };
  const std::vector<Tag> tags = {{256, 4, w},   {257, 4, h},       {258, 3, 8}, {259, 3, 5},           {262, 3, 1},
                                 {273, 4, 200}, {277, 3, samples}, {278, 4, h}, {279, 4, w * samples}, {284, 3, 1}};
  // The header is followed by the IFD at offset 8. The whole file is 8 + 2 + 10 * 12 + 4 = 134
  // bytes, so nothing lies at offset 200.
  Bytes b = "II*";
  b += '\0';
  le32(b, 8);
  le16(b, static_cast<std::uint32_t>(tags.size()));
  // Each entry takes 12 bytes: tag, type, a count of 1, then four value bytes. A type-3 value
  // fills the first two of these, and two zero bytes pad it.
  for (const Tag& t : tags) {
    le16(b, t.tag), le16(b, t.type), le32(b, 1);
    if (t.type == 3)
      le16(b, t.value), le16(b, 0);
    else
      le32(b, t.value);
  }
  // A zero offset ends the chain of directories.
  le32(b, 0);
  return b;
}

// An 8-bit run-length BMP whose only code ends the picture at once.
Bytes rleBmp(std::int32_t w, std::int32_t h) {
  Bytes b = "BM";
  // The 64 bytes are 14 of file header, 40 of info header, 8 for a two-entry palette and 2 for the
  // single code. Pixel data starts at 62.
  le32(b, 14 + 40 + 8 + 2), le32(b, 0), le32(b, 14 + 40 + 8);
  le32(b, 40), le32(b, static_cast<std::uint32_t>(w)), le32(b, static_cast<std::uint32_t>(h));
  le16(b, 1), le16(b, 8), le32(b, 1), le32(b, 2), le32(b, 0), le32(b, 0), le32(b, 2), le32(b, 0);
  le32(b, 0), le32(b, 0xffffff);
  // The explicit length keeps the leading zero byte, which a plain C string would treat as its
  // end.
  return b + Bytes("\0\1", 2);
}

// A lossless WEBP header declaring W x H; the image data after it is junk.
Bytes webp(std::uint32_t w, std::uint32_t h) {
  Bytes vp8l = "\x2f";
  // Width-1 fills the low 14 bits and height-1 the bits from 14 up. For 10000 x 10000 both fields
  // hold 9999.
  le32(vp8l, (w - 1) | (h - 1) << 14);
  // 1 + 4 + 41 = 46 bytes of payload.
  vp8l += Bytes(41, '\x55');  // an even size: chunks are padded to two bytes
  Bytes b = "RIFF";
  // The RIFF size counts the "WEBP" letters, the 8-byte chunk header and the payload, but not its
  // own first 8 bytes.
  le32(b, static_cast<std::uint32_t>(4 + 8 + vp8l.size()));
  b += "WEBPVP8L";
  le32(b, static_cast<std::uint32_t>(vp8l.size()));
  return b + vp8l;
}

// A GIF whose logical screen is W x H, with one 1x1 frame.
Bytes gif(std::uint16_t w, std::uint16_t h) {
  Bytes b = "GIF89a";
  le16(b, w), le16(b, h);
  // Explicit lengths keep the embedded zero bytes; the six zeros are the two three-byte table
  // entries.
  b += Bytes("\x80\0\0", 3) + Bytes(6, '\0');  // two-colour global table
  b += ',';
  // One frame at the origin, 1 x 1, however large the screen declared above.
  le16(b, 0), le16(b, 0), le16(b, 1), le16(b, 1);
  // The explicit length of 8 keeps the zero bytes inside the literal.
  return b + Bytes("\0\x02\x02\x44\x01\0;", 8);
}

// ---- running the tracer ----

struct Outcome {
  // For example, a crash on signal 11 is recorded as 139.
  int exitCode = -1;  // 128 + signal; -1 when it had to be stopped
  std::string err;
};

// Each test gets its own temporary directory, holding its inputs, out.svg and err.txt, and
// TearDown removes it.
class HostileInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a
    // literal pointer.
    char tmpl[] = "/tmp/vtracer-hostile-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path write(const std::string& name, const Bytes& bytes) {
    const fs::path p = dir / name;
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before any tracer opens it.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  // Runs vtracer; one that is still running after TimeoutS is killed (-1).
  Outcome trace(const fs::path& in, std::vector<std::string> options = {}, int timeoutS = 30) {
    std::vector<std::string> args = {VTRACER_EXE, "-i", in.string(), "-o", (dir / "out.svg").string()};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // posix_spawn wants char*; the pointers point into args, which must outlive the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const fs::path errFile = dir / "err.txt";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Descriptor 2 of the child goes to err.txt, truncated each run, so err holds only this run's
    // messages.
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    Outcome r;
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutS);
    // With WNOHANG, waitpid returns 0 while the child still runs; it is polled every 20 ms until
    // it ends or the deadline passes.
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        // Reaping after SIGKILL avoids leaving a zombie; the early return keeps exitCode at -1 and
        // err empty.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return r;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream e(errFile);
    r.err.assign(std::istreambuf_iterator<char>(e), {});
    return r;
  }

  std::string drawing() {
    std::ifstream in(dir / "out.svg");
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path dir;
};

// ---- refused from the header, at once ----

struct RefusedCase {
  std::string name;
  Bytes bytes;
  std::string reason;
  friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedFromHeaderTest : public HostileInputTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFromHeaderTest, FailsWithItsReasonWithoutDecoding) {
  const RefusedCase& c = GetParam();
  // Each refusal must come from a file under 1200 bytes that declares a huge picture, so the
  // tracer has to judge it from the header alone.
  EXPECT_LT(c.bytes.size(), 1200u);
  const Outcome r = trace(write(c.name, c.bytes));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  // A refused input leaves no drawing behind.
  EXPECT_FALSE(fs::exists(dir / "out.svg"));
}

// 2147483648 is one past the largest int32, and 1-bit PNGs keep even 30000 x 30000 tiny on disk.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedFromHeaderTest,
    ::testing::Values(
        RefusedCase{"png_1bit_30000", png(30000, 30000, 1), "too large (30000 x 30000 pixels)"},
        RefusedCase{"png_8000", png(8000, 8000, 1), "memory budget (8000 x 8000 pixels need about 2442 MB"},
        RefusedCase{"jpeg_8000", jpeg(TJPF_RGB, {9, 99, 199}, 8000, 8000), "memory budget (8000 x 8000 pixels"},
        RefusedCase{"tiff_9985_samples", tiff(1000, 100, 9985), "memory budget (1000 x 100 pixels"},
        RefusedCase{"tiff_2_31_wide", tiff(2147483648u, 1, 1), "too large (2147483648 x 1 pixels)"},
        RefusedCase{"bmp_rle_10000", rleBmp(10000, 10000), "memory budget (10000 x 10000 pixels"},
        RefusedCase{"webp_10000", webp(10000, 10000), "memory budget (10000 x 10000 pixels"},
        RefusedCase{"gif_screen_10000", gif(10000, 10000), "memory budget (10000 x 10000 pixels"}),
    [](const auto& info) { return info.param.name; });

TEST_F(HostileInputTest, MaxMemoryMovesTheBudget) {
  // 1,440,000 pixels is under the four-million cutoff in png, so this file holds every row and can
  // be traced.
  const fs::path in = write("grey.png", png(1200, 1200));  // 55 MB to trace
  EXPECT_EQ(trace(in, {"--max-memory", "50"}).exitCode, 1);
  const Outcome r = trace(in, {"--max-memory", "60"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // A budget of 0 ends with status 2, apart from the 1 a refused picture gives.
  EXPECT_EQ(trace(in, {"--max-memory", "0"}).exitCode, 2);
}

// ---- damaged files fail with the decoder's reason ----

TEST_F(HostileInputTest, DamagedDataFailsInsteadOfBeingTraced) {
  const Bytes good = png(8, 8);
  Bytes badIhdr = good, badIdat = good;
  // 8 signature bytes, 8 of length and type, 13 of IHDR data: this is the first byte of IHDR's
  // checksum. XOR with 0x55 changes it, so it no longer matches.
  badIhdr[8 + 8 + 13] ^= 0x55;               // the IHDR checksum
  // IEND takes 12 bytes, so the byte before them is the last byte of IDAT's checksum.
  badIdat[badIdat.size() - 12 - 1] ^= 0x55;  // the IDAT checksum, just before IEND
  // The untouched file must trace, so the failures below come from the damage alone; out.svg is
  // removed so the later exists checks test each damaged file.
  ASSERT_EQ(trace(write("good.png", good)).exitCode, 0);
  fs::remove(dir / "out.svg");

  // A TIFF strip whose LZW codes are garbage.
  ASSERT_EQ(
      std::system(
          ("convert -size 64x64 xc: +noise Random -seed 3 -compress lzw '" + (dir / "lzw.tif").string() + "'").c_str()),
      0);
  std::ifstream t(dir / "lzw.tif", std::ios::binary);
  Bytes badLzw{std::istreambuf_iterator<char>(t), {}};
  // Bytes 108 to 299 of the ImageMagick file are overwritten with 0xff.
  for (std::size_t i = 108; i < 300; ++i) badLzw[i] = '\xff';

  // Each tuple is a name, the damaged bytes and the text the message must contain.
  for (const auto& [name, bytes, reason] :
       {std::tuple{"ihdr.png", badIhdr, "IHDR chunk is damaged"},
        std::tuple{"idat.png", badIdat, "IDAT chunk is damaged"}, std::tuple{"lzw.tif", badLzw, "TIFF: "}}) {
    const Outcome r = trace(write(name, bytes));
    EXPECT_EQ(r.exitCode, 1) << name;
    EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.svg")) << name;
  }
}

// ---- reads that could wait forever ----

TEST_F(HostileInputTest, FifoIsRefusedWithoutWaiting) {
  const fs::path fifo = dir / "pipe.png";
  // Opening a FIFO for reading blocks until a writer appears. A tracer that opened it would run
  // into the 20 s limit and report -1, not 1.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const Outcome r = trace(fifo, {}, 20);
  EXPECT_EQ(r.exitCode, 1) << "the tracer waited for the FIFO";
  EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
}

TEST_F(HostileInputTest, RunAloneItLimitsItsAddressSpace) {
  const fs::path in = dir / "noise.png";
  // A 1500 x 1500 noise picture keeps the watershed tracing busy long after the 300 ms wait below.
  ASSERT_EQ(std::system(("convert -size 1500x1500 xc: +noise Random -seed 7 '" + in.string() + "'").c_str()), 0);
  std::vector<std::string> args = {VTRACER_EXE,    "-i",       in.string(), "-o", (dir / "out.svg").string(),
                                   "--clustering", "watershed"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The limit is read from the running process, which is then killed, since only its limits
  // matter.
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  std::string text{std::istreambuf_iterator<char>(limits), {}};
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  std::smatch m;
  // The first column after the label is the soft limit.
  ASSERT_TRUE(std::regex_search(text, m, std::regex("Max address space +(\\S+)"))) << text;
#if defined(__SANITIZE_ADDRESS__) || defined(GLYPHORA_SANITIZED)
  GTEST_SKIP() << "the address sanitizer needs an unlimited address space";
#endif
  // (1024 + 512 + 1024) MiB = 2560 MiB = 2684354560 bytes.
  EXPECT_EQ(m[1].str(), std::to_string((1024ull + 512 + 1024) << 20));
}

// ---- colour spaces beside RGB ----

TEST_F(HostileInputTest, CmykAndYcckJpegsAreTracedInTheirColours) {
  // Adobe's inverted CMYK of pure red (C 0, M 100 %, Y 100 %, K 0), written as YCCK.
  const vtracer::Image ycck = vtracer::decodeImage([] {
    const Bytes b = jpeg(TJPF_CMYK, {255, 0, 0, 255});
    return std::vector<std::uint8_t>(b.begin(), b.end());
  }());
  // The centre pixel is checked within a tolerance, since JPEG is lossy.
  const std::uint8_t* p = ycck.pixel(8, 8);
  EXPECT_GE(p[0], 245);
  EXPECT_LE(p[1], 10);
  EXPECT_LE(p[2], 10);
  EXPECT_EQ(p[3], 255);

  // ImageMagick writes plain CMYK with an Adobe marker; the tracer reads it back blue.
  const fs::path cmyk = dir / "blue.jpg";
  ASSERT_EQ(std::system(("convert -size 32x32 xc:'#0000ff' -colorspace CMYK '" + cmyk.string() + "'").c_str()), 0);
  ASSERT_EQ(trace(cmyk).exitCode, 0);
  std::smatch fill;
  const std::string svg = drawing();
  // The first fill may use six hex digits or the three-digit shorthand.
  ASSERT_TRUE(std::regex_search(svg, fill, std::regex("fill=\"#([0-9a-f]{6}|[0-9a-f]{3})\""))) << svg;
  // Shorthand doubles each digit: "00f" becomes "0000ff".
  const std::string hex = fill[1].str().size() == 3 ? std::string{fill[1].str()[0], fill[1].str()[0], fill[1].str()[1],
                                                                  fill[1].str()[1], fill[1].str()[2], fill[1].str()[2]}
                                                    : fill[1].str();
  // Blue must be near 255 and red and green near 0.
  const unsigned long rgb = std::stoul(hex, nullptr, 16);
  EXPECT_LE(rgb >> 16, 8u) << svg;
  EXPECT_LE((rgb >> 8) & 255, 8u) << svg;
  EXPECT_GE(rgb & 255, 245u) << svg;
}

// ---- the drawing ----

TEST(SvgWriter, OpacityIsANumberAndClearLayersAreLeftOut) {
  auto layer = [](float alpha) { return vtracer::Layer{vtracer::Colour{10, 20, 30, alpha}, {"m0 0h1v1h-1z"}}; };
  const std::string svg =
      vtracer::svgDocument(4, 4, {layer(1.0f), layer(0.5f), layer(0.05f), layer(0.004f), layer(0.0f), layer(0.984f)});
  // Six layers in, and those at 0.004 and 0 left out, leave four paths, so six lines.
  EXPECT_EQ(std::count(svg.begin(), svg.end(), '\n'), 6);  // the svg element, 4 paths, its end
  std::vector<std::string> opacities;
  const std::regex re("fill-opacity=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it)
    opacities.push_back((*it)[1]);
  // Full opacity writes no attribute, so three remain; the expected text drops the leading zero
  // and keeps two decimals, 0.984 becoming ".98".
  EXPECT_EQ(opacities, (std::vector<std::string>{".5", ".05", ".98"})) << svg;
}

TEST_F(HostileInputTest, WatershedTracesThinAndSmallNoisyPictures) {
  struct Case {
    std::string name;
    int w, h;
  };
  // One-pixel and two-pixel strips in both directions, plus a tiny noisy square.
  for (const Case& c :
       {Case{"1x40", 1, 40}, Case{"40x1", 40, 1}, Case{"2x30", 2, 30}, Case{"30x2", 30, 2}, Case{"noise12", 12, 12}}) {
    const fs::path in = dir / (c.name + ".png");
    // The strips are a flat colour; noise12 is seeded noise, so each run gets the same picture.
    const std::string fill = c.name == "noise12" ? "xc: +noise Random -seed 5" : "xc:'#c02030'";
    ASSERT_EQ(std::system(("convert -size " + std::to_string(c.w) + "x" + std::to_string(c.h) + " " + fill + " '" +
                           in.string() + "'")
                              .c_str()),
              0);
    const Outcome r = trace(in, {"--clustering", "watershed"});
    ASSERT_EQ(r.exitCode, 0) << c.name << r.err;
    // Each picture must trace to at least one path.
    EXPECT_NE(drawing().find("<path"), std::string::npos) << c.name << ": the drawing is empty";
  }
}

}  // namespace
