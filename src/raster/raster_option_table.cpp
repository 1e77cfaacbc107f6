#include "raster/raster_option_table.h"

#include "core/settings_store.h"
#include "raster/colour.h"
#include "raster/encoders.h"
#include "raster/raster_job.h"

#include <QJsonValue>
#include <QtGlobal>
#include <algorithm>
#include <array>

namespace {

QString OnOff(bool on) { return on ? QStringLiteral("ON") : QStringLiteral("OFF"); }

// Settings and jobs in the order new files have always had them.
const std::array<RasterOptionRow, 6> kRows = {{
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
}};

// "a, b or c".
QString Choices(const QStringList& words) {
  if (words.size() < 2) return words.join(QString());
  return words.mid(0, words.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + words.last();
}

QString ColourText(const Rgb& c) {
  return QStringLiteral("#%1%2%3")
      .arg(c.red, 2, 16, QLatin1Char('0'))
      .arg(c.green, 2, 16, QLatin1Char('0'))
      .arg(c.blue, 2, 16, QLatin1Char('0'));
}

}  // namespace

std::span<const RasterOptionRow> RasterOptionTable() { return kRows; }

const RasterOptionRow* FindRasterOption(const QString& cliWord) {
  for (const RasterOptionRow& row : kRows)
    if (cliWord == QLatin1String(row.cliWord)) return &row;
  return nullptr;
}

QString RasterOptionDefault(const RasterOptionRow& row) { return row.get(RasterOptions{}); }

QString RasterOptionHelp(const RasterOptionRow& row) {
  const QString help = QString::fromUtf8(row.help);
  if (row.kind != RasterOptionKind::Integer) return help;
  return help.arg(QStringLiteral("%1 to %2").arg(row.minimum).arg(row.maximum), RasterOptionDefault(row));
}

QString RasterOptionUsage(const RasterOptionRow& row, const QString& value) {
  const QString option = QStringLiteral("--") + QLatin1String(row.cliWord);
  switch (row.kind) {
    case RasterOptionKind::Integer:
      return QStringLiteral("%1 is a whole number from %2 to %3").arg(option).arg(row.minimum).arg(row.maximum);
    case RasterOptionKind::Word:
      return QStringLiteral("%1 is %2").arg(option, Choices(row.words()));
    case RasterOptionKind::Colour:
      return QStringLiteral("%1: \"%2\" is not a colour (#rrggbb or a name such as white)").arg(option, value);
    case RasterOptionKind::Flag:
    case RasterOptionKind::Text:
      break;
  }
  return QStringLiteral("%1: \"%2\" is not a value it takes").arg(option, value);
}

std::optional<QString> ParseRasterOptionText(const RasterOptionRow& row, const QString& text, RasterOptionSource source,
                                             const QString& current) {
  const bool strict = source == RasterOptionSource::CommandLine;
  switch (row.kind) {
    case RasterOptionKind::Integer: {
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
    case RasterOptionKind::Flag:
      return text == QLatin1String("ON") ? QStringLiteral("ON") : QStringLiteral("OFF");
    case RasterOptionKind::Word:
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
      if (strict) return c ? std::optional<QString>(text) : std::nullopt;
      // A stored colour that does not parse is none.
      return c ? ColourText(*c) : QString();
    }
  }
  return std::nullopt;
}

bool SetRasterOption(const RasterOptionRow& row, RasterOptions& options, const QString& text,
                     RasterOptionSource source) {
  const std::optional<QString> value = ParseRasterOptionText(row, text, source, row.get(options));
  if (!value) return false;
  row.set(options, *value);
  return true;
}

void ReadRasterSettings(const TSettingsStore& store, RasterOptions& options, const QString& section) {
  for (const RasterOptionRow& row : kRows) {
    const QString key = QLatin1String(row.settingsKey);
    if (store.ValueExists(section, key))
      SetRasterOption(row, options, store.ReadString(section, key, {}), RasterOptionSource::Settings);
  }
}

void WriteRasterSettings(TSettingsStore& store, const RasterOptions& options, const QString& section) {
  for (const RasterOptionRow& row : kRows) store.WriteString(section, QLatin1String(row.settingsKey), row.get(options));
}

void WriteRasterOptionsToJob(const RasterOptions& options, QJsonObject& job) {
  for (const RasterOptionRow& row : kRows) job[QLatin1String(row.settingsKey)] = row.get(options);
}

void ReadRasterOptionsFromJob(const QJsonObject& job, RasterOptions& options) {
  for (const RasterOptionRow& row : kRows) {
    const QJsonValue v = job.value(QLatin1String(row.settingsKey));
    if (v.isString()) SetRasterOption(row, options, v.toString(), RasterOptionSource::Job);
  }
}
