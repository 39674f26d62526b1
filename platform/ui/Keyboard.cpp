/*
 * Turns Qt key events into Win32 virtual keys, key messages and characters, and keeps the table of
 * key states that GetKeyState reads. A virtual key is looked for by the key's place on the
 * keyboard first, then by its Qt key, and last by the character it types. The result is passed
 * back in as vk to the functions that make the message, its lParam and the characters, so it has
 * to be worked out before them. NoteKey and NoteModifiers write the state table; unless they are
 * called for the key messages, GetKeyState answers with old states.
 */
#include "platform/ui/Keyboard.h"

#include <array>
#include <utility>

#include <QGuiApplication>
#include <QKeyEvent>

namespace {

// The user-interface thread's only: bit 0x80 down, bit 0x01 toggled.
std::array<BYTE, 256>& States() {
    // Starts with each key up and not toggled; the lock keys' state on the desktop at start is not
    // read.
    static std::array<BYTE, 256> states{};
    return states;
}

// Keys whose virtual key follows their place on the keyboard, by Linux
// input code (the X key code less 8).
UINT PositionalKey(quint32 nativeScanCode) {
    // X key codes begin at 8. An event without a scan code gives 0 and ends here, and VirtualKeyOf
    // falls back on the Qt key.
    if (nativeScanCode < 8)
        return 0;
    const quint32 code = nativeScanCode - 8;
    // The digits 1 to 9 stand in a row: native code 10 becomes 2 and gives '1', native code 18
    // becomes 10 and gives '9'. The 0 key comes after 9, out of numeric order, and has its own
    // case.
    if (code >= 2 && code <= 10)
        return UINT('1' + (code - 2));
    switch (code) {
        case 11:
            return '0';
        case 12:
            return VK_OEM_MINUS;
        case 13:
            return VK_OEM_PLUS;
        case 26:
            return VK_OEM_4;
        case 27:
            return VK_OEM_6;
        case 39:
            return VK_OEM_1;
        case 40:
            return VK_OEM_7;
        case 41:
            return VK_OEM_3;
        case 43:
            return VK_OEM_5;
        case 51:
            return VK_OEM_COMMA;
        case 52:
            return VK_OEM_PERIOD;
        case 53:
            return VK_OEM_2;
        case 86:
            return VK_OEM_102;
        // Letters end here too, so they follow the layout rather than their place.
        default:
            return 0;
    }
}

// The PC scan code (set 1) of a Linux input code; extended keys share
// codes with the keypad's and are told by the extended bit.
UINT ScanCodeOf(quint32 nativeScanCode) {
    if (nativeScanCode < 8)
        return 0;
    const quint32 code = nativeScanCode - 8;
    // Below 0x59 a Linux input code is taken as the set 1 code itself: the A key of a US keyboard,
    // native code 38, becomes 30, which is 0x1E. The keys above are mapped one by one.
    if (code < 0x59)
        return code;
    switch (code) {
        case 96:  // keypad Enter
            return 0x1C;
        case 97:  // right Ctrl
            return 0x1D;
        case 98:  // keypad slash
            return 0x35;
        case 100:  // right Alt
            return 0x38;
        case 102:
            return 0x47;
        case 103:
            return 0x48;
        case 104:
            return 0x49;
        case 105:
            return 0x4B;
        case 106:
            return 0x4D;
        case 107:
            return 0x4F;
        case 108:
            return 0x50;
        case 109:
            return 0x51;
        case 110:
            return 0x52;
        case 111:
            return 0x53;
        case 125:
            return 0x5B;
        case 126:
            return 0x5C;
        case 127:
            return 0x5D;
        default:
            return 0;
    }
}

// Tells apart keys that share a virtual key. The navigation keys are extended when they are not
// the keypad's, while Enter is extended when it is.
bool IsExtended(UINT vk, Qt::KeyboardModifiers modifiers) {
    const bool keypad = modifiers & Qt::KeypadModifier;
    switch (vk) {
        case VK_INSERT:
        case VK_DELETE:
        case VK_HOME:
        case VK_END:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
            return !keypad;
        case VK_RETURN:
            return keypad;
        case VK_DIVIDE:
        case VK_NUMLOCK:
        case VK_SNAPSHOT:
        case VK_APPS:
        case VK_LWIN:
        case VK_RWIN:
        case VK_RCONTROL:
        case VK_RMENU:
            return true;
        default:
            return false;
    }
}

// Gives 0 for keypad keys without a case here, such as Home or an arrow with Num Lock off;
// VirtualKeyOf then goes on to the tables it uses for other keys.
UINT KeypadKey(int key) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return VK_NUMPAD0 + UINT(key - Qt::Key_0);
    switch (key) {
        case Qt::Key_Asterisk:
            return VK_MULTIPLY;
        case Qt::Key_Plus:
            return VK_ADD;
        case Qt::Key_Minus:
            return VK_SUBTRACT;
        case Qt::Key_Period:
        case Qt::Key_Comma:
            return VK_DECIMAL;
        case Qt::Key_Slash:
            return VK_DIVIDE;
        case Qt::Key_Enter:
            return VK_RETURN;
        default:
            return 0;
    }
}

// Keys reported by the character they type: the US layout's places.
UINT CharacterKey(int key) {
    // The shifted and unshifted characters of a key lead to the same virtual key, and so do the
    // dead keys listed: both ';' and ':' give VK_OEM_1. Asterisk, plus, minus, comma, period and
    // slash also stand in KeypadKey with other results, so keypad events have to be asked there
    // first.
    switch (key) {
        case Qt::Key_ParenRight:
            return '0';
        case Qt::Key_Exclam:
            return '1';
        case Qt::Key_At:
            return '2';
        case Qt::Key_NumberSign:
            return '3';
        case Qt::Key_Dollar:
            return '4';
        case Qt::Key_Percent:
            return '5';
        case Qt::Key_AsciiCircum:
        case Qt::Key_Dead_Circumflex:
            return '6';
        case Qt::Key_Ampersand:
            return '7';
        case Qt::Key_Asterisk:
            return '8';
        case Qt::Key_ParenLeft:
            return '9';
        case Qt::Key_Semicolon:
        case Qt::Key_Colon:
            return VK_OEM_1;
        case Qt::Key_Equal:
        case Qt::Key_Plus:
            return VK_OEM_PLUS;
        case Qt::Key_Comma:
        case Qt::Key_Less:
            return VK_OEM_COMMA;
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            return VK_OEM_MINUS;
        case Qt::Key_Period:
        case Qt::Key_Greater:
            return VK_OEM_PERIOD;
        case Qt::Key_Slash:
        case Qt::Key_Question:
            return VK_OEM_2;
        case Qt::Key_QuoteLeft:
        case Qt::Key_AsciiTilde:
        case Qt::Key_Dead_Grave:
        case Qt::Key_Dead_Tilde:
            return VK_OEM_3;
        case Qt::Key_BracketLeft:
        case Qt::Key_BraceLeft:
            return VK_OEM_4;
        case Qt::Key_Backslash:
        case Qt::Key_Bar:
            return VK_OEM_5;
        case Qt::Key_BracketRight:
        case Qt::Key_BraceRight:
            return VK_OEM_6;
        case Qt::Key_Apostrophe:
        case Qt::Key_QuoteDbl:
        case Qt::Key_Dead_Acute:
        case Qt::Key_Dead_Diaeresis:
            return VK_OEM_7;
        default:
            return 0;
    }
}

// Read in both directions, the first match winning. Several Qt keys may share a virtual key, and
// QtKeyOf gives back the one listed first: VK_TAB gives Key_Tab rather than Key_Backtab, and
// VK_RETURN gives Key_Return rather than Key_Enter. Keep the preferred Qt key ahead when adding a
// line.
constexpr std::pair<int, UINT> kNamedKeys[] = {
    {Qt::Key_Backspace, VK_BACK},
    {Qt::Key_Tab, VK_TAB},
    {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Clear, VK_CLEAR},
    {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},
    {Qt::Key_AltGr, VK_RMENU},
    {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_CapsLock, VK_CAPITAL},
    {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},
    {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Select, VK_SELECT},
    {Qt::Key_Printer, VK_PRINT},
    {Qt::Key_Execute, VK_EXECUTE},
    {Qt::Key_Print, VK_SNAPSHOT},
    {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Help, VK_HELP},
    {Qt::Key_Cancel, VK_CANCEL},
    {Qt::Key_Meta, VK_LWIN},
    {Qt::Key_Super_L, VK_LWIN},
    {Qt::Key_Super_R, VK_RWIN},
    {Qt::Key_Menu, VK_APPS},
    {Qt::Key_Sleep, VK_SLEEP},
    {Qt::Key_NumLock, VK_NUMLOCK},
    {Qt::Key_ScrollLock, VK_SCROLL},
    {Qt::Key_Back, VK_BROWSER_BACK},
    {Qt::Key_Forward, VK_BROWSER_FORWARD},
    {Qt::Key_Refresh, VK_BROWSER_REFRESH},
    {Qt::Key_Stop, VK_BROWSER_STOP},
    {Qt::Key_Search, VK_BROWSER_SEARCH},
    {Qt::Key_Favorites, VK_BROWSER_FAVORITES},
    {Qt::Key_HomePage, VK_BROWSER_HOME},
    {Qt::Key_VolumeMute, VK_VOLUME_MUTE},
    {Qt::Key_VolumeDown, VK_VOLUME_DOWN},
    {Qt::Key_VolumeUp, VK_VOLUME_UP},
    {Qt::Key_MediaNext, VK_MEDIA_NEXT_TRACK},
    {Qt::Key_MediaPrevious, VK_MEDIA_PREV_TRACK},
    {Qt::Key_MediaStop, VK_MEDIA_STOP},
    {Qt::Key_MediaPlay, VK_MEDIA_PLAY_PAUSE},
    {Qt::Key_MediaTogglePlayPause, VK_MEDIA_PLAY_PAUSE},
    {Qt::Key_LaunchMail, VK_LAUNCH_MAIL},
};

BYTE& State(UINT vk) {
    // The mask keeps the index within the 256 entries whatever vk is passed.
    return States()[vk & 0xFF];
}

// The toggle flips only as the key goes from up to down, so auto-repeat leaves it alone. From 0x00
// a press gives 0x81, a repeat keeps 0x81 and the release leaves 0x01; the next press gives 0x80
// and its release 0x00.
void SetDown(UINT vk, bool down) {
    BYTE& s = State(vk);
    if (down && !(s & 0x80))
        s ^= 0x01;
    s = down ? BYTE(s | 0x80) : BYTE(s & ~0x80);
}

// Either side's key stands for the key of both sides.
UINT Generic(int vk) {
    switch (vk) {
        case VK_LSHIFT:
        case VK_RSHIFT:
            return VK_SHIFT;
        case VK_LCONTROL:
        case VK_RCONTROL:
            return VK_CONTROL;
        case VK_LMENU:
        case VK_RMENU:
            return VK_MENU;
        default:
            return UINT(vk);
    }
}

// Call it just for keys that IsButton accepts, since whatever is not one of the first four counts
// as the forward button. The low bit stays clear, as no toggle is kept for buttons.
short ButtonState(int vk, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = vk == VK_LBUTTON    ? Qt::LeftButton
                                   : vk == VK_RBUTTON  ? Qt::RightButton
                                   : vk == VK_MBUTTON  ? Qt::MiddleButton
                                   : vk == VK_XBUTTON1 ? Qt::BackButton
                                                       : Qt::ForwardButton;
    return buttons & button ? short(0x8000) : short(0);
}

bool IsButton(int vk) {
    return vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON || vk == VK_XBUTTON1 ||
           vk == VK_XBUTTON2;
}

}  // namespace

UINT VirtualKeyOf(int key, Qt::KeyboardModifiers modifiers) {
    // The keypad comes first because Qt reports its digits and signs with the same keys as the
    // main block: Key_5 gives VK_NUMPAD5 with the keypad modifier and '5' without it.
    if (modifiers & Qt::KeypadModifier)
        if (const UINT vk = KeypadKey(key))
            return vk;
    // Qt numbers the letters, the digits and F1 to F24 in unbroken runs, as the virtual keys do,
    // so an offset is enough for each.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return UINT('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return UINT('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + UINT(key - Qt::Key_F1);
    for (const auto& [qt, vk] : kNamedKeys)
        if (qt == key)
            return vk;
    return CharacterKey(key);
}

UINT VirtualKeyOf(const QKeyEvent* e) {
    // Keypad events skip the lookup by place and are told by their Qt key and modifier. For the
    // rest the place wins over the character: on a French layout the key that types '&' still
    // gives '1'.
    if (!(e->modifiers() & Qt::KeypadModifier))
        if (const UINT vk = PositionalKey(e->nativeScanCode()))
            return vk;
    return VirtualKeyOf(e->key(), e->modifiers());
}

int QtKeyOf(UINT vk) {
    if (vk >= 'A' && vk <= 'Z')
        return Qt::Key_A + int(vk - 'A');
    if (vk >= '0' && vk <= '9')
        return Qt::Key_0 + int(vk - '0');
    // The keypad digits come back as the plain digit keys, VK_NUMPAD5 as Key_5. A Qt key alone
    // does not hold the keypad modifier, so whoever needs the difference has to add it.
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        return Qt::Key_0 + int(vk - VK_NUMPAD0);
    if (vk >= VK_F1 && vk <= VK_F24)
        return Qt::Key_F1 + int(vk - VK_F1);
    for (const auto& [qt, key] : kNamedKeys)
        if (key == vk)
            return qt;
    switch (vk) {
        case VK_OEM_1:
            return Qt::Key_Semicolon;
        case VK_OEM_PLUS:
            return Qt::Key_Equal;
        case VK_OEM_COMMA:
            return Qt::Key_Comma;
        case VK_OEM_MINUS:
            return Qt::Key_Minus;
        case VK_OEM_PERIOD:
            return Qt::Key_Period;
        case VK_OEM_2:
            return Qt::Key_Slash;
        case VK_OEM_3:
            return Qt::Key_QuoteLeft;
        case VK_OEM_4:
            return Qt::Key_BracketLeft;
        case VK_OEM_5:
            return Qt::Key_Backslash;
        case VK_OEM_6:
            return Qt::Key_BracketRight;
        case VK_OEM_7:
            return Qt::Key_Apostrophe;
        default:
            return Qt::Key_unknown;
    }
}

UINT KeyMessageOf(const QKeyEvent* e, UINT vk, bool down) {
    const Qt::KeyboardModifiers m = e->modifiers();
    // vk is tested besides the modifier because Alt's own event may not carry AltModifier. Ctrl
    // takes the system meaning from Alt but not from F10.
    const bool system =
        vk == VK_F10 || ((m & Qt::AltModifier || vk == VK_MENU) && !(m & Qt::ControlModifier));
    if (system)
        return down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
    return down ? WM_KEYDOWN : WM_KEYUP;
}

LPARAM KeyParamOf(const QKeyEvent* e, UINT vk, bool down) {
    // The low 16 bits hold the repeat count, at least 1, and bits 16 to 23 the scan code. A first
    // press of a key with scan code 0x1E and no flags gives 0x001E0001.
    LPARAM l = LPARAM(std::max(1, e->count()) & 0xFFFF);
    l |= LPARAM(ScanCodeOf(e->nativeScanCode()) & 0xFF) << 16;
    if (IsExtended(vk, e->modifiers()))
        l |= KF_EXTENDED_BIT;
    // Alt's own press counts as Alt held even when the event's modifiers leave it out; on its
    // release the modifiers alone decide.
    if ((e->modifiers() & Qt::AltModifier) || (down && vk == VK_MENU))
        l |= KF_ALTDOWN_BIT;
    // The bit tells that the key was down before this message, which holds for a release and for
    // an auto-repeat but not for a first press.
    if (!down || e->isAutoRepeat())
        l |= KF_REPEAT_BIT;
    if (!down)
        l |= KF_UP_BIT;
    return l;
}

std::vector<char32_t> CharsOf(const QKeyEvent* e, UINT vk) {
    const Qt::KeyboardModifiers m = e->modifiers();
    std::vector<char32_t> chars;
    // With Ctrl alone the event's text is not read, and the codes are made from vk: Ctrl+C is 'C'
    // - 'A' + 1 = 3. A key without a case, such as a digit, types nothing. Ctrl and Alt together
    // go on to the text below, since layouts may type characters with the two held.
    if ((m & Qt::ControlModifier) && !(m & Qt::AltModifier)) {
        // The control codes that Ctrl makes of letters and a few others.
        if (vk >= 'A' && vk <= 'Z')
            chars.push_back(char32_t(vk - 'A' + 1));
        else if (vk == VK_OEM_4)
            chars.push_back(27);
        else if (vk == VK_OEM_5)
            chars.push_back(28);
        else if (vk == VK_OEM_6)
            chars.push_back(29);
        else if (vk == VK_RETURN)
            chars.push_back(10);
        else if (vk == VK_BACK)
            chars.push_back(127);
        return chars;
    }
    // toUcs4 joins surrogate pairs, so a character outside the Basic Multilingual Plane is one
    // element. Of the control characters only Backspace, Enter and Escape pass; Tab and the 0x7F
    // of Delete are dropped.
    for (char32_t c : e->text().toUcs4())
        if ((c >= 0x20 && c != 0x7F) || c == 8 || c == 13 || c == 27)
            chars.push_back(c);
    if (chars.empty() && e->text().isEmpty()) {
        // Some platforms send these keys without their text.
        if (vk == VK_BACK)
            chars.push_back(8);
        else if (vk == VK_RETURN)
            chars.push_back(13);
        else if (vk == VK_ESCAPE)
            chars.push_back(27);
        // Some keyboards give no text with Alt: letters and digits stand for
        // themselves, for mnemonics.
        else if ((m & Qt::AltModifier) && vk >= 'A' && vk <= 'Z')
            chars.push_back((m & Qt::ShiftModifier) ? char32_t(vk) : char32_t(vk - 'A' + 'a'));
        else if ((m & Qt::AltModifier) && vk >= '0' && vk <= '9')
            chars.push_back(char32_t(vk));
    }
    return chars;
}

void NoteModifiers(Qt::KeyboardModifiers modifiers) {
    // Sets the down bit alone, leaving the toggle bit as it was; SetDown would flip it on a change
    // from up to down. The states written are those of both sides' keys, which Generic maps the
    // left and right ones to when they are read.
    auto set = [](UINT vk, bool down) {
        BYTE& s = State(vk);
        s = down ? BYTE(s | 0x80) : BYTE(s & ~0x80);
    };
    set(VK_SHIFT, modifiers & Qt::ShiftModifier);
    set(VK_CONTROL, modifiers & Qt::ControlModifier);
    set(VK_MENU, modifiers & Qt::AltModifier);
}

void NoteKey(UINT vk, bool down, Qt::KeyboardModifiers modifiers) {
    // The modifiers go first, so that when vk is itself Shift, Ctrl or Alt its own press or
    // release has the last word over what the event's modifiers say.
    NoteModifiers(modifiers);
    // A vk of 0 is a key without a virtual key, and just the modifiers are recorded for it.
    if (vk)
        SetDown(vk, down);
}

short GetKeyState(int vk) {
    // Buttons are asked of Qt and have no entry kept up to date in the state table.
    if (IsButton(vk))
        return ButtonState(vk, QGuiApplication::mouseButtons());
    const BYTE s = State(Generic(vk));
    return short((s & 0x80 ? 0x8000 : 0) | (s & 0x01));
}

short GetAsyncKeyState(int vk) {
    if (IsButton(vk))
        return ButtonState(vk, QGuiApplication::mouseButtons());
    const UINT key = Generic(vk);
    // Asked anew, so that a modifier pressed or released while no key message came here is still
    // told rightly. Other keys are answered from the state table and are as recent as the last
    // NoteKey for them.
    if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) {
        const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
        const bool down = key == VK_SHIFT     ? bool(m & Qt::ShiftModifier)
                          : key == VK_CONTROL ? bool(m & Qt::ControlModifier)
                                              : bool(m & Qt::AltModifier);
        return down ? short(0x8000) : short(0);
    }
    return State(key) & 0x80 ? short(0x8000) : short(0);
}
