// Which key does what in play.
#include "KeyMap.h"

#include <QKeyEvent>

KeyAction Translate(const QKeyEvent* event) {
  // The numeric pad's 4/6/2/8 (with Num Lock on) act like the arrows they carry.
  const bool keypad = (event->modifiers() & Qt::KeypadModifier) != 0;
  switch (event->key()) {
    case Qt::Key_Left: return KeyAction::Left;
    case Qt::Key_Right: return KeyAction::Right;
    case Qt::Key_Down: return KeyAction::SoftDrop;
    case Qt::Key_Up: return KeyAction::Rotate;
    case Qt::Key_Space:
    case Qt::Key_Control: return KeyAction::HardDrop;
    case Qt::Key_4: return keypad ? KeyAction::Left : KeyAction::None;
    case Qt::Key_6: return keypad ? KeyAction::Right : KeyAction::None;
    case Qt::Key_2: return keypad ? KeyAction::SoftDrop : KeyAction::None;
    case Qt::Key_8: return keypad ? KeyAction::Rotate : KeyAction::None;
    default: return KeyAction::None;
  }
}
