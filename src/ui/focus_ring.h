// The focus indicator of every window of the application: a ring two pixels
// wide, in FocusRingColour, drawn over the edge of the control that has the
// keyboard focus, whatever the style draws itself (a list without rows or a
// scrolled form show none of their own).
#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class TFocusRingWidget;

// A control can ask for the ring inside its edge by this many pixels (a
// button on a dark ground keeps the ring on its own light face).
inline constexpr const char* kFocusRingInset = "focusRingInset";
inline constexpr int kFocusRingWidth = 2;

class TFocusRing : public QObject {
  Q_OBJECT
 public:
  // Follows the application's focus from now on; parent: the application.
  explicit TFocusRing(QObject* parent);
  ~TFocusRing() override;

  // The control the ring is drawn around (none: no ring shown).
  QWidget* Target() const { return target_; }
  // The ring itself (for tests and screenshots).
  QWidget* Ring() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Follow(QWidget* widget);
  void Place();

  QPointer<QWidget> target_;
  QPointer<TFocusRingWidget> ring_;
};
