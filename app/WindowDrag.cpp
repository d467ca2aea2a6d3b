// Moving the borderless window by its skin.
#include "WindowDrag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

bool TWindowDrag::Press(const QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  if (QWindow* window = window_.windowHandle(); window != nullptr && window->startSystemMove()) return true;
  // No window manager to ask (or the offscreen platform): move the window ourselves.
  dragging_ = true;
  offset_ = event->globalPosition().toPoint() - window_.pos();
  return true;
}

bool TWindowDrag::Move(const QMouseEvent* event) {
  if (!dragging_) return false;
  window_.move(event->globalPosition().toPoint() - offset_);
  return true;
}
