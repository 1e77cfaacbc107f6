// Turning command-line paths into a batch's input list, the way "Add Folder"
// and the program's arguments fill the window's lists.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Is the file type one of the Vectorize list's pictures (.png .jpg .jpeg
// .tif .tiff .bmp .gif .webp, any letter case)?
bool IsSupportedPicture(const QString& path);

struct TInputScan {
  QStringList files;    // in order: arguments in turn, folders walked depth first
  QStringList skipped;  // file arguments of a type the list does not take
};

// Each path that names a folder is walked (pre-order, entries in the order
// the file system lists them, subfolders when Recursive) and its accepted
// files added; any other path is added when Accept takes it. A folder that
// leads back to one of its own ancestors is not entered again.
TInputScan CollectInputs(const QStringList& paths, const std::function<bool(const QString&)>& accept, bool recursive);
