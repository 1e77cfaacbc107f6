/*
 * DragWindowByMouse keeps the drag state in the caller's variables: the dragging flag and the last
 * pointer position in screen coordinates, dx and dy. Each move shifts the window by the pointer's
 * movement since the last event.
 */
#include "ui/window_drag.h"

#include <QMouseEvent>
#include <QWidget>

bool DragWindowByMouse(QWidget* Window, QEvent* Event, bool& dragging, int& dx, int& dy) {
  // The cast is used only in the mouse cases below.
  auto* me = static_cast<QMouseEvent*>(Event);
  switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      // A right-button press is consumed but starts no drag.
      if (me->button() != Qt::RightButton) {
        const QPoint global = me->globalPosition().toPoint();
        dragging = true;
        dx = global.x();
        dy = global.y();
      }
      return true;
    }
    case QEvent::MouseMove:
      if (dragging) {
        const QPoint global = me->globalPosition().toPoint();
        // Example: last position (100,100), now (105,98): the window moves by (5,-2) and (105,98)
        // becomes the new reference.
        Window->move(Window->pos() + QPoint(global.x() - dx, global.y() - dy));
        dx = global.x();
        dy = global.y();
      }
      return true;
    case QEvent::MouseButtonRelease:
      dragging = false;
      return true;
    default:
      // Any other event is left to the caller.
      return false;
  }
}
