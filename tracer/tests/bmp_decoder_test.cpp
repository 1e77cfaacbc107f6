// The BMP reader on small files written byte by byte here, one per layout it accepts,
// and on malformed ones it must refuse.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Rgba {
  std::uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
  friend std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
  }
};

constexpr Rgba kClear{0, 0, 0, 0};  // what the reader leaves where a file draws nothing

void putLe(Bytes& out, std::uint32_t v, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The fields a case chooses; offsets and sizes follow from them.
struct BmpFile {
  std::int32_t width = 0, height = 0;  // height < 0: rows stored top row first
  std::uint16_t bpp = 24;
  std::uint32_t compression = 0;  // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
  std::uint32_t headerSize = 40;  // 12 (OS/2), 40, or 108 with the masks inside
  std::uint32_t colorsUsed = 0;
  std::vector<std::uint32_t> masks{};  // red, green, blue[, alpha]
  std::vector<Rgba> palette{};
  Bytes pixels{};  // exactly as stored
};

Bytes encode(const BmpFile& f) {
  Bytes info;
  putLe(info, f.headerSize, 4);
  if (f.headerSize == 12) {
    putLe(info, static_cast<std::uint32_t>(f.width), 2);
    putLe(info, static_cast<std::uint32_t>(f.height), 2);
    putLe(info, 1, 2);
    putLe(info, f.bpp, 2);
  } else {
    putLe(info, static_cast<std::uint32_t>(f.width), 4);
    putLe(info, static_cast<std::uint32_t>(f.height), 4);
    putLe(info, 1, 2);
    putLe(info, f.bpp, 2);
    putLe(info, f.compression, 4);
    putLe(info, static_cast<std::uint32_t>(f.pixels.size()), 4);
    putLe(info, 2835, 4);
    putLe(info, 2835, 4);
    putLe(info, f.colorsUsed, 4);
    putLe(info, 0, 4);
  }
  // Masks follow a 40-byte header and lie at the same place inside a larger one.
  for (std::uint32_t m : f.masks) putLe(info, m, 4);
  if (info.size() < f.headerSize) info.resize(f.headerSize, 0);
  for (const Rgba& c : f.palette) {
    info.insert(info.end(), {c.b, c.g, c.r});
    if (f.headerSize != 12) info.push_back(0);
  }
  Bytes file = {'B', 'M'};
  putLe(file, static_cast<std::uint32_t>(14 + info.size() + f.pixels.size()), 4);
  putLe(file, 0, 4);
  putLe(file, static_cast<std::uint32_t>(14 + info.size()), 4);
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), f.pixels.begin(), f.pixels.end());
  return file;
}

// Rows as stored, each padded to a multiple of four bytes.
Bytes rows(const std::vector<Bytes>& stored) {
  Bytes out;
  for (const Bytes& r : stored) {
    out.insert(out.end(), r.begin(), r.end());
    out.resize((out.size() + 3) / 4 * 4, 0);
  }
  return out;
}

Bytes words16(std::initializer_list<std::uint16_t> v) {
  Bytes out;
  for (std::uint16_t x : v) putLe(out, x, 2);
  return out;
}

Bytes words32(std::initializer_list<std::uint32_t> v) {
  Bytes out;
  for (std::uint32_t x : v) putLe(out, x, 4);
  return out;
}

Rgba pal16(int i) { return {std::uint8_t(i * 16), std::uint8_t(255 - i * 16), std::uint8_t(i * 7), 255}; }
Rgba pal256(int i) { return {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2 + 3), 255}; }

std::vector<Rgba> palette(int n, Rgba (*colour)(int)) {
  std::vector<Rgba> p;
  for (int i = 0; i < n; ++i) p.push_back(colour(i));
  return p;
}

struct Probe {
  int x, y;  // from the top left
  Rgba colour;
};

struct DecodeCase {
  std::string name;
  BmpFile file;
  std::vector<Probe> probes;
  friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

const Rgba kPaper{250, 240, 230, 255}, kInk{20, 30, 140, 255}, kRose{230, 20, 90, 255};

// 2x2 pictures stored bottom row first: 16 bits in 5-5-5 and in 5-6-5.
const Bytes kPixels555 = words16({0x7c00, 0x03e0, 0x001f, 0x4210});
const Bytes kPixels565 = words16({0xf800, 0x07e0, 0x001f, 0x8410});
const std::vector<Probe> kProbes555 = {
    {0, 1, {255, 0, 0, 255}}, {1, 1, {0, 255, 0, 255}}, {0, 0, {0, 0, 255, 255}}, {1, 0, {132, 132, 132, 255}}};

// 3x2 in 24 bits, BGR; the bottom-up file stores the second row first.
const Bytes kTopRow24 = {20, 10, 200, 0, 0, 0, 199, 99, 9};
const Bytes kBottomRow24 = {3, 2, 1, 60, 50, 40, 128, 0, 255};
const std::vector<Probe> kProbes24 = {{0, 0, {200, 10, 20, 255}}, {1, 0, {0, 0, 0, 255}},
                                      {2, 0, {9, 99, 199, 255}},  {0, 1, {1, 2, 3, 255}},
                                      {1, 1, {40, 50, 60, 255}},  {2, 1, {255, 0, 128, 255}}};

// 3x2 in 4 bits: top row indices 1 2 15, bottom row 0 5 9.
const Bytes kPixels4 = rows({{0x05, 0x90}, {0x12, 0xf0}});
const std::vector<Probe> kProbes4 = {{0, 0, pal16(1)}, {1, 0, pal16(2)}, {2, 0, pal16(15)},
                                     {0, 1, pal16(0)}, {1, 1, pal16(5)}, {2, 1, pal16(9)}};

std::vector<DecodeCase> decodeCases() {
  return {
      // 10 pixels wide, so a row spans two bytes: top row 1010101010, bottom 0000000001.
      {"bits1",
       {.width = 10, .height = 2, .bpp = 1, .palette = {kPaper, kInk}, .pixels = rows({{0x00, 0x40}, {0xaa, 0x80}})},
       {{0, 0, kInk}, {1, 0, kPaper}, {8, 0, kInk}, {9, 0, kPaper}, {0, 1, kPaper}, {8, 1, kPaper}, {9, 1, kInk}}},
      {"bits4", {.width = 3, .height = 2, .bpp = 4, .palette = palette(16, pal16), .pixels = kPixels4}, kProbes4},
      {"bits4_os2_header",
       {.width = 3, .height = 2, .bpp = 4, .headerSize = 12, .palette = palette(16, pal16), .pixels = kPixels4},
       kProbes4},
      {"bits8",
       {.width = 3,
        .height = 2,
        .bpp = 8,
        .palette = palette(256, pal256),
        .pixels = rows({{7, 200, 1}, {0, 128, 255}})},
       {{0, 0, pal256(0)},
        {1, 0, pal256(128)},
        {2, 0, pal256(255)},
        {0, 1, pal256(7)},
        {1, 1, pal256(200)},
        {2, 1, pal256(1)}}},
      // Fewer colours than the depth allows, as the header declares.
      {"bits8_three_colours",
       {.width = 2,
        .height = 2,
        .bpp = 8,
        .colorsUsed = 3,
        .palette = {kPaper, kInk, kRose},
        .pixels = rows({{2, 1}, {0, 2}})},
       {{0, 0, kPaper}, {1, 0, kRose}, {0, 1, kRose}, {1, 1, kInk}}},
      // Sixteen colours declared, three stored before the pixel data.
      {"palette_shorter_than_declared",
       {.width = 2,
        .height = 2,
        .bpp = 8,
        .colorsUsed = 16,
        .palette = {kPaper, kInk, kRose},
        .pixels = rows({{2, 1}, {0, 2}})},
       {{0, 0, kPaper}, {1, 0, kRose}, {0, 1, kRose}, {1, 1, kInk}}},
      {"bits16_555", {.width = 2, .height = 2, .bpp = 16, .pixels = kPixels555}, kProbes555},
      {"bits16_555_bitfields",
       {.width = 2, .height = 2, .bpp = 16, .compression = 3, .masks = {0x7c00, 0x03e0, 0x001f}, .pixels = kPixels555},
       kProbes555},
      {"bits16_565_bitfields",
       {.width = 2, .height = 2, .bpp = 16, .compression = 3, .masks = {0xf800, 0x07e0, 0x001f}, .pixels = kPixels565},
       {{0, 1, {255, 0, 0, 255}}, {1, 1, {0, 255, 0, 255}}, {0, 0, {0, 0, 255, 255}}, {1, 0, {132, 130, 132, 255}}}},
      // A zero mask: the file has no blue at all.
      {"bits16_bitfields_without_blue",
       {.width = 2,
        .height = 1,
        .bpp = 16,
        .compression = 3,
        .masks = {0x7c00, 0x03e0, 0},
        .pixels = words16({0x7fff, 0x001f})},
       {{0, 0, {255, 255, 0, 255}}, {1, 0, {0, 0, 0, 255}}}},
      {"bits24", {.width = 3, .height = 2, .pixels = rows({kBottomRow24, kTopRow24})}, kProbes24},
      {"bits24_top_down", {.width = 3, .height = -2, .pixels = rows({kTopRow24, kBottomRow24})}, kProbes24},
      // Without bit fields the fourth byte is padding, not alpha.
      {"bits32",
       {.width = 2, .height = 1, .bpp = 32, .pixels = words32({0x00102030, 0x55405060})},
       {{0, 0, {0x10, 0x20, 0x30, 255}}, {1, 0, {0x40, 0x50, 0x60, 255}}}},
      // Bit fields after a 40-byte header, red in the low byte.
      {"bits32_bitfields_rgb_order",
       {.width = 2,
        .height = 1,
        .bpp = 32,
        .compression = 3,
        .masks = {0x0000ff, 0x00ff00, 0xff0000},
        .pixels = words32({0x00302010, 0x00605040})},
       {{0, 0, {0x10, 0x20, 0x30, 255}}, {1, 0, {0x40, 0x50, 0x60, 255}}}},
      {"bits32_alpha_v4_header",
       {.width = 3,
        .height = 1,
        .bpp = 32,
        .compression = 3,
        .headerSize = 108,
        .masks = {0xff0000, 0x00ff00, 0x0000ff, 0xff000000},
        .pixels = words32({0x80102030, 0xff405060, 0x00708090})},
       {{0, 0, {0x10, 0x20, 0x30, 0x80}}, {1, 0, {0x40, 0x50, 0x60, 255}}, {2, 0, {0x70, 0x80, 0x90, 0}}}},
      // An alpha mask whose every value is zero: the writer did not use alpha.
      {"bits32_unused_alpha",
       {.width = 2,
        .height = 1,
        .bpp = 32,
        .compression = 3,
        .headerSize = 108,
        .masks = {0xff0000, 0x00ff00, 0x0000ff, 0xff000000},
        .pixels = words32({0x00102030, 0x00405060})},
       {{0, 0, {0x10, 0x20, 0x30, 255}}, {1, 0, {0x40, 0x50, 0x60, 255}}}},
      // 4x3, bottom row first: a run and end of line; an odd absolute run, a run and end
      // of line; a move one pixel right, a run and end of picture. Skipped pixels stay clear.
      {"rle8",
       {.width = 4,
        .height = 3,
        .bpp = 8,
        .compression = 1,
        .colorsUsed = 4,
        .palette = {kPaper, kInk, kRose, pal16(9)},
        .pixels = {3, 1, 0, 0, 0, 3, 2, 3, 1, 0, 1, 2, 0, 0, 0, 2, 1, 0, 2, 3, 0, 1}},
       {{0, 2, kInk},
        {2, 2, kInk},
        {3, 2, kClear},
        {0, 1, kRose},
        {1, 1, pal16(9)},
        {2, 1, kInk},
        {3, 1, kRose},
        {0, 0, kClear},
        {1, 0, pal16(9)},
        {2, 0, pal16(9)},
        {3, 0, kClear}}},
      // 5x3, bottom row first: a run of alternating nibbles, a move one row up, a single
      // pixel, end of line, an absolute run of three nibbles, end of picture.
      {"rle4",
       {.width = 5,
        .height = 3,
        .bpp = 4,
        .compression = 2,
        .palette = palette(16, pal16),
        .pixels = {4, 0x12, 0, 2, 0, 1, 1, 0x70, 0, 0, 0, 3, 0x34, 0x50, 0, 1}},
       {{0, 2, pal16(1)},
        {1, 2, pal16(2)},
        {3, 2, pal16(2)},
        {4, 2, kClear},
        {3, 1, kClear},
        {4, 1, pal16(7)},
        {0, 0, pal16(3)},
        {1, 0, pal16(4)},
        {2, 0, pal16(5)},
        {3, 0, kClear}}},
  };
}

class BmpDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(BmpDecodeTest, PixelsAreTheOnesTheFileEncodes) {
  const DecodeCase& c = GetParam();
  const vtracer::Image img = vtracer::decodeImage(encode(c.file));
  ASSERT_EQ(img.width, c.file.width);
  ASSERT_EQ(img.height, std::abs(c.file.height));
  for (const Probe& p : c.probes) {
    const std::uint8_t* q = img.pixel(p.x, p.y);
    EXPECT_EQ((Rgba{q[0], q[1], q[2], q[3]}), p.colour) << "at " << p.x << "," << p.y;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, BmpDecodeTest, ::testing::ValuesIn(decodeCases()),
                         [](const auto& info) { return info.param.name; });

struct MalformedCase {
  std::string name;
  Bytes bytes;
  std::string reason;  // part of the message
  friend void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }
};

Bytes firstBytes(const Bytes& b, std::size_t n) {
  return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min(n, b.size())));
}

std::vector<MalformedCase> malformedCases() {
  const BmpFile rgb24{.width = 3, .height = 2, .pixels = rows({kBottomRow24, kTopRow24})};
  BmpFile huge = rgb24;
  huge.width = huge.height = 100'000;
  BmpFile tallest = rgb24;
  tallest.height = std::numeric_limits<std::int32_t>::min();
  // An absolute run of ten pixels with four of them present.
  const BmpFile rle8{.width = 10,
                     .height = 1,
                     .bpp = 8,
                     .compression = 1,
                     .colorsUsed = 2,
                     .palette = {kPaper, kInk},
                     .pixels = {0, 10, 1, 0, 1, 0}};
  return {
      {"truncated_pixel_data", firstBytes(encode(rgb24), encode(rgb24).size() - 5), "truncated"},
      {"truncated_header", firstBytes(encode(rgb24), 30), "truncated"},
      {"truncated_rle_run", encode(rle8), "truncated"},
      {"absurd_size", encode(huge), "too large"},
      {"height_of_int32_min", encode(tallest), "too large"},
  };
}

class BmpMalformedTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(BmpMalformedTest, IsRefusedWithAReason) {
  try {
    vtracer::decodeImage(GetParam().bytes);
    ADD_FAILURE() << "decoded without complaint";
  } catch (const vtracer::DecodeError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().reason), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Files, BmpMalformedTest, ::testing::ValuesIn(malformedCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
