#include "app/startup_state.h"

#include "core/appinfo.h"
#include "core/settings_store.h"
#include "raster/output_formats.h"

#include <QFileInfo>

StartupState ComputeStartupState(const SettingsStore& store, const std::function<bool(const QString&)>& folderExists) {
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
  return st;
}
