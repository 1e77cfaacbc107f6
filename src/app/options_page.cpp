#include "app/options_page.h"

#include "app/page_widgets.h"
#include "core/startup.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A form that scrolls up and down only: it is never narrower than the form,
// and it asks for the form's whole height, so that a window with room for it
// shows it all.
class TScrollingForm : public QScrollArea {
 public:
  explicit TScrollingForm(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  QSize minimumSizeHint() const override {
    return {widget()->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width(),
            QScrollArea::minimumSizeHint().height()};
  }
  QSize sizeHint() const override { return widget()->sizeHint() + QSize(verticalScrollBar()->sizeHint().width(), 0); }
};

}  // namespace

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
                                             const char* backName, const char* processName, bool scrolling) {
  destination_ = destination;
  form->addWidget(MakeLabel(this, QStringLiteral("Destination:")), row, 0);
  form->addWidget(destination, row, 1);
  form->addWidget(browse, row, 2);
  form->setColumnStretch(1, 1);
  if (scrolling) {
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addLayout(form);
    bodyLayout->addStretch(1);
    auto* scroll = new TScrollingForm(this);
    scroll->setWidget(body);
    // The page's own ground shows through (setWidget fills the form's).
    body->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    pageLayout_->addWidget(scroll, 1);
    scrolling_ = scroll;
  } else {
    pageLayout_->addLayout(form);
    pageLayout_->addStretch(1);
  }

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

void TOptionsPage::FormResized() {
  if (!scrolling_) return;
  // The form's own layout first: it may not have been shown yet.
  QLayout* form = scrolling_->widget()->layout();
  form->invalidate();
  form->activate();
  scrolling_->updateGeometry();
  emit formResized();
}

int TOptionsPage::MissingFormHeight() const {
  if (!scrolling_) return 0;
  QWidget* form = scrolling_->widget();
  form->layout()->activate();
  // A wrapped text is as high as the width it gets.
  const int width = scrolling_->viewport()->width();
  const int needed = form->hasHeightForWidth() ? form->heightForWidth(width) : form->sizeHint().height();
  return std::max(0, needed - scrolling_->viewport()->height());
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
