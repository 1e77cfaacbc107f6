/*
 * Holds the table of single-value Rasterize options and the functions that move each value between
 * text and RasterOptions for the command line, settings.ini and worker jobs. Each row pairs a get
 * lambda, which renders the value as stored text, with a set lambda that trusts its text.
 * SetRasterOption therefore always runs ParseRasterOptionText before set. Settings and jobs loop
 * over every row by its settings key; ReadRasterPageSettings reads the page-only keys by hand
 * first, then the rows. How strictly text is taken depends on its source: the command line refuses
 * bad values, settings clamp or keep the current value, and jobs pass colours through.
 */
#include "raster/raster_option_table.h"

#include "core/settings_store.h"
#include "raster/colour.h"
#include "raster/encoders.h"
#include "raster/fit_size.h"
#include "raster/output_formats.h"
#include "raster/pixel_density.h"
#include "raster/raster_job.h"
#include "raster/resize_svg.h"

#include <QJsonValue>
#include <QtGlobal>
#include <algorithm>
#include <array>

namespace {

// Flag rows' set lambdas compare against exactly "ON", so any other text means off.
QString OnOff(bool on) { return on ? QStringLiteral("ON") : QStringLiteral("OFF"); }

// Box comes first because a Word row's words() must list the default first.
QStringList FitModeWords() {
  QStringList words;
  for (FitMode m : {FitMode::Box, FitMode::Width, FitMode::Height, FitMode::Scale, FitMode::Dpi})
    words << FitModeWord(m);
  return words;
}

// Settings and jobs in the order new files have always had them.
const std::array<RasterOptionRow, 10> kRows = {{
    {"name", "NamePattern", RasterOptionKind::Text, "PATTERN",
     QT_TRANSLATE_NOOP("RasterOptions",
                       "Output name pattern with {name}, {width}, {height}, {format} and {index}; default: {name}."),
     0, 0, nullptr, [](const RasterOptions& o) { return o.namePattern; },
     [](RasterOptions& o, const QString& t) { o.namePattern = t; }},
    {"existing", "ExistingFiles", RasterOptionKind::Word, "WHAT",
     QT_TRANSLATE_NOOP("RasterOptions",
                       "When an output's file exists: number (add \" (2)\"; default), skip or replace."),
     0, 0, ExistingFilesWords, [](const RasterOptions& o) { return ExistingFilesWord(o.existing); },
     [](RasterOptions& o, const QString& t) { o.existing = ExistingFilesFromWord(t).value_or(o.existing); }},
    {"quality", "Quality", RasterOptionKind::Integer, "N",
     QT_TRANSLATE_NOOP("RasterOptions", "JPG, WEBP and AVIF quality, %1, and the least quality of png-palette (else full colour); default: %2."), 1, 100, nullptr,
     [](const RasterOptions& o) { return QString::number(o.encode.quality); },
     [](RasterOptions& o, const QString& t) { o.encode.quality = t.toInt(); }},
    {"lossless", "WebpLossless", RasterOptionKind::Flag, nullptr, QT_TRANSLATE_NOOP("RasterOptions", "Lossless WEBP or AVIF."),
     0, 0, nullptr, [](const RasterOptions& o) { return OnOff(o.encode.lossless); },
     [](RasterOptions& o, const QString& t) { o.encode.lossless = t == QLatin1String("ON"); }},
    {"background", "Background", RasterOptionKind::Colour, "COLOR",
     QT_TRANSLATE_NOOP("RasterOptions",
                       "Colour under the drawing (#rrggbb or a name); default: white for jpg and pdf, none for the "
                       "others."),
     0, 0, nullptr, [](const RasterOptions& o) { return o.encode.background; },
     [](RasterOptions& o, const QString& t) { o.encode.background = t; }},
    {"page", "PdfPage", RasterOptionKind::Word, "PAGE",
     QT_TRANSLATE_NOOP("RasterOptions", "PDF page: a4 (default), letter or picture (the picture's own size)."), 0, 0,
     PdfPageWords, [](const RasterOptions& o) { return PdfPageWord(o.encode.page); },
     [](RasterOptions& o, const QString& t) { o.encode.page = PdfPageFromWord(t).value_or(o.encode.page); }},
    // How the size follows from the drawing; a file without these keys
    // makes what it always made: the box, no resolution recorded, no trim.
    {"fit", "FitMode", RasterOptionKind::Word, "MODE",
     QT_TRANSLATE_NOOP("RasterOptions",
                       "Output size: box (default), width or height (the other side follows the drawing), scale or "
                       "dpi."),
     0, 0, FitModeWords, [](const RasterOptions& o) { return FitModeWord(o.fit); },
     [](RasterOptions& o, const QString& t) { o.fit = FitModeFromWord(t).value_or(o.fit); }, true},
    {"scale", "Scale", RasterOptionKind::Decimal, "X",
     QT_TRANSLATE_NOOP("RasterOptions", "The drawing's own size times X, %1; default: %2."), 0, kMaxPictureSide,
     nullptr, [](const RasterOptions& o) { return QString::number(o.scale); },
     [](RasterOptions& o, const QString& t) { o.scale = t.toDouble(); }, true},
    {"dpi", "Dpi", RasterOptionKind::Integer, "N",
     QT_TRANSLATE_NOOP("RasterOptions", "Resolution recorded in the file, %1 (0: none); default: %2."), 0, kMaxDpi,
     nullptr, [](const RasterOptions& o) { return QString::number(o.encode.dpi); },
     [](RasterOptions& o, const QString& t) { o.encode.dpi = t.toInt(); }, true},
    {"trim", "Trim", RasterOptionKind::Flag, nullptr,
     QT_TRANSLATE_NOOP("RasterOptions", "Crop the transparent margins of the rendered picture."), 0, 0, nullptr,
     [](const RasterOptions& o) { return OnOff(o.encode.trim); },
     [](RasterOptions& o, const QString& t) { o.encode.trim = t == QLatin1String("ON"); }, true},
}};

// "a, b or c".
QString Choices(const QStringList& words) {
  // With fewer than two words the join gives the single word, or empty text for none.
  if (words.size() < 2) return words.join(QString());
  // {"a4", "letter", "picture"} -> "a4, letter or picture".
  return words.mid(0, words.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + words.last();
}

// Two zero-padded lower-case hex digits per channel: (255, 128, 0) -> "#ff8000".
QString ColourText(const Rgb& c) {
  return QStringLiteral("#%1%2%3")
      .arg(c.red, 2, 16, QLatin1Char('0'))
      .arg(c.green, 2, 16, QLatin1Char('0'))
      .arg(c.blue, 2, 16, QLatin1Char('0'));
}

}  // namespace

std::span<const RasterOptionRow> RasterOptionTable() { return kRows; }

// Exact, case-sensitive match. The pointer refers into the static table, so it stays valid for the
// program's life.
const RasterOptionRow* FindRasterOption(const QString& cliWord) {
  for (const RasterOptionRow& row : kRows)
    if (cliWord == QLatin1String(row.cliWord)) return &row;
  return nullptr;
}

// The default is read from a fresh RasterOptions, so each default lives only in that struct's
// initialisers.
QString RasterOptionDefault(const RasterOptionRow& row) { return row.get(RasterOptions{}); }

QString RasterOptionHelp(const RasterOptionRow& row) {
  const QString help = QString::fromUtf8(row.help);
  // Integer help gets "min to max" and the default; Decimal help gets "above min up to max",
  // because a Decimal row excludes its minimum.
  if (row.kind == RasterOptionKind::Integer)
    return help.arg(QStringLiteral("%1 to %2").arg(row.minimum).arg(row.maximum), RasterOptionDefault(row));
  if (row.kind == RasterOptionKind::Decimal)
    return help.arg(QStringLiteral("above %1 up to %2").arg(row.minimum).arg(row.maximum), RasterOptionDefault(row));
  return help;
}

QString RasterOptionUsage(const RasterOptionRow& row, const QString& value) {
  const QString option = QStringLiteral("--") + QLatin1String(row.cliWord);
  switch (row.kind) {
    case RasterOptionKind::Integer:
      return QStringLiteral("%1 is a whole number from %2 to %3").arg(option).arg(row.minimum).arg(row.maximum);
    case RasterOptionKind::Decimal:
      return QStringLiteral("%1 is a number above %2 up to %3").arg(option).arg(row.minimum).arg(row.maximum);
    case RasterOptionKind::Word:
      return QStringLiteral("%1 is %2").arg(option, Choices(row.words()));
    case RasterOptionKind::Colour:
      return QStringLiteral("%1: \"%2\" is not a colour (#rrggbb or a name such as white)").arg(option, value);
    // Flag and Text have no rule worth stating, so they fall to the generic message below.
    case RasterOptionKind::Flag:
    case RasterOptionKind::Text:
      break;
  }
  return QStringLiteral("%1: \"%2\" is not a value it takes").arg(option, value);
}

std::optional<QString> ParseRasterOptionText(const RasterOptionRow& row, const QString& text, RasterOptionSource source,
                                             const QString& current) {
  // Only the command line is strict; settings and jobs fall back to Current instead of being
  // refused.
  const bool strict = source == RasterOptionSource::CommandLine;
  switch (row.kind) {
    case RasterOptionKind::Integer: {
      // Strict integers are refused outside the range rather than clamped: for quality, "150" is
      // refused and "7" gives "7".
      if (strict) {
        bool ok = false;
        const int v = text.toInt(&ok);
        if (!ok || v < row.minimum || v > row.maximum) return std::nullopt;
        return QString::number(v);
      }
      // As settings.ini has always been read: decimal or "0x" hexadecimal,
      // anything else the current value, then into the range.
      const int v = TSettingsStore::ParseInteger(text, current.toInt());
      return QString::number(std::clamp(v, row.minimum, row.maximum));
    }
    case RasterOptionKind::Decimal: {
      bool ok = false;
      // The minimum is excluded, so a scale of "0" is out of range while "0.5" is accepted. An
      // accepted value is normalised, e.g. " 2.50 " -> "2.5".
      const double v = text.trimmed().toDouble(&ok);
      const bool inRange = ok && v > row.minimum && v <= row.maximum;
      if (inRange) return QString::number(v);
      // A stored or job value out of range keeps the current one.
      if (strict) return std::nullopt;
      return current;
    }
    case RasterOptionKind::Flag:
      // Never refused: anything other than exactly "ON", lower-case "on" included, becomes "OFF".
      return text == QLatin1String("ON") ? QStringLiteral("ON") : QStringLiteral("OFF");
    case RasterOptionKind::Word:
      // The match ignores case but returns the table's own spelling: "A4" -> "a4".
      for (const QString& w : row.words())
        if (text.compare(w, Qt::CaseInsensitive) == 0) return w;
      if (strict) return std::nullopt;
      return current;
    case RasterOptionKind::Text:
      return text;
    case RasterOptionKind::Colour: {
      // A job carries the text as the command line or the page gave it.
      if (source == RasterOptionSource::Job) return text;
      const std::optional<Rgb> c = ParseColour(text);
      // The command line keeps the text as typed when it parses; settings store the normalised
      // "#rrggbb".
      if (strict) return c ? std::optional<QString>(text) : std::nullopt;
      // A stored colour that does not parse is none.
      return c ? ColourText(*c) : QString();
    }
  }
  // Reached only for a kind value outside the enum.
  return std::nullopt;
}

bool SetRasterOption(const RasterOptionRow& row, RasterOptions& options, const QString& text,
                     RasterOptionSource source) {
  // The current value comes from the options themselves, so a non-strict fallback leaves them as
  // they were.
  const std::optional<QString> value = ParseRasterOptionText(row, text, source, row.get(options));
  if (!value) return false;
  row.set(options, *value);
  return true;
}

void ReadRasterSettings(const TSettingsStore& store, RasterOptions& options, const QString& section) {
  for (const RasterOptionRow& row : kRows) {
    const QString key = QLatin1String(row.settingsKey);
    // Only keys present in the section are applied; a missing key keeps what Options already has.
    if (store.ValueExists(section, key))
      SetRasterOption(row, options, store.ReadString(section, key, {}), RasterOptionSource::Settings);
  }
}

void WriteRasterSettings(TSettingsStore& store, const RasterOptions& options, const QString& section) {
  // Every row is written, defaults included, in table order.
  for (const RasterOptionRow& row : kRows) store.WriteString(section, QLatin1String(row.settingsKey), row.get(options));
}

QStringList RasterPageKeys() {
  QStringList keys{QStringLiteral("Default"),      QStringLiteral("WidthPixels"),     QStringLiteral("HeightPixels"),
                   QStringLiteral("WidthPercent"), QStringLiteral("HeightPercent"),   QStringLiteral("KeepAspectRatio"),
                   QStringLiteral("Sizes"),        QStringLiteral("OutputFormat"),    QStringLiteral("Grayscale"),
                   QStringLiteral("Overlay")};
  // The page-only keys come first, then each row's settings key.
  for (const RasterOptionRow& row : kRows) keys << QLatin1String(row.settingsKey);
  return keys;
}

void ReadRasterPageSettings(const TSettingsStore& store, RasterOptions& options, const QString& section) {
  const auto has = [&](const char* key) { return store.ValueExists(section, QLatin1String(key)); };
  const auto text = [&](const char* key) { return store.ReadString(section, QLatin1String(key), {}); };
  // The unit key drives which pair of number keys is read; both sides take the same unit.
  if (has("Default")) {
    // As the window reads them: the unit, then the two numbers of that unit.
    const bool percent = text("Default") == QLatin1String("Percent");
    options.sizes.widthPercent = options.sizes.heightPercent = percent;
    // 50 percent or 512 pixels is passed to ReadInteger as the fallback when that number key is
    // absent.
    const int fallback = percent ? 50 : 512;
    options.sizes.widthText = QString::number(
        store.ReadInteger(section, percent ? QStringLiteral("WidthPercent") : QStringLiteral("WidthPixels"), fallback));
    options.sizes.heightText = QString::number(store.ReadInteger(
        section, percent ? QStringLiteral("HeightPercent") : QStringLiteral("HeightPixels"), fallback));
  }
  if (has("Sizes")) {
    // Rows that are not two numbers above 0 are left out.
    QList<QPair<QString, QString>> rows;
    // "Sizes" is a comma-separated list of "WxH": "64x64, 32x16" gives ("64","64") and
    // ("32","16"), while "0x5", "12" and "64X64" are dropped.
    for (const QString& row : text("Sizes").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      const QStringList wh = row.trimmed().split(QLatin1Char('x'));
      bool okW = false, okH = false;
      const int w = wh.value(0).toInt(&okW), h = wh.value(1).toInt(&okH);
      // Numbers are rewritten through QString::number, so "064" is stored as "64".
      if (wh.size() == 2 && okW && okH && w > 0 && h > 0) rows.append({QString::number(w), QString::number(h)});
    }
    // A key with no valid rows clears the list instead of keeping an earlier one.
    if (rows.isEmpty())
      options.sizes.listRows.reset();
    else
      options.sizes.listRows = rows;
  }
  // An unknown format name keeps the current format.
  if (has("OutputFormat"))
    if (const OutputFormatInfo* f = FindOutputFormat(text("OutputFormat"))) options.outputFormat = f->id;
  // Grayscale is on only for exactly "ON".
  if (has("Grayscale")) options.grayscale = text("Grayscale") == QLatin1String("ON");
  if (has("Overlay")) options.overlayPath = text("Overlay");
  ReadRasterSettings(store, options, section);
}

void WriteRasterOptionsToJob(const RasterOptions& options, QJsonObject& job) {
  // Every row is stored as the same text settings.ini would hold.
  for (const RasterOptionRow& row : kRows) job[QLatin1String(row.settingsKey)] = row.get(options);
}

void ReadRasterOptionsFromJob(const QJsonObject& job, RasterOptions& options) {
  for (const RasterOptionRow& row : kRows) {
    const QJsonValue v = job.value(QLatin1String(row.settingsKey));
    // Only string values are applied, through the Job source so colours pass as given; a missing
    // or non-string key keeps the value Options already has.
    if (v.isString()) SetRasterOption(row, options, v.toString(), RasterOptionSource::Job);
  }
}
