#include "app/vector_options_page.h"

#include "app/mode_button.h"
#include "app/page_widgets.h"
#include "app/window_texts.h"
#include "core/appinfo.h"
#include "core/settings_store.h"
#include "core/startup.h"
#include "batch/output_naming.h"
#include "vector/vectorize_profile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>
#include <iterator>

namespace {

// The value a setting follows while it is unset: the preset's, normalized as
// a field holds it; unset where the tracer chooses it for each picture.
double PresetValueOf(const TraceOptions& lists, const TracerSetting& setting) {
  return NormalizedTracerSetting(setting, TracerPresetValue(lists, setting));
}

const ExistingFiles kExistingByIndex[] = {ExistingFiles::Number, ExistingFiles::Skip, ExistingFiles::Replace};

}  // namespace

TVectorOptionsPage::TVectorOptionsPage(QString& lastFolder)
    : TOptionsPage("TabSheet4", lastFolder, "DestinationVector") {
  // Saved profiles: the whole page under a name, as on the Rasterize page;
  // on the row of the output format, so the form grows no higher.
  ComboBoxProfileV = new QComboBox(this);
  ComboBoxProfileV->setObjectName(QStringLiteral("ComboBoxProfileV"));
  ComboBoxProfileV->setPlaceholderText(QStringLiteral("Choose a profile"));
  ComboBoxProfileV->setMinimumContentsLength(12);
  ComboBoxProfileV->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  ComboBoxProfileV->setProperty("notPreviewed", true);
  ButtonSaveProfileV =
      MakeButton(this, "ButtonSaveProfileV", QStringLiteral("Save as profile…"), QString(), QSize(0, 25));
  ButtonSaveProfileV->setAutoDefault(false);
  auto* profileRow = new QHBoxLayout;
  profileRow->addWidget(MakeLabel(this, QStringLiteral("Profile:"), ComboBoxProfileV));
  profileRow->addWidget(ComboBoxProfileV);
  profileRow->addWidget(ButtonSaveProfileV);
  profileRow->addStretch(1);

  QGridLayout* form = MakeForm();
  ComboBox3 = MakeList(this, "ComboBox3", {QStringLiteral("SVG")});
  ComboBox4 = MakeList(this, "ComboBox4",
                       {QStringLiteral("None"), QStringLiteral("Black and White"), QStringLiteral("Photo"),
                        QStringLiteral("Poster"), QStringLiteral("Auto")});
  ComboBox5 = MakeList(this, "ComboBox5",
                       {QStringLiteral("None"), QStringLiteral("Black and White"), QStringLiteral("Color Cluster"),
                        QStringLiteral("Watershed")});
  ComboBox6 =
      MakeList(this, "ComboBox6", {QStringLiteral("None"), QStringLiteral("Cutout"), QStringLiteral("Stacked")});
  ComboBox7 =
      MakeList(this, "ComboBox7",
               {QStringLiteral("None"), QStringLiteral("Pixel"), QStringLiteral("Polygon"), QStringLiteral("Spline")});
  // The tracer's lists are read by position: their items may be translated.
  for (QComboBox* box : {ComboBox4, ComboBox5, ComboBox6, ComboBox7}) box->setProperty("translateItems", true);
  ComboBoxDestination2 = MakeDestinationBox(this, "ComboBoxDestination2");
  Button9 = MakeButton(this, "Button9", QStringLiteral("Browse..."), QStringLiteral("folder"), QSize(90, 25));
  int r = 0;
  for (auto [label, box] : {std::pair{QStringLiteral("Output Format:"), ComboBox3},
                            {QStringLiteral("Preset:"), ComboBox4},
                            {QStringLiteral("Clustering:"), ComboBox5},
                            {QStringLiteral("Hierarchical:"), ComboBox6},
                            {QStringLiteral("Mode:"), ComboBox7}}) {
    box->setMinimumWidth(150);
    form->addWidget(MakeLabel(this, label, box), r, 0);
    form->addWidget(box, r, 1, Qt::AlignLeft);
    ++r;
  }
  // The one-format list keeps its own width; the profiles follow it on its row.
  ComboBox3->setMinimumWidth(0);
  form->removeWidget(ComboBox3);
  profileRow->insertWidget(0, ComboBox3);
  profileRow->insertSpacing(1, 12);
  form->addLayout(profileRow, 0, 1, 1, 2);

  // The outputs' names, as on the Rasterize page: names never change what
  // a trace looks like, so the preview ignores them.
  EditNamePatternV = new QLineEdit(QString::fromLatin1(kDefaultNamePattern), this);
  EditNamePatternV->setObjectName(QStringLiteral("EditNamePatternV"));
  EditNamePatternV->setToolTip(
      QStringLiteral("Fields: {name}, {ext}, {index}; a \"/\" makes subfolders; for example {name}.{ext}"));
  ComboBoxExistingV = MakeList(this, "ComboBoxExistingV",
                               {QStringLiteral("Add a number"), QStringLiteral("Skip"), QStringLiteral("Replace")});
  ComboBoxExistingV->setProperty("translateItems", true);
  for (QWidget* w : {static_cast<QWidget*>(EditNamePatternV), static_cast<QWidget*>(ComboBoxExistingV)})
    w->setProperty("notPreviewed", true);
  form->addWidget(MakeLabel(this, QStringLiteral("Name Pattern:"), EditNamePatternV), r, 0);
  form->addWidget(EditNamePatternV, r++, 1, 1, 2);
  form->addWidget(MakeLabel(this, QStringLiteral("Existing files:"), ComboBoxExistingV), r, 0);
  form->addWidget(ComboBoxExistingV, r++, 1, Qt::AlignLeft);

  // The Advanced section: a disclosure button over a panel that is closed
  // until asked for, one row per fine setting.
  ButtonAdvanced = new QToolButton(this);
  ButtonAdvanced->setObjectName(QStringLiteral("ButtonAdvanced"));
  ButtonAdvanced->setText(QStringLiteral("Advanced"));
  ButtonAdvanced->setAutoRaise(true);
  ButtonAdvanced->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  ButtonAdvanced->setArrowType(Qt::RightArrow);
  // Checked while the section is open, which is what a screen reader says.
  ButtonAdvanced->setCheckable(true);
  PanelAdvanced = new QWidget(this);
  PanelAdvanced->setObjectName(QStringLiteral("PanelAdvanced"));
  PanelAdvanced->hide();
  auto* grid = new QGridLayout(PanelAdvanced);
  grid->setContentsMargins(22, 0, 0, 0);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(4);
  const auto& settings = TracerSettings();
  for (size_t i = 0; i < settings.size(); ++i) {
    const TracerSetting& s = settings[i];
    const QString tooltip = TracerSettingTooltip(s);
    QLabel* label = MakeLabel(PanelAdvanced, QString::fromUtf8(s.label));
    label->setToolTip(tooltip);
    auto* spin = new QDoubleSpinBox(PanelAdvanced);
    spin->setObjectName(QStringLiteral("Spin") + QLatin1String(s.settingsKey));
    spin->setDecimals(s.decimals);
    spin->setSingleStep(s.step);
    // One step below the range stands for "the tracer chooses"; it is
    // offered only where the preset leaves the choice to the tracer.
    spin->setRange(s.minimum - s.step, s.maximum);
    spin->setSpecialValueText(QString::fromUtf8(s.chosenText));
    spin->setToolTip(tooltip);
    label->setBuddy(spin);
    auto* reset = new QToolButton(PanelAdvanced);
    reset->setObjectName(QStringLiteral("ButtonReset") + QLatin1String(s.settingsKey));
    reset->setIcon(ArtIcon(QStringLiteral("reset")));
    reset->setAutoRaise(true);
    reset->setToolTip(QStringLiteral("Reset to the preset's value"));
    SetAccessibleNameFormat(reset, QStringLiteral("Reset %1"), QString::fromUtf8(s.label));
    SpinTracer[i] = spin;
    ButtonResetTracer[i] = reset;
    const int row = static_cast<int>(i);
    grid->addWidget(label, row, 0);
    grid->addWidget(spin, row, 1);
    grid->addWidget(reset, row, 2);
    connect(spin, &QDoubleSpinBox::valueChanged, this, [this, i] { SettingEdited(i); });
    connect(reset, &QToolButton::clicked, this, [this, i] { ResetSetting(i); });
  }
  LabelAuto = MakeLabel(
      PanelAdvanced,
      QStringLiteral("Auto chooses the settings for each picture; a value you set here replaces its choice."));
  LabelAuto->setObjectName(QStringLiteral("LabelAuto"));
  LabelAuto->setWordWrap(true);  // a long translation must not widen the window
  LabelAuto->hide();
  grid->addWidget(LabelAuto, static_cast<int>(settings.size()), 0, 1, 4);
  grid->setColumnStretch(3, 1);
  // A picture too large for the memory budget is traced scaled down to fit
  // rather than refused: on unless turned off (old settings files scale down).
  // It shares the Advanced toggle's row, so the form grows no higher.
  CheckBoxDownscale = new QCheckBox(QStringLiteral("Scale down pictures larger than the budget"), this);
  CheckBoxDownscale->setObjectName(QStringLiteral("CheckBoxDownscale"));
  CheckBoxDownscale->setChecked(true);
  auto* advancedRow = new QHBoxLayout;
  advancedRow->addWidget(ButtonAdvanced);
  advancedRow->addSpacing(16);
  advancedRow->addWidget(CheckBoxDownscale);
  advancedRow->addStretch(1);
  form->addLayout(advancedRow, r++, 0, 1, 3);
  form->addWidget(PanelAdvanced, r++, 0, 1, 3);

  // The form scrolls when the open section does not fit the window.
  const Foot foot = FinishPage(form, r, ComboBoxDestination2, Button9, "Button11", "Button10", true);
  Button11 = foot.back;
  Button10 = foot.process;
  formTabOrder_ = {ComboBox3, ComboBoxProfileV, ButtonSaveProfileV, ComboBox4, ComboBox5, ComboBox6, ComboBox7, EditNamePatternV, ComboBoxExistingV,
                   ButtonAdvanced};
  for (size_t i = 0; i < settings.size(); ++i) formTabOrder_ << SpinTracer[i] << ButtonResetTracer[i];

  connect(ButtonAdvanced, &QToolButton::clicked, this, [this] {
    const bool open = PanelAdvanced->isHidden();
    ShowAdvanced(open);
    StoreSettingString(QStringLiteral("TracerAdvanced"), open ? QStringLiteral("ON") : QStringLiteral("OFF"));
  });
  connect(CheckBoxDownscale, &QCheckBox::clicked, this, [](bool on) {
    StoreSettingString(QLatin1String(kTracerDownscaleKey), on ? QStringLiteral("ON") : QStringLiteral("OFF"));
  });
  connect(EditNamePatternV, &QLineEdit::editingFinished, this, &TVectorOptionsPage::StoreNaming);
  connect(ComboBoxExistingV, &QComboBox::currentIndexChanged, this, &TVectorOptionsPage::StoreNaming);
  connect(ComboBox4, &QComboBox::currentIndexChanged, this, &TVectorOptionsPage::PresetChosen);
  connect(ComboBox7, &QComboBox::currentIndexChanged, this, &TVectorOptionsPage::ShowTracerSettings);
  ShowTracerSettings();
}

void TVectorOptionsPage::RestoreTracerSettings(const TraceOptions& stored, bool open) {
  for (const TracerSetting& s : TracerSettings()) settings_.*(s.field) = stored.*(s.field);
  {
    const QSignalBlocker block(CheckBoxDownscale);
    CheckBoxDownscale->setChecked(AppSettings().ReadString(QString::fromLatin1(kSettingsSection),
                                                           QLatin1String(kTracerDownscaleKey),
                                                           QStringLiteral("ON")) != QLatin1String("OFF"));
  }
  LoadNaming();
  ShowAdvanced(open);
  ShowTracerSettings();
}

TraceOptions TVectorOptionsPage::TracerOptions() const {
  TraceOptions o{ComboBox4->currentIndex(), ComboBox5->currentIndex(), ComboBox6->currentIndex(),
                   ComboBox7->currentIndex()};
  // A value equal to the preset's adds no switch: the trace stays the preset's own.
  for (const TracerSetting& s : TracerSettings()) {
    const double value = settings_.*(s.field);
    if (value != kTracerSettingUnset && value != PresetValueOf(o, s)) o.*(s.field) = value;
  }
  o.DownscaleToBudget = CheckBoxDownscale->isChecked();
  return o;
}

void TVectorOptionsPage::PresetChosen() {
  for (const TracerSetting& s : TracerSettings()) settings_.*(s.field) = kTracerSettingUnset;
  StoreTracerSettings();
  ShowTracerSettings();
}

void TVectorOptionsPage::ShowTracerSettings() {
  const TraceOptions lists = TracerOptions();
  const auto& settings = TracerSettings();
  for (size_t i = 0; i < settings.size(); ++i) {
    const TracerSetting& s = settings[i];
    QDoubleSpinBox* spin = SpinTracer[i];
    const double preset = PresetValueOf(lists, s);
    const double value = settings_.*(s.field);
    const bool chosen = preset == kTracerSettingUnset;
    const QSignalBlocker block(spin);
    spin->setMinimum(chosen ? s.minimum - s.step : s.minimum);
    spin->setValue(value != kTracerSettingUnset ? value : chosen ? spin->minimum() : preset);
    ButtonResetTracer[i]->setEnabled(lists.*(s.field) != kTracerSettingUnset);
  }
  const bool autoChosen = lists.Preset == kPresetAuto;
  if (LabelAuto->isHidden() == autoChosen) {
    LabelAuto->setVisible(autoChosen);
    FormResized();
  }
}

void TVectorOptionsPage::SettingEdited(size_t index) {
  const TracerSetting& s = TracerSettings()[index];
  // Below the range is the "chosen by the tracer" entry; it and the preset's
  // own value follow the preset.
  const double shown = SpinTracer[index]->value();
  const double value = shown < s.minimum ? kTracerSettingUnset : NormalizedTracerSetting(s, shown);
  settings_.*(s.field) = value == PresetValueOf(TracerOptions(), s) ? kTracerSettingUnset : value;
  StoreTracerSettings();
  ButtonResetTracer[index]->setEnabled(TracerOptions().*(s.field) != kTracerSettingUnset);
}

void TVectorOptionsPage::ResetSetting(size_t index) {
  settings_.*(TracerSettings()[index].field) = kTracerSettingUnset;
  StoreTracerSettings();
  ShowTracerSettings();
  // The field changed with its signals blocked: the preview is told here.
  emit optionsChanged();
}

void TVectorOptionsPage::ShowAdvanced(bool open) {
  ButtonAdvanced->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
  ButtonAdvanced->setChecked(open);
  PanelAdvanced->setVisible(open);
  FormResized();
}

void TVectorOptionsPage::StoreTracerSettings() const {
  const QString section = QString::fromLatin1(kSettingsSection);
  TSettingsStore& ini = AppSettings();
  bool changed = false;
  for (const TracerSetting& s : TracerSettings()) {
    const QString key = QLatin1String(s.settingsKey);
    const double value = settings_.*(s.field);
    // Empty (or no key): the preset's value; a file that never had the key keeps without it.
    const QString text = value == kTracerSettingUnset ? QString() : QString::number(value, 'g', 10);
    if (text.isEmpty() && !ini.ValueExists(section, key)) continue;
    if (ini.ReadString(section, key, QString()) == text) continue;
    ini.WriteString(section, key, text);
    changed = true;
  }
  if (changed) WriteSettingsFile();
}

VectorizeNaming TVectorOptionsPage::Naming() const {
  VectorizeNaming naming;
  naming.namePattern = EditNamePatternV->text();
  naming.existing = kExistingByIndex[std::clamp(ComboBoxExistingV->currentIndex(), 0, 2)];
  return naming;
}

void TVectorOptionsPage::LoadNaming() {
  const VectorizeSettings stored = VectorizeSettingsFrom([](const QString& key) {
    return AppSettings().ReadString(QString::fromLatin1(kSettingsSection), key, QString());
  });
  const QSignalBlocker b1(EditNamePatternV), b2(ComboBoxExistingV);
  EditNamePatternV->setText(stored.naming.namePattern);
  ComboBoxExistingV->setCurrentIndex(static_cast<int>(
      std::find(std::begin(kExistingByIndex), std::end(kExistingByIndex), stored.naming.existing) -
      std::begin(kExistingByIndex)));
}

void TVectorOptionsPage::StoreNaming() const {
  const VectorizeNaming naming = Naming();
  StoreSettingString(QLatin1String(kVectorNamePatternKey), naming.namePattern);
  StoreSettingString(QLatin1String(kVectorExistingFilesKey), ExistingFilesName(naming.existing));
}
