#pragma once

// The keyboard as Win32 reports it: the virtual key of a Qt key event, the
// key messages' lParam, the characters a key types (one WM_CHAR per code
// point: a character outside the Basic Multilingual Plane arrives whole, in
// UTF-32, as WM_UNICHAR packs it, never as two surrogate halves), and the
// key state that GetKeyState reads.

#include <vector>

#include <Qt>

#include "platform/ui/Messages.h"

class QKeyEvent;

// The virtual key of a key event; 0 for keys without one. Positional keys
// (the digit row, punctuation) are read from the hardware scan code when the
// event carries one, so that every layout gives the digits' keys '0'..'9'.
UINT VirtualKeyOf(const QKeyEvent* event);
// The same from a Qt key and its modifiers alone.
UINT VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The Qt key that a virtual key stands for, for key events made from key
// messages; Qt::Key_unknown for none.
int QtKeyOf(UINT vk);

// WM_KEYDOWN/WM_SYSKEYDOWN (down) or WM_KEYUP/WM_SYSKEYUP: a system key when
// Alt is held without Ctrl, or for F10.
UINT KeyMessageOf(const QKeyEvent* event, UINT vk, bool down);
// The lParam of a key message for the event.
LPARAM KeyParamOf(const QKeyEvent* event, UINT vk, bool down);
// The characters the key types, in order, as WM_CHAR (or, with Alt held,
// WM_SYSCHAR) sends them: printable code points, Backspace, Enter and
// Escape, and with Ctrl a letter's control code (Ctrl+V is 22).
std::vector<char32_t> CharsOf(const QKeyEvent* event, UINT vk);

// Records a key message's key going down or up (and its toggle), and the
// modifiers held, for GetKeyState.
void NoteKey(UINT vk, bool down, Qt::KeyboardModifiers modifiers);
void NoteModifiers(Qt::KeyboardModifiers modifiers);

// The key's state when the message being handled was made: the high bit
// (SHORT negative) when down, the low bit when toggled. Mouse buttons
// (VK_LBUTTON...) and Shift, Ctrl and Alt (either side) are answered too.
short GetKeyState(int vk);
// The state now, asked of the desktop where it can tell (modifiers, mouse
// buttons); the high bit when down.
short GetAsyncKeyState(int vk);
