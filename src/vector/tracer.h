// The tracer: its folder, its options, its command line, and one run of it.
//
// The tracer is our own console program "vtracer" in the folder "vtracer"
// beside the executable. It is always started directly with an argument
// list; no shell ever sees a path. The quoted command line is built as
// well, but only to be shown (the hidden output box, logs).
#pragma once

#include <QString>
#include <QStringList>

// The four option boxes of the Vectorize page, by entry position. Position 0
// ("None") adds no switch, so the tracer's own default applies.
struct TTracerOptions {
  int Preset = 0;        // ComboBox4: None, Black and White, Photo, Poster
  int Clustering = 0;    // ComboBox5: None, Black and White, Color Cluster, Watershed
  int Hierarchical = 0;  // ComboBox6: None, Cutout, Stacked
  int Mode = 0;          // ComboBox7: None, Pixel, Polygon, Spline

  bool operator==(const TTracerOptions&) const = default;
};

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
// hierarchical, mode, as separate arguments ({"--preset", "bw", ...}).
// Positions outside a box's range add nothing.
QStringList TracerSwitches(const TTracerOptions& options);
// The same switches as display text, each with its leading space
// (" --preset bw --clustering bw"); empty when every box is at "None".
QString TracerSwitchText(const TTracerOptions& options);
// vtracer -i "Source" -o "Target" + switches: the text shown to the user.
// Paths are inserted unchanged; the line is never executed.
QString TracerCommandLine(const QString& SourceFile, const QString& TargetFile, const TTracerOptions& options);
// The argument list the tracer really receives: -i Source -o Target switches.
QStringList TracerArguments(const QString& SourceFile, const QString& TargetFile, const TTracerOptions& options);

// Reads the four positions from the named entries used by glyphora-cli
// ("bw", "photo", ...). Returns false with *error set for an unknown name.
bool ParseTracerSwitch(const QString& option, const QString& value, TTracerOptions* options, QString* error);

struct TCommandResult {
  bool started = false;
  bool timedOut = false;  // stopped because the time limit passed
  bool crashed = false;   // ended by a signal
  int exitCode = -1;
  QString output;  // standard output and error, interleaved as they came
  QString error;   // why it did not start
};

// Starts Program with Arguments (no shell) in WorkingFolder, drains its
// output while it runs and waits for its end. A run longer than TimeLimitMs
// (0 = none) is killed. The child dies with the caller.
TCommandResult RunCommandCaptured(const QString& Program, const QStringList& Arguments, const QString& WorkingFolder,
                                  int TimeLimitMs);

struct TVectorizeResult {
  bool ok = false;      // TargetFile holds the tracer's drawing
  QString message;      // why not, in words for the user
  QString commandLine;  // the displayed command line (empty when nothing ran)
  QString output;       // what the tracer printed
};

// Traces SourceFile into TargetFile with the tracer in TracerFolder. Nothing
// starts when the tracer is missing or SourceFile is not a regular file. A
// tracer that fails, crashes or passes TimeLimitMs leaves no TargetFile
// behind. MemoryBudgetMb > 0 is handed to the tracer as --max-memory.
TVectorizeResult VectorizeFile(const QString& SourceFile, const QString& TargetFile, const TTracerOptions& options,
                               const QString& tracerFolder, int TimeLimitMs, int memoryBudgetMb = 0);
