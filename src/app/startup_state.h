// What the stored settings make the window's controls show at start.
#pragma once

#include <QString>
#include <functional>

class SettingsStore;

// What the stored settings make the window show at start.
struct StartupState {
  bool rasterizeMode = false;  // "LastTab" is exactly "Rasterize"
  bool unitPercent = false;    // both unit lists at "Percent"
  int width = 512;
  int height = 512;
  bool keepAspectRatio = true;  // unchecked only by "OFF"
  int outputFormatIndex = 0;    // into OutputFormatNames(); "PNG" by default
  QString destination;          // Rasterize destination box text
  QString destinationVector;    // Vectorize destination box text
};

StartupState ComputeStartupState(const SettingsStore& store,
                                 const std::function<bool(const QString&)>& folderExists = {});
