/*
 * Draws the preview pictures and lays out the pane around them. A TPreviewView is a scroll area
 * whose Canvas holds the image, an optional reduced copy and a line of text. Layout sizes the
 * canvas, and paintEvent centres the picture over a checkerboard. TPreviewPane makes one view per
 * caption, a footer with the figures, busy bar, Stop and zoom, and a hidden message line. The zoom
 * box sets every view's zoom, the views' scroll bars follow one another, and each picture change
 * or resize lets ArrangeViews choose a row or a column.
 */
#include "app/preview_pane.h"

#include "app/page_widgets.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cmath>

// ------------------------------------------------------------- the view ----

class TPreviewView::Canvas : public QWidget {
 public:
  explicit Canvas(QWidget* parent) : QWidget(parent) {}

  QImage image;
  QImage reduced;
  QString text;
  TPreviewZoom zoom = TPreviewZoom::Fit;

  // The picture's rectangle in the canvas.
  QRect Target() const {
    // Without a picture there is nothing to place; paintEvent draws the text instead and never
    // asks.
    if (image.isNull()) return {};
    QSize size = image.size();
    if (zoom == TPreviewZoom::Double) size *= 2;
    // Fit only shrinks. A 4000 x 2000 picture in an 800 x 600 canvas becomes 800 x 400, while a
    // 300 x 200 one keeps its size. expandedTo keeps a very thin picture from scaling to zero
    // pixels.
    if (zoom == TPreviewZoom::Fit && (size.width() > width() || size.height() > height()))
      size = size.scaled(this->size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    // Centred by integer halves; when zoomed, the canvas is at least the picture's size, so the
    // offset is zero or positive.
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (image.isNull()) {
      p.setPen(palette().color(QPalette::PlaceholderText));
      p.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, text);
      return;
    }
    const QRect target = Target();
    // The checkerboard shows through where the picture is transparent.
    p.save();
    // The clip stops the last row and column of squares from spilling past the picture's edges.
    p.setClipRect(target);
    constexpr int kSquare = 8;
    p.fillRect(target, QColor(255, 255, 255));
    // Squares of 8 pixels on white: even rows start grey at the left edge, odd rows 8 pixels in,
    // so the grey squares alternate.
    for (int y = target.top(); y <= target.bottom(); y += kSquare) {
      const int row = (y - target.top()) / kSquare;
      for (int x = target.left() + (row % 2) * kSquare; x <= target.right(); x += 2 * kSquare)
        p.fillRect(x, y, kSquare, kSquare, QColor(204, 204, 204));
    }
    p.restore();
    // Same size as the target (100 %, or Fit of a picture that fits): drawn pixel for pixel, with
    // no scaling.
    if (target.size() == image.size()) {
      p.drawImage(target.topLeft(), image);
    } else if (zoom == TPreviewZoom::Double) {
      // Enlarged: every pixel a sharp square.
      p.drawImage(target, image);
    } else {
      // Made smaller: a smooth picture, made once per size (a wallpaper takes a while).
      if (scaled_.size() != target.size() || scaledFrom_ != image.cacheKey()) {
        // When a reduced copy exists it is scaled instead of the full picture; the target already
        // has the picture's aspect ratio, so IgnoreAspectRatio only fills it.
        const QImage& from = reduced.isNull() || zoom != TPreviewZoom::Fit ? image : reduced;
        scaled_ = QPixmap::fromImage(from.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        scaledFrom_ = image.cacheKey();
      }
      p.drawPixmap(target.topLeft(), scaled_);
    }
  }

 private:
  QPixmap scaled_;
  // Zero until the first smooth copy is made.
  qint64 scaledFrom_ = 0;
};

TPreviewView::TPreviewView(QWidget* parent) : QScrollArea(parent), canvas_(new Canvas(this)) {
  setAlignment(Qt::AlignCenter);
  setFrameShape(QFrame::StyledPanel);
  // A fitted picture has nothing to scroll: no stop of Tab until zoomed.
  setFocusPolicy(Qt::NoFocus);
  setMinimumSize(32, 32);
  // The canvas becomes the scroll area's widget, and Layout gives it the viewport's size at once.
  setWidget(canvas_);
  Layout();
}

void TPreviewView::SetImage(const QImage& image, const QImage& reduced) {
  canvas_->image = image;
  canvas_->reduced = reduced;
  // Text shows only when the image is null, so a null image with cleared text paints an empty
  // view.
  canvas_->text.clear();
  Layout();
  emit imageChanged();
}

const QImage& TPreviewView::Image() const { return canvas_->image; }

void TPreviewView::SetText(const QString& text) {
  // Both images are dropped, so a reduced copy of the old picture can never be drawn again.
  canvas_->image = canvas_->reduced = QImage();
  canvas_->text = text;
  Layout();
  emit imageChanged();
}

QString TPreviewView::Text() const { return canvas_->text; }

void TPreviewView::SetZoom(TPreviewZoom zoom) {
  zoom_ = zoom;
  canvas_->zoom = zoom;
  // Tab reaches the view only at 100 % and 200 %, where the arrow keys have something to scroll.
  setFocusPolicy(zoom == TPreviewZoom::Fit ? Qt::NoFocus : Qt::StrongFocus);
  Layout();
}

void TPreviewView::resizeEvent(QResizeEvent* event) {
  // The base class runs first so that the viewport already has its new size when Layout reads it.
  QScrollArea::resizeEvent(event);
  Layout();
}

void TPreviewView::Layout() {
  // Fit and words fill the view; a picture at 100 % or 200 % has its own size.
  const bool fills = zoom_ == TPreviewZoom::Fit || canvas_->image.isNull();
  // Example: a 300 x 200 picture at 200 % is 600 x 400; in an 800 x 300 viewport the canvas
  // becomes 800 x 400, scrolling only vertically, with the picture centred across.
  const QSize own = canvas_->image.size() * (zoom_ == TPreviewZoom::Double ? 2 : 1);
  const QSize view = viewport()->size();
  canvas_->resize(fills ? view : own.expandedTo(view));
  canvas_->update();
}

// ------------------------------------------------------------- the pane ----

TPreviewPane::TPreviewPane(const char* name, const QStringList& captions, QWidget* parent) : QFrame(parent) {
  setObjectName(QLatin1String(name));
  // Small, so that the window's least size hardly grows: on a small screen
  // the pane takes what the options leave.
  setMinimumSize(100, 60);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 0, 0, 4);
  layout->setSpacing(4);

  // The pictures above one line of figures, busy bar, "Stop" and zoom: the
  // pictures get every row the pane has.
  auto* foot = new QHBoxLayout;
  // The items' order matches TPreviewZoom (Fit, Actual, Double): the index is cast straight to the
  // enum when it changes.
  ZoomBox = MakeList(this, "PreviewZoom", {QStringLiteral("Fit"), QStringLiteral("100%"), QStringLiteral("200%")});
  ZoomBox->setProperty("translateItems", true);
  ZoomBox->setToolTip(QStringLiteral("Zoom"));
  BusyBar = new QProgressBar(this);
  BusyBar->setObjectName(QStringLiteral("PreviewBusy"));
  // A range of 0 to 0 makes the bar run without a position.
  BusyBar->setRange(0, 0);  // busy, no end known
  BusyBar->setTextVisible(false);
  BusyBar->setMaximumWidth(90);
  BusyBar->setAccessibleName(QStringLiteral("Making the preview"));
  StopButton = new QPushButton(QStringLiteral("Stop"), this);
  StopButton->setObjectName(QStringLiteral("PreviewStop"));
  StopButton->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
  // Not auto-default, so Enter pressed elsewhere on the page does not press Stop.
  StopButton->setAutoDefault(false);
  viewsLayout_ = new QBoxLayout(QBoxLayout::LeftToRight);
  viewsLayout_->setSpacing(6);
  // No captions still gives one view, with an empty caption.
  const QStringList names = captions.isEmpty() ? QStringList{QString()} : captions;
  for (const QString& caption : names) {
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* view = new TPreviewView(this);
    // Named by position before it is appended: PreviewView0, PreviewView1, and so on.
    view->setObjectName(QStringLiteral("PreviewView%1").arg(views_.size()));
    // A picture is named by its caption; a single one has none.
    if (caption.isEmpty())
      view->setAccessibleName(QStringLiteral("Preview"));
    else
      column->addWidget(MakeLabel(this, caption, view));
    column->addWidget(view, 1);
    viewsLayout_->addLayout(column, 1);
    views_.append(view);
    // Each new picture or text can change which arrangement shows the pictures larger.
    connect(view, &TPreviewView::imageChanged, this, &TPreviewPane::ArrangeViews);
  }
  layout->addLayout(viewsLayout_, 1);

  // Through pointers to the two members, one loop builds both labels.
  for (QLabel** label : {&InfoLabel, &MessageLabel}) {
    *label = new QLabel(this);
    (*label)->setTextFormat(Qt::PlainText);
    (*label)->setWordWrap(true);
    (*label)->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Shows values, made in the language as they come: no key of its own.
    (*label)->setProperty("value", true);
  }
  foot->addWidget(InfoLabel, 1);
  foot->addWidget(BusyBar);
  foot->addWidget(StopButton);
  foot->addSpacing(6);
  foot->addWidget(MakeLabel(this, QStringLiteral("Zoom:"), ZoomBox));
  foot->addWidget(ZoomBox);
  layout->addLayout(foot);
  layout->addWidget(MessageLabel);
  InfoLabel->setObjectName(QStringLiteral("PreviewInfo"));
  MessageLabel->setObjectName(QStringLiteral("PreviewMessage"));
  // The pane starts idle: no message line, busy bar or Stop.
  MessageLabel->hide();
  SetBusy(false);

  connect(ZoomBox, &QComboBox::currentIndexChanged, this, [this](int index) {
    // The clamp turns an index of -1 (no item) into Fit.
    for (TPreviewView* v : views_) v->SetZoom(static_cast<TPreviewZoom>(std::clamp(index, 0, 2)));
  });
  connect(StopButton, &QPushButton::clicked, this, &TPreviewPane::stopRequested);
  // Side by side, the pictures scroll together.
  for (TPreviewView* a : views_) {
    for (TPreviewView* b : views_) {
      if (a == b) continue;
      // QScrollBar::setValue emits valueChanged only when the value changes, so the two-way links
      // stop after one round.
      connect(a->horizontalScrollBar(), &QScrollBar::valueChanged, b->horizontalScrollBar(), &QScrollBar::setValue);
      connect(a->verticalScrollBar(), &QScrollBar::valueChanged, b->verticalScrollBar(), &QScrollBar::setValue);
    }
  }
}

void TPreviewPane::SetBusy(bool busy) {
  BusyBar->setVisible(busy);
  StopButton->setVisible(busy);
}

// isHidden reads the bar's own flag, so the pane reports busy even while the pane itself is out of
// sight.
bool TPreviewPane::IsBusy() const { return !BusyBar->isHidden(); }

void TPreviewPane::ShowBusy(const QString& text) {
  SetBusy(true);
  InfoLabel->setText(text);
  MessageLabel->hide();
}

void TPreviewPane::ShowInfo(const QString& text) {
  SetBusy(false);
  InfoLabel->setText(text);
  // Unlike ShowBusy, the figures clear the message's text as well as hiding it.
  MessageLabel->clear();
  MessageLabel->hide();
  emit updated();
}

void TPreviewPane::ShowMessage(const QString& text) {
  SetBusy(false);
  MessageLabel->setText(text);
  // An empty text hides the line, which leaves the info line as the only footer text.
  MessageLabel->setVisible(!text.isEmpty());
  emit updated();
}

QString TPreviewPane::Message() const { return MessageLabel->text(); }
QString TPreviewPane::Info() const { return InfoLabel->text(); }

void TPreviewPane::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  emit shownChanged(true);
}

void TPreviewPane::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  emit shownChanged(false);
}

void TPreviewPane::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  ArrangeViews();
}

void TPreviewPane::ArrangeViews() {
  // A single view has nothing to arrange.
  if (views_.size() < 2) return;
  QSize picture;
  // Width and height are each the largest across the views, so the comparison covers every
  // picture.
  for (const TPreviewView* v : views_) picture = picture.expandedTo(v->Image().size());
  // With no pictures at all, a 1 x 1 size keeps the divisions below from dividing by zero.
  if (picture.isEmpty()) picture = QSize(1, 1);
  const auto scale = [&](double w, double h) { return std::min(w / picture.width(), h / picture.height()); };
  const double n = static_cast<double>(views_.size());
  // Before the layout has been placed its geometry is empty, so the pane's own size stands in.
  const QSize room = viewsLayout_->geometry().size().isEmpty() ? size() : viewsLayout_->geometry().size();
  // Example with two views and 800 x 600 of room. A 400 x 300 picture gets 1.0 either way, and a
  // tie goes side by side. A 400 x 100 one gets 1.0 side by side but 2.0 stacked, so it is
  // stacked.
  const bool sideBySide = scale(room.width() / n, room.height()) >= scale(room.width(), room.height() / n);
  viewsLayout_->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

QList<QWidget*> TPreviewPane::TabStops() const {
  // Views first, then Stop and the zoom, as Tab should visit them.
  QList<QWidget*> stops(views_.cbegin(), views_.cend());
  stops << StopButton << ZoomBox;
  return stops;
}

QImage ReducedForView(const QImage& image) {
  // A 1600 x 900 picture returns null; a 3200 x 1000 one becomes 1600 x 500.
  if (image.width() <= kReducedSide && image.height() <= kReducedSide) return {};
  return image.scaled(kReducedSide, kReducedSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QStringList PreviewTexts() {
  using namespace previewtext;
  QStringList texts;
  // Every previewtext key, in the order they are declared.
  for (const char* t : {kNoFiles, kRendering, kTracing, kDrawingTrace, kStopped, kFailed, kTraceFailed, kTraceNotDrawn,
                        kInputNotShown, kTooLarge, kOutputFigures, kFirstSize, kTraceFigures, kTraceScaledDown,
                        kTracePreviewScaled, kPsnr,
                        kPsnrIdentical})
    texts << QString::fromLatin1(t);
  return texts;
}
