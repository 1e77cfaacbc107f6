/*
 * Works out where a batch's outputs go and checks a chosen destination before the batch.
 * AbsoluteFolderOf gives an input's folder as text, and FolderInsideTree places that folder
 * relative to a tree root. OutputFolderFor joins the destination, the tree part and a final "/",
 * and WantedOutputPath hands that folder to OutputFileName. PrepareDestination creates and checks
 * a folder, and DestinationProblemText turns its result into words.
 */
#include "batch/destination.h"

#include "batch/output_naming.h"
#include "core/startup.h"
#include "platform/platform.h"

#include <QDir>

namespace {

// The absolute folder of Path, without a trailing "/" ("/" for the root).
// Worked out as text: a name that is not UTF-8 keeps its bytes.
QString AbsoluteFolderOf(const QString& path) {
  const QString absolute = platform::AbsolutePath(path);
  // A slash at 0 or none at all means the root: "/a.svg" gives "/", while "/home/u/a.svg" gives
  // "/home/u".
  const qsizetype slash = absolute.lastIndexOf(QLatin1Char('/'));
  return slash <= 0 ? QStringLiteral("/") : absolute.left(slash);
}

}  // namespace

std::optional<QString> FolderInsideTree(const QString& root, const QString& inputPath) {
  // For root "/p", the input "/p/a/b/x.svg" gives "a/b", "/p/x.svg" gives ".", and "/q/x.svg"
  // gives "../q".
  const QString rel = QDir(platform::AbsolutePath(root)).relativeFilePath(AbsoluteFolderOf(inputPath));
  if (rel == QLatin1String(".")) return QString();
  // A result that climbs out of the root, or an absolute one that has no relative path, means the
  // input lies outside the tree.
  if (rel == QLatin1String("..") || rel.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(rel))
    return std::nullopt;
  return rel;
}

QString OutputFolderFor(const std::optional<QString>& destination, const QString& inputPath,
                        const std::optional<QString>& treeRoot) {
  if (!destination) return AbsoluteFolderOf(inputPath) + QLatin1Char('/');
  // Adds one "/" whether or not the destination already ends with one.
  QString folder = destination->endsWith(QLatin1Char('/')) ? *destination : *destination + QLatin1Char('/');
  if (treeRoot) {
    const std::optional<QString> rel = FolderInsideTree(*treeRoot, inputPath);
    // An input outside the tree (absent) or in the root itself (empty) goes straight into the
    // destination.
    if (rel && !rel->isEmpty()) folder += *rel + QLatin1Char('/');
  }
  return folder;
}

QString WantedOutputPath(const QString& source, const std::optional<QString>& destination, const QString& extension,
                         const std::optional<QString>& treeRoot) {
  return OutputFileName(OutputFolderFor(destination, source, treeRoot), source, extension);
}

DestinationCheck PrepareDestination(const QString& folder) {
  // Blanks only would make a folder named " ": no one means that.
  if (folder.trimmed().isEmpty()) return DestinationCheck::Empty;
  // Any failure to create the folder is reported as Missing.
  if (!platform::MakeFolders(folder)) return DestinationCheck::Missing;
  if (!IsFolderWritable(folder)) return DestinationCheck::NotWritable;
  return DestinationCheck::Ok;
}

QString DestinationProblemText(DestinationCheck check) {
  switch (check) {
    case DestinationCheck::Ok:
      break;
    case DestinationCheck::Empty:
      return QStringLiteral("Unable to create directory");
    case DestinationCheck::Missing:
      return QStringLiteral("Directory does not exist!");
    case DestinationCheck::NotWritable:
      return QStringLiteral("Unable to write to directory!");
  }
  return {};
}
