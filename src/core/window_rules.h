// Small rules of the main window that need no widget.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>

// "http://" + host + "/help/" + slug + "/", the slug being the product name
// with A-Z folded to lower case and every space turned into "-".
QString HelpAddress(const QString& productName, const QString& host);

// The folder "Open Folder" of the result dialog shows: the destination text
// as it stands unless it is "Same Folder as Original"; then the folder of
// the first input (empty when the list is empty, "." for a bare file name).
QString ResultFolderFor(const QString& destinationText, const QString& firstInput);

// Where a window of client size Wanted goes on a screen whose free area is
// Area, its frame (title bar, borders) being Frame: as large as wanted but
// never larger than the area, centred, and with its frame wholly inside.
// Returns the client rectangle.
QRect PlaceWindowInArea(QSize wanted, QMargins frame, QRect area);
