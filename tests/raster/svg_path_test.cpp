// Which names are drawings: one rule for the Rasterize list (and its folder
// scans), glyphora-cli and the workers.
#include "raster/svg_path.h"
#include "lists/input_lists.h"
#include "platform/platform.h"
#include "raster/raster_batch.h"

#include <gtest/gtest.h>

namespace {

struct NameRow {
  const char* name;  // file name bytes, not always UTF-8
  bool svg;
};

TEST(IsSvgPath, OneRuleForTheListTheCommandLineAndTheWorkers) {
  const NameRow rows[] = {
      {"a.svg", true},
      {"A.SVG", true},
      {"/d/B.SvG", true},
      {"/d/map.v2.svg", true},
      {"/d/.svg", true},
      {"/d/caf\xE9.svg", true},    // Latin-1 name: not UTF-8
      {"/d/\xFF\xFE.SVG", true},   // no character of it is UTF-8
      {"a.\xC5\xBFvg", false},     // "a.ſvg": a long s, which Unicode case folding takes for "s"
      {"a.svgz", false},
      {"a.svg.png", false},
      {"a.sv\xE7", false},        // not UTF-8 in the extension
      {"/d.svg/README", false},
      {"/d/svg", false},
      {"a.svg ", false},
      {"", false},
  };
  for (const NameRow& row : rows) {
    const QString path = platform::DecodeFileName(QByteArray(row.name));
    EXPECT_EQ(IsSvgPath(path), row.svg) << row.name;
    EXPECT_EQ(IsSupportedRasterizeInput(path), row.svg) << "list: " << row.name;
    EXPECT_EQ(PlanInput(0, path, RasterOptions{}).isSvg, row.svg) << "worker: " << row.name;
  }
}

}  // namespace
