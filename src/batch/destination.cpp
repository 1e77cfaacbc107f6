#include "batch/destination.h"

#include "batch/output_naming.h"
#include "core/startup.h"

#include <QDir>
#include <QFileInfo>

QString OutputFolderFor(const std::optional<QString>& destination, const QString& inputPath) {
  if (!destination) return QFileInfo(inputPath).absolutePath() + QLatin1Char('/');
  return destination->endsWith(QLatin1Char('/')) ? *destination : *destination + QLatin1Char('/');
}

QString WantedOutputPath(const QString& source, const std::optional<QString>& destination, const QString& extension) {
  return OutputFileName(OutputFolderFor(destination, source), source, extension);
}

DestinationCheck PrepareDestination(const QString& folder) {
  // Blanks only would make a folder named " ": no one means that.
  if (folder.trimmed().isEmpty()) return DestinationCheck::Empty;
  if (!QFileInfo(folder).isDir()) QDir().mkpath(folder);
  if (!QFileInfo(folder).isDir()) return DestinationCheck::Missing;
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
