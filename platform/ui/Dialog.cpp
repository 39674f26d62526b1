/*
 * Turns the text of a dialog frame into a window and runs it by the rules of the Win32 dialog
 * manager on top of Qt. ParseDialogFrame fills a DLGFRAME; CreateFromFrame scales it by the font,
 * creates the window hidden, sends WM_INITDIALOG and then settles focus and default button.
 * DoModal adds a loop with the owner disabled, which EndDialog ends through m_ended and m_result.
 * Keys come in through PreTranslateMessage to IsDialogMessage, which moves the focus or sends
 * WM_COMMAND. Focus changes update m_lastFocus, from which the dialog restores the focus later.
 */
#include "platform/ui/Dialog.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QString>
#include <QWidget>
#include <QWindow>

#include "platform/gdi/TextLayout.h"
#include "platform/ui/Button.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Static.h"

namespace {

// Frames

DialogFrameSource& FrameSource() {
    // Made on first use, so a source can be set even while other files' statics are being
    // initialised.
    static DialogFrameSource source;
    return source;
}

struct Flag {
    const char* name;
    DWORD value;
};

// One table serves both STYLE and EXSTYLE lines. A name that is not in it must read as a number,
// or the frame fails to parse.
constexpr Flag kFlags[] = {
    {"WS_POPUP", WS_POPUP},
    {"WS_CHILD", WS_CHILD},
    {"WS_VISIBLE", WS_VISIBLE},
    {"WS_DISABLED", WS_DISABLED},
    {"WS_CLIPCHILDREN", WS_CLIPCHILDREN},
    {"WS_CAPTION", WS_CAPTION},
    {"WS_BORDER", WS_BORDER},
    {"WS_DLGFRAME", WS_DLGFRAME},
    {"WS_SYSMENU", WS_SYSMENU},
    {"WS_THICKFRAME", WS_THICKFRAME},
    {"WS_MINIMIZEBOX", WS_MINIMIZEBOX},
    {"WS_MAXIMIZEBOX", WS_MAXIMIZEBOX},
    {"WS_GROUP", WS_GROUP},
    {"WS_TABSTOP", WS_TABSTOP},
    {"DS_3DLOOK", DS_3DLOOK},
    {"DS_FIXEDSYS", DS_FIXEDSYS},
    {"DS_SETFONT", DS_SETFONT},
    {"DS_MODALFRAME", DS_MODALFRAME},
    {"DS_CONTROL", DS_CONTROL},
    {"DS_CENTER", DS_CENTER},
    {"DS_SHELLFONT", DS_SHELLFONT},
    {"WS_EX_DLGMODALFRAME", WS_EX_DLGMODALFRAME},
    {"WS_EX_TRANSPARENT", WS_EX_TRANSPARENT},
    {"WS_EX_TOOLWINDOW", WS_EX_TOOLWINDOW},
    {"WS_EX_CLIENTEDGE", WS_EX_CLIENTEDGE},
    {"WS_EX_CONTROLPARENT", WS_EX_CONTROLPARENT},
    {"WS_EX_STATICEDGE", WS_EX_STATICEDGE},
};

// The carriage return is trimmed too, so lines ending in CR LF read like those ending in LF.
std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// The whole text must be one number. Base 0 takes the prefixes of C: "0x10" is 16 and "010" is 8.
bool ParseNumber(const std::string& text, long& out) {
    const std::string t = Trim(text);
    // strtol would stop at once on an empty text, and the end test below would take that for a
    // valid 0.
    if (t.empty())
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an old error would fail a good
    // number.
    errno = 0;
    out = std::strtol(t.c_str(), &end, 0);
    return *end == '\0' && errno == 0;
}

// Joins names and numbers parted by '|': "WS_POPUP | 0x4" gives WS_POPUP with bit 2 set. An empty
// text gives 0 and succeeds; an empty part between two bars fails. out changes only on success.
bool ParseFlags(const std::string& text, DWORD& out) {
    DWORD flags = 0;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, '|');) {
        const std::string name = Trim(part);
        const Flag* flag = std::find_if(std::begin(kFlags), std::end(kFlags),
                                        [&](const Flag& f) { return name == f.name; });
        if (flag != std::end(kFlags)) {
            flags |= flag->value;
            continue;
        }
        long value = 0;
        if (!ParseNumber(name, value))
            return false;
        flags |= DWORD(value);
    }
    out = flags;
    return true;
}

// A quoted text at the start of s; "" inside stands for a quote. rest: what
// follows the closing quote.
bool ParseQuoted(const std::string& s, std::string& out, std::string& rest) {
    if (s.empty() || s[0] != '"')
        return false;
    // Collected apart, so out and rest stay as they were when no closing quote is found.
    std::string text;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i] != '"') {
            text += s[i];
            continue;
        }
        // Two quotes in a row add one and the second is stepped over; a lone quote ends the text.
        if (i + 1 < s.size() && s[i + 1] == '"') {
            text += '"';
            ++i;
            continue;
        }
        out = text;
        rest = Trim(s.substr(i + 1));
        return true;
    }
    return false;
}

// Appends to out, and what came before a bad number stays there. An empty text succeeds with no
// numbers, so a caller that needs a certain count must check it.
bool ParseNumbers(const std::string& s, std::vector<long>& out) {
    std::stringstream in(s);
    for (std::string part; std::getline(in, part, ',');) {
        long value = 0;
        if (!ParseNumber(part, value))
            return false;
        out.push_back(value);
    }
    return true;
}

// Windows

bool IsDescendant(const CWnd* ancestor, const CWnd* w) {
    // Starts at the parent: a window is not its own descendant, and a null window is nobody's.
    // Callers that accept the dialog itself compare for it separately.
    for (w = w ? w->GetParent() : nullptr; w; w = w->GetParent())
        if (w == ancestor)
            return true;
    return false;
}

CWnd* TopLevelOf(CWnd* w) {
    while (w && w->GetParent())
        w = w->GetParent();
    return w;
}

// Shown by its own style, as WS_VISIBLE says, whether or not its dialog is
// on screen yet.
bool Shown(const CWnd* w) {
    // isVisible would be false for each control until the dialog is on screen, yet CreateFromFrame
    // looks for the first tab stop before that.
    return (w->GetStyle() & WS_VISIBLE) && w->GetWidget() && !w->GetWidget()->isHidden();
}

bool Usable(const CWnd* w) {
    return Shown(w) && w->IsWindowEnabled();
}

// The control that has the focus in the dialog's window, or will have it
// when the window is shown: Qt keeps that for a hidden window too.
CWnd* FocusIn(CWnd* dlg) {
    QWidget* w = dlg->GetWidget();
    // The focus may sit on a Qt widget inside a control, so the walk climbs to the nearest one
    // that belongs to a CWnd. Focus on the dialog's own widget counts as none.
    for (QWidget* q = w ? w->focusWidget() : nullptr; q && q != w; q = q->parentWidget())
        if (CWnd* ours = CWnd::FromWidget(q))
            return IsDescendant(dlg, ours) ? ours : nullptr;
    return nullptr;
}

// With a message, the control can answer for that very key; without one it is asked what it is in
// general.
UINT DlgCode(CWnd* w, MSG* msg = nullptr) {
    return UINT(
        w->SendMessage(WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg)));
}

bool IsPushButton(CWnd* w) {
    return DlgCode(w) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
}

// Every descendant in dialog order, parents before their children.
void AllDescendants(const CWnd* root, std::vector<CWnd*>& out) {
    for (CWnd* child : root->GetChildren()) {
        out.push_back(child);
        AllDescendants(child, out);
    }
}

// A direct child wins over a deeper window with the same id.
CWnd* FindById(const CWnd* root, UINT id) {
    if (CWnd* w = root->GetDlgItem(id))
        return w;
    std::vector<CWnd*> all;
    AllDescendants(root, all);
    for (CWnd* w : all)
        if (w->GetDlgCtrlID() == id)
            return w;
    return nullptr;
}

// Only dialogs have a default id: DM_GETDEFID shares its number with
// WM_USER, which other windows use for their own messages.
DWORD DefIdOf(CWnd* dlg) {
    auto* dialog = dynamic_cast<CDialog*>(dlg);
    return dialog ? dialog->GetDefID() : 0;
}

// The default mark on the focused push button, else on the default id's.
void MoveDefaultMark(CWnd* dlg, CWnd* focus) {
    CWnd* target = nullptr;
    if (focus && IsDescendant(dlg, focus) && IsPushButton(focus)) {
        target = focus;
    } else if (const DWORD def = DefIdOf(dlg); HIWORD(def) == DC_HASDEFID) {
        CWnd* w = FindById(dlg, LOWORD(def));
        if (w && IsPushButton(w))
            target = w;
    }
    std::vector<CWnd*> all;
    AllDescendants(dlg, all);
    // Only buttons whose mark is wrong are sent BM_SETSTYLE, so a second call with the same focus
    // changes nothing. Old marks go before the new one is set.
    for (CWnd* w : all)
        if (w != target && (DlgCode(w) & DLGC_DEFPUSHBUTTON))
            w->SendMessage(BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    if (target && (DlgCode(target) & DLGC_UNDEFPUSHBUTTON))
        target->SendMessage(BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

// The focus to ctl as the dialog manager moves it: an edit's text selected.
void GotoCtl(CWnd* dlg, CWnd* ctl) {
    if (!ctl)
        return;
    // 0 to -1 selects the whole text.
    if (DlgCode(ctl) & DLGC_HASSETSEL)
        ctl->SendMessage(EM_SETSEL, 0, -1);
    ctl->SetFocus();
    // Done here as well as in FocusChanged: a panel that is no CDialog has no focus watch, and Qt
    // reports no change while a dialog is still hidden.
    MoveDefaultMark(dlg, ctl);
}

// The first child of ctl's group: the nearest WS_GROUP sibling at or before
// it.
const CWnd* GroupOf(const CWnd* ctl) {
    // With siblings A (WS_GROUP), B, C (WS_GROUP), D, the answer for B is A and for D is C. When
    // no sibling before it has the style, the first sibling heads the group. A window without a
    // parent is its own group.
    const CWnd* parent = ctl->GetParent();
    if (!parent)
        return ctl;
    const auto& c = parent->GetChildren();
    auto at = std::find(c.begin(), c.end(), ctl);
    if (at == c.end())
        return ctl;
    while (at != c.begin() && !((*at)->GetStyle() & WS_GROUP))
        --at;
    return *at;
}

// The tab stop Tab (back: Shift+Tab) moves to from ctl. Leaving a group of
// radio buttons backwards passes over the group's own tab stop, which would
// hand the focus straight back to the checked button.
CWnd* NextTabStop(const CWnd* root, CWnd* ctl, BOOL back) {
    CWnd* next = root->GetNextDlgTabItem(ctl, back);
    if (!back || !ctl || !(DlgCode(ctl) & DLGC_RADIOBUTTON))
        return next;
    // Say an edit is followed by radio buttons R1 and R2 of one group, R1 being a tab stop and R2
    // having the focus. Shift+Tab finds R1 first, which is in R2's group, so the walk goes on back
    // and returns the edit.
    auto inGroup = [ctl](const CWnd* w) {
        return w && w != ctl && w->GetParent() == ctl->GetParent() && GroupOf(w) == GroupOf(ctl);
    };
    for (CWnd* w = next; inGroup(w);) {
        w = root->GetNextDlgTabItem(w, back);
        if (!w || w == next || w == ctl)
            return next;  // no tab stop outside the group
        if (!inGroup(w))
            return w;
    }
    return next;
}

// The letter after a caption's '&' ("&&" is a plain '&'), upper case; 0 for
// none.
char16_t MnemonicOf(const std::string& text) {
    // Read as UTF-16, so a letter outside ASCII is compared as one unit and not as a byte of
    // UTF-8. "Save && &Exit" gives 'E', "R&&D" gives 0, and a '&' at the very end marks nothing.
    const QString t = QString::fromStdString(text);
    for (qsizetype i = 0; i + 1 < t.size(); ++i) {
        if (t[i] != '&')
            continue;
        if (t[i + 1] == '&') {
            ++i;
            continue;
        }
        return t[i + 1].toUpper().unicode();
    }
    return 0;
}

// Walks the dialog's windows from the one after from, wrapping, for the
// first button or static whose mnemonic is ch: a button is clicked, a static
// hands the focus to the control after it.
bool Mnemonic(CWnd* dlg, CWnd* from, UINT ch) {
    const char16_t key = QChar(char16_t(ch)).toUpper().unicode();
    if (ch == 0 || ch > 0xFFFF || key == 0)
        return false;
    std::vector<CWnd*> all;
    AllDescendants(dlg, all);
    const auto at = std::find(all.begin(), all.end(), from);
    // When from is not a descendant, as when it is the dialog itself, it counts as the last
    // window, so step 1 lands on index 0. With no descendants at all, the loop does not run and
    // start is not used.
    const std::size_t start = at == all.end() ? all.size() - 1 : std::size_t(at - all.begin());
    // The last step comes round to from itself, so a focused button still answers to its own
    // letter.
    for (std::size_t step = 1; step <= all.size(); ++step) {
        CWnd* w = all[(start + step) % all.size()];
        // Each window between the control and the dialog must be usable as well: a button in a
        // hidden or disabled panel does not answer. The dialog itself is not tested.
        bool usable = true;
        for (CWnd* p = w; p && p != dlg; p = p->GetParent())
            usable = usable && Usable(p);
        if (!usable)
            continue;
        const UINT code = DlgCode(w);
        if (!(code & (DLGC_BUTTON | DLGC_STATIC)))
            continue;
        // Under SS_NOPREFIX a '&' is plain text, not a mark.
        if ((code & DLGC_STATIC) && (w->GetStyle() & SS_NOPREFIX))
            continue;
        if (MnemonicOf(w->GetWindowText()) != key)
            continue;
        if (code & DLGC_STATIC)
            GotoCtl(dlg, dlg->GetNextDlgTabItem(w));
        else
            w->SendMessage(BM_CLICK);
        return true;
    }
    return false;
}

bool ShiftHeld() {
    return QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
}

// Base units of a dialog font: its average character width, as Windows
// measures it over the alphabet, and its height.
SIZE BaseUnits(HFONT font) {
    // Returned as it stands when there is no DC or a measurement fails, so the units are never
    // zero.
    SIZE units{6, 13};  // the GUI font's, should the font not measure
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return units;
    HGDIOBJ old = SelectObject(dc, font);
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    TEXTMETRIC tm{};
    SIZE extent{};
    // The 52 letters' width is averaged and rounded to the nearest pixel: 338 gives 338 / 26 = 13,
    // then (13 + 1) / 2 = 7; 312 gives 12, then 13 / 2 = 6.
    if (GetTextMetrics(dc, &tm) && tm.tmHeight > 0 &&
        GetTextExtentPoint32(dc, kAlphabet, 52, &extent) && extent.cx > 0)
        units = SIZE{(extent.cx / 26 + 1) / 2, tm.tmHeight};
    // The font leaves the DC before the DC is deleted; it still belongs to the caller.
    SelectObject(dc, old);
    DeleteDC(dc);
    return units;
}

Qt::WindowFlags FlagsOf(DWORD style, DWORD exStyle) {
    Qt::WindowFlags flags = exStyle & WS_EX_TOOLWINDOW ? Qt::Tool : Qt::Dialog;
    // Turns off Qt's default title bar hints, so only the parts the style asks for are added
    // below.
    flags |= Qt::CustomizeWindowHint;
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits are compared; a plain bit
    // test would give a merely bordered dialog a title.
    if ((style & WS_CAPTION) == WS_CAPTION)
        flags |= Qt::WindowTitleHint;
    else if (!(style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME | DS_MODALFRAME)))
        flags |= Qt::FramelessWindowHint;
    if (style & WS_SYSMENU) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (style & WS_MINIMIZEBOX)
            flags |= Qt::WindowMinimizeButtonHint;
        if (style & WS_MAXIMIZEBOX)
            flags |= Qt::WindowMaximizeButtonHint;
    }
    return flags;
}

// The owner and the top-level windows it owns, disabled while a modal
// dialog runs: by their style and WM_ENABLE, as Windows disables an owner.
// Their look stays; Qt's modality keeps input from them.
class OwnerDisabled {
public:
    OwnerDisabled(CWnd* owner, CWnd* dialog) {
        if (!owner || !owner->GetWidget())
            return;
        QWidget* top = owner->GetWidget()->window();
        std::vector<CWnd*> windows{owner};
        for (QWidget* tw : QApplication::topLevelWidgets()) {
            CWnd* w = CWnd::FromWidget(tw);
            if (!w || w == owner || w == dialog || !tw->isVisible())
                continue;
            // Climbs from each top-level window to the one that owns it, so windows owned through
            // another owned window are found too.
            for (QWidget* p = tw->parentWidget(); p; p = p->window()->parentWidget())
                if (p->window() == top) {
                    windows.push_back(w);
                    break;
                }
        }
        for (CWnd* w : windows) {
            // A window that is disabled already stays off the list. With one modal dialog over
            // another, the inner one thus does not enable what the outer one disabled.
            if (!w->IsWindowEnabled())
                continue;
            w->ModifyStyle(0, WS_DISABLED);
            // Kept as handles and looked up again in the destructor, because a window may be
            // destroyed while the dialog runs.
            m_disabled.push_back(w->GetSafeHwnd());
            w->SendMessage(WM_ENABLE, FALSE, 0);
        }
    }
    ~OwnerDisabled() {
        // Backwards, so the owner, first in the list, is enabled last.
        for (auto it = m_disabled.rbegin(); it != m_disabled.rend(); ++it)
            if (CWnd* w = CWnd::FromHandle(*it); w && (w->GetStyle() & WS_DISABLED)) {
                w->ModifyStyle(WS_DISABLED, 0);
                w->SendMessage(WM_ENABLE, TRUE, 0);
            }
    }
    OwnerDisabled(const OwnerDisabled&) = delete;
    OwnerDisabled& operator=(const OwnerDisabled&) = delete;

private:
    std::vector<HWND> m_disabled;
};

}  // namespace

// Reads one statement per line, skipping blank lines and those starting with '#' or "//". The
// result is built in a local frame, so *frame is untouched on failure. A statement given twice
// takes its later values.
BOOL ParseDialogFrame(const std::string& text, DLGFRAME* frame) {
    if (!frame)
        return FALSE;
    DLGFRAME f;
    // Clears the style a DLGFRAME starts with: a frame without a STYLE line has none.
    f.style = 0;
    bool sized = false;
    std::stringstream in(text);
    for (std::string raw; std::getline(in, raw);) {
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == '#' || line.rfind("//", 0) == 0)
            continue;
        const auto space = line.find_first_of(" \t");
        const std::string word = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : Trim(line.substr(space));
        if (word == "DIALOGEX" || word == "DIALOG") {
            std::vector<long> n;
            // x, y, width and height in dialog units. The position may be negative, the size may
            // not.
            if (!ParseNumbers(rest, n) || n.size() != 4 || n[2] < 0 || n[3] < 0)
                return FALSE;
            f.x = int(n[0]), f.y = int(n[1]), f.cx = int(n[2]), f.cy = int(n[3]);
            sized = true;
        } else if (word == "STYLE") {
            if (!ParseFlags(rest, f.style))
                return FALSE;
        } else if (word == "EXSTYLE") {
            if (!ParseFlags(rest, f.exStyle))
                return FALSE;
        } else if (word == "CAPTION") {
            std::string after;
            if (!ParseQuoted(rest, f.caption, after) || !after.empty())
                return FALSE;
        } else if (word == "FONT") {
            // FONT points, "face"[, weight, italic, charset]: the rest is not used.
            const auto comma = rest.find(',');
            long points = 0;
            std::string after;
            // For 8, "face", 400, 0 the points are 8 and after is ", 400, 0". The extra numbers
            // are parsed only to reject a malformed line.
            if (comma == std::string::npos || !ParseNumber(rest.substr(0, comma), points) ||
                points <= 0 || !ParseQuoted(Trim(rest.substr(comma + 1)), f.face, after))
                return FALSE;
            std::vector<long> extra;
            if (!after.empty() && (after[0] != ',' || !ParseNumbers(after.substr(1), extra)))
                return FALSE;
            f.pointSize = int(points);
        } else if (word == "BEGIN" || word == "END") {
            // The frame's controls: none are read.
        } else {
            // One unknown word fails the whole frame; that includes a control's line between BEGIN
            // and END.
            return FALSE;
        }
    }
    // Only the DIALOG or DIALOGEX line is required.
    if (!sized)
        return FALSE;
    *frame = f;
    return TRUE;
}

void SetDialogFrameSource(DialogFrameSource source) {
    FrameSource() = std::move(source);
}

// Fails until SetDialogFrameSource has set a source, and when the source has no text for the id.
BOOL LoadDialogFrame(UINT id, DLGFRAME* frame) {
    std::string text;
    if (!FrameSource() || !FrameSource()(id, text))
        return FALSE;
    return ParseDialogFrame(text, frame);
}

// The dialog manager of any window (a dialog, or a panel that navigates
// among its children)

CWnd* CWnd::GetNextDlgTabItem(CWnd* ctl, BOOL previous) const {
    // Dialog order, walking into the control parents that can be reached.
    std::vector<CWnd*> all;
    // A control parent that is hidden or disabled is listed but not entered, which puts its
    // children out of Tab's reach.
    struct Walk {
        static void Into(const CWnd* root, std::vector<CWnd*>& out) {
            for (CWnd* child : root->GetChildren()) {
                out.push_back(child);
                if ((child->GetExStyle() & WS_EX_CONTROLPARENT) && Usable(child))
                    Into(child, out);
            }
        }
    };
    Walk::Into(this, all);
    const int n = int(all.size());
    if (n == 0)
        return nullptr;
    // A control parent is no stop itself; the controls inside it are.
    auto stop = [](const CWnd* w) {
        return (w->GetStyle() & WS_TABSTOP) && !(w->GetExStyle() & WS_EX_CONTROLPARENT) &&
               Usable(w);
    };
    // A control inside a window the walk does not enter counts where that
    // window stands.
    int at = -1;
    for (const CWnd* w = ctl; w && w != this && at < 0; w = w->GetParent())
        if (auto it = std::find(all.begin(), all.end(), w); it != all.end())
            at = int(it - all.begin());
    // The last step comes back to ctl, so a dialog's only tab stop is its own successor. Null
    // means there is no usable stop at all.
    for (int step = 1; step <= n; ++step) {
        int i;
        // Without a starting point, forward begins at the first window and backward at the last.
        if (at < 0)
            i = previous ? n - step : step - 1;
        else
            i = previous ? (at - step + n) % n : (at + step) % n;
        if (stop(all[i]))
            return all[i];
    }
    return nullptr;
}

// TRUE means the key was used and must not be dispatched; FALSE lets it go on to the control. Only
// key downs and characters for this window or its descendants are looked at.
BOOL CWnd::IsDialogMessage(MSG* msg) {
    if (!msg)
        return FALSE;
    CWnd* target = FromHandle(msg->hwnd);
    if (!target || (target != this && !IsDescendant(this, target)))
        return FALSE;
    const UINT message = msg->message;
    if (message != WM_KEYDOWN && message != WM_CHAR && message != WM_SYSCHAR)
        return FALSE;
    // The target is asked with the message itself, before any key is acted on, so it can claim
    // this one key.
    const UINT code = DlgCode(target, msg);
    CWnd* focus = GetFocus();
    // A focus outside this window does not count; the message's target then serves as the starting
    // point.
    if (focus != this && !IsDescendant(this, focus))
        focus = nullptr;
    CWnd* from = focus ? focus : target;

    // Alt with a letter is tried as a mnemonic before the control's DLGC_WANTMESSAGE is
    // considered, so it works from inside an edit too.
    if (message == WM_SYSCHAR)
        return Mnemonic(this, from, UINT(msg->wParam));
    if (code & DLGC_WANTMESSAGE)
        return FALSE;
    if (message == WM_CHAR) {
        const UINT ch = UINT(msg->wParam);
        // A letter without Alt works as a mnemonic only where the control does not take
        // characters, such as on a button. Codes below 0x20 come from keys like Tab, Enter and
        // Escape, which act on their key down.
        if ((code & DLGC_WANTCHARS) || ch < 0x20)
            return FALSE;
        return Mnemonic(this, from, ch);
    }

    switch (msg->wParam) {
        case VK_TAB: {
            if (code & DLGC_WANTTAB)
                return FALSE;
            const BOOL back = ShiftHeld();
            // A CDialog moves the focus in its WindowProc, where a derived class can step in; for
            // other windows the same move is made here.
            if (dynamic_cast<CDialog*>(this))
                SendMessage(WM_NEXTDLGCTL, back, FALSE);
            else
                GotoCtl(this, NextTabStop(this, from == this ? nullptr : from, back));
            return TRUE;
        }
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            if ((code & DLGC_WANTARROWS) || from == this || !from->GetParent())
                return FALSE;
            const BOOL back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
            // Labels in the group are passed over: they take no focus.
            CWnd* next = from->GetParent()->GetNextDlgGroupItem(from, back);
            // first is the label the skipping began at. Coming round to it means no other control
            // was found, and the focus stays where it is.
            for (CWnd* first = next; next && next != from && (DlgCode(next) & DLGC_STATIC);) {
                next = from->GetParent()->GetNextDlgGroupItem(next, back);
                if (next == first)
                    next = nullptr;
            }
            // The key is still taken, so an arrow does nothing else in a group of one.
            if (!next || next == from)
                return TRUE;
            if (DlgCode(next) & DLGC_RADIOBUTTON) {
                // Arriving on an automatic radio button checks it.
                next->SetFocus();
                MoveDefaultMark(this, next);
                const DWORD type = next->GetStyle() & BS_TYPEMASK;
                // The check avoids a second click, and so a second BN_CLICKED, on a button that is
                // checked already. Other kinds of radio button only get the focus.
                if (type == BS_AUTORADIOBUTTON && next->SendMessage(BM_GETCHECK) != BST_CHECKED)
                    next->SendMessage(BM_CLICK);
            } else {
                GotoCtl(this, next);
            }
            return TRUE;
        }
        case VK_ESCAPE: {
            // A disabled Cancel button is no way out.
            CWnd* cancel = GetDlgItem(IDCANCEL);
            if (cancel && !cancel->IsWindowEnabled())
                return TRUE;
            // Sent even when there is no Cancel button, with a null handle, so Escape reaches
            // OnCancel in such dialogs as well.
            SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                        reinterpret_cast<LPARAM>(cancel ? cancel->GetSafeHwnd() : nullptr));
            return TRUE;
        }
        case VK_RETURN: {
            // MoveDefaultMark marks a push button when it gets the focus, so Enter presses the
            // focused button rather than the dialog's default one.
            if (focus && focus != this && (DlgCode(focus) & DLGC_DEFPUSHBUTTON)) {
                SendMessage(WM_COMMAND, MAKEWPARAM(focus->GetDlgCtrlID(), BN_CLICKED),
                            reinterpret_cast<LPARAM>(focus->GetSafeHwnd()));
                return TRUE;
            }
            const DWORD def = DefIdOf(this);
            // With no default id, or in a window that is no CDialog, DefIdOf gives 0 and Enter
            // means IDOK.
            const UINT id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : UINT(IDOK);
            CWnd* button = FindById(this, id);
            // A disabled default button swallows Enter without a command.
            if (button && !button->IsWindowEnabled())
                return TRUE;
            SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                        reinterpret_cast<LPARAM>(button ? button->GetSafeHwnd() : nullptr));
            return TRUE;
        }
        default:
            return FALSE;
    }
}

BOOL CWnd::SetDlgItemText(int id, const char* text) {
    CWnd* w = GetDlgItem(UINT(id));
    if (!w)
        return FALSE;
    w->SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
    return TRUE;
}

int CWnd::GetDlgItemText(int id, std::string& text) const {
    text.clear();
    CWnd* w = GetDlgItem(UINT(id));
    if (!w)
        return 0;
    // One byte more than the length, for the terminator: a length of 5 gives a buffer of 6, and
    // the count is clamped to 0 to 5, so the terminator does not end up in text.
    std::string buffer(std::size_t(std::max<LRESULT>(0, w->SendMessage(WM_GETTEXTLENGTH))) + 1,
                       '\0');
    const LRESULT n =
        w->SendMessage(WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    text.assign(buffer.data(), std::size_t(std::clamp<LRESULT>(n, 0, LRESULT(buffer.size()) - 1)));
    return int(text.size());
}

LRESULT CWnd::SendDlgItemMessage(int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    CWnd* w = GetDlgItem(UINT(id));
    return w ? w->SendMessage(msg, wParam, lParam) : 0;
}

void CWnd::CheckDlgButton(int id, UINT check) {
    SendDlgItemMessage(id, BM_SETCHECK, check);
}

UINT CWnd::IsDlgButtonChecked(int id) const {
    CWnd* w = GetDlgItem(UINT(id));
    return w ? UINT(w->SendMessage(BM_GETCHECK)) : BST_UNCHECKED;
}

// Ids in the range without a control are passed over. With check outside the range, every button
// in it is cleared.
void CWnd::CheckRadioButton(int first, int last, int check) {
    for (int id = first; id <= last; ++id)
        SendDlgItemMessage(id, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED);
}

void CWnd::CenterWindow(CWnd* alternate) {
    QWidget* w = GetWidget();
    if (!w)
        return;
    // A child is centred in its parent's client area and is not held to the screen.
    if (!w->isWindow()) {
        if (CWnd* parent = GetParent()) {
            RECT r;
            parent->GetClientRect(&r);
            MoveWindow((r.right - w->width()) / 2, (r.bottom - w->height()) / 2, w->width(),
                       w->height());
        }
        return;
    }
    CWnd* over = TopLevelOf(alternate ? alternate : GetOwner());
    QWidget* ow = over && over != this && over->GetWidget() ? over->GetWidget()->window() : nullptr;
    // A hidden or minimised owner gives no useful place, so the screen is used instead.
    if (ow && (!ow->isVisible() || ow->isMinimized()))
        ow = nullptr;
    QScreen* screen = ow ? ow->screen() : w->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // Before the window is first shown its frame is not known: the owner's
    // stands in for it.
    const QWidget* framed = w->isVisible() || !ow ? w : ow;
    const QRect outerOf = framed->frameGeometry(), innerOf = framed->geometry();
    // Adds the frame's thickness to the client size: a frame of 416 x 339 around 400 x 300 adds 16
    // x 39.
    const QSize outer = w->size() + (outerOf.size() - innerOf.size());
    const QRect against = ow ? ow->frameGeometry() : area;
    QPoint at(against.x() + (against.width() - outer.width()) / 2,
              against.y() + (against.height() - outer.height()) / 2);
    // The title bar stays on the screen.
    if (!area.isEmpty()) {
        // QRect::right() is the last column inside, hence the + 1. The inner max keeps the upper
        // bound from falling below the lower one, which std::clamp requires; a window wider than
        // the screen starts at its left edge.
        at.setX(std::clamp(at.x(), area.left(),
                           std::max(area.left(), area.right() + 1 - outer.width())));
        at.setY(std::clamp(at.y(), area.top(),
                           std::max(area.top(), area.bottom() + 1 - outer.height())));
    }
    // For a top-level window move places the frame's corner, which is why the sum above used the
    // outer size.
    w->move(at);
}

// CDialog

class CDialog::Tracker : public QObject {
public:
    // A child of the widget it watches, so it goes with the window, and the focus connection that
    // has it as context goes too.
    Tracker(CDialog* dialog, QWidget* widget) : QObject(widget), m_dialog(dialog) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::WindowActivate)
            m_dialog->Activated();
        // It only looks on; the event continues to the widget.
        return false;
    }

private:
    CDialog* m_dialog;
};

CDialog::CDialog() = default;

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_parentWnd(parent) {}

CDialog::~CDialog() {
    // First, so that focus changes during the destruction do not call back into the dialog. The
    // font goes last, after the window that uses it.
    StopTracking();
    DestroyWindow();
    if (m_dialogFont)
        DeleteObject(m_dialogFont);
}

void CDialog::StopTracking() {
    QObject::disconnect(m_focusWatch);
    delete m_tracker.data();
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    DLGFRAME frame;
    m_templateId = templateId;
    if (!LoadDialogFrame(templateId, &frame))
        return FALSE;
    return CreateIndirect(frame, parent);
}

BOOL CDialog::CreateIndirect(const DLGFRAME& frame, CWnd* parent) {
    // One object has one window at a time.
    if (GetWidget())
        return FALSE;
    m_parentWnd = parent;
    // A popup is owned by a top-level window, so a control passed as parent stands for the window
    // around it. A child has a parent and no owner.
    CWnd* owner = frame.style & WS_CHILD ? nullptr : TopLevelOf(parent);
    if (!CreateFromFrame(frame, parent, owner))
        return FALSE;
    // A dialog that called EndDialog from WM_INITDIALOG is created but stays hidden.
    if (!m_ended && (frame.style & WS_VISIBLE))
        ShowWindow(TRUE);
    return TRUE;
}

BOOL CDialog::InitModalIndirect(const DLGFRAME& frame, CWnd* parent) {
    // Creates nothing yet; DoModal prefers this frame to the template id.
    m_frame = frame;
    m_parentWnd = parent;
    return TRUE;
}

// Creates the window, hidden, up to the point where it can be shown. FALSE means that no window
// stands; TRUE with m_ended set means that its initialisation ended the dialog, so callers test
// m_ended before showing it.
BOOL CDialog::CreateFromFrame(const DLGFRAME& frame, CWnd* parent, CWnd* owner) {
    const bool child = frame.style & WS_CHILD;
    if (child && !parent)
        return FALSE;
    // Left from an earlier run of the same object.
    if (m_dialogFont)
        DeleteObject(m_dialogFont);
    m_dialogFont = nullptr;
    if ((frame.style & DS_SETFONT) && !frame.face.empty()) {
        LOGFONT lf{};
        // Negative, so it is the height of the characters without internal leading. At 96 dots per
        // inch, 8 points would give -11.
        lf.lfHeight = -MulDiv(frame.pointSize, kGdiDpi, 72);
        lf.lfWeight = FW_NORMAL;
        // lf was zeroed, so the last byte stays a terminator when the name is cut.
        std::strncpy(lf.lfFaceName, frame.face.c_str(), LF_FACESIZE - 1);
        m_dialogFont = CreateFontIndirect(&lf);
    }
    HFONT font = m_dialogFont ? m_dialogFont : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    // Must come before MapDialogRect below, which scales by these units.
    m_baseUnits = BaseUnits(font);
    SetFont(font, FALSE);
    // Reset before CreateEx, because handlers that run during creation may already set them, and
    // an earlier run must not show through.
    m_ended = false;
    m_result = 0;
    m_defId = 0;
    m_lastFocus = nullptr;

    RECT r{frame.x, frame.y, frame.x + frame.cx, frame.y + frame.cy};
    MapDialogRect(&r);
    if (!child) {
        SetOwner(owner);
        // A popup's position counts from the owner's client corner, or from the screen's when
        // there is no owner.
        POINT origin{0, 0};
        if (owner)
            owner->ClientToScreen(&origin);
        r = RECT{r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y};
    }
    // Without WS_VISIBLE, so the window does not appear before WM_INITDIALOG has filled it.
    if (!CreateEx(frame.exStyle, frame.caption.c_str(), frame.style & ~WS_VISIBLE, r,
                  child ? parent : nullptr, 0))
        return FALSE;
    QWidget* w = GetWidget();
    if (!child) {
        // Owned: a window of the owner's, which Qt keeps above it and makes
        // transient for it.
        const QRect at = w->geometry();
        w->setParent(owner && owner->GetWidget() ? owner->GetWidget()->window() : nullptr,
                     FlagsOf(frame.style, frame.exStyle));
        // Qt moves a widget to its new parent's origin in setParent, so the place from CreateEx is
        // put back.
        w->setGeometry(at);
    }
    m_tracker = new Tracker(this, w);
    m_focusWatch = QObject::connect(qApp, &QApplication::focusChanged, m_tracker,
                                    [this](QWidget*, QWidget*) { FocusChanged(); });

    // Takes the first button that calls itself the default, unless an id is set already.
    auto takeDefault = [this] {
        if (m_defId)
            return;
        std::vector<CWnd*> all;
        AllDescendants(this, all);
        for (CWnd* c : all)
            if (DlgCode(c) & DLGC_DEFPUSHBUTTON) {
                m_defId = c->GetDlgCtrlID();
                return;
            }
    };
    takeDefault();  // buttons made in WM_CREATE
    // Compared below: a window that WM_INITDIALOG moved keeps its place unless DS_CENTER is set.
    const QPoint before = w->pos();
    // TRUE asks for the focus on the first tab stop; FALSE says the handler has set the focus
    // itself.
    const BOOL focusFirst = BOOL(SendMessage(WM_INITDIALOG, 0, 0));
    if (!GetWidget())
        return FALSE;  // destroyed by its initialisation
    // Once more for buttons that WM_INITDIALOG made. An id it set with SetDefID stays.
    takeDefault();
    if (m_ended)
        return TRUE;
    if (focusFirst)
        GotoCtl(this, GetNextDlgTabItem(nullptr));
    // The window is not shown yet, so Qt has told no one of the focus set.
    CWnd* focus = FocusIn(this);
    m_lastFocus = focus ? focus->GetSafeHwnd() : nullptr;
    MoveDefaultMark(this, focus);
    // A popup that WM_INITDIALOG left in place opens centred, when it is
    // modal (its owner disabled) or has no owner.
    if (!child && ((frame.style & DS_CENTER) ||
                   (GetWidget()->pos() == before && (!owner || !owner->IsWindowEnabled()))))
        CenterWindow();
    return TRUE;
}

// Returns the value given to EndDialog, or -1 when there is no frame, the window already exists or
// it cannot be created. The window is gone when this returns, so what its controls hold must be
// read before that.
INT_PTR CDialog::DoModal() {
    DLGFRAME frame;
    if (m_frame)
        frame = *m_frame;
    else if (!LoadDialogFrame(m_templateId, &frame))
        return -1;
    if (GetWidget())
        return -1;
    // A modal dialog is always a popup, even when its frame says child.
    frame.style = (frame.style & ~WS_CHILD) | WS_POPUP;
    CWnd* owner = TopLevelOf(m_parentWnd ? m_parentWnd : GetFocus());
    if (owner == this || (owner && !owner->GetWidget()))
        owner = nullptr;
    // The owner may be destroyed while the loop runs, so it is looked up again by handle
    // afterwards.
    const HWND ownerHandle = owner ? owner->GetSafeHwnd() : nullptr;
    INT_PTR result = -1;
    // Tells EndDialog, when called before the loop runs, to leave the window to this method.
    m_modalRun = true;
    {
        const OwnerDisabled disabled(owner, this);
        if (CreateFromFrame(frame, nullptr, owner)) {
            if (!m_ended) {
                QWidget* w = GetWidget();
                // With an owner only its windows are blocked; without one, the whole application
                // is.
                w->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
                ShowWindow(TRUE);
                w->activateWindow();
                // Tested again because showing and activating run handlers that may end the
                // dialog; a loop entered after that would have missed its EndDialog.
                if (!m_ended)
                    RunModalLoop();
            }
            result = m_result;
        }
        // The owner is enabled before the dialog goes, so that it takes the
        // activation back.
    }
    m_modalRun = false;
    ShowWindow(FALSE);
    if (CWnd* back = FromHandle(ownerHandle); back && back->GetWidget())
        back->GetWidget()->window()->activateWindow();
    StopTracking();
    DestroyWindow();
    return result;
}

void CDialog::EndDialog(int result) {
    // Set first, so both are in place whether a loop is running, is still to start or does not
    // exist. The window is not destroyed here: DoModal does that for a modal dialog, and a
    // modeless one is only hidden.
    m_result = result;
    m_ended = true;
    if (IsModalLoopRunning())
        EndModalLoop(result);
    else if (!m_modalRun)
        ShowWindow(FALSE);
}

void CDialog::SetDefID(UINT id) {
    SendMessage(DM_SETDEFID, id, 0);
}

DWORD CDialog::GetDefID() {
    return DWORD(SendMessage(DM_GETDEFID, 0, 0));
}

void CDialog::NextDlgCtrl() {
    SendMessage(WM_NEXTDLGCTL, 0, FALSE);
}

void CDialog::PrevDlgCtrl() {
    SendMessage(WM_NEXTDLGCTL, 1, FALSE);
}

void CDialog::GotoDlgCtrl(CWnd* ctl) {
    if (ctl)
        SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(ctl->GetSafeHwnd()), TRUE);
}

void CDialog::MapDialogRect(RECT* rect) const {
    if (!rect)
        return;
    // A horizontal unit is a quarter of the average character width, a vertical one an eighth of
    // the height. With base units of 6 x 13, a size of 200 x 80 becomes 300 x 130.
    rect->left = MulDiv(rect->left, m_baseUnits.cx, 4);
    rect->right = MulDiv(rect->right, m_baseUnits.cx, 4);
    rect->top = MulDiv(rect->top, m_baseUnits.cy, 8);
    rect->bottom = MulDiv(rect->bottom, m_baseUnits.cy, 8);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    // A dialog that stands in another as a control (a property page) leaves
    // the keys to the dialog around it, so Tab goes on to that one's buttons.
    const bool control = (GetStyle() & DS_CONTROL) && (GetStyle() & WS_CHILD) && GetParent();
    if (!control && IsDialogMessage(msg))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

LRESULT CDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_INITDIALOG:
            return OnInitDialog();
        case DM_GETDEFID:
            // The high word tells a default id from none; with none the whole answer is 0.
            return m_defId ? LRESULT(MAKELPARAM(m_defId, DC_HASDEFID)) : 0;
        case DM_SETDEFID:
            m_defId = UINT(wParam);
            MoveDefaultMark(this, GetFocus());
            return TRUE;
        case WM_NEXTDLGCTL: {
            CWnd* focus = GetFocus();
            // With the focus on the dialog itself or outside it, Tab starts at the first stop and
            // Shift+Tab at the last.
            if (focus == this || !IsDescendant(this, focus))
                focus = nullptr;
            // With lParam set, wParam is the handle of the control to go to; otherwise it is the
            // direction, nonzero meaning back.
            GotoCtl(this, lParam ? FromHandle(reinterpret_cast<HWND>(wParam))
                                 : NextTabStop(this, focus, wParam != 0));
            return 0;
        }
        default:
            return CWnd::WindowProc(msg, wParam, lParam);
    }
}

BOOL CDialog::OnInitDialog() {
    return TRUE;
}

void CDialog::OnOK() {
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM) {
    // Other notifications are left unhandled even when they come from the OK or Cancel control.
    if (HIWORD(wParam) != BN_CLICKED)
        return FALSE;
    switch (LOWORD(wParam)) {
        case IDOK:
            OnOK();
            return TRUE;
        case IDCANCEL:
            OnCancel();
            return TRUE;
        default:
            return FALSE;
    }
}

void CDialog::OnClose() {
    CWnd* cancel = GetDlgItem(IDCANCEL);
    if (cancel && !cancel->IsWindowEnabled())
        return;
    // The close button takes the same way as Escape, so an override of OnCancel covers both, and a
    // disabled Cancel button blocks both.
    SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                reinterpret_cast<LPARAM>(cancel ? cancel->GetSafeHwnd() : nullptr));
}

// The dialog window does not keep the focus when it receives it but hands it to a control.
void CDialog::OnSetFocus(CWnd*) {
    RestoreFocus();
}

void CDialog::FocusChanged() {
    CWnd* focus = GetFocus();
    // Focus that leaves the dialog does not touch m_lastFocus, which still names the control to
    // come back to.
    if (!focus || focus == this || !IsDescendant(this, focus))
        return;
    m_lastFocus = focus->GetSafeHwnd();
    MoveDefaultMark(this, focus);
}

void CDialog::Activated() {
    // Qt gives the window's last focus widget the focus right after this;
    // only when that is not the control last focused here does the dialog
    // choose.
    CWnd* last = FromHandle(m_lastFocus);
    QWidget* qtChoice = GetWidget() ? GetWidget()->focusWidget() : nullptr;
    CWnd* chosen = nullptr;
    // Climbs from the Qt widget to the window it belongs to, since a control's focus may be on a
    // widget inside it.
    for (QWidget* q = qtChoice; q && !chosen; q = q->parentWidget())
        chosen = FromWidget(q);
    if (last && chosen == last && Usable(last))
        return;
    RestoreFocus();
}

void CDialog::RestoreFocus() {
    CWnd* last = FromHandle(m_lastFocus);
    if (last && IsDescendant(this, last) && Usable(last)) {
        // Usable tests the control alone; a hidden or disabled panel around it rules it out as
        // well.
        bool reachable = true;
        for (CWnd* p = last->GetParent(); p && p != this; p = p->GetParent())
            reachable = reachable && Usable(p);
        if (reachable) {
            last->SetFocus();
            return;
        }
    }
    // Reached when the last control is gone, hidden or disabled, or when none had the focus yet.
    GotoCtl(this, GetNextDlgTabItem(nullptr));
}
