// The rasterizer's sub-commands of glyphora-cli.
#pragma once

#include <QStringList>

int RunRasterizeCommand(const QStringList& args);
int RunSizeCommand(const QStringList& args);
