/*
 * Turns the stored settings into the StartupState the window starts from, and turns the size list
 * back into its stored text. Each key is read with a default, and the values checked here that are
 * unknown or out of range fall back to the struct's defaults or to unset, so a missing or damaged
 * key here does not stop the start. SizesText writes the same "WxH,WxH" form the Sizes parsing
 * reads.
 */
#include "app/startup_state.h"

#include "core/appinfo.h"
#include "core/settings_store.h"
#include "raster/output_formats.h"
#include "raster/raster_option_table.h"

#include <QFileInfo>

StartupState ComputeStartupState(const TSettingsStore& store, const std::function<bool(const QString&)>& folderExists) {
  const QString S = QString::fromLatin1(kSettingsSection);
  auto exists = folderExists ? folderExists : [](const QString& p) { return QFileInfo(p).isDir(); };
  StartupState st;
  st.rasterizeMode = store.ReadString(S, QStringLiteral("LastTab"), QString()) == QLatin1String("Rasterize");

  const QString unit = store.ReadString(S, QStringLiteral("Default"), QStringLiteral("Pixels"));
  if (unit == QLatin1String("Pixels")) {
    st.width = store.ReadInteger(S, QStringLiteral("WidthPixels"), 512);
    st.height = store.ReadInteger(S, QStringLiteral("HeightPixels"), 512);
  } else if (unit == QLatin1String("Percent")) {
    st.unitPercent = true;
    st.width = store.ReadInteger(S, QStringLiteral("WidthPercent"), 50);
    st.height = store.ReadInteger(S, QStringLiteral("HeightPercent"), 50);
  }
  st.keepAspectRatio = store.ReadString(S, QStringLiteral("KeepAspectRatio"), QString()) != QLatin1String("OFF");

  const QString format = store.ReadString(S, QStringLiteral("OutputFormat"), QString());
  if (!format.isEmpty()) {
    const qsizetype i = OutputFormatNames().indexOf(format);  // exact, letter case counts
    if (i >= 0) st.outputFormatIndex = static_cast<int>(i);
  }

  st.destination = SameFolderText;
  st.destinationVector = SameFolderText;
  const QString d = store.ReadString(S, QStringLiteral("Destination"), QString());
  if (!d.isEmpty() && exists(d)) st.destination = d;
  const QString dv = store.ReadString(S, QStringLiteral("DestinationVector"), QString());
  if (!dv.isEmpty() && exists(dv)) st.destinationVector = dv;

  st.grayscale = store.ReadString(S, QStringLiteral("Grayscale"), QString()) == QLatin1String("ON");
  st.overlay = store.ReadString(S, QStringLiteral("Overlay"), QString());
  // Rows that are not two numbers are left out: a damaged value never
  // becomes a size the batch would refuse.
  const QStringList rows =
      store.ReadString(S, QStringLiteral("Sizes"), QString()).split(QLatin1Char(','), Qt::SkipEmptyParts);
  // " 64x64" is trimmed and kept; "0x5", "8x" and "1x2x3" are dropped, so "512x512, 64x64,8x"
  // gives two rows.
  for (const QString& row : rows) {
    const QStringList wh = row.trimmed().split(QLatin1Char('x'));
    bool okW = false, okH = false;
    if (wh.size() == 2 && wh[0].toInt(&okW) > 0 && wh[1].toInt(&okH) > 0 && okW && okH)
      st.sizes.append({QString::number(wh[0].toInt()), QString::number(wh[1].toInt())});
  }
  st.includeSubfolders = store.ReadString(S, QStringLiteral("IncludeSubfolders"), QString()) != QLatin1String("OFF");
  st.keepFolderStructure =
      store.ReadString(S, QStringLiteral("KeepFolderStructure"), QString()) != QLatin1String("OFF");
  st.nativeDialogs = store.ReadString(S, QStringLiteral("NativeDialogs"), QString()) == QLatin1String("ON");
  st.displayIcons = store.ReadString(S, QStringLiteral("DisplayIcons"), QString()) != QLatin1String("OFF");
  st.thumbnails = store.ReadString(S, QStringLiteral("Thumbnails"), QString()) == QLatin1String("ON");
  // A stored index outside its list is reset to 0: TraceClustering has 4 choices, so 4 or -1
  // becomes 0.
  for (int i = 0; i < 4; ++i) {
    const int v = store.ReadInteger(S, QLatin1String(kTraceKeys[i]), 0);
    st.trace[i] = (v >= 0 && v < kTraceChoices[i]) ? v : 0;
  }
  // Each entry names a key and a member pointer into TraceOptions; a value that parses as a number
  // goes through NormalizedTracerSetting, while an empty or non-numeric one leaves the field
  // kTracerSettingUnset.
  for (const TracerSetting& s : TracerSettings()) {
    bool ok = false;
    const double v = store.ReadString(S, QLatin1String(s.settingsKey), QString()).toDouble(&ok);
    st.tracer.*(s.field) = ok ? NormalizedTracerSetting(s, v) : kTracerSettingUnset;
  }
  st.tracerAdvancedOpen = store.ReadString(S, QStringLiteral("TracerAdvanced"), QString()) == QLatin1String("ON");
  // The Rasterize options are read from the same section.
  ReadRasterSettings(store, st.raster, S);
  return st;
}

// Rows are joined as given, unchecked: {"512","512"} and {"64","64"} give "512x512,64x64", and an
// empty list gives an empty string.
QString SizesText(const QList<QPair<QString, QString>>& rows) {
  QStringList parts;
  for (const auto& [w, h] : rows) parts.append(w + QLatin1Char('x') + h);
  return parts.join(QLatin1Char(','));
}
