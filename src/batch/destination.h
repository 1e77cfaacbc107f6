// Where a batch's outputs go: a chosen folder, or (none chosen) the folder of
// each input.
#pragma once

#include <QString>
#include <optional>

// The folder of Input's outputs, with a trailing "/": Destination, or the
// input's own folder when there is none. With TreeRoot (and a destination),
// the input's folder relative to TreeRoot under Destination.
QString OutputFolderFor(const std::optional<QString>& destination, const QString& inputPath,
                        const std::optional<QString>& treeRoot = std::nullopt);

// The wanted output path of one input: its output folder + the input's name
// without its last extension + "." + Extension. Every kind of batch names its
// outputs so.
QString WantedOutputPath(const QString& source, const std::optional<QString>& destination, const QString& extension,
                         const std::optional<QString>& treeRoot = std::nullopt);

// The folder of Input relative to Root ("" for Root itself); absent when the
// input is not inside Root.
std::optional<QString> FolderInsideTree(const QString& root, const QString& inputPath);

// Checks a chosen destination folder before a batch, and creates it (with
// its parents) when it is missing.
enum class DestinationCheck { Ok, Empty, Missing, NotWritable };
DestinationCheck PrepareDestination(const QString& folder);

// The words for a destination problem, the same in the window and on the
// command line; empty for Ok.
QString DestinationProblemText(DestinationCheck check);
