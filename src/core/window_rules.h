// Small rules of the main window that need no widget.
#pragma once

#include <QString>

// "http://" + host + "/help/" + slug + "/", the slug being the product name
// with A-Z folded to lower case and every space turned into "-".
QString HelpAddress(const QString& productName, const QString& host);

// The folder "Open Folder" of the result dialog shows: the destination text
// as it stands unless it is "Same Folder as Original"; then the folder of
// the first input (empty when the list is empty, "." for a bare file name).
QString ResultFolderFor(const QString& destinationText, const QString& firstInput);
