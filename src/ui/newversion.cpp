/*
 * TNewVer is a frameless, always-on-top tool window that takes no focus, showing an icon, a bold
 * heading, an underlined download text and a close button. Three timers drive it: TimerStart fires
 * once to grow the window from its centre, TimerClose counts closeCountdown_ down once a second
 * and shrinks the window away at zero, and TimerLink polls the pointer every 100 ms to colour the
 * download text. The event filter routes mouse input from the child widgets: a left release inside
 * Label2 opens DownloadTarget and closes, Panel2 swallows its mouse events, and the others drag
 * the window through DragWindowByMouse.
 */
#include "ui/newversion.h"

#include "ui/window_drag.h"

#include "core/appinfo.h"
#include "i18n/language.h"
#include "online/service_endpoint.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

// Registers the "online" resource so the ":/online/..." icons resolve; the constructor calls it
// before loading any of them.
static void InitOnlineResources() { Q_INIT_RESOURCE(online); }

namespace {

constexpr int kClientWidth = 320;
constexpr int kClientHeight = 68;

QIcon ApplicationIcon() {
  const QIcon icon = QApplication::windowIcon();
  // Used when the application has set no window icon.
  return icon.isNull() ? QIcon(QStringLiteral(":/online/appicon.svg")) : icon;
}

}  // namespace

TNewVer::TNewVer(const QString& LatestVersion, const QString& DownloadURL, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      downloadUrl_(DownloadURL),
      latestVersion_(LatestVersion) {
  InitOnlineResources();
  setObjectName(QStringLiteral("NewVer"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  // This pins the size to 320x68; both animations lower the minimum first and set the fixed size
  // again when they finish.
  setFixedSize(kClientWidth, kClientHeight);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* panel1 = new QFrame(this);
  panel1->setObjectName(QStringLiteral("Panel1"));
  panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel1->setAutoFillBackground(true);
  outer->addWidget(panel1);
  Panel1_ = panel1;

  auto* row = new QHBoxLayout(panel1);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(4);
  Image1_ = new QLabel(panel1);
  Image1_->setObjectName(QStringLiteral("Image1"));
  Image1_->setFixedSize(60, 60);
  Image1_->setAlignment(Qt::AlignCenter);
  row->addWidget(Image1_);

  Panel2_ = new QWidget(panel1);
  Panel2_->setObjectName(QStringLiteral("Panel2"));
  auto* middle = new QVBoxLayout(Panel2_);
  middle->setContentsMargins(0, 2, 0, 2);
  middle->setSpacing(0);
  Label1_ = new QLabel(Panel2_);
  Label1_->setObjectName(QStringLiteral("Label1"));
  Label1_->setTextFormat(Qt::PlainText);
  Label1_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  QFont f1 = Label1_->font();
  f1.setPixelSize(13);
  f1.setBold(true);
  Label1_->setFont(f1);
  middle->addWidget(Label1_);
  Label2_ = new QLabel(Panel2_);
  Label2_->setObjectName(QStringLiteral("Label2"));
  Label2_->setTextFormat(Qt::PlainText);
  Label2_->setAlignment(Qt::AlignCenter);
  Label2_->setWordWrap(true);
  Label2_->setCursor(Qt::PointingHandCursor);
  QFont f2 = Label2_->font();
  f2.setPixelSize(13);
  f2.setUnderline(true);
  Label2_->setFont(f2);
  middle->addWidget(Label2_, 1);
  row->addWidget(Panel2_, 1);

  Panel3_ = new QWidget(panel1);
  Panel3_->setObjectName(QStringLiteral("Panel3"));
  Panel3_->setFixedWidth(22);
  auto* right = new QVBoxLayout(Panel3_);
  right->setContentsMargins(0, 0, 0, 0);
  Button1_ = new QPushButton(Panel3_);
  Button1_->setObjectName(QStringLiteral("Button1"));
  Button1_->setFixedSize(22, 22);
  Button1_->setIcon(QIcon(QStringLiteral(":/online/close.svg")));
  Button1_->setIconSize(QSize(14, 14));
  Button1_->setFlat(true);
  Button1_->setCursor(Qt::PointingHandCursor);
  Button1_->setFocusPolicy(Qt::NoFocus);
  right->addWidget(Button1_);
  right->addStretch(1);
  row->addWidget(Panel3_);
  connect(Button1_, &QPushButton::clicked, this, &TNewVer::Button1Click);

  // Dragging: the form, Panel1, Image1, Label1 and Panel3; Label2 and Panel2
  // take their clicks themselves and never start a drag.
  for (QWidget* w : {static_cast<QWidget*>(this), Panel1_, static_cast<QWidget*>(Image1_),
                     static_cast<QWidget*>(Label1_), Panel3_, Panel2_, static_cast<QWidget*>(Label2_)}) {
    // All seven get the filter, including Label2 and Panel2; eventFilter itself keeps those two
    // from dragging.
    w->installEventFilter(this);
  }

  TimerStart = new QTimer(this);
  // The grow-in runs from the event loop once construction has ended, not inside the constructor.
  TimerStart->setInterval(1);
  TimerClose = new QTimer(this);
  TimerClose->setInterval(1000);
  TimerLink = new QTimer(this);
  TimerLink->setInterval(100);
  connect(TimerStart, &QTimer::timeout, this, &TNewVer::TimerStartTimer);
  connect(TimerClose, &QTimer::timeout, this, &TNewVer::TimerCloseTimer);
  connect(TimerLink, &QTimer::timeout, this, &TNewVer::TimerLinkTimer);
  // Position and texts are set before any timer starts, so the first frame of the animation is
  // already in the right corner.
  FormCreate();
  TimerStart->start();
  TimerClose->start();
  TimerLink->start();
}

void TNewVer::FormCreate() {
  Image1_->setPixmap(ApplicationIcon().pixmap(QSize(48, 48), devicePixelRatioF()));
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect g = screen->geometry();
    // Five pixels in from the top-right corner: on a 1920-pixel-wide screen at (0,0) the window
    // goes to (1595,5).
    move(g.x() + g.width() - kClientWidth - 5, g.y() + 5);
  }
  Label1_->setText(TranslateText(QStringLiteral("UPDATE AVAILABLE")));
  Label2_->setText(TranslateText(QStringLiteral("Click to download")) + QLatin1Char(' ') + AppProductName +
                   QLatin1Char(' ') + latestVersion_);
}

void TNewVer::TimerStartTimer() {
  TimerStart->stop();
  AnimateIn();
}

bool TNewVer::event(QEvent* event) {
  // The popup never keeps the keyboard focus: should a platform activate it
  // anyway, the window that had the focus gets it back.
  if (event->type() == QEvent::WindowActivate && previousActive_) {
    // Copied into a QPointer so that a window destroyed before the queued call runs is skipped.
    QPointer<QWidget> back = previousActive_;
    QTimer::singleShot(0, this, [back] {
      if (back) back->activateWindow();  // a failure to do so is ignored
    });
  }
  return QWidget::event(event);
}

void TNewVer::AnimateIn() {
  const QRect full(pos(), size());
  QWidget* active = QApplication::activeWindow();
  // The window that was active when the popup appeared is remembered, so event() can hand
  // activation back to it.
  if (active != this) previousActive_ = active;
  // Null on the first call; otherwise a previous animation is dropped before a new one is made.
  delete animation_;
  animation_ = new QPropertyAnimation(this, "geometry", this);
  animation_->setDuration(100);
  // QRect(point, size) puts the 2x2 start at the centre as its top-left corner: for a full rect
  // (1595,5,320,68) the start is (1754,38,2,2).
  animation_->setStartValue(QRect(full.center(), QSize(2, 2)));
  animation_->setEndValue(full);
  // The fixed size set in the constructor would stop the geometry from going below 320x68.
  setMinimumSize(1, 1);
  setGeometry(QRect(full.center(), QSize(2, 2)));
  show();
  connect(animation_, &QPropertyAnimation::finished, this, [this, full] {
    // Back to the fixed size, in case the animation's last step fell short.
    setFixedSize(full.size());
    setGeometry(full);
  });
  animation_->start();
}

void TNewVer::AnimateOut() {
  // Timer and other callers may both reach this; closing_ makes the shrink run once.
  if (closing_) return;
  closing_ = true;
  TimerLink->stop();
  const QRect full = geometry();
  delete animation_;
  animation_ = new QPropertyAnimation(this, "geometry", this);
  animation_->setDuration(100);
  setMinimumSize(1, 1);
  animation_->setStartValue(full);
  animation_->setEndValue(QRect(full.center(), QSize(2, 2)));
  connect(animation_, &QPropertyAnimation::finished, this, [this, full] {
    // After hiding, the full size and position come back, so the window keeps its normal geometry
    // while closed.
    close();
    setFixedSize(full.size());
    setGeometry(full);
  });
  animation_->start();
}

void TNewVer::TimerCloseTimer() {
  --closeCountdown_;
  // Starting at 11 with one tick a second, the popup shrinks away about eleven seconds after it
  // was created, unless closed sooner.
  if (closeCountdown_ <= 0) {
    TimerClose->stop();
    AnimateOut();
  }
}

void TNewVer::TimerLinkTimer() {
  const QPoint local = Label2_->mapFromGlobal(QCursor::pos());
  const bool over = Label2_->rect().contains(local);
  QPalette p = Label2_->palette();
  // Highlight from the form's palette while the pointer is over the text, the normal text colour
  // otherwise.
  p.setColor(QPalette::WindowText, palette().color(over ? QPalette::Highlight : QPalette::WindowText));
  Label2_->setPalette(p);
}

QUrl TNewVer::DownloadTarget() const {
  // Surrounding spaces are dropped and TolerantMode accepts small mistakes before the checks
  // below.
  const QUrl url(downloadUrl_.trimmed(), QUrl::TolerantMode);
  const QString scheme = url.scheme().toLower();
  if (url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
    return url;
  return QUrl(VendorHomePage());
}

void TNewVer::Label2Click() {
  QDesktopServices::openUrl(DownloadTarget());  // a failure to open is ignored
  // Closing here skips the shrink animation, and the stopped timers cannot start it afterwards.
  TimerClose->stop();
  TimerLink->stop();
  close();
}

void TNewVer::Button1Click() {
  TimerClose->stop();
  TimerLink->stop();
  close();
}

bool TNewVer::eventFilter(QObject* watched, QEvent* event) {
  auto* w = qobject_cast<QWidget*>(watched);
  const QEvent::Type t = event->type();
  const bool mouse = t == QEvent::MouseButtonPress || t == QEvent::MouseMove || t == QEvent::MouseButtonRelease ||
                     t == QEvent::MouseButtonDblClick;
  // Non-mouse events, and events of objects that are not widgets, go on unchanged.
  if (!w || !mouse) return QWidget::eventFilter(watched, event);
  if (w == Label2_) {
    if (t == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        Label2_->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
      Label2Click();
    }
    return true;  // the download text never drags
  }
  // Panel2 swallows its mouse events, so a press on the space around the download text does not
  // move the window.
  if (w == Panel2_) return true;
  // The source widget plays no part: every other watched widget drags the whole form, and the drag
  // state lives in the public members dragging, dx and dy.
  return FormMouse(w, event);
}

bool TNewVer::FormMouse(QWidget*, QEvent* event) { return DragWindowByMouse(this, event, dragging, dx, dy); }
