// Moving the borderless window by its skin: the window manager moves it where there is one (it
// knows the screen's edges and snapping), the program itself where there is none.
#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

class TWindowDrag {
 public:
  explicit TWindowDrag(QWidget& window) : window_(window) {}

  // A press on the skin; returns whether it starts a move (the left button only: a system move
  // taken on the right button would swallow the pop-up menu on most window managers).
  bool Press(const QMouseEvent* event);
  // Moves the window while the program drags it itself; returns whether it did.
  bool Move(const QMouseEvent* event);
  void Release() { dragging_ = false; }

 private:
  QWidget& window_;
  bool dragging_ = false;
  QPoint offset_;
};
