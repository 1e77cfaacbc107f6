// What the stored settings make the window's controls show at start.
#pragma once

#include "raster/raster_batch.h"
#include "vector/tracer.h"

#include <QList>
#include <QPair>
#include <QString>
#include <functional>

class TSettingsStore;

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
  // Keys added later; a file without them starts as before.
  bool grayscale = false;                // "Grayscale" is "ON"
  QString overlay;                       // "Overlay"
  QList<QPair<QString, QString>> sizes;  // "Sizes": "W x H" rows, "512x512,64x64"
  bool includeSubfolders = true;         // unchecked only by "IncludeSubfolders" "OFF"
  bool keepFolderStructure = true;       // unchecked only by "KeepFolderStructure" "OFF"
  bool displayIcons = true;              // unchecked only by "DisplayIcons" "OFF"
  bool nativeDialogs = false;            // checked only by "NativeDialogs" "ON"
  bool thumbnails = false;               // checked only by "Thumbnails" "ON"
  int trace[4] = {0, 0, 0, 0};           // "TracePreset", "TraceClustering", "TraceHierarchy", "TraceMode"
  // The tracer's fine settings ("TracerColors", ...; only those fields are
  // read): unset when missing, empty or not a number in range.
  TraceOptions tracer;
  bool tracerAdvancedOpen = false;  // "TracerAdvanced" is "ON"
  // The Rasterize options of raster_option_table.h (name pattern, existing
  // files, quality, ...); the other members of this value are unused.
  RasterOptions raster;
};

// The keys of the tracer's four lists, in the order of StartupState::trace.
inline constexpr const char* kTraceKeys[4] = {"TracePreset", "TraceClustering", "TraceHierarchy", "TraceMode"};
// Number of choices in each of the tracer's lists.
inline constexpr int kTraceChoices[4] = {kTracerPresetCount, 4, 3, 4};

// The size list as stored: "512x512,64x64".
QString SizesText(const QList<QPair<QString, QString>>& rows);

StartupState ComputeStartupState(const TSettingsStore& store,
                                 const std::function<bool(const QString&)>& folderExists = {});
