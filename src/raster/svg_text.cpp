/*
 * Turns the bytes of an SVG file into text and prepares the bytes handed to the SVG parser. The
 * encoding comes from a byte-order mark, else from whether the bytes are valid UTF-8, else
 * Windows-1252. SvgBytesForParser decodes through DecodeSvgText and rewrites the XML declaration's
 * encoding name, so the parser reads the converted UTF-8 bytes as UTF-8. SplitTextLines then
 * breaks decoded text into lines whatever the line-break convention.
 */
#include "raster/svg_text.h"

#include <glib.h>
#include <QRegularExpression>

namespace {

// 0x80..0x9F of Windows-1252; the unassigned bytes keep their C1 code point.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool IsValidUtf8(const QByteArray& b) {
  return g_utf8_validate_len(b.constData(), static_cast<gsize>(b.size()), nullptr);
}

// Pairs bytes into 16-bit units in the given order; a surrogate pair passes through as two QChars
// that QString reads as one character. An odd last byte is dropped because the loop needs i + 1 <
// n. Example, little-endian 41 00: hi 0x00, lo 0x41, so U+0041.
QString DecodeUtf16(const char* p, qsizetype n, bool bigEndian) {
  QString s;
  s.reserve(n / 2);
  for (qsizetype i = 0; i + 1 < n; i += 2) {
    const auto lo = static_cast<unsigned char>(p[i]);
    const auto hi = static_cast<unsigned char>(p[i + 1]);
    s.append(QChar(bigEndian ? static_cast<char16_t>(lo << 8 | hi) : static_cast<char16_t>(hi << 8 | lo)));
  }
  return s;
}

// Matches an XML declaration that names an encoding, keeping the quote.
const QRegularExpression& EncodingDecl() {
  // Group 1 is everything up to the quote and group 2 the quote, which \2 requires again at the
  // end. Group 3 is the encoding name. It is anchored at the start, allowing only leading
  // whitespace, and compiled once as a static.
  static const QRegularExpression re(QStringLiteral("^(\\s*<\\?xml[^>]*?\\bencoding\\s*=\\s*)([\"'])([^\"']*)\\2"));
  return re;
}

}  // namespace

QString DecodeWindows1252(const QByteArray& bytes) {
  // Each byte gives exactly one UTF-16 unit, so the string is sized once; it is left uninitialized
  // because the loop writes every element.
  QString s(bytes.size(), Qt::Uninitialized);
  QChar* out = s.data();
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // Bytes below 0x80 and from 0xA0 up equal their code points; only 0x80..0x9F go through the
    // table.
    out[i] = QChar(c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : static_cast<char16_t>(c));
  }
  return s;
}

QString DecodeSvgText(const QByteArray& b, TextEncoding* used) {
  auto set = [&](TextEncoding e) {
    if (used) *used = e;
  };
  // The marks are tested before the UTF-8 check: the UTF-8 mark's bytes are valid UTF-8 themselves
  // and would otherwise stay in the text as U+FEFF.
  if (b.startsWith("\xEF\xBB\xBF")) {
    set(TextEncoding::Utf8Bom);
    return QString::fromUtf8(b.constData() + 3, b.size() - 3);
  }
  if (b.startsWith("\xFF\xFE")) {
    set(TextEncoding::Utf16LE);
    return DecodeUtf16(b.constData() + 2, b.size() - 2, false);
  }
  if (b.startsWith("\xFE\xFF")) {
    set(TextEncoding::Utf16BE);
    return DecodeUtf16(b.constData() + 2, b.size() - 2, true);
  }
  if (IsValidUtf8(b)) {
    set(TextEncoding::Utf8);
    return QString::fromUtf8(b);
  }
  set(TextEncoding::Windows1252);
  return DecodeWindows1252(b);
}

QByteArray SvgBytesForParser(const QByteArray& fileBytes) {
  // Mirrors DecodeSvgText's plain Utf8 case, the only case where the file's bytes can be returned
  // as they are.
  const bool plainUtf8 = !fileBytes.startsWith("\xEF\xBB\xBF") && !fileBytes.startsWith("\xFF\xFE") &&
                         !fileBytes.startsWith("\xFE\xFF") && IsValidUtf8(fileBytes);
  if (plainUtf8) {
    // Only the head can hold the declaration; look there before converting
    // (and only with the expression when the word is there at all).
    if (!fileBytes.left(256).contains("encoding")) return fileBytes;
    const QString head = QString::fromUtf8(fileBytes.left(256));
    const auto m = EncodingDecl().match(head);
    // Returned unchanged when there is no declaration or it already names utf-8 in any case. A
    // declaration naming another encoding on valid UTF-8 bytes falls through and is rewritten.
    if (!m.hasMatch() || m.captured(3).compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0) return fileBytes;
  }
  // Matched again on the decoded text: the head match was made on a different string, and the BOM
  // and Windows-1252 paths never matched at all.
  QString text = DecodeSvgText(fileBytes);
  const auto m = EncodingDecl().match(text);
  // Only group 3 is replaced, so the quotes and the rest of the declaration stay as written.
  if (m.hasMatch()) text.replace(m.capturedStart(3), m.capturedLength(3), QStringLiteral("UTF-8"));
  return text.toUtf8();
}

QStringList SplitTextLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    // CR LF counts as one break because the LF is skipped; a lone CR or LF also ends a line.
    // Example: "a\r\nb\n" gives "a","b", and "a\n\nb" gives "a","","b".
    if (c == u'\r' || c == u'\n') {
      lines.append(text.mid(start, i - start));
      if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
      start = i + 1;
    }
  }
  // Text after the last break becomes the final line; a break at the very end leaves start == n,
  // so no empty line is added.
  if (start < n) lines.append(text.mid(start));
  return lines;
}
