/*
 * Converts the Vectorize page's options between a VectorizeSettings value and settings.ini key and
 * value pairs. VectorizeSettingsFrom pulls each key through a lookup the caller supplies and falls
 * back to the fresh-start value for anything missing or unreadable; VectorizeSettingsValues writes
 * the same keys back as text. kListKeys drives the four lists in both directions, so its keys and
 * choice counts decide what either side stores.
 */
#include "vector/vectorize_profile.h"

#include "batch/output_naming.h"

namespace {

// The four lists in the order of Preset, Clustering, Hierarchical, Mode,
// with their number of choices.
struct ListKey {
  const char* key;
  int TraceOptions::*field;
  int choices;
};
// Each count must equal the number of entries in its box: Preset takes kTracerPresetCount (five),
// and the other three take their box sizes.
constexpr ListKey kListKeys[] = {{"TracePreset", &TraceOptions::Preset, kTracerPresetCount},
                                 {"TraceClustering", &TraceOptions::Clustering, 4},
                                 {"TraceHierarchy", &TraceOptions::Hierarchical, 3},
                                 {"TraceMode", &TraceOptions::Mode, 4}};

}  // namespace

VectorizeSettings VectorizeSettingsFrom(const std::function<QString(const QString& key)>& value) {
  VectorizeSettings s;
  for (const ListKey& k : kListKeys) {
    bool ok = false;
    const int v = value(QLatin1String(k.key)).trimmed().toInt(&ok);
    // A position outside 0 to choices - 1, or text that is no number, falls back to 0 ("None");
    // for example, TraceMode 4 becomes 0.
    s.tracer.*(k.field) = ok && v >= 0 && v < k.choices ? v : 0;
  }
  for (const TracerSetting& t : TracerSettings()) {
    bool ok = false;
    const double v = value(QLatin1String(t.settingsKey)).toDouble(&ok);
    s.tracer.*(t.field) = ok ? NormalizedTracerSetting(t, v) : kTracerSettingUnset;
  }
  // Only the exact text "OFF" turns scaling down off; a missing key or any other text leaves it
  // on.
  s.tracer.DownscaleToBudget = value(QLatin1String(kTracerDownscaleKey)) != QLatin1String("OFF");
  const QString pattern = value(QLatin1String(kVectorNamePatternKey));
  s.naming.namePattern = pattern.isEmpty() ? QString::fromLatin1(kDefaultNamePattern) : pattern;
  s.naming.existing = ExistingFilesFromName(value(QLatin1String(kVectorExistingFilesKey))).value_or(ExistingFiles::Number);
  s.destination = value(QLatin1String(kVectorDestinationKey));
  return s;
}

QList<QPair<QString, QString>> VectorizeSettingsValues(const VectorizeSettings& s) {
  QList<QPair<QString, QString>> values;
  for (const ListKey& k : kListKeys) values.append({QLatin1String(k.key), QString::number(s.tracer.*(k.field))});
  for (const TracerSetting& t : TracerSettings()) {
    const double v = s.tracer.*(t.field);
    // 'g' with 10 significant digits writes 0.25 as "0.25"; an unset setting writes no key, so
    // reading the values back gives unset again.
    if (v != kTracerSettingUnset) values.append({QLatin1String(t.settingsKey), QString::number(v, 'g', 10)});
  }
  values.append({QLatin1String(kTracerDownscaleKey), s.tracer.DownscaleToBudget ? QStringLiteral("ON") : QStringLiteral("OFF")});
  values.append({QLatin1String(kVectorNamePatternKey), s.naming.namePattern});
  values.append({QLatin1String(kVectorExistingFilesKey), ExistingFilesName(s.naming.existing)});
  values.append({QLatin1String(kVectorDestinationKey), s.destination});
  return values;
}
