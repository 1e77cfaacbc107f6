// How the text of an SVG file is read: a byte-order mark selects the
// encoding (UTF-8, UTF-16 LE, UTF-16 BE); without one the bytes are UTF-8
// when they are valid UTF-8, else Windows-1252 (the fallback code page on
// this platform).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

enum class TextEncoding { Utf8Bom, Utf16LE, Utf16BE, Utf8, Windows1252 };

// Decodes Bytes by the rule above; *used (optional) tells which rule applied.
QString DecodeSvgText(const QByteArray& bytes, TextEncoding* used = nullptr);

// Windows-1252 to Unicode (the five unassigned bytes map to U+0081 etc.).
QString DecodeWindows1252(const QByteArray& bytes);

// The bytes handed to the SVG parser: the decoded text as UTF-8, with an XML
// declaration's encoding name changed to "UTF-8" (the text was decoded
// already). Valid UTF-8 input without a BOM and without a foreign encoding
// declaration is returned unchanged, without a copy.
QByteArray SvgBytesForParser(const QByteArray& fileBytes);

// The text split into lines at CR LF, LF or CR; a final line break does not
// start another line (an empty text has no lines).
QStringList SplitTextLines(const QString& text);
