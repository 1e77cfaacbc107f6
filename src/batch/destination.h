// Where a batch's outputs go: a chosen folder, or (none chosen) the folder of
// each input.
#pragma once

#include <QString>
#include <optional>

// The folder of Input's outputs, with a trailing "/": Destination, or the
// input's own folder when there is none.
QString OutputFolderFor(const std::optional<QString>& destination, const QString& inputPath);

// The wanted output path of one input: its output folder + the input's name
// without its last extension + "." + Extension. Every kind of batch names its
// outputs so.
QString WantedOutputPath(const QString& source, const std::optional<QString>& destination, const QString& extension);

// Checks a chosen destination folder before a batch, and creates it (with
// its parents) when it is missing.
enum class DestinationCheck { Ok, Empty, Missing, NotWritable };
DestinationCheck PrepareDestination(const QString& folder);

// The words for a destination problem, the same in the window and on the
// command line; empty for Ok.
QString DestinationProblemText(DestinationCheck check);
