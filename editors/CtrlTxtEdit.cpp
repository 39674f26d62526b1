/*
 * Builds a caption editor out of a tool bar, drop-down lists and a multi-line edit, and keeps them
 * in step with one attached CStyledString. Creation trims the tool bar to the option bits, and
 * UpdateFromString then loads the controls from the string. User input arrives in OnCommand, which
 * writes into the string and calls Changed; that restarts a single timer, and OnTimer posts the
 * change message to the owner. The m_updating flag keeps a load of the edit from being taken for
 * typing. The string stays the caller's, and without one the commands alter nothing.
 */
#include "editors/CtrlTxtEdit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "controls/DlgColorPicker.h"
#include "controls/FontMgr.h"
#include "core/model/StyledString.h"
#include "platform/gdi/FontFace.h"
#include "platform/ui/Menu.h"
#include "resources/ResourceLibrary.h"

namespace {

constexpr UINT kTextInsert = 10520;
constexpr int kComboHeight = 24;
constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 60, 72};
// The width set when the outline button is switched on. A width of 0 means no outline, and
// ShowChecks reads it that way.
constexpr int kOutlineOn = 5;

struct Check {
    UINT id;
    int flag;  // 0: the outline
};
// This table decides which buttons become check boxes, which flag a click changes and which
// buttons are shown pressed. A new style button needs a row here as well as a case in OnCommand.
constexpr Check kChecks[] = {
    {CCtrlTxtEdit::ID_BOLD, CStyledString::SS_BOLD},
    {CCtrlTxtEdit::ID_ITALIC, CStyledString::SS_ITALIC},
    {CCtrlTxtEdit::ID_UNDERLINE, CStyledString::SS_UNDERLINE},
    {CCtrlTxtEdit::ID_OUTLINE, 0},
    {CCtrlTxtEdit::ID_ALIGN_LEFT, CStyledString::SS_LEFT},
    {CCtrlTxtEdit::ID_ALIGN_CENTER, CStyledString::SS_CENTER},
    {CCtrlTxtEdit::ID_ALIGN_RIGHT, CStyledString::SS_RIGHT},
    {CCtrlTxtEdit::ID_ALIGN_TOP, CStyledString::SS_TOP},
    {CCtrlTxtEdit::ID_ALIGN_MIDDLE, CStyledString::SS_MIDDLE},
    {CCtrlTxtEdit::ID_ALIGN_BOTTOM, CStyledString::SS_BOTTOM},
};

std::string Text(UINT id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

std::string SizeText(int size) {
    char text[32];
    std::snprintf(text, sizeof text, "%d px", size);
    return text;
}

// One seam shared by all editors, built on first use. While its functions are empty, the window's
// real timer is used.
CCtrlTxtEdit::TimerSeam& Timers() {
    static CCtrlTxtEdit::TimerSeam seam;
    return seam;
}

CCtrlTxtEdit::ColourSeam& Colours() {
    static CCtrlTxtEdit::ColourSeam seam;
    return seam;
}

// A cancelled picker gives back the colour passed in, which OnCommand takes as no change.
COLORREF PickColour(COLORREF current, CWnd* parent) {
    if (Colours())
        return Colours()(current);
    CDlgColorPicker picker(current, parent);
    return picker.DoModal() == IDOK ? picker.GetColor() : current;
}

}  // namespace

void CCtrlTxtEdit::SetTimerSeam(TimerSeam seam) {
    Timers() = std::move(seam);
}

void CCtrlTxtEdit::SetColourSeam(ColourSeam seam) {
    Colours() = std::move(seam);
}

CCtrlTxtEdit::CCtrlTxtEdit() : m_toolBar(24, 24) {}

CCtrlTxtEdit::~CCtrlTxtEdit() {
    // The window has to go here, while the child controls are still alive: members are destroyed
    // only after this body ends.
    DestroyWindow();
}

BOOL CCtrlTxtEdit::Create(CWnd* parent, const RECT& rect, UINT id, int options, UINT changeMsg,
                          DWORD style) {
    // Set before the window is created, because OnCreate runs inside CWnd::Create and reads the
    // options.
    m_options = options;
    m_changeMsg = changeMsg;
    if (!CWnd::Create("CCtrlTxtEdit", style, rect, parent, id))
        return FALSE;
    return TRUE;
}

void CCtrlTxtEdit::RemoveButton(UINT id) {
    const int index = m_toolBar.CommandToIndex(id);
    if (index >= 0)
        m_toolBar.DeleteButton(index);
}

int CCtrlTxtEdit::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    // Tab walks into the lists, the edit and the placeholder button.
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    // The children start with an empty rectangle, and OnSize places them once they all exist.
    const RECT none{0, 0, 0, 0};
    if (!m_toolBar.CreateEx(
            this, TBSTYLE_FLAT,
            WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_TOOLTIPS | CBRS_SIZE_DYNAMIC, none,
            kBarId) ||
        !m_toolBar.LoadToolBar(kToolBarResource))
        return -1;
    m_toolBar.LoadImages(kToolBarResource, RGB(192, 192, 192));
    m_toolBar.SetOwner(this);
    m_toolBar.ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    // As check boxes, the style buttons toggle themselves on a click, so OnFlag finds the new
    // state already set. For the spacer, the last argument is the width of the gap in pixels.
    for (int i = 0; i < m_toolBar.GetCount(); ++i) {
        const UINT command = m_toolBar.GetItemID(i);
        if (command == ID_SPACER)
            m_toolBar.SetButtonInfo(i, command, TBBS_SEPARATOR, 12);
        else if (std::any_of(std::begin(kChecks), std::end(kChecks),
                             [&](const Check& c) { return c.id == command; }))
            m_toolBar.SetButtonStyle(i, TBBS_CHECKBOX);
    }
    if (!(m_options & kTextColour))
        RemoveButton(ID_TEXT_COLOUR);
    // With neither placeholders nor effects, the item in front of the placeholder button goes too.
    // This must come before that button is removed below, since its index is what locates the
    // neighbour. The test for an index above 0 covers both a missing button and one with nothing
    // in front.
    if (!(m_options & (kPlaceholders | kEffectList))) {
        const int index = m_toolBar.CommandToIndex(ID_PLACEHOLDERS);
        if (index > 0)
            m_toolBar.DeleteButton(index - 1);
    }
    if ((m_options & kPlaceholders) && m_menuId != 0) {
        const int index = m_toolBar.CommandToIndex(ID_PLACEHOLDERS);
        RECT r{};
        if (index >= 0) {
            // The tool bar item becomes an 80 pixel gap, and the real menu button is laid over it,
            // inset by 2 pixels a side and so 76 wide. The width must be set before GetItemRect,
            // or the rectangle would be that of the old button.
            m_toolBar.SetButtonInfo(index, ID_PLACEHOLDERS, TBBS_SEPARATOR, 80);
            m_toolBar.GetItemRect(index, &r);
        }
        r = RECT{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
        if (!m_placeholder.Create(m_menuId, Text(kTextInsert).c_str(),
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP, r, &m_toolBar,
                                  ID_PLACEHOLDERS, 13))
            return -1;
        m_placeholder.SetOwner(this);
        m_placeholder.SetFont(CFontMgr::Instance().GetFont(0, 8, false, false));
        CMenu menu;
        if (menu.LoadMenu(m_menuId))
            if (CMenu* items = menu.GetSubMenu(0))
                for (int i = 0; i < items->GetMenuItemCount(); ++i) {
                    const UINT command = items->GetMenuItemID(i);
                    // Separators report 0 and submenus -1, so neither has a text to insert. The
                    // map filled here is what OnCommand searches for a chosen placeholder.
                    if (command != 0 && command != UINT(-1))
                        m_placeholders[command] = Text(command);
                }
    } else {
        RemoveButton(ID_PLACEHOLDERS);
    }
    HFONT listFont = CFontMgr::Instance().GetFont(0, 9, false, false);
    if (m_options & kEffectList) {
        if (!m_effects.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                              none, this, kEffectId))
            return -1;
        m_effects.SetFont(listFont);
        m_effects.AddString("No Effect");
        m_effects.SetCurSel(0);
    }
    if (!(m_options & kVertical))
        for (UINT id : {ID_ALIGN_TOP, ID_ALIGN_MIDDLE, ID_ALIGN_BOTTOM})
            RemoveButton(id);
    const DWORD list = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
    if (!m_fonts.Create(list, none, this, kFontId) || !m_sizes.Create(list, none, this, kSizeId))
        return -1;
    m_fonts.SetFont(listFont);
    m_sizes.SetFont(listFont);
    // Sorted, each family once.
    for (const std::string& family : FontFace::Families())
        m_fonts.AddString(family.c_str());
    // Each row carries its size as item data, so SelectSize and OnCommand need not parse the
    // label. The sizes must be in rising order, because SelectSize relies on it.
    for (int size : kSizes)
        m_sizes.SetItemData(m_sizes.AddString(SizeText(size).c_str()), UINT_PTR(size));
    if (!m_chevronBar.Create(this, RBS_BANDBORDERS,
                             WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_TOP,
                             kChevronBarId) ||
        !m_chevronBar.AddBand(&m_toolBar, int(kBarId), nullptr, RBBS_NOGRIPPER | RBBS_USECHEVRON,
                              nullptr))
        return -1;
    m_chevronBar.ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    // Set once more now that the bar sits in a band, so its owner is this window whatever AddBand
    // did.
    m_toolBar.SetOwner(this);
    DWORD editStyle = WS_CHILD | WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_WANTRETURN;
    if (!(m_options & kHiddenEdit))
        editStyle |= WS_VISIBLE;
    // The edit is created last. OnSize and UpdateFromString test for it alone, and its presence
    // tells them that the other controls they need exist.
    if (!m_edit.Create(editStyle, none, this, kEditId))
        return -1;
    m_edit.SetFont(CFontMgr::Instance().GetFont(0, 10, false, false));
    // SetString may have been called before the window existed, when it could only keep the
    // pointer. Its content is shown now.
    UpdateFromString();
    return 0;
}

void CCtrlTxtEdit::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (cx <= 0 || cy <= 0 || !m_edit.GetWidget())
        return;
    // With a bar height of 30, the bar covers -3 to 27, the lists start at 28 and the edit at 52.
    // With the effect list and a width of 600, the font list gets 300, the size list 100 and the
    // effects 200. The size list takes the remainder of the division, so no gap opens at odd
    // widths.
    const int h = m_chevronBar.CalcFixedLayout(TRUE, TRUE).cy;
    m_chevronBar.MoveWindow(0, -3, cx, h);
    const bool effects = m_effects.GetWidget() != nullptr;
    const int w = effects ? cx - 200 : cx;
    const int top = h - 2;
    m_fonts.MoveWindow(0, top, w * 3 / 4, kComboHeight);
    m_sizes.MoveWindow(w * 3 / 4, top, w - w * 3 / 4, kComboHeight);
    if (effects)
        m_effects.MoveWindow(cx - 200, top, 200, kComboHeight);
    m_edit.MoveWindow(0, top + kComboHeight, cx, std::max(0, cy - top - kComboHeight));
}

void CCtrlTxtEdit::SetString(CStyledString* text) {
    m_string = text;
    UpdateFromString();
}

void CCtrlTxtEdit::SetEditFocus() {
    if (m_edit.GetWidget())
        m_edit.SetFocus();
}

// Relies on the rows rising by size. In the initial list, 13 finds 14 as the first larger row and
// goes in at row 5, and 7 goes in at row 0. Added rows stay, so the same size is an exact match
// next time. For 100 no larger row is found, row stays -1, and SetCurSel clears the selection.
void CCtrlTxtEdit::SelectSize(int size) {
    int row = -1, before = -1;
    for (int i = 0; i < m_sizes.GetCount(); ++i) {
        const int rowSize = int(m_sizes.GetItemData(i));
        if (rowSize == size) {
            row = i;
            break;
        }
        if (rowSize > size && before < 0)
            before = i;
    }
    // A size between two rows gets a row of its own; one above them all
    // shows no row.
    if (row < 0 && before >= 0) {
        row = m_sizes.InsertString(before, SizeText(size).c_str());
        m_sizes.SetItemData(row, UINT_PTR(size));
    }
    m_sizes.SetCurSel(row);
}

void CCtrlTxtEdit::UpdateFromString() {
    if (!m_edit.GetWidget())
        return;
    // While this is set, an EN_CHANGE raised by loading the text is neither written back into the
    // string nor reported to the owner.
    m_updating = true;
    m_edit.SetWindowText(m_string ? m_string->GetText().c_str() : "");
    const std::string face = m_string ? m_string->GetFace() : std::string("Arial");
    const int row = m_fonts.FindStringExact(-1, face.c_str());
    // The list search ignores case, so the row's text is compared again exactly. A face that is
    // not listed leaves the selection as it was.
    if (row >= 0 && m_fonts.GetLBText(row) == face)
        m_fonts.SetCurSel(row);
    SelectSize(m_string ? m_string->GetSize() : 10);
    m_updating = false;
    ShowChecks();
}

void CCtrlTxtEdit::ShowChecks() {
    const int flags = m_string ? m_string->GetFlags() : 0;
    int width = 0;
    if (m_string)
        m_string->GetOutline(nullptr, &width);
    for (const Check& c : kChecks)
        m_toolBar.CheckButton(c.id, c.flag == 0 ? width > 0 : (flags & c.flag) != 0);
}

// Arming a timer whose id is already running restarts it. Changes at 0 and 150 ms therefore give
// one message at about 350 ms. A change message of 0 means the owner wants none.
void CCtrlTxtEdit::Changed() {
    if (m_changeMsg == 0)
        return;
    if (Timers().start)
        Timers().start(*this, kChangeTimer, kChangeDelayMs);
    else
        SetTimer(kChangeTimer, kChangeDelayMs);
}

void CCtrlTxtEdit::OnTimer(UINT_PTR id) {
    if (id != kChangeTimer) {
        CWnd::OnTimer(id);
        return;
    }
    // Window timers repeat, so without the kill the owner would get a message every 200 ms.
    if (Timers().kill)
        Timers().kill(*this, id);
    else
        KillTimer(id);
    CWnd* owner = GetOwner();
    // The message is posted rather than sent, so the owner handles it after this returns. It
    // carries no data; the owner reads the string itself.
    if (owner != nullptr && ::IsWindow(owner->GetSafeHwnd()))
        owner->PostMessage(m_changeMsg, 0, 0);
}

// Needs an attached string, which OnCommand checks. The button has already toggled, so its state
// is the wanted one and is only copied into the string.
void CCtrlTxtEdit::OnFlag(UINT id, int flag) {
    const bool on = m_toolBar.IsButtonChecked(id) != FALSE;
    if (flag == 0) {
        m_string->SetOutlineWidth(on ? kOutlineOn : 0);
    } else {
        const int flags = m_string->GetFlags();
        m_string->SetFlags(on ? flags | flag : flags & ~flag);
    }
    Changed();
}

// Makes the check boxes of one mask act as a radio group. Clicking the pressed button toggles it
// off, and CheckButton presses it again, so the choice stays. Only bits inside the mask are
// replaced, so changing the horizontal alignment keeps the vertical one and the styles. Needs an
// attached string, as OnFlag does.
void CCtrlTxtEdit::OnAlign(UINT id, int mask) {
    int bit = 0;
    for (const Check& c : kChecks)
        if ((c.flag & mask) != 0 && c.flag != 0) {
            m_toolBar.CheckButton(c.id, c.id == id);
            if (c.id == id)
                bit = c.flag;
        }
    m_string->SetFlags((m_string->GetFlags() & ~mask) | bit);
    Changed();
}

BOOL CCtrlTxtEdit::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
        case kEditId:
            // Losing the focus stores and reports the text as well, even if it has not changed.
            if (code == EN_CHANGE || code == EN_KILLFOCUS) {
                if (m_string && !m_updating) {
                    m_string->SetText(m_edit.GetWindowText());
                    Changed();
                }
                return TRUE;
            }
            break;
        case kFontId:
        case kSizeId:
            // This code comes only from a choice by the user. SetCurSel in UpdateFromString does
            // not raise it, so loading a string is not reported as a change.
            if (code == CBN_SELENDOK) {
                CCtrlComboBox& list = id == kFontId ? m_fonts : m_sizes;
                const int row = list.GetCurSel();
                if (m_string && row >= 0) {
                    if (id == kFontId)
                        m_string->SetFace(list.GetLBText(row));
                    else
                        m_string->SetSize(int(list.GetItemData(row)));
                    Changed();
                }
                return TRUE;
            }
            break;
        case ID_BOLD:
        case ID_ITALIC:
        case ID_UNDERLINE:
        case ID_OUTLINE:
            if (m_string)
                for (const Check& c : kChecks)
                    if (c.id == id)
                        OnFlag(id, c.flag);
            return TRUE;
        case ID_ALIGN_LEFT:
        case ID_ALIGN_CENTER:
        case ID_ALIGN_RIGHT:
            if (m_string)
                OnAlign(id, CStyledString::SS_HMASK);
            return TRUE;
        case ID_ALIGN_TOP:
        case ID_ALIGN_MIDDLE:
        case ID_ALIGN_BOTTOM:
            if (m_string)
                OnAlign(id, CStyledString::SS_VMASK);
            return TRUE;
        case ID_TEXT_COLOUR:
        case ID_OUTLINE_COLOUR:
            if (m_string) {
                // For the outline button, GetOutline replaces this start value, so the picker
                // opens on the colour being edited and the comparison below uses that one.
                COLORREF current = m_string->GetTextColor();
                if (id == ID_OUTLINE_COLOUR)
                    m_string->GetOutline(&current, nullptr);
                const COLORREF picked = PickColour(current, this);
                if (picked != current) {
                    if (id == ID_TEXT_COLOUR)
                        m_string->SetTextColor(picked);
                    else
                        m_string->SetOutlineColor(picked);
                    Changed();
                }
            }
            return TRUE;
        default:
            break;
    }
    // Reached for ids the switch did not finish with, so a placeholder command that shared an id
    // with a handled button would not get here.
    if (auto it = m_placeholders.find(id); it != m_placeholders.end()) {
        if (m_string) {
            m_edit.ReplaceSel(it->second.c_str(), TRUE);
            // The text is stored here directly and does not depend on an EN_CHANGE from the
            // insertion. If one comes too, the second Changed only restarts the timer. The focus
            // goes back to the edit so that typing can continue after the placeholder.
            m_string->SetText(m_edit.GetWindowText());
            m_edit.SetFocus();
            Changed();
        }
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CCtrlTxtEdit::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header != nullptr && header->code == TTN_NEEDTEXT) {
        auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
        // The command id doubles as the id of the tip's text. The text is copied into the buffer
        // inside the structure, cut to fit, because the local string is gone by the time the tip
        // is drawn.
        const std::string text = Text(UINT(header->idFrom));
        std::snprintf(info->szText, sizeof info->szText, "%s", text.c_str());
        info->lpszText = info->szText;
        return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, result);
}

BOOL CCtrlTxtEdit::PreTranslateMessage(MSG* msg) {
    // Escape would close the dialog around the editor.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE)
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}
