// Where a batch's outputs go.
#pragma once

#include <QString>

// The wanted output path of one input: the destination folder (or, for the
// "Same Folder as Original" text, the input's own folder) + the input's name
// without its last extension + "." + extension. The rasterizer's naming
// rule, shared by every kind of batch.
QString WantedOutputPath(const QString& source, const QString& destination, const QString& extension);
