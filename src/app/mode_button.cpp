#include "app/mode_button.h"

#include "ui/focus_ring.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

QIcon ModePicture(int index) {
  static const char* const names[] = {"vector128", "vector128gray", "raster128", "raster128gray"};
  if (index < 0 || index > 3) return {};
  return ArtIcon(QLatin1String(names[index]));
}

QIcon ArtIcon(const QString& name) { return QIcon(QStringLiteral(":/art/") + name + QStringLiteral(".svg")); }

TModeButton::TModeButton(const QString& caption, QWidget* parent) : QAbstractButton(parent) {
  setText(caption);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // The two buttons of the strip are one choice: the mode shown is checked.
  setCheckable(true);
  setAutoExclusive(true);
  // The strip is dark: the focus ring stays on the button's light face.
  setProperty(kFocusRingInset, 3);
  setFixedSize(80, 110);
  // Two lines of caption under the 64-pixel picture.
  QFont f = font();
  f.setPixelSize(11);
  setFont(f);
}

void TModeButton::SetImageIndex(int index) {
  imageIndex_ = index;
  setIcon(ModePicture(index));
  update();
}

QSize TModeButton::sizeHint() const { return {80, 110}; }

namespace {
constexpr int kCaptionFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
}  // namespace

QRect TModeButton::CaptionRect(const QRect& picture) const {
  // Inside the focus ring, which is drawn over the button's face: a caption
  // as wide as the button lost its first and last letters under the ring.
  const int side = property(kFocusRingInset).toInt() + kFocusRingWidth;
  return {side, picture.bottom() + 4, width() - 2 * side, height() - picture.bottom() - 6};
}

QFont TModeButton::CaptionFont(bool* fits) const {
  const QRect textRect = CaptionRect(QRect(QPoint((width() - 64) / 2, 5), QSize(64, 64)));
  // A longer caption (a translation) takes a smaller size, never a cut word
  // nor a line below the button's edge.
  QFont f = font();
  bool fit = false;
  for (int px = f.pixelSize(); px > 7 && !fit; --px) {
    f.setPixelSize(px);
    const QFontMetrics m(f);
    fit = m.boundingRect(textRect, kCaptionFlags, text()).height() <= textRect.height();
    for (const QString& word : text().split(QLatin1Char(' ')))
      fit = fit && m.horizontalAdvance(word) <= textRect.width();
  }
  if (fits) *fits = fit;
  return f;
}

void TModeButton::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionButton opt;
  opt.initFrom(this);
  if (isDown())
    opt.state |= QStyle::State_Sunken;
  else
    opt.state |= QStyle::State_Raised;
  p.drawControl(QStyle::CE_PushButtonBevel, opt);
  const QRect pic(QPoint((width() - 64) / 2, 5), QSize(64, 64));
  icon().paint(&p, pic);
  const QRect textRect = CaptionRect(pic);
  p.setPen(palette().color(QPalette::ButtonText));
  p.setFont(CaptionFont());
  p.drawText(textRect, kCaptionFlags, text());
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = rect().adjusted(3, 3, -3, -3);
    p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}
