// The tracer: its folder, its options, its command line, and one run of it.
//
// The tracer is our own console program "vtracer" in the folder "vtracer"
// beside the executable. It is always started directly with an argument
// list; no shell ever sees a path. The quoted command line is built as
// well, but only to be shown (the hidden output box, logs).
#pragma once

#include "batch/result_codes.h"

#include <QString>
#include <QStringList>
#include <array>

// A fine setting left at this value follows the preset (no switch is added).
inline constexpr double kTracerSettingUnset = -1;

// The four option boxes of the Vectorize page, by entry position, and the fine
// settings of its Advanced section. Position 0 ("None") adds no switch, so the
// tracer's own default applies; "Auto" is the last preset, so the stored positions
// of the others keep their meaning.
struct TraceOptions {
  int Preset = 0;        // ComboBox4: None, Black and White, Photo, Poster, Auto
  int Clustering = 0;    // ComboBox5: None, Black and White, Color Cluster, Watershed
  int Hierarchical = 0;  // ComboBox6: None, Cutout, Stacked
  int Mode = 0;          // ComboBox7: None, Pixel, Polygon, Spline
  // Fine settings (ranges and meanings in TracerSettings()); unset follows the preset.
  double Colors = kTracerSettingUnset;
  double Speckle = kTracerSettingUnset;
  double CornerThreshold = kTracerSettingUnset;
  double CurveTolerance = kTracerSettingUnset;
  double Threshold = kTracerSettingUnset;
  double Precision = kTracerSettingUnset;
  // A picture too large for the memory budget is traced scaled down to fit
  // instead of refused: the window's choice, on unless turned off; the command
  // line's --downscale-to-budget. Like the budget, it is no switch of the
  // drawing's: VectorizeFile adds it to the tracer's arguments.
  bool DownscaleToBudget = true;
  // > 0: a picture of more pixels is traced from a copy scaled down to at most this
  // many (the preview's quick look; the drawing keeps the picture's size). Like
  // DownscaleToBudget no switch of the drawing's: 0 in a batch, every pixel traced.
  int MaxPixels = 0;

  bool operator==(const TraceOptions&) const = default;
};

// The tracer's switch for TraceOptions::DownscaleToBudget.
inline const char* const kDownscaleSwitch = "--downscale-to-budget";
// The settings key of the window's "Scale down pictures larger than the budget"
// (ON or OFF; a settings file without it scales down).
inline const char* const kTracerDownscaleKey = "TracerDownscale";

// Preset positions (ComboBox4).
enum TTracerPreset { kPresetNone = 0, kPresetBlackWhite, kPresetPhoto, kPresetPoster, kPresetAuto, kTracerPresetCount };

// One fine setting: everything the Advanced section needs to build its control and
// tooltip, and the tracer switch it becomes.
struct TracerSetting {
  const char* name;         // the switch without its dashes ("colors"); also the key in the job's options
  const char* settingsKey;  // the key in settings.ini ("TracerColors")
  const char* label;        // "Colours:"
  double TraceOptions::*field;
  double minimum, maximum, step;
  int decimals;  // 0: a whole number
  // One sentence: what the setting does (the range is added by TracerSettingTooltip).
  const char* explanation;
  // The value each preset gives the setting, by preset position (None, Black and
  // White, Photo, Poster, Auto); NaN where the tracer chooses it for each picture or
  // the preset does not use it.
  std::array<double, kTracerPresetCount> presetValues;
  // Shown instead of a number where the preset's value is NaN.
  const char* chosenText;
};

// The fine settings in switch order: colours, speckle, corner threshold, curve
// tolerance, black-and-white threshold, coordinate precision.
const std::array<TracerSetting, 6>& TracerSettings();
// The setting named `name` ("colors"), or nullptr.
const TracerSetting* FindTracerSetting(const QString& name);
// The value the chosen preset (and, without a preset, pixel mode) gives the setting:
// what the Advanced section shows while the setting is unset, and what "reset"
// returns to. NaN: chosen by the tracer for each picture.
double TracerPresetValue(const TraceOptions& options, const TracerSetting& setting);
// The explanation followed by the range, for a tooltip.
QString TracerSettingTooltip(const TracerSetting& setting);
// Rounds a value to the setting's decimals; out of range (or NaN) gives unset.
double NormalizedTracerSetting(const TracerSetting& setting, double value);

// Default time a single picture may take before the tracer is stopped, and
// the settings key that overrides it (whole seconds).
inline constexpr int kDefaultTracerTimeLimitSeconds = 600;
inline const char* const kTracerTimeLimitKey = "TracerTimeLimit";

// The program's folder + "/vtracer" (no trailing separator).
QString TracerFolder();
// Lets tests point the program at a stand-in tracer; empty restores the default.
void SetTracerFolderOverride(const QString& folder);
// Folder + "/vtracer".
QString TracerExecutablePath(const QString& tracerFolder);
// The bare program name that starts the displayed command line.
inline const char* const kTracerProgramName = "vtracer";

// The switches of the options, in the fixed order preset, clustering,
// hierarchical, mode, then the fine settings that are set, as separate arguments
// ({"--preset", "bw", ..., "--colors", "16"}). Positions outside a box's range and
// settings outside their range add nothing.
QStringList TracerSwitches(const TraceOptions& options);
// The same switches as display text, each with its leading space
// (" --preset bw --clustering bw"); empty when every box is at "None".
QString TracerSwitchText(const TraceOptions& options);
// vtracer -i "Source" -o "Target" + switches: the text shown to the user.
// Paths are inserted unchanged; the line is never executed.
QString TracerCommandLine(const QString& SourceFile, const QString& TargetFile, const TraceOptions& options);
// The argument list the tracer really receives: -i Source -o Target switches.
QStringList TracerArguments(const QString& SourceFile, const QString& TargetFile, const TraceOptions& options);

// Reads the four positions from the named entries used by glyphora-cli
// ("bw", "photo", ...), and the fine settings from their numbers ("--colors",
// "16"). Returns false with *error set for an unknown name or a number that is
// not one or out of range.
bool ParseTracerSwitch(const QString& option, const QString& value, TraceOptions* options, QString* error);

struct CommandResult {
  bool started = false;
  bool timedOut = false;  // stopped because the time limit passed
  bool crashed = false;   // ended by a signal
  int exitCode = -1;
  QString output;  // standard output and error, interleaved as they came
  QString error;   // why it did not start
};

// Starts Program with Arguments (no shell) in WorkingFolder, drains its
// output while it runs and waits for its end. Each argument goes as the bytes
// platform::EncodeFileName makes of it, so a file name that is not UTF-8
// arrives as it is on disk. A run longer than TimeLimitMs
// (0 = none) is killed. The child dies with the caller.
CommandResult RunCommandCaptured(const QString& Program, const QStringList& Arguments, const QString& WorkingFolder,
                                  int TimeLimitMs);

struct VectorizeResult {
  bool ok = false;      // TargetFile holds the tracer's drawing
  ResultCode failure;  // why not (result_words.h puts it in words)
  QString commandLine;  // the displayed command line (empty when nothing ran)
  QString output;       // what the tracer printed
};

// Traces SourceFile into TargetFile with the tracer in TracerFolder. Nothing
// starts when the tracer is missing or SourceFile is not a regular file. A
// tracer that fails, crashes or passes TimeLimitMs leaves no TargetFile
// behind. MemoryBudgetMb > 0 is handed to the tracer as --max-memory, and
// options.DownscaleToBudget as --downscale-to-budget.
VectorizeResult VectorizeFile(const QString& SourceFile, const QString& TargetFile, const TraceOptions& options,
                               const QString& tracerFolder, int TimeLimitMs, int memoryBudgetMb = 0);
