// Which key does what in play: the arrows, the numeric pad's arrows with Num Lock on, Space and
// Ctrl. Key codes and modifiers are read here, at the edge; the engine never sees a key.
#pragma once

class QKeyEvent;

enum class KeyAction { None, Left, Right, SoftDrop, Rotate, HardDrop };

KeyAction Translate(const QKeyEvent* event);
