// Saved profiles of the Rasterize page: every option of the page in one file
// of the settings folder's "profiles" (core/profile_store.h), which
// glyphora-cli rasterize --profile reads too.
#include "app/main_window.h"

#include "app/raster_options_page.h"
#include "app/startup_state.h"
#include "core/appinfo.h"
#include "core/profile_store.h"
#include "core/settings_store.h"
#include "core/startup.h"
#include "i18n/language.h"
#include "raster/output_formats.h"
#include "raster/raster_option_table.h"
#include "ui/message_boxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTreeWidget>
#include <algorithm>

namespace {

TProfileStore WindowProfileStore() { return TProfileStore(DataFolder); }

}  // namespace

void TAppForm::ListRasterProfiles(const QString& current) {
  const QSignalBlocker block(ComboBoxProfile);
  ComboBoxProfile->clear();
  ComboBoxProfile->setPlaceholderText(TranslateText(QStringLiteral("Choose a profile")));
  for (const Profile& p : WindowProfileStore().List())
    if (p.page == QLatin1String(kProfilePageRasterize)) ComboBoxProfile->addItem(p.name);
  ComboBoxProfile->setCurrentIndex(ComboBoxProfile->findText(current, Qt::MatchExactly));
}

bool TAppForm::SaveRasterProfile(const QString& name, QString* error) {
  // The page as its controls show it, under the keys settings.ini uses.
  const QString section = QString::fromLatin1(kSettingsSection);
  TSettingsStore values;
  const bool percent = ComboBox1->currentIndex() == 0;
  const auto onOff = [](bool on) { return on ? QStringLiteral("ON") : QStringLiteral("OFF"); };
  values.WriteString(section, QStringLiteral("Default"), percent ? QStringLiteral("Percent") : QStringLiteral("Pixels"));
  values.WriteInteger(section, percent ? QStringLiteral("WidthPercent") : QStringLiteral("WidthPixels"),
                      SpinEdit1->value());
  values.WriteInteger(section, percent ? QStringLiteral("HeightPercent") : QStringLiteral("HeightPixels"),
                      SpinEdit2->value());
  values.WriteString(section, QStringLiteral("KeepAspectRatio"), onOff(CheckBox1->isChecked()));
  QList<QPair<QString, QString>> rows;
  for (int i = 0; i < sizeList_->topLevelItemCount(); ++i)
    rows.append({sizeList_->topLevelItem(i)->text(0), sizeList_->topLevelItem(i)->text(1)});
  values.WriteString(section, QStringLiteral("Sizes"), SizesText(rows));
  const int format = std::clamp(ComboBoxOutputFormat->currentIndex(), 0, static_cast<int>(OutputFormats().size()) - 1);
  values.WriteString(section, QStringLiteral("OutputFormat"), OutputFormatNames().value(format));
  values.WriteString(section, QStringLiteral("Grayscale"), onOff(CheckBoxGrayscale->isChecked()));
  values.WriteString(section, QStringLiteral("Overlay"), EditOverlay->text());
  RasterOptions o;
  rasterOptions_->FillOutputControl(o);
  WriteRasterSettings(values, o, section);

  Profile profile;
  profile.name = name;
  profile.page = QString::fromLatin1(kProfilePageRasterize);
  for (const QString& key : RasterPageKeys())
    if (values.ValueExists(section, key)) profile.values.append({key, values.ReadString(section, key, {})});
  if (!WindowProfileStore().Write(profile, error)) return false;
  ListRasterProfiles(name);
  return true;
}

bool TAppForm::ChooseRasterProfile(const QString& name, QString* error) {
  const std::optional<Profile> profile = WindowProfileStore().Read(name, error);
  if (!profile) return false;
  if (profile->page != QLatin1String(kProfilePageRasterize)) {
    if (error) *error = QStringLiteral("the profile \"%1\" holds %2 options").arg(name, profile->page);
    return false;
  }
  // The profile's values become the page's stored ones, then the page shows them.
  const QString section = QString::fromLatin1(kSettingsSection);
  const QStringList keys = RasterPageKeys();
  for (const auto& [key, value] : profile->values)
    if (keys.contains(key, Qt::CaseInsensitive)) AppSettings().WriteString(section, key, value);
  WriteSettingsFile();
  ShowRasterSettings(ComputeStartupState(AppSettings()));
  ListRasterProfiles(name);
  emit rasterOptions_->optionsChanged();
  return true;
}

void TAppForm::ButtonSaveProfileClick() {
  bool ok = false;
  const QString name =
      QInputDialog::getText(this, TranslateText(QStringLiteral("Save as profile")),
                            TranslateText(QStringLiteral("Profile name:")), QLineEdit::Normal,
                            ComboBoxProfile->currentText(), &ok);
  if (!ok) return;
  QString error;
  if (!SaveRasterProfile(name, &error)) ShowWarningBox(this, error);
}
