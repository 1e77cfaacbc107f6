#include "app/options_page.h"

#include "app/page_widgets.h"
#include "core/startup.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

TOptionsPage::TOptionsPage(const char* name, QString& lastFolder, const char* destinationKey)
    : pageLayout_(new QVBoxLayout(this)), lastFolder_(lastFolder), destinationKey_(QLatin1String(destinationKey)) {
  setObjectName(QLatin1String(name));
  pageLayout_->setContentsMargins(8, 8, 3, 0);
}

QGridLayout* TOptionsPage::MakeForm() {
  auto* form = new QGridLayout;
  form->setHorizontalSpacing(8);
  form->setVerticalSpacing(6);
  return form;
}

TOptionsPage::TFoot TOptionsPage::FinishPage(QGridLayout* form, int row, QComboBox* destination, QPushButton* browse,
                                             const char* backName, const char* processName) {
  destination_ = destination;
  form->addWidget(MakeLabel(this, QStringLiteral("Destination:")), row, 0);
  form->addWidget(destination, row, 1);
  form->addWidget(browse, row, 2);
  form->setColumnStretch(1, 1);
  pageLayout_->addLayout(form);
  pageLayout_->addStretch(1);

  auto* bottom = new QWidget(this);
  auto* bar = MakeBar(bottom);
  TFoot foot;
  foot.back = MakeButton(bottom, backName, QStringLiteral("Back"), QStringLiteral("previous"), QSize(134, 29));
  foot.process =
      MakeButton(bottom, processName, QStringLiteral("Process"), QStringLiteral("tick_button"), QSize(134, 29));
  bar->addWidget(foot.back);
  bar->addStretch(1);
  bar->addWidget(foot.process);
  pageLayout_->addWidget(bottom);

  connect(destination, &QComboBox::editTextChanged, this, &TOptionsPage::DestinationChanged);
  connect(browse, &QPushButton::clicked, this, &TOptionsPage::BrowseDestination);
  return foot;
}

void TOptionsPage::DestinationChanged() { StoreSettingString(destinationKey_, destination_->currentText()); }

void TOptionsPage::BrowseDestination() {
  const QStringList chosen = ChooseFolders(window(), lastFolder_, false, QStringLiteral("FolderDestination"));
  if (chosen.isEmpty() || chosen.first().isEmpty()) return;
  {
    const QSignalBlocker block(destination_);
    destination_->setEditText(chosen.first());
  }
  DestinationChanged();
}
