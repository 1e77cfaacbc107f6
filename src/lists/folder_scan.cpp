/*
 * Wraps the hook-based depth-first walk as a call that returns the admitted paths in order and
 * passes each one to an optional callback as it is found.
 */
#include "lists/folder_scan.h"

#include "lists/input_adders.h"
#include "lists/input_lists.h"

QStringList ScanFolder(const QString& folder, const std::function<bool(const QString&)>& accept,
                       const std::function<bool()>& recurse, const std::function<void(const QString&)>& onFile) {
  QStringList found;
  FolderScanHooks hooks;
  hooks.accept = accept;
  hooks.descend = recurse;
  // Captures `found` by reference; the walk finishes before the function returns.
  hooks.add = [&](const QString& path) {
    found.append(path);
    if (onFile) onFile(path);
  };
  ScanFolderDepthFirst(folder, hooks);
  return found;
}

// Delegates to the rasterizer's input check.
bool IsSvgFileName(const QString& path) { return IsSupportedRasterizeInput(path); }
