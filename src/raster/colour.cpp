/*
 * Turns colour text into an opaque RGB value, and composites a premultiplied BGRA picture over
 * such a colour in place.
 */
#include "raster/colour.h"

#include <utility>

std::optional<Rgb> ParseColour(const QString& text) {
  static const std::pair<const char*, Rgb> kNames[] = {
      {"white", {255, 255, 255}}, {"black", {0, 0, 0}},      {"red", {255, 0, 0}},        {"green", {0, 128, 0}},
      {"blue", {0, 0, 255}},      {"yellow", {255, 255, 0}}, {"cyan", {0, 255, 255}},     {"magenta", {255, 0, 255}},
      {"gray", {128, 128, 128}},  {"grey", {128, 128, 128}}, {"silver", {192, 192, 192}}, {"maroon", {128, 0, 0}},
      {"olive", {128, 128, 0}},   {"navy", {0, 0, 128}},     {"purple", {128, 0, 128}},   {"teal", {0, 128, 128}},
      {"lime", {0, 255, 0}},      {"aqua", {0, 255, 255}},   {"fuchsia", {255, 0, 255}},  {"orange", {255, 165, 0}},
  };
  // Trimmed and lower-cased first, so ' Navy ' and '#FFF' are accepted; names are tried before
  // hex.
  const QString t = text.trimmed().toLower();
  for (const auto& [name, rgb] : kNames)
    if (t == QLatin1String(name)) return rgb;
  if (!t.startsWith(QLatin1Char('#')) || (t.size() != 4 && t.size() != 7)) return std::nullopt;
  bool ok = false;
  const uint v = t.mid(1).toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  // Short form: each hex digit is repeated, that is multiplied by 17, so '#abc' gives 170, 187,
  // 204.
  if (t.size() == 4)
    return Rgb{static_cast<int>((v >> 8) & 0xF) * 17, static_cast<int>((v >> 4) & 0xF) * 17,
               static_cast<int>(v & 0xF) * 17};
  return Rgb{static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)};
}

void LayOnBackground(RasterPicture& pic, Rgb colour) {
  const int red = colour.red, green = colour.green, blue = colour.blue;
  // Premultiplied source over an opaque colour: c + colour * (255 - a) / 255.
  std::uint8_t* p = pic.pixels.data();
  // Pixels are stored B, G, R, A, which is why blue is added to byte 0 and alpha sits in byte 3.
  for (size_t i = 0, n = pic.pixels.size() / 4; i < n; ++i, p += 4) {
    const unsigned inv = 255u - p[3];
    // Already opaque pixels are left as they are; a fully transparent one becomes the colour
    // itself, since inv 255 adds (255*colour+127)/255 = colour.
    if (inv == 0) continue;
    p[0] = static_cast<std::uint8_t>(p[0] + (blue * inv + 127) / 255);
    p[1] = static_cast<std::uint8_t>(p[1] + (green * inv + 127) / 255);
    p[2] = static_cast<std::uint8_t>(p[2] + (red * inv + 127) / 255);
    p[3] = 255;
  }
}
