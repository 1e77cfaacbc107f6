// Saved profiles of the two options pages: every option of a page in one
// file of the settings folder's "profiles" (core/profile_store.h), which
// glyphora-cli rasterize/vectorize --profile read too. The Rasterize chooser
// also offers the built-in asset sets, read-only, after the saved profiles.
#include "app/main_window.h"

#include "app/raster_options_page.h"
#include "app/startup_state.h"
#include "app/vector_options_page.h"
#include "core/appinfo.h"
#include "core/profile_store.h"
#include "core/settings_store.h"
#include "core/startup.h"
#include "i18n/language.h"
#include "raster/asset_sets.h"
#include "raster/output_formats.h"
#include "raster/raster_option_table.h"
#include "ui/message_boxes.h"
#include "vector/vectorize_profile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTreeWidget>
#include <algorithm>

namespace {

// The built-in sets come with the store: their names cannot be saved over.
TProfileStore WindowProfileStore() { return TProfileStore(DataFolder, AssetSetProfiles()); }

// A chooser entry's data: the profile's name; a built-in's is marked.
constexpr int kBuiltInRole = Qt::UserRole + 1;

}  // namespace

// Refills the Rasterize chooser from the store: saved rasterize profiles first, then the built-in
// ones after a separator. It then selects the entry whose data equals current; none is selected
// when current is empty or not found, since findData then gives -1.
void TAppForm::ListRasterProfiles(const QString& current) {
  // Signals stay blocked for the whole refill, so clearing and re-adding entries never reaches a
  // handler as if it were a choice.
  const QSignalBlocker block(ComboBoxProfile);
  ComboBoxProfile->clear();
  ComboBoxProfile->setPlaceholderText(TranslateText(QStringLiteral("Choose a profile")));
  const QList<Profile> profiles = WindowProfileStore().List();
  for (const Profile& p : profiles)
    if (!p.builtIn && p.page == QLatin1String(kProfilePageRasterize)) ComboBoxProfile->addItem(p.name, p.name);
  // The built-in sets after a separator, their names marked.
  bool separated = ComboBoxProfile->count() == 0;
  for (const Profile& p : profiles) {
    if (!p.builtIn || p.page != QLatin1String(kProfilePageRasterize)) continue;
    // The separator goes in once, before the first built-in, and only when saved profiles precede
    // it. Example: 2 saved and 3 built-in give entries 0 and 1, the separator at 2, and built-ins
    // at 3 to 5.
    if (!separated) ComboBoxProfile->insertSeparator(ComboBoxProfile->count()), separated = true;
    ComboBoxProfile->addItem(TranslateText(QStringLiteral("%1 (built in)")).arg(p.name), p.name);
    // count() - 1 is the entry just added. The marker tells built-in entries apart, since their
    // text carries a translated suffix while their data stays the bare name.
    ComboBoxProfile->setItemData(ComboBoxProfile->count() - 1, true, kBuiltInRole);
  }
  // findData matches the bare name, so a built-in is found by its stored name although its shown
  // text differs.
  ComboBoxProfile->setCurrentIndex(current.isEmpty() ? -1 : ComboBoxProfile->findData(current));
}

// Refused while an asset set is shown, because the page's controls then do not describe what a
// batch would do.
bool TAppForm::SaveRasterProfile(const QString& name, QString* error) {
  if (!rasterOptions_->AssetSetId().isEmpty()) {
    if (error) *error = QStringLiteral("a built-in set cannot be saved as a profile; choose the page's options first");
    return false;
  }
  // The page as its controls show it, under the keys settings.ini uses.
  const QString section = QString::fromLatin1(kSettingsSection);
  // A separate store collects the page's values, so the profile gets only these keys and the
  // application's settings are not written.
  TSettingsStore values;
  // The first list's unit decides both the Default value and which pair of keys gets the two
  // numbers. The other pair is not written, so a profile keeps only the numbers of the shown unit.
  const bool percent = ComboBox1->currentIndex() == 0;
  const auto onOff = [](bool on) { return on ? QStringLiteral("ON") : QStringLiteral("OFF"); };
  values.WriteString(section, QStringLiteral("Default"), percent ? QStringLiteral("Percent") : QStringLiteral("Pixels"));
  values.WriteInteger(section, percent ? QStringLiteral("WidthPercent") : QStringLiteral("WidthPixels"),
                      SpinEdit1->value());
  values.WriteInteger(section, percent ? QStringLiteral("HeightPercent") : QStringLiteral("HeightPixels"),
                      SpinEdit2->value());
  values.WriteString(section, QStringLiteral("KeepAspectRatio"), onOff(CheckBox1->isChecked()));
  QList<QPair<QString, QString>> rows;
  // Every row is taken, whether or not the size list is shown.
  for (int i = 0; i < sizeList_->topLevelItemCount(); ++i)
    rows.append({sizeList_->topLevelItem(i)->text(0), sizeList_->topLevelItem(i)->text(1)});
  values.WriteString(section, QStringLiteral("Sizes"), SizesText(rows));
  // The index is clamped into the format table, so -1 with nothing selected becomes 0 and takes
  // the first name.
  const int format = std::clamp(ComboBoxOutputFormat->currentIndex(), 0, static_cast<int>(OutputFormats().size()) - 1);
  values.WriteString(section, QStringLiteral("OutputFormat"), OutputFormatNames().value(format));
  values.WriteString(section, QStringLiteral("Grayscale"), onOff(CheckBoxGrayscale->isChecked()));
  values.WriteString(section, QStringLiteral("Overlay"), EditOverlay->text());
  // The output control's fields go into a fresh options value, which WriteRasterSettings adds
  // under the same section.
  RasterOptions o;
  rasterOptions_->FillOutputControl(o);
  WriteRasterSettings(values, o, section);

  Profile profile;
  profile.name = name;
  profile.page = QString::fromLatin1(kProfilePageRasterize);
  // Only keys of RasterPageKeys that got a value go into the profile, in that list's order, read
  // back as strings.
  for (const QString& key : RasterPageKeys())
    if (values.ValueExists(section, key)) profile.values.append({key, values.ReadString(section, key, {})});
  // On a failed write the error stays as the store set it, and the chooser is left as it was.
  if (!WindowProfileStore().Write(profile, error)) return false;
  ListRasterProfiles(name);
  return true;
}

// Returns false with error set when the store cannot read the profile or it holds the other page's
// options. On success the page shows the profile and the chooser selects it.
bool TAppForm::ChooseRasterProfile(const QString& name, QString* error) {
  const std::optional<Profile> profile = WindowProfileStore().Read(name, error);
  if (!profile) return false;
  if (profile->page != QLatin1String(kProfilePageRasterize)) {
    if (error) *error = QStringLiteral("the profile \"%1\" holds %2 options").arg(name, profile->page);
    return false;
  }
  if (profile->builtIn) {
    // A set decides its own files: the page's stored options stay as they are.
    const QString id = profile->Value(QLatin1String(kAssetSetKey));
    rasterOptions_->ShowAssetSet(
        id, TranslateText(QStringLiteral("Built-in set: it decides the sizes, the format and the names of the files "
                                         "it writes for each drawing.")) +
                QLatin1Char('\n') + TranslateText(profile->description));
    ListRasterProfiles(name);
    // Emitted by hand so the preview runs again, because the chooser refill ran with its signals
    // blocked.
    emit rasterOptions_->optionsChanged();
    return true;
  }
  // The profile's values become the page's stored ones, then the page shows them.
  const QString section = QString::fromLatin1(kSettingsSection);
  const QStringList keys = RasterPageKeys();
  // Keys are compared without case, and keys outside RasterPageKeys are dropped. Each value
  // written replaces the stored one before the settings file is written.
  for (const auto& [key, value] : profile->values)
    if (keys.contains(key, Qt::CaseInsensitive)) AppSettings().WriteString(section, key, value);
  WriteSettingsFile();
  rasterOptions_->ShowAssetSet({});
  // The page is redrawn from a state computed from the settings just written, after
  // ShowAssetSet({}) has left any set shown before.
  ShowRasterSettings(ComputeStartupState(AppSettings()));
  ListRasterProfiles(name);
  emit rasterOptions_->optionsChanged();
  return true;
}

// Returns from a set to the page's own options, with the chooser refilled and nothing selected in
// it.
void TAppForm::LeaveAssetSet() {
  rasterOptions_->ShowAssetSet({});
  ListRasterProfiles();
  ComboBoxProfile->setFocus();
  emit rasterOptions_->optionsChanged();
}

// Gives a null string on cancel, which both save handlers test with isNull before saving.
QString TAppForm::AskProfileName(const QString& suggested) {
  bool ok = false;
  const QString name =
      QInputDialog::getText(this, TranslateText(QStringLiteral("Save as profile")),
                            TranslateText(QStringLiteral("Profile name:")), QLineEdit::Normal, suggested, &ok);
  return ok ? name : QString();
}

void TAppForm::ButtonSaveProfileClick() {
  // Suggests the selected entry's data, which is the bare name, including for a built-in.
  const QString name = AskProfileName(ComboBoxProfile->currentData().toString());
  if (name.isNull()) return;
  QString error;
  if (!SaveRasterProfile(name, &error)) ShowWarningBox(this, error);
}

// Unlike the Rasterize chooser, this one lists only saved vectorize profiles; built-ins are
// skipped.
void TAppForm::ListVectorProfiles(const QString& current) {
  const QSignalBlocker block(ComboBoxProfileV);
  ComboBoxProfileV->clear();
  ComboBoxProfileV->setPlaceholderText(TranslateText(QStringLiteral("Choose a profile")));
  for (const Profile& p : WindowProfileStore().List())
    if (!p.builtIn && p.page == QLatin1String(kProfilePageVectorize)) ComboBoxProfileV->addItem(p.name, p.name);
  ComboBoxProfileV->setCurrentIndex(current.isEmpty() ? -1 : ComboBoxProfileV->findData(current));
}

// VectorizeSettingsValues turns the tracer options and naming into pairs. The destination key is
// skipped, so choosing a profile never changes where output goes.
bool TAppForm::SaveVectorProfile(const QString& name, QString* error) {
  // Every option of the page but the destination, as a Rasterize profile.
  VectorizeSettings settings;
  settings.tracer = vectorOptions_->TracerOptions();
  settings.naming = vectorOptions_->Naming();
  Profile profile;
  profile.name = name;
  profile.page = QString::fromLatin1(kProfilePageVectorize);
  for (const auto& [key, value] : VectorizeSettingsValues(settings))
    if (key != QLatin1String(kVectorDestinationKey)) profile.values.append({key, value});
  if (!WindowProfileStore().Write(profile, error)) return false;
  ListVectorProfiles(name);
  return true;
}

bool TAppForm::ChooseVectorProfile(const QString& name, QString* error) {
  const std::optional<Profile> profile = WindowProfileStore().Read(name, error);
  if (!profile) return false;
  if (profile->page != QLatin1String(kProfilePageVectorize)) {
    if (error) *error = QStringLiteral("the profile \"%1\" holds %2 options").arg(name, profile->page);
    return false;
  }
  // A key the profile lacks is read through profile->Value; how it is filled in is up to
  // VectorizeSettingsFrom.
  const VectorizeSettings settings = VectorizeSettingsFrom([&](const QString& key) { return profile->Value(key); });
  // The profile's options become the page's stored ones: a fine setting the
  // profile leaves out follows the preset (an empty value).
  const QString section = QString::fromLatin1(kSettingsSection);
  // Every fine tracer key is emptied first. Otherwise a value left by an earlier profile or by the
  // user would survive a profile that leaves that key out.
  for (const TracerSetting& s : TracerSettings()) AppSettings().WriteString(section, QLatin1String(s.settingsKey), {});
  for (const auto& [key, value] : VectorizeSettingsValues(settings))
    if (key != QLatin1String(kVectorDestinationKey)) AppSettings().WriteString(section, key, value);
  WriteSettingsFile();
  // The lists without their change handlers (a preset chosen clears the fine settings).
  QComboBox* const lists[4] = {ComboBox4, ComboBox5, ComboBox6, ComboBox7};
  // Taken in the same order as the lists above, and set as indices exactly as stored.
  const int values[4] = {settings.tracer.Preset, settings.tracer.Clustering, settings.tracer.Hierarchical,
                         settings.tracer.Mode};
  for (int i = 0; i < 4; ++i) {
    const QSignalBlocker block(lists[i]);
    lists[i]->setCurrentIndex(values[i]);
  }
  // The advanced panel's current visibility is passed along, so restoring does not open or close
  // it.
  vectorOptions_->RestoreTracerSettings(settings.tracer, !PanelAdvanced->isHidden());
  ListVectorProfiles(name);
  emit vectorOptions_->optionsChanged();
  return true;
}

// Same flow as the Rasterize save, against the Vectorize chooser.
void TAppForm::ButtonSaveProfileVClick() {
  const QString name = AskProfileName(ComboBoxProfileV->currentData().toString());
  if (name.isNull()) return;
  QString error;
  if (!SaveVectorProfile(name, &error)) ShowWarningBox(this, error);
}
