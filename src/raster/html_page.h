// The HTML page that shows a drawing: the SVG text embedded as a Base64 data
// address in an <img> of the output's size.
#pragma once

#include <QByteArray>
#include <QString>

// The HTML page that embeds SvgFileBytes as a Base64 data address. The SVG
// text is read by the svg_text.h rule, its lines joined with CR LF (and one
// after the last), encoded as UTF-8 and Base64 with CR LF after every 76th
// character. Title is the program's title; Grayscale adds the CSS filters.
QByteArray MakeHtmlPage(const QByteArray& svgFileBytes, int width, int height, bool grayscale, const QString& title);

// Base64 with a CR LF after every 76th output character (also the last).
QByteArray Base64Lines76(const QByteArray& bytes);
