/*
 * Reversibly scrambles text into upper-case hex and back, byte by byte over its UTF-8 form. Both
 * directions start the key at kSeed, XOR each byte with the key's high byte and advance the key
 * from the scrambled byte, so UnscrambleText rebuilds the same key sequence from its input.
 */
#include "online/scramble.h"

#include <QByteArray>
#include <cstdint>

namespace {

constexpr std::uint16_t kSeed = 0x6B1D;
constexpr std::uint32_t kC1 = 40503;
constexpr std::uint32_t kC2 = 31337;

// key := (C1 - (key + c) * C2) mod 65536, advanced from the scrambled byte c.
std::uint16_t NextKey(std::uint16_t key, std::uint8_t scrambled) {
  return static_cast<std::uint16_t>((kC1 - (static_cast<std::uint32_t>(key) + scrambled) * kC2) & 0xFFFFu);
}

int HexValue(QChar ch) {
  const char16_t c = ch.unicode();
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

QString ScrambleText(const QString& Text) {
  static const char hex[] = "0123456789ABCDEF";
  const QByteArray bytes = Text.toUtf8();
  QString out;
  out.reserve(bytes.size() * 2);
  std::uint16_t key = kSeed;
  for (const char ch : bytes) {
    // Example: the first byte of "A" is 0x41 XOR 0x6B, the high byte of kSeed, giving 0x2A and the
    // text "2A".
    const auto c = static_cast<std::uint8_t>(static_cast<std::uint8_t>(ch) ^ (key >> 8));
    key = NextKey(key, c);
    out.append(QLatin1Char(hex[c >> 4]));
    out.append(QLatin1Char(hex[c & 15]));
  }
  return out;
}

QString UnscrambleText(const QString& Text) {
  const QString upper = Text.toUpper();
  QByteArray bytes;
  std::uint16_t key = kSeed;
  // Upper-casing first lets lower-case hex through; a trailing odd character is ignored, and any
  // non-hex pair makes the result empty.
  for (qsizetype i = 0; i + 1 < upper.size(); i += 2) {
    const int hi = HexValue(upper[i]);
    const int lo = HexValue(upper[i + 1]);
    if (hi < 0 || lo < 0) return QString();
    const auto c = static_cast<std::uint8_t>(hi * 16 + lo);
    bytes.append(static_cast<char>(c ^ (key >> 8)));
    // The key advances from the scrambled byte c, not the plain one, which keeps it in step with
    // ScrambleText.
    key = NextKey(key, c);
  }
  return QString::fromUtf8(bytes);
}
