/*
 * An About dialog: a fixed-size black window with a raised panel holding a logo, the program icon,
 * the name and version, an OK button, an Info menu button and a link label. A 50 ms timer draws a
 * rain into the margins around the panel. paintEvent copies outCanvas to the screen, and
 * tickPending_ tells an animation repaint from the window's own repaints, which are blacked.
 * Double-clicking the icon slides the panel off to the right, revealing a picture behind it;
 * double-clicking that picture brings the panel back. One event filter routes link clicks and
 * double-clicks and hands the other mouse events to window dragging.
 */
#include "ui/about_box.h"

#include "ui/window_drag.h"

#include "core/appinfo.h"
#include "i18n/language.h"
#include "platform/platform.h"

#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QFile>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSvgRenderer>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <cmath>

// Kept outside any namespace because Q_INIT_RESOURCE cannot be used inside one. It registers the
// resource files so the ":/about/" and ":/online/" paths resolve; the constructor calls it before
// loading any of them.
static void InitAboutResources() {
  Q_INIT_RESOURCE(about);
  Q_INIT_RESOURCE(online);
}

namespace {

constexpr int kClientWidth = 446;
constexpr int kClientHeight = 374;
const QString kHost = QStringLiteral(GLYPHORA_VENDOR_HOST);

// Text sizes are fixed in pixels to match the fixed pixel geometry of the widgets.
QFont PixelFont(const QFont& base, int px) {
  QFont f = base;
  f.setPixelSize(px);
  return f;
}

// The resource icon is used only when the application has set no window icon.
QIcon ApplicationIcon() {
  const QIcon icon = QApplication::windowIcon();
  return icon.isNull() ? QIcon(QStringLiteral(":/online/appicon.svg")) : icon;
}

// Draws at size times dpr device pixels and records the dpr, so the pixmap shows at size logical
// pixels and stays sharp. Example: 344x105 at 1.5 becomes 516x158, because 157.5 rounds.
QPixmap RenderSvg(const QString& path, const QSize& size, qreal dpr) {
  QImage image((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QSvgRenderer renderer(path);
  QPainter painter(&image);
  renderer.render(&painter);  // stretched to the picture's size
  painter.end();
  image.setDevicePixelRatio(dpr);
  return QPixmap::fromImage(image);
}

// One style sheet shared by both buttons.
const char* const kButtonStyle =
    "QPushButton { color: white; background-color: #1e1e1e; border: 1px solid #6a6a6a; border-radius: 2px; }"
    "QPushButton:hover { background-color: #2e2e2e; border-color: #a0a0a0; }"
    "QPushButton:pressed { background-color: #101010; }"
    "QPushButton:focus { border-color: #38d39f; }";

}  // namespace

// Widgets come first, then menu, timers and filters; FormCreate runs last because it sets texts on
// all of them and starts tmTimer.
TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      programFolder_(platform::ExecutableDir()) {
  InitAboutResources();
  setObjectName(QStringLiteral("AboutBox"));
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_OpaquePaintEvent);  // the rain paints every pixel itself
  setFixedSize(kClientWidth, kClientHeight);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  setPalette(pal);

  // The hidden picture lies behind the content panel.
  PanelEgg_ = new QFrame(this);
  PanelEgg_->setObjectName(QStringLiteral("PanelEgg"));
  PanelEgg_->setFrameStyle(QFrame::NoFrame);
  PanelEgg_->setAutoFillBackground(true);
  PanelEgg_->setPalette(pal);
  PanelEgg_->resize(324, 220);
  PanelEgg_->hide();
  ImageEgg_ = new QLabel(PanelEgg_);
  ImageEgg_->setObjectName(QStringLiteral("ImageEgg"));
  ImageEgg_->setGeometry(2, 0, 320, 220);

  Panel1_ = new QFrame(this);
  Panel1_->setObjectName(QStringLiteral("Panel1"));
  // Centred in the client area: (446 - 350) / 2 = 48 across and (374 - 291) / 2 = 41.5, set as 42,
  // down.
  Panel1_->setGeometry(48, 42, 350, 291);
  Panel1_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1_->setAutoFillBackground(true);
  QPalette panelPal = pal;
  panelPal.setColor(QPalette::WindowText, Qt::white);
  panelPal.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
  panelPal.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
  Panel1_->setPalette(panelPal);

  Image2_ = new QLabel(Panel1_);
  Image2_->setObjectName(QStringLiteral("Image2"));
  // Inset 3 pixels inside the raised frame: 350 - 6 = 344 wide.
  Image2_->setGeometry(3, 3, 344, 105);

  auto* bevel = new QFrame(Panel1_);
  bevel->setObjectName(QStringLiteral("Bevel1"));
  // The 34x34 bevel rings the 32x32 icon by one pixel on each side.
  bevel->setGeometry(9, 122, 34, 34);
  bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
  VirtualImage1_ = new QLabel(Panel1_);
  VirtualImage1_->setObjectName(QStringLiteral("VirtualImage1"));
  VirtualImage1_->setGeometry(10, 123, 32, 32);

  Label2_ = new QLabel(Panel1_);
  Label2_->setObjectName(QStringLiteral("Label2"));
  Label2_->setGeometry(49, 122, 290, 40);
  Label2_->setTextFormat(Qt::PlainText);
  Label2_->setWordWrap(true);
  Label2_->setFont(PixelFont(font(), 16));
  Label2_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  BitBtn1_ = new QPushButton(Panel1_);
  BitBtn1_->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1_->setGeometry(49, 226, 122, 33);
  BitBtn2_ = new QPushButton(Panel1_);
  BitBtn2_->setObjectName(QStringLiteral("BitBtn2"));
  BitBtn2_->setGeometry(177, 226, 122, 33);
  BitBtn2_->setIcon(QIcon(QStringLiteral(":/about/arrow.svg")));
  BitBtn2_->setLayoutDirection(Qt::RightToLeft);  // the arrow to the right of the caption
  for (QPushButton* b : {BitBtn1_, BitBtn2_}) {
    b->setFont(PixelFont(font(), 16));
    b->setStyleSheet(QLatin1String(kButtonStyle));
    // autoDefault is off on both, so only BitBtn1_ is the default and Enter closes the box.
    b->setAutoDefault(false);
  }
  BitBtn1_->setDefault(true);
  // With WA_DeleteOnClose, closing also deletes the dialog.
  connect(BitBtn1_, &QPushButton::clicked, this, &QDialog::close);
  connect(BitBtn2_, &QPushButton::clicked, this, &TAboutBox::BitBtn2Click);

  Label5_ = new QLabel(Panel1_);
  Label5_->setObjectName(QStringLiteral("Label5"));
  // Sits on the panel's bottom edge: 291 - 2 - 22 = 267.
  Label5_->setGeometry(2, 291 - 2 - 22, 346, 22);
  Label5_->setTextFormat(Qt::PlainText);
  Label5_->setAlignment(Qt::AlignCenter);
  QFont linkFont = PixelFont(font(), 13);
  linkFont.setUnderline(true);
  Label5_->setFont(linkFont);
  QPalette linkPal = panelPal;
  linkPal.setColor(QPalette::WindowText, QColor(0x00, 0xFF, 0x00));  // lime
  Label5_->setPalette(linkPal);
  // A plain label shown as a link; clicks on it are handled in eventFilter.
  Label5_->setCursor(Qt::PointingHandCursor);
  Label5_->setText(kHost);
  Label5_->setToolTip(QStringLiteral("https://") + kHost);

  PopupMenu1_ = new QMenu(this);
  PopupMenu1_->setObjectName(QStringLiteral("PopupMenu1"));
  // Created with English text; FormCreate swaps in translations by position (0, 1, 2), so this
  // order must match.
  QAction* credits = PopupMenu1_->addAction(QStringLiteral("Acknowledgements..."));
  credits->setObjectName(QStringLiteral("Credits1"));
  QAction* uninstall = PopupMenu1_->addAction(QStringLiteral("How to uninstall..."));
  uninstall->setObjectName(QStringLiteral("Howtouninstall1"));
  QAction* license = PopupMenu1_->addAction(QStringLiteral("License..."));
  license->setObjectName(QStringLiteral("LicensePrivacyPolicy1"));
  connect(credits, &QAction::triggered, this, &TAboutBox::Credits1Click);
  connect(uninstall, &QAction::triggered, this, &TAboutBox::Howtouninstall1Click);
  connect(license, &QAction::triggered, this, &TAboutBox::LicensePrivacyPolicy1Click);

  // tmTimer's interval is set when StartAnimation starts it.
  tmTimer = new QTimer(this);
  tmTimer->setObjectName(QStringLiteral("tmTimer"));
  connect(tmTimer, &QTimer::timeout, this, &TAboutBox::tmTimerTimer);
  TimerEgg = new QTimer(this);
  TimerEgg->setObjectName(QStringLiteral("TimerEgg"));
  // A placeholder interval; Image1DblClick sets the real one before each start.
  TimerEgg->setInterval(5);
  connect(TimerEgg, &QTimer::timeout, this, &TAboutBox::TimerEggTimer);

  // Filters the dialog itself and these children so the clicks and drags on them reach
  // eventFilter.
  for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(Panel1_), static_cast<QWidget*>(ImageEgg_),
                     static_cast<QWidget*>(Label2_), static_cast<QWidget*>(Image2_),
                     static_cast<QWidget*>(VirtualImage1_), static_cast<QWidget*>(Label5_)}) {
    w->installEventFilter(this);
  }
  FormCreate();
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::FormCreate() {
  RainCharacters = QStringLiteral("kes");
  StartAnimation();
  // Only the first "%s" is replaced; a translation without one is used as it is.
  QString caption = TranslateText(QStringLiteral("About %s"));
  const qsizetype at = caption.indexOf(QLatin1String("%s"));
  if (at >= 0) caption.replace(at, 2, AppProductName);
  setWindowTitle(caption);
  Label2_->setText(AppProductName + QLatin1Char(' ') + AppShortVersion);
  // The pictures by what they show, for a screen reader.
  Image2_->setAccessibleName(AppProductName);
  VirtualImage1_->setAccessibleName(TranslateText(QStringLiteral("Program icon")));
  ImageEgg_->setAccessibleName(TranslateText(QStringLiteral("Hidden picture")));
  BitBtn1_->setText(TranslateText(QStringLiteral("OK")));
  BitBtn2_->setText(TranslateText(QStringLiteral("Info")));
  const QList<QAction*> items = PopupMenu1_->actions();
  items[0]->setText(TranslateText(QStringLiteral("Acknowledgements...")));
  items[1]->setText(TranslateText(QStringLiteral("How to uninstall...")));
  items[2]->setText(TranslateText(QStringLiteral("License...")));
  // "AppIcon": the application's icon, passed through an in-memory PNG.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ApplicationIcon().pixmap(QSize(32, 32), devicePixelRatioF()).save(&buffer, "PNG");
  QPixmap appIcon;
  appIcon.loadFromData(png, "PNG");
  VirtualImage1_->setPixmap(appIcon);
  VirtualImage1_->setScaledContents(true);
  HighDPIImageYukle();
  // Centred in the window: (446 - 324) / 2 = 61, (374 - 220) / 2 = 77.
  PanelEgg_->move((width() - PanelEgg_->width()) / 2, (height() - PanelEgg_->height()) / 2);
}

// Re-renders both SVG pictures at the current pixel ratio; FormCreate and ScreenChanged call it.
void TAboutBox::HighDPIImageYukle() {
  const qreal dpr = devicePixelRatioF();
  Image2_->clear();
  Image2_->setPixmap(RenderSvg(QStringLiteral(":/about/logo.svg"), Image2_->size(), dpr));
  ImageEgg_->clear();
  ImageEgg_->setPixmap(RenderSvg(QStringLiteral(":/about/cat.svg"), ImageEgg_->size(), dpr));
}

// ---- the rain -------------------------------------------------------------------

void TAboutBox::StartAnimation() {
  StartRain(size(), frameGeometry().size());
  ShowWholeCanvas();
  // The rain advances every 50 ms.
  tmTimer->start(50);
}

// A new grid: the whole (black) canvas shows at the next paint.
void TAboutBox::ShowWholeCanvas() {
  // The flag makes the next paintEvent show outCanvas as it is instead of blacking it.
  tickPending_ = true;
  update();
}

void TAboutBox::tmTimerTimer() {
  // No repaint is asked for when RainStep returns false.
  if (!RainStep()) return;
  tickPending_ = true;
  // Only the margins are repainted.
  update(RainRegion());
}

QRegion TAboutBox::RainRegion() const {
  // The rain shows only in the margins: the panels cover the rest.
  QRegion region(rect());
  region -= Panel1_->geometry();
  // The hidden panel blocks the rain only while it is shown.
  if (PanelEgg_->isVisible()) region -= PanelEgg_->geometry();
  return region;
}

void TAboutBox::paintEvent(QPaintEvent* event) {
  if (!tickPending_) {
    // A repaint of the window's own (not an animation tick): plain black;
    // the rain draws there again on its following ticks.
    QPainter canvas(&outCanvas);
    for (const QRect& r : event->region()) canvas.fillRect(r, Qt::black);
  }
  // Cleared once per paint; several updates merged into one paint are served together.
  tickPending_ = false;
  QPainter painter(this);
  // Each rectangle of the repaint region is copied from outCanvas at the same place.
  for (const QRect& r : event->region()) painter.drawImage(r, outCanvas, r);
}

void TAboutBox::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The grid follows the window's new size.
  ResetRain(size(), frameGeometry().size());
  ShowWholeCanvas();
}

void TAboutBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Runs once per dialog and only after a native window exists, since its screen comes from
  // windowHandle().
  if (screenHooked_ || !windowHandle()) return;
  screenHooked_ = true;
  // Centred on the screen the first time it shows.
  if (QScreen* s = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen()) {
    const QRect avail = s->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(avail.center());
    move(frame.topLeft());
  }
  auto hookScreen = [this](QScreen* s) {
    if (!s) return;
    // UniqueConnection stops a screen already hooked, for example one the window returns to, from
    // being connected twice.
    connect(s, &QScreen::logicalDotsPerInchChanged, this, &TAboutBox::ScreenChanged, Qt::UniqueConnection);
  };
  hookScreen(windowHandle()->screen());
  // On a move to another screen, that screen is hooked and the pictures and rain are refreshed at
  // once.
  connect(windowHandle(), &QWindow::screenChanged, this, [this, hookScreen](QScreen* s) {
    hookScreen(s);
    ScreenChanged();
  });
}

void TAboutBox::ScreenChanged() {
  HighDPIImageYukle();
  StartAnimation();
}

// ---- the hidden picture ----------------------------------------------------------

void TAboutBox::Image1DblClick() {
  // Ignored while the panel is sliding.
  if (TimerEgg->isActive()) return;
  PanelEgg_->show();
  // Kept beneath Panel1_, so it shows only as the panel moves away.
  PanelEgg_->lower();
  const QScreen* primary = QGuiApplication::primaryScreen();
  const qreal systemDpi = primary ? primary->logicalDotsPerInch() * primary->devicePixelRatio() : 96.0;
  const qreal windowDpi = screen() ? screen()->logicalDotsPerInch() * devicePixelRatioF() : systemDpi;
  // Scales the 5 ms step by system DPI over window DPI. Example: 96 over 192 gives 2.5, which
  // nearbyint rounds to 2 under the default mode. A zero window DPI falls back to a ratio of 1,
  // and the max keeps the interval at least 1.
  const int interval = static_cast<int>(std::nearbyint(systemDpi * 5.0 / (windowDpi > 0 ? windowDpi : systemDpi)));
  TimerEgg->setInterval(std::max(1, interval));
  TimerEgg->start();
}

void TAboutBox::TimerEggTimer() {
  // Moves 5 pixels a tick and stops once the left edge passes the window's right edge. From x 48
  // that takes 80 ticks and ends at x 448.
  Panel1_->move(Panel1_->x() + 5, Panel1_->y());
  if (Panel1_->x() > width()) TimerEgg->stop();
}

void TAboutBox::ImageEggDblClick() {
  // Ignored while sliding; the panel returns centred across (x 48) at its unchanged height.
  if (TimerEgg->isActive()) return;
  PanelEgg_->hide();
  Panel1_->move((width() - Panel1_->width()) / 2, Panel1_->y());
}

// ---- menu and links --------------------------------------------------------------

bool TAboutBox::ShowButtonMenu(QPushButton* Button, QMenu* Menu) {
  // A click on the same button less than 100 TickCount units after the same menu closed is taken
  // as the click that closed it, so the menu is not reopened. Clearing the state lets the next
  // click open it.
  if (Button == lastMenuButton_ && Menu == lastMenu_ && lastMenu_ && platform::TickCount() - lastMenuClosed_ < 100u) {
    lastMenuButton_ = nullptr;
    lastMenu_ = nullptr;
    return false;
  }
  // exec blocks until the menu closes; the menu opens under the button's bottom-left corner.
  Menu->exec(Button->mapToGlobal(QPoint(0, Button->height())));
  // Recorded after exec returns, so it marks when the menu closed.
  lastMenuClosed_ = platform::TickCount();
  lastMenuButton_ = Button;
  lastMenu_ = Menu;
  return true;
}

// ShowButtonMenu's result is not needed here.
void TAboutBox::BitBtn2Click() { ShowButtonMenu(BitBtn2_, PopupMenu1_); }

void TAboutBox::Credits1Click() {
  QDesktopServices::openUrl(
      QUrl(QStringLiteral("https://") + kHost + QStringLiteral("/blog/credits-and-acknowledgements/")));
}

void TAboutBox::Howtouninstall1Click() {
  QDesktopServices::openUrl(
      QUrl(QStringLiteral("http://") + kHost + QStringLiteral("/blog/how-to-uninstall-kestrix-software/")));
}

void TAboutBox::Label5Click() { QDesktopServices::openUrl(QUrl(QStringLiteral("https://") + kHost)); }

void TAboutBox::LicensePrivacyPolicy1Click() {
  // The license file is looked for in the executable's folder.
  const QString path = programFolder_ + QStringLiteral("/license.txt");
  if (QFile::exists(path)) {
    // The desktop's handler for text files, given the path as one argument.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    return;
  }
  QMessageBox box(QMessageBox::Critical, TranslateText(QStringLiteral("License")),
                  TranslateText(QStringLiteral("File not found!")), QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

// ---- dragging and clicks ---------------------------------------------------------

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
  // Only the four mouse event types are handled here; others go to the base class.
  const QEvent::Type t = event->type();
  if (t != QEvent::MouseButtonPress && t != QEvent::MouseMove && t != QEvent::MouseButtonRelease &&
      t != QEvent::MouseButtonDblClick) {
    return QDialog::eventFilter(watched, event);
  }
  auto* me = static_cast<QMouseEvent*>(event);
  // Every mouse event on the link is consumed, so it never starts a window drag. A click counts
  // only on a left release inside the label, so pressing and moving off cancels it.
  if (watched == Label5_) {
    if (t == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton &&
        Label5_->rect().contains(me->position().toPoint())) {
      Label5Click();
    }
    return true;
  }
  if (t == QEvent::MouseButtonDblClick && me->button() == Qt::LeftButton) {
    if (watched == VirtualImage1_) {
      Image1DblClick();
      return true;
    }
    if (watched == ImageEgg_) {
      ImageEggDblClick();
      return true;
    }
  }
  // The remaining mouse events go to window dragging, which keeps its state in dragging, dx and
  // dy; its result decides whether the event is consumed.
  return DragWindowByMouse(this, event, dragging, dx, dy);
}

// Keys go to QDialog unchanged, so Escape rejects and Enter presses the default OK button.
void TAboutBox::keyPressEvent(QKeyEvent* event) { QDialog::keyPressEvent(event); }
