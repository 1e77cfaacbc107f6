// The Rasterize options that are one value each, declared once: one row per
// option with its command-line word, its key in settings.ini (also its key in
// a worker's job), its range or words, its help and how its text is parsed.
// The options page, the start-up state, glyphora-cli and the workers all fill
// a RasterOptions through these rows; ReadRasterSettings and
// WriteRasterSettings are the one reader and the one writer of their keys.
//
// A row's default is the value of a fresh RasterOptions: it is written once,
// in the value type. A new option is a member there, a row here and the
// encoder that uses it.
#pragma once

#include "raster/raster_batch.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <span>

class TSettingsStore;

enum class RasterOptionKind {
  Integer,  // a whole number from minimum to maximum
  Decimal,  // a number above minimum, at most maximum ("2", "0.5")
  Flag,     // "ON" or "OFF"; on the command line a switch without a value
  Word,     // one of words() (any letter case); stored in lower case
  Text,     // any text
  Colour,   // "#rrggbb" or a colour name (ParseColour); empty: none
};

// Where a text comes from decides how strictly it is taken.
enum class RasterOptionSource {
  CommandLine,  // refused unless valid
  Settings,     // a stored file, perhaps edited by hand: what today's program read
  Job,          // a worker's job, made by this program from checked values
};

struct RasterOptionRow {
  const char* cliWord;      // "quality": --quality
  const char* settingsKey;  // "Quality": the key in settings.ini and in a job
  RasterOptionKind kind;
  const char* valueName;  // the value's name in the command line's help ("N"); null for a flag
  // The command line's help, a translation key. In an Integer row "%1" is the
  // range ("1 to 100") and "%2" the default.
  const char* help;
  int minimum = 0, maximum = 0;      // Integer
  QStringList (*words)() = nullptr;  // Word: every word, the default's first
  // The value in Options as the text settings.ini stores, and the way back
  // (Text already checked by ParseRasterOptionText).
  QString (*get)(const RasterOptions& options) = nullptr;
  void (*set)(RasterOptions& options, const QString& text) = nullptr;
  // glyphora-cli declares and reads this option itself (its words depend on
  // each other there); settings, profiles and jobs still go through the row.
  bool cliByHand = false;
};

// Every row, in the order of the command line's help and of a new settings file.
std::span<const RasterOptionRow> RasterOptionTable();
// The row whose command-line word is Word; null when none is.
const RasterOptionRow* FindRasterOption(const QString& cliWord);

// The row's value of a fresh start, as text ("80").
QString RasterOptionDefault(const RasterOptionRow& row);
// The help of the row with its range and default filled in, in English.
QString RasterOptionHelp(const RasterOptionRow& row);
// What a refused command-line value gets told: "--quality is a whole number from 1 to 100".
QString RasterOptionUsage(const RasterOptionRow& row, const QString& value);

// Text read from Source as the text to store (numbers clamped, words in
// lower case, colours as "#rrggbb" from settings); nothing when Source
// refuses it: the command line refuses what is out of range, settings and
// jobs keep the current value (Current) for a text that means nothing.
std::optional<QString> ParseRasterOptionText(const RasterOptionRow& row, const QString& text, RasterOptionSource source,
                                             const QString& current);
// Sets the row's value in Options from Text read from Source; false (Options
// unchanged) when Source refuses it.
bool SetRasterOption(const RasterOptionRow& row, RasterOptions& options, const QString& text,
                     RasterOptionSource source);

// The rows' values from Section of Store; a missing key keeps the value Options has.
void ReadRasterSettings(const TSettingsStore& store, RasterOptions& options, const QString& section);
// Every row's value into Section of Store (the caller writes the file).
void WriteRasterSettings(TSettingsStore& store, const RasterOptions& options, const QString& section);

// The whole Rasterize page as settings.ini and a saved profile hold it:
// besides the rows, the sizes ("Default" unit, "WidthPixels" and
// "HeightPixels" or "WidthPercent" and "HeightPercent", "KeepAspectRatio",
// "Sizes"), "OutputFormat", "Grayscale" and "Overlay".
QStringList RasterPageKeys();
// Every option of the page from Section of Store, as the window shows them at
// start; a missing key keeps the value Options has.
void ReadRasterPageSettings(const TSettingsStore& store, RasterOptions& options, const QString& section);

// The rows' values into a worker's job, and back (missing keys keep the defaults).
void WriteRasterOptionsToJob(const RasterOptions& options, QJsonObject& job);
void ReadRasterOptionsFromJob(const QJsonObject& job, RasterOptions& options);
