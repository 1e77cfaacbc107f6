// Which files are drawings, by their name: the one rule of the Rasterize
// list, its folder scans, glyphora-cli and the workers.
#pragma once

#include <QString>

// True when Path's file name ends in the extension ".svg" (from its last "."
// after the last "/"), with only the letters A to Z folded: "B.SVG" is a
// drawing; "a.svgz", "a.svg.png" and "a.ſvg" (a long s, which Unicode folds
// to "s") are not.
bool IsSvgPath(const QString& path);
