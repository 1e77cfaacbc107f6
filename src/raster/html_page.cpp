/*
 * Builds a standalone HTML page showing an SVG file as a base64 data-URI image at a given pixel
 * size, optionally in grey, with CRLF line endings throughout.
 */
#include "raster/html_page.h"

#include "raster/svg_text.h"

#include <algorithm>

QByteArray Base64Lines76(const QByteArray& bytes) {
  const QByteArray b64 = bytes.toBase64();
  QByteArray out;
  out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
  // Breaks the base64 text every 76 characters with CRLF; 100 characters give 76, CRLF, then the
  // last 24 with no break after them.
  for (qsizetype i = 0; i < b64.size(); i += 76) {
    const qsizetype n = std::min<qsizetype>(76, b64.size() - i);
    out.append(b64.constData() + i, n);
    if (n == 76) out.append("\r\n");
  }
  return out;
}

QByteArray MakeHtmlPage(const QByteArray& svgFileBytes, int width, int height, bool grayscale, const QString& title) {
  QByteArray text;
  // The SVG text is rejoined line by line with CRLF endings and encoded as UTF-8 before base64.
  for (const QString& line : SplitTextLines(DecodeSvgText(svgFileBytes))) {
    text.append(line.toUtf8());
    text.append("\r\n");
  }
  QByteArray page;
  page.append("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>");
  page.append(title.toUtf8());
  page.append("</title>\r\n</head>\r\n<body>\r\n<img style=\"");
  // Three spellings of the grey filter are written so that older and prefixed engines, as well as
  // the standard one, apply it.
  if (grayscale) page.append("filter:gray; -webkit-filter:grayscale(1); filter:grayscale(1); ");
  page.append("width:" + QByteArray::number(width) + "px;height:" + QByteArray::number(height) + "px\"");
  page.append('\r');
  page.append("src=\"data:image/svg+xml;base64,");
  page.append(Base64Lines76(text));
  page.append("\">\r\n</body>\r\n</html>\r\n");
  return page;
}
