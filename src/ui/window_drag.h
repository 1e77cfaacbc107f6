// Moving a borderless window by the pointer: any button but the right one
// starts a drag, and the window follows the pointer's screen movement.
#pragma once

class QEvent;
class QWidget;

// Handles a mouse press, double-click, move or release for Window. Returns
// true when the event was a mouse event it consumed.
bool DragWindowByMouse(QWidget* Window, QEvent* Event, bool& dragging, int& dx, int& dy);
