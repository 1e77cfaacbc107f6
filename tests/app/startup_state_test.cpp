// What the stored settings make the window's controls show at start.
#include "app/startup_state.h"
#include "core/appinfo.h"
#include "core/settings_store.h"
#include "raster/output_formats.h"

#include <gtest/gtest.h>
#include <QStringList>

namespace {
// The folder check answers yes only for paths in existingFolders, so a stored destination not
// listed there counts as a folder that is gone.
StartupState StateOf(const char* ini, const QStringList& existingFolders = {}) {
  TSettingsStore store;
  store.LoadFromText(QString::fromUtf8(ini));
  return ComputeStartupState(store, [&](const QString& p) { return existingFolders.contains(p); });
}
}  // namespace

TEST(StartupState, FreshStartDefaults) {
  const StartupState s = StateOf("");
  EXPECT_FALSE(s.rasterizeMode);
  EXPECT_FALSE(s.unitPercent);
  EXPECT_EQ(s.width, 512);
  EXPECT_EQ(s.height, 512);
  EXPECT_TRUE(s.keepAspectRatio);
  EXPECT_EQ(OutputFormatNames().at(s.outputFormatIndex), QStringLiteral("PNG"));
  EXPECT_EQ(s.destination, SameFolderText);
  EXPECT_EQ(s.destinationVector, SameFolderText);
}

TEST(StartupState, StoredValuesAndTheirExactMatches) {
  // Section and key names match in any case, but stored values only in their exact case:
  // "rasterize", "webp" and "off" are each ignored and leave the default.
  EXPECT_TRUE(StateOf("[settings]\nlasttab = Rasterize").rasterizeMode);
  EXPECT_FALSE(StateOf("[Settings]\nLastTab=rasterize").rasterizeMode);
  EXPECT_EQ(StateOf("[Settings]\nOutputFormat=WEBP").outputFormatIndex, 1);
  EXPECT_EQ(StateOf("[Settings]\nOutputFormat=webp").outputFormatIndex, 0);
  EXPECT_FALSE(StateOf("[Settings]\nKeepAspectRatio=OFF").keepAspectRatio);
  EXPECT_TRUE(StateOf("[Settings]\nKeepAspectRatio=off").keepAspectRatio);

  // With the Percent unit the width comes from WidthPercent (150) and WidthPixels=9 is not read;
  // the height shows 50.
  const StartupState pct = StateOf("[Settings]\nDefault=Percent\nWidthPercent=150\nWidthPixels=9");
  EXPECT_TRUE(pct.unitPercent);
  EXPECT_EQ(pct.width, 150);
  EXPECT_EQ(pct.height, 50);
  // A unit other than Percent keeps pixels, yet the width still shows 512 rather than the stored
  // 9.
  const StartupState odd = StateOf("[Settings]\nDefault=Inches\nWidthPixels=9");
  EXPECT_FALSE(odd.unitPercent);
  EXPECT_EQ(odd.width, 512);
  EXPECT_EQ(StateOf("[Settings]\nWidthPixels=wide").width, 512);

  // Only /out passes the folder check, so the vector destination falls back to the same-folder
  // text.
  const StartupState dest = StateOf("[Settings]\nDestination=/out\nDestinationVector=/gone", {QStringLiteral("/out")});
  EXPECT_EQ(dest.destination, QStringLiteral("/out"));
  EXPECT_EQ(dest.destinationVector, SameFolderText);
}

// The tracer's fine settings: a file without them follows the presets; values
// that are no number in range follow them too; decimals beyond the setting's
// are rounded off.
TEST(StartupState, TracerFineSettings) {
  const StartupState before = StateOf("[Settings]\nTracePreset=4");
  EXPECT_EQ(before.trace[0], kPresetAuto);
  EXPECT_EQ(before.tracer, TraceOptions{});
  EXPECT_FALSE(before.tracerAdvancedOpen);

  // Only Colors=16 and CornerThreshold (0.733 rounded to 0.73) are taken; "many", the empty value,
  // "nan" and CurveTolerance=9 all leave their defaults.
  const StartupState s = StateOf(
      "[Settings]\nTracerColors=16\nTracerSpeckle=many\nTracerCornerThreshold=0.733\nTracerCurveTolerance=9\n"
      "TracerThreshold=\nTracerPrecision=nan\nTracerAdvanced=ON");
  TraceOptions expected;
  expected.Colors = 16;
  expected.CornerThreshold = 0.73;
  EXPECT_EQ(s.tracer, expected);
  EXPECT_TRUE(s.tracerAdvancedOpen);
}
