/*
 * Builds a batch's input list from command-line paths. CollectInputs adds each file argument that
 * the accept callback takes and puts the others in skipped; for a folder it calls Walk, which
 * recurses depth first. Walk keeps the canonical paths of the folders currently being walked, so a
 * link back to an ancestor is not entered again.
 */
#include "input_scan.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

bool IsSupportedPicture(const QString& path) {
  static const QStringList kTypes = {QStringLiteral(".png"), QStringLiteral(".jpg"),  QStringLiteral(".jpeg"),
                                     QStringLiteral(".tif"), QStringLiteral(".tiff"), QStringLiteral(".bmp"),
                                     QStringLiteral(".gif"), QStringLiteral(".webp")};
  const QString name = QFileInfo(path).fileName();
  // The last dot of the file name decides: "scan.tar.PNG" gives ".png" and is accepted. A name
  // with no dot is refused.
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot >= 0 && kTypes.contains(name.mid(dot).toLower());
}

namespace {

void Walk(const QString& folder, const std::function<bool(const QString&)>& accept, bool recursive,
          QSet<QString>& ancestors, QStringList& out) {
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  // An empty canonical path means the folder does not exist, so nothing is added.
  if (canonical.isEmpty() || ancestors.contains(canonical)) return;
  ancestors.insert(canonical);
  const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  const QFileInfoList entries =
      QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
  for (const QFileInfo& e : entries) {
    if (e.isDir()) {
      // Files that accept refuses inside a folder are dropped, not listed as skipped.
      if (recursive) Walk(prefix + e.fileName(), accept, recursive, ancestors, out);
    } else if (accept(prefix + e.fileName())) {
      out << prefix + e.fileName();
    }
  }
  // Removing the folder on the way out lets two sibling links to the same folder both be walked;
  // only loops are stopped.
  ancestors.remove(canonical);
}

}  // namespace

TInputScan CollectInputs(const QStringList& paths, const std::function<bool(const QString&)>& accept, bool recursive) {
  TInputScan scan;
  for (const QString& p : paths) {
    if (QFileInfo(p).isDir()) {
      QSet<QString> ancestors;
      Walk(p, accept, recursive, ancestors, scan.files);
    } else if (accept(p)) {
      scan.files << p;
    } else {
      scan.skipped << p;
    }
  }
  return scan;
}
