#include "app/options_page.h"

#include "app/page_widgets.h"
#include "app/preview_pane.h"
#include "core/appinfo.h"
#include "core/settings_store.h"
#include "core/startup.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaProperty>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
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
    // The form's controls take the focus, and the area scrolls to them; the
    // area itself is no stop of Tab.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  QSize minimumSizeHint() const override {
    return {widget()->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width(),
            QScrollArea::minimumSizeHint().height()};
  }
  QSize sizeHint() const override { return widget()->sizeHint() + QSize(verticalScrollBar()->sizeHint().width(), 0); }
};

}  // namespace

namespace {
const char* const kHidePreviewKey = "HidePreview";
const char* const kWatched = "optionWatched";
// Width the preview needs at least to sit beside the options.
constexpr int kPreviewBesideWidth = 280;
// Height a preview below the options keeps when the form asks for room.
constexpr int kPreviewKeptHeight = 200;
}  // namespace

TOptionsPage::TOptionsPage(const char* name, QString& lastFolder, const char* destinationKey)
    : pageLayout_(new QVBoxLayout), lastFolder_(lastFolder), destinationKey_(QLatin1String(destinationKey)) {
  setObjectName(QLatin1String(name));
  outer_ = new QVBoxLayout(this);
  outer_->setContentsMargins(8, 8, 3, 0);
  // The options on the left; the preview, when there is one, takes the rest.
  // Below until the page knows its width (ArrangePreview): beside, the
  // preview would add its width to the window's least one before the
  // window is placed, and a small screen could never hold it.
  splitter_ = new QSplitter(Qt::Vertical, this);
  splitter_->setObjectName(QLatin1String(name) + QStringLiteral("Splitter"));
  splitter_->setChildrenCollapsible(false);
  auto* column = new QWidget(splitter_);
  column->setLayout(pageLayout_);
  pageLayout_->setContentsMargins(0, 0, 0, 0);
  splitter_->addWidget(column);
  splitter_->setStretchFactor(0, 0);
  outer_->addWidget(splitter_, 1);
}

QGridLayout* TOptionsPage::MakeForm() {
  auto* form = new QGridLayout;
  form->setHorizontalSpacing(8);
  form->setVerticalSpacing(6);
  return form;
}

TOptionsPage::Foot TOptionsPage::FinishPage(QGridLayout* form, int row, QComboBox* destination, QPushButton* browse,
                                             const char* backName, const char* processName, bool scrolling) {
  destination_ = destination;
  browse_ = browse;
  destination->setProperty("notPreviewed", true);
  browse->setAccessibleDescription(QStringLiteral("Choose the destination folder"));
  form->addWidget(MakeLabel(this, QStringLiteral("Destination:"), destination), row, 0);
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
  auto* bar = bar_ = MakeBar(bottom);
  Foot foot;
  foot.back = MakeButton(bottom, backName, QStringLiteral("Back"), QStringLiteral("previous"), QSize(134, 29));
  foot.process =
      MakeButton(bottom, processName, QStringLiteral("Process"), QStringLiteral("tick_button"), QSize(134, 29));
  bar->addWidget(foot.back);
  bar->addStretch(1);
  bar->addWidget(foot.process);
  outer_->addWidget(bottom);

  connect(destination, &QComboBox::editTextChanged, this, &TOptionsPage::DestinationChanged);
  connect(browse, &QPushButton::clicked, this, &TOptionsPage::BrowseDestination);
  foot_ = foot;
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

int TOptionsPage::ScrolledFormHeight() const {
  if (!scrolling_) return 0;
  return std::max(0, scrolling_->widget()->sizeHint().height() - scrolling_->minimumSizeHint().height());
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

void TOptionsPage::GiveFormRoom() {
  if (!scrolling_ || !PreviewBelow()) return;
  const int take = std::min(MissingFormHeight(), splitter_->sizes().value(1) - PreviewKeptHeight());
  if (take > 0) MovePreviewHeight(-take);
}

bool TOptionsPage::PreviewBelow() const {
  return preview_ && !preview_->isHidden() && splitter_->orientation() == Qt::Vertical;
}

int TOptionsPage::PreviewKeptHeight() const {
  return std::max(preview_->minimumSizeHint().height(), kPreviewKeptHeight);
}

void TOptionsPage::MovePreviewHeight(int pixels) {
  QList<int> sizes = splitter_->sizes();
  if (pixels == 0 || sizes.size() < 2) return;
  sizes[0] -= pixels;
  sizes[1] += pixels;
  splitter_->setSizes(sizes);
}

void TOptionsPage::DestinationChanged() { StoreSettingString(destinationKey_, DestinationText(destination_)); }

void TOptionsPage::BrowseDestination() {
  const QStringList chosen = ChooseFolders(window(), lastFolder_, false, QStringLiteral("FolderDestination"));
  if (chosen.isEmpty() || chosen.first().isEmpty()) return;
  {
    const QSignalBlocker block(destination_);
    destination_->setEditText(chosen.first());
  }
  DestinationChanged();
}

void TOptionsPage::SetPreview(QWidget* preview) {
  preview_ = preview;
  splitter_->addWidget(preview);
  splitter_->setStretchFactor(1, 1);
  hidePreview_ = new QCheckBox(QStringLiteral("Hide preview"), this);
  hidePreview_->setObjectName(objectName() + QStringLiteral("HidePreview"));
  hidePreview_->setToolTip(QStringLiteral("For small screens: the options take the whole page"));
  bar_->insertSpacing(1, 12);
  bar_->insertWidget(2, hidePreview_);
  connect(hidePreview_, &QCheckBox::toggled, this, [this](bool hide) {
    preview_->setVisible(!hide);
    StoreSettingString(QLatin1String(kHidePreviewKey), hide ? QStringLiteral("ON") : QStringLiteral("OFF"));
  });
  WatchOptionControls();
  OrderTabs();
}

void TOptionsPage::OrderTabs() {
  QList<QWidget*> order = formTabOrder_;
  order << destination_ << browse_;
  if (auto* pane = qobject_cast<TPreviewPane*>(preview_)) order << pane->TabStops();
  order << foot_.back << hidePreview_ << foot_.process;
  order.removeAll(nullptr);
  // Qt leaves out controls that take no focus now (a preview before it is
  // zoomed): they get their place while they are taken for a moment.
  QList<QWidget*> resting;
  for (QWidget* w : order) {
    if (w->focusPolicy() != Qt::NoFocus) continue;
    resting << w;
    w->setFocusPolicy(Qt::StrongFocus);
  }
  for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
  for (QWidget* w : resting) w->setFocusPolicy(Qt::NoFocus);
}

bool TOptionsPage::PreviewHiddenSetting() {
  return AppSettings().ReadString(QString::fromLatin1(kSettingsSection), QLatin1String(kHidePreviewKey),
                                  QStringLiteral("OFF")) == QLatin1String("ON");
}

void TOptionsPage::ShowPreviewSetting() {
  if (!hidePreview_) return;
  // The other page may have changed it.
  const bool hide = PreviewHiddenSetting();
  const QSignalBlocker block(hidePreview_);
  hidePreview_->setChecked(hide);
  preview_->setVisible(!hide);
}

void TOptionsPage::showEvent(QShowEvent* event) {
  ShowPreviewSetting();
  WatchOptionControls();
  QWidget::showEvent(event);
  QTimer::singleShot(0, this, &TOptionsPage::KeepPreviewInSight);
}

void TOptionsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ArrangePreview();
}

void TOptionsPage::ArrangePreview() {
  if (!preview_) return;
  const int options = splitter_->widget(0)->minimumSizeHint().width();
  const Qt::Orientation wanted = width() >= options + kPreviewBesideWidth ? Qt::Horizontal : Qt::Vertical;
  if (splitter_->orientation() != wanted) splitter_->setOrientation(wanted);
  KeepPreviewInSight();
}

void TOptionsPage::KeepPreviewInSight() {
  if (!PreviewBelow()) return;
  // A long form asks for all its height, which would leave a preview below
  // it a sliver; the form scrolls instead.
  const QList<int> sizes = splitter_->sizes();
  if (sizes.size() < 2) return;
  const int keep = std::min(PreviewKeptHeight(), (sizes[0] + sizes[1]) / 2);
  if (sizes[1] < keep) MovePreviewHeight(keep - sizes[1]);
}

void TOptionsPage::WatchOptionControls() {
  static const QMetaMethod optionsChanged = QMetaMethod::fromSignal(&TOptionsPage::optionsChanged);
  for (QWidget* w : findChildren<QWidget*>()) {
    if (w->property(kWatched).toBool() || w->property("notPreviewed").toBool() || w == hidePreview_) continue;
    if (preview_ && (w == preview_ || preview_->isAncestorOf(w))) continue;
    // The editors inside spin boxes and lists belong to them.
    if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget())) continue;
    // The value a user edits (a list's choice, a number, a check mark, a
    // text) is the widget's user property; its change signal is the one.
    if (qobject_cast<QScrollBar*>(w)) continue;
    const QMetaProperty value = w->metaObject()->userProperty();
    if (!value.isValid() || !value.hasNotifySignal()) continue;
    connect(w, value.notifySignal(), this, optionsChanged);
    w->setProperty(kWatched, true);
  }
}
