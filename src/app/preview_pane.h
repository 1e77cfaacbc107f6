// The preview pane of an options page: one picture (Rasterize: the output),
// or two side by side (Vectorize: the input and its trace), each on a
// checkerboard where it is transparent, zoomed to fit, 100 % or 200 %; a
// line of figures below; a busy bar with "Stop" while a preview is made; and
// a message when it cannot be made. The pane shows; the preview controllers
// (raster_preview.h, trace_preview.h) make what it shows.
#pragma once

#include <QFrame>
#include <QImage>
#include <QList>
#include <QScrollArea>
#include <QString>
#include <QStringList>

class QBoxLayout;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

enum class TPreviewZoom { Fit, Actual, Double };

// One picture in a scroll area. Fit shows it whole, never enlarged; 100 %
// and 200 % show its pixels (200 % without smoothing), scrolled as needed.
class TPreviewView : public QScrollArea {
  Q_OBJECT
 public:
  explicit TPreviewView(QWidget* parent = nullptr);
  // Null: nothing (no words either). Reduced: the same picture made smaller (ReducedForView),
  // which "Fit" draws from instead: scaling a wallpaper's own pixels at each
  // size would hold up the window.
  void SetImage(const QImage& image, const QImage& reduced = {});
  const QImage& Image() const;
  // A line shown in place of a picture (the picture is dropped).
  void SetText(const QString& text);
  QString Text() const;
  void SetZoom(TPreviewZoom zoom);

 signals:
  void imageChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Canvas;
  void Layout();
  Canvas* canvas_;
  TPreviewZoom zoom_ = TPreviewZoom::Fit;
};

class TPreviewPane : public QFrame {
  Q_OBJECT
 public:
  // Name: the object name. Captions: one per picture (side by side, or one
  // above the other when the pane is taller than wide); a single picture
  // has no caption.
  TPreviewPane(const char* name, const QStringList& captions, QWidget* parent = nullptr);

  TPreviewView* View(int i) const { return views_.at(i); }
  qsizetype ViewCount() const { return views_.size(); }
  // The pane's controls in the order Tab visits them: the pictures (a stop
  // only while zoomed, when the arrows scroll them), "Stop", the zoom.
  QList<QWidget*> TabStops() const;

  QComboBox* ZoomBox = nullptr;       // Fit, 100%, 200%
  QPushButton* StopButton = nullptr;  // shown while busy
  QProgressBar* BusyBar = nullptr;    // shown while busy
  QLabel* InfoLabel = nullptr;        // the figures, or what is being done
  QLabel* MessageLabel = nullptr;     // why there is no preview, or what to do

  // A preview is being made: the busy bar, "Stop", and Text in the info line.
  void ShowBusy(const QString& text);
  bool IsBusy() const;
  // A preview is shown: its figures; the message goes.
  void ShowInfo(const QString& text);
  // No preview (or only part of one): the reason or a hint; busy ends.
  void ShowMessage(const QString& text);
  QString Message() const;
  QString Info() const;

 signals:
  void stopRequested();
  // The pane came into view (and may need a preview) or left it.
  void shownChanged(bool shown);
  // A preview or a message has just been shown (tests and benchmarks wait for it).
  void updated();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SetBusy(bool busy);
  // Side by side or one above the other, whichever shows the pictures larger.
  void ArrangeViews();
  QList<TPreviewView*> views_;
  QBoxLayout* viewsLayout_ = nullptr;
};

// A large picture made small enough (its longer side at most kReducedSide)
// to fit any view quickly; null for a picture that is small already. For a
// thread: it takes a while for a wallpaper.
inline constexpr int kReducedSide = 1600;
QImage ReducedForView(const QImage& image);

// The texts the previews show as they go, in English (the keys of the
// language files); PreviewTexts lists them all for the files' check.
namespace previewtext {
inline constexpr const char* kNoFiles = "Add files to the list to see a preview here.";
inline constexpr const char* kRendering = "Rendering...";
inline constexpr const char* kTracing = "Tracing... %1 s";
inline constexpr const char* kDrawingTrace = "Drawing the trace...";
inline constexpr const char* kStopped = "Stopped. Change an option or the selection for a new preview.";
inline constexpr const char* kFailed = "No preview: %1";
inline constexpr const char* kTraceFailed = "The trace failed: %1";
inline constexpr const char* kTraceNotDrawn = "The trace cannot be drawn: %1";
inline constexpr const char* kInputNotShown = "This picture cannot be shown here.";
// Millions of pixels.
inline constexpr const char* kTooLarge = "Too large to show here (more than %1 million pixels).";
// Format, width, height, bytes.
inline constexpr const char* kOutputFigures = "%1: %2 x %3 pixels, %4 bytes";
// The first size of the list: its number of sizes.
inline constexpr const char* kFirstSize = "Size 1 of %1";
// Paths, bytes, seconds.
inline constexpr const char* kTraceFigures = "%1 paths, %2 bytes, traced in %3 s";
// Width, height: the size a picture too large for the memory budget was traced at.
inline constexpr const char* kTraceScaledDown = "traced scaled down to %1 x %2 pixels to fit the memory budget";
// Width, height: the size a large picture was traced at for the preview.
inline constexpr const char* kTracePreviewScaled = "previewed from a copy scaled down to %1 x %2 pixels; the batch traces every pixel";
inline constexpr const char* kPsnr = "PSNR %1 dB";
inline constexpr const char* kPsnrIdentical = "PSNR: identical";
}  // namespace previewtext
QStringList PreviewTexts();
