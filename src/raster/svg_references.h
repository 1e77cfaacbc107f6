// Files an SVG text refers to, as far as the parser would open them.
#pragma once

#include <QByteArray>
#include <QString>

// The first file that Text (the drawing at SvgPath, as UTF-8) refers to through
// an href, a url() or an @import, relative to the drawing's folder or as a file:
// address, that exists and is neither a regular file nor a folder (a FIFO, a
// device, a socket); empty when there is none. librsvg would open such a file
// and wait on it for ever.
QString SpecialFileReferencedBy(const QString& svgPath, const QByteArray& text);
