// The folder scan behind "Add Folder", drops and the command line: a
// depth-first, pre-order walk in the order the file system lists entries.
#pragma once

#include <QString>
#include <functional>

struct FolderScanHooks {
  // The mode's type test (IsSupportedRasterizeInput or IsSupportedVectorizeInput).
  std::function<bool(const QString&)> accept;
  // Receives every accepted file path, in walk order.
  std::function<void(const QString&)> add;
  // Asked each time a subfolder is met ("Include Subfolders" at that moment).
  std::function<bool()> descend;
  // Asked after every entry; returning false ends the whole walk (the window
  // lets its events through here and stops when it is closing).
  std::function<bool()> keepGoing;
};

// Walks dirName. Hidden entries are included; links to folders are followed,
// except a link back to a folder already on the current path, so a loop of
// links cannot make the walk endless. A folder that cannot be listed adds
// nothing. Returns false when keepGoing stopped the walk.
bool ScanFolderDepthFirst(const QString& dirName, const FolderScanHooks& hooks);
