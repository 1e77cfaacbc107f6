/*
 * TFocusRing listens to the application's focusChanged signal and follows each newly focused
 * widget that TakesRing accepts. It installs itself as that widget's only event filter and keeps
 * one TFocusRingWidget as a sibling under the same parent, covering the target's geometry less its
 * kFocusRingInset property. The ring widget is masked down to a frame kFocusRingWidth pixels wide
 * and lets mouse input through. Moving, resizing, showing, hiding, reparenting or restacking the
 * target runs Place again, which moves the ring to the current parent when needed and raises it
 * above its siblings.
 */
#include "ui/focus_ring.h"

#include "ui/contrast.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QRegion>
#include <QWidget>

class TFocusRingWidget : public QWidget {
 public:
  explicit TFocusRingWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FocusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
  }

  // Only the ring is the widget: what it surrounds shows and takes clicks.
  void Shape(const QRect& geometry) {
    setGeometry(geometry);
    const QRect all(QPoint(0, 0), geometry.size());
    // Example: a 100x30 geometry with width 2 keeps the full 100x30 rectangle minus the inner
    // 96x26 one at (2,2), leaving a band two pixels wide on every side.
    setMask(QRegion(all).subtracted(
        QRegion(all.adjusted(kFocusRingWidth, kFocusRingWidth, -kFocusRingWidth, -kFocusRingWidth))));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The colour is taken from the application palette on each paint, so a palette change shows at
    // the next repaint.
    p.fillRect(rect(), FocusRingColour(QApplication::palette()));
  }
};

namespace {

// Where no ring goes: menus and the menu bar show their own active item, a
// popup (a list's drop-down) is gone when the focus moves on.
bool TakesRing(const QWidget* w) {
  // The ring becomes a child of the target's parent, so a widget without a parent, or a top-level
  // window, cannot have one.
  if (!w || !w->parentWidget() || w->isWindow()) return false;
  if (qobject_cast<const QMenu*>(w) || qobject_cast<const QMenuBar*>(w)) return false;
  // window() is the target's top-level widget; a control inside a popup gets no ring.
  return w->window()->windowType() != Qt::Popup;
}

}  // namespace

TFocusRing::TFocusRing(QObject* parent) : QObject(parent) {
  // Only the newly focused widget matters; the one that lost focus is ignored.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { Follow(now); });
  // Picks up a widget that already has the focus when the ring is created.
  Follow(QApplication::focusWidget());
}

TFocusRing::~TFocusRing() {
  // target_ and ring_ are QPointers, so both read as null once their widgets are destroyed
  // elsewhere.
  if (target_) target_->removeEventFilter(this);
  delete ring_;
}

QWidget* TFocusRing::Ring() const { return ring_; }

void TFocusRing::Follow(QWidget* widget) {
  // The filter comes off the old target before target_ is reassigned, so at most one widget is
  // watched at a time.
  if (target_) target_->removeEventFilter(this);
  target_ = TakesRing(widget) ? widget : nullptr;
  if (!target_) {
    if (ring_) ring_->hide();
    return;
  }
  target_->installEventFilter(this);
  Place();
}

void TFocusRing::Place() {
  if (!target_ || !target_->isVisible()) {
    if (ring_) ring_->hide();
    return;
  }
  QWidget* parent = target_->parentWidget();
  if (!ring_) {
    ring_ = new TFocusRingWidget(parent);
  } else if (ring_->parentWidget() != parent) {
    ring_->setParent(parent);
  }
  // Without the property toInt gives 0 and the ring lies on the edge. With inset 3, a target at
  // (10,10,80,24) gets a ring at (13,13,74,18).
  const int inset = target_->property(kFocusRingInset).toInt();
  ring_->Shape(target_->geometry().adjusted(inset, inset, -inset, -inset));
  ring_->show();
  // Siblings created later would be stacked above the ring; the target's ZOrderChange makes Place
  // raise it again.
  ring_->raise();
  ring_->update();
}

bool TFocusRing::eventFilter(QObject* watched, QEvent* event) {
  if (watched == target_) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::ParentChange:
      case QEvent::ZOrderChange:
        Place();
        break;
      default:
        break;
    }
  }
  // Events are only observed, never consumed.
  return QObject::eventFilter(watched, event);
}
