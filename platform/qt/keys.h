// Keys and buttons as programs see them, computed from Qt's key and
// modifiers (never from the platform's native codes, so they are the same on
// X11, Wayland and off screen).
#pragma once
#include <QString>
#include <Qt>

namespace bas::qt {

// The virtual-key code of a key (65 for A, 13 for Return, 112 for F1...);
// 0 for keys that have none.
int virtualKey(int key, Qt::KeyboardModifiers modifiers);
// Shift state: 256 Shift, 16 Alt, 1 Ctrl, added.
int shiftState(Qt::KeyboardModifiers modifiers);
// 0 left, 1 right, 2 middle.
int mouseButton(Qt::MouseButton button);
// The character (code page 1252 byte) a key press types, or -1.
int keyCharacter(int key, Qt::KeyboardModifiers modifiers, const QString& text);

}  // namespace bas::qt
