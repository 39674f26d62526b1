/*
 * Paints a combo box's frame by hand from cached system colours and keeps it raised while the
 * cursor or the focus is on it, polling with a timer to notice the cursor leaving. Notifications
 * arrive in OnReflect, which drives the frame, the completion of typed text, the width of the list
 * and the end-of-edit message. CCtrlComboInList turns its first loss of focus into a label-edit
 * report, then posts its own close. CCtrlComboWithDisabled keeps a flag per item and asks it when
 * drawing, when moving by key and when a choice is accepted; its Create must run first, as it
 * registers the message that acceptance is posted with.
 */
#include "controls/CtrlComboBox.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QApplication>
#include <QTimer>

#include "platform/gdi/Drawing.h"
#include "platform/gdi/TextLayout.h"
#include "platform/ui/SysColor.h"

namespace {

RECT Deflated(RECT r, int by) {
    return RECT{r.left + by, r.top + by, r.right - by, r.bottom - by};
}

// A DC with the control's font, for measuring only.
class MeasureDC {
public:
    // The font is only selected, not owned: deleting the DC leaves it to the control.
    explicit MeasureDC(HFONT font) : m_dc(CreateCompatibleDC(nullptr)) { SelectObject(m_dc, font); }
    ~MeasureDC() { DeleteDC(m_dc); }
    // A copy would delete the same DC a second time.
    MeasureDC(const MeasureDC&) = delete;
    MeasureDC& operator=(const MeasureDC&) = delete;
    operator HDC() const { return m_dc; }

private:
    HDC m_dc;
};

}  // namespace

// The arrow width is read once here; a later colour change reloads the colours alone.
CCtrlComboBox::CCtrlComboBox() : m_arrowWidth(GetSystemMetrics(SM_CXHTHUMB)) {
    LoadColours();
}

BOOL CCtrlComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CComboBox::Create(style, rect, parent, id);
}

void CCtrlComboBox::LoadColours() {
    m_highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    m_shadow = GetSysColor(COLOR_BTNSHADOW);
    m_face = GetSysColor(COLOR_BTNFACE);
}

// Draws from the outside in, one pixel at a time. For a 100 by 20 client area and an arrow width
// of 16: the edge is (0,0,100,20), the ring (1,1,99,19), the drop button (82,2,98,18) and its
// second ring (83,3,97,17).
void CCtrlComboBox::DrawCombo(FrameKind kind, COLORREF topLeft, COLORREF bottomRight) {
    HDC dc = GetDC();
    if (!dc)
        return;
    const bool enabled = IsWindowEnabled();
    RECT r;
    GetClientRect(&r);
    Draw3dRect(dc, r, topLeft, bottomRight);
    r = Deflated(r, 1);
    // A disabled combo gets a highlight ring and no edge around its button, whatever the kind.
    const COLORREF ring = enabled ? m_face : m_highlight;
    Draw3dRect(dc, r, ring, ring);
    // The drop button: its own edges go under two rings of the face.
    r = Deflated(r, 1);
    r.left = r.right - m_arrowWidth;
    Draw3dRect(dc, r, m_face, m_face);
    Draw3dRect(dc, Deflated(r, 1), m_face, m_face);
    if (enabled) {
        // One pixel taller at the top and bottom, so the button's edge lies over the ring just
        // drawn: (82,1,98,19) in the example above. The flat kind adds a second rectangle one
        // pixel further left, from 81.
        RECT grown{r.left, r.top - 1, r.right, r.bottom + 1};
        switch (kind) {
            case FE_FLAT:
                Draw3dRect(dc, grown, m_highlight, m_highlight);
                --grown.left;
                Draw3dRect(dc, grown, m_highlight, m_highlight);
                break;
            case FE_RAISED:
                Draw3dRect(dc, grown, m_highlight, m_shadow);
                break;
            case FE_PRESSED:
                // Pressed moves the edge one pixel right and down, to (83,2,99,20), and swaps the
                // two colours of the raised one.
                grown = RECT{grown.left + 1, grown.top + 1, grown.right + 1, grown.bottom + 1};
                Draw3dRect(dc, grown, m_shadow, m_highlight);
                break;
        }
    }
    ReleaseDC(dc);
}

void CCtrlComboBox::DrawFrame(FrameKind kind) {
    if (kind == FE_FLAT)
        DrawCombo(kind, m_face, m_face);
    else
        DrawCombo(kind, m_shadow, m_highlight);  // sunken outside
}

// Both the cursor and the window rectangle are in screen coordinates, so they compare directly. A
// hidden window never counts as having the cursor inside.
bool CCtrlComboBox::CursorInside() const {
    POINT p;
    RECT r;
    GetCursorPos(&p);
    GetWindowRect(&r);
    return IsWindowVisible() && PtInRect(r, p);
}

// One step of the hot tracking, run from the timer and from each mouse move. m_hot remembers that
// the raised frame was drawn here, so the frame is redrawn on a change and not on every tick.
void CCtrlComboBox::TimerStep() {
    if (m_buttonDown) {
        // While the button is held the timer is stopped; the first mouse move after the release
        // starts it again.
        KillTimer(kHotTimer);
        if (m_hot) {
            DrawFrame(FE_PRESSED);
            m_hot = FALSE;
        }
        return;
    }
    if (CursorInside() || m_focused) {
        if (!m_hot) {
            m_hot = TRUE;
            DrawFrame(FE_RAISED);
            Default();
        }
        return;
    }
    // Neither cursor nor focus is here any more: the polling ends until the next mouse move.
    KillTimer(kHotTimer);
    if (m_hot) {
        DrawFrame(FE_FLAT);
        m_hot = FALSE;
    }
}

void CCtrlComboBox::OnPaint() {
    // The frame is our own: no edges of the window's.
    ModifyStyleEx(WS_EX_STATICEDGE | WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME, 0, SWP_FRAMECHANGED);
    // The base paints first, because the frame goes over what it draws.
    CComboBox::OnPaint();
    // The cursor and the focus are asked afresh, so a repaint picks the right frame even when no
    // timer step has run yet.
    DrawFrame(CursorInside() || m_focused ? FE_RAISED : FE_FLAT);
}

void CCtrlComboBox::OnMouseMove(UINT flags, POINT point) {
    // Moves stop at the window's edge; the timer sees the cursor leave.
    SetTimer(kHotTimer, 10);
    // Stepping at once raises the frame without waiting for the first tick. Setting a timer whose
    // id is in use replaces it, so repeated moves still leave one timer.
    TimerStep();
    CComboBox::OnMouseMove(flags, point);
}

void CCtrlComboBox::OnLButtonDown(UINT flags, POINT point) {
    // Set before the base handles the press, so that a step taken during that handling already
    // sees the button as down.
    m_buttonDown = TRUE;
    CComboBox::OnLButtonDown(flags, point);
}

void CCtrlComboBox::OnLButtonUp(UINT flags, POINT point) {
    m_buttonDown = FALSE;
    // The repaint chooses between raised and flat again and so replaces the pressed frame.
    Invalidate();
    CComboBox::OnLButtonUp(flags, point);
}

void CCtrlComboBox::OnTimer(UINT_PTR id) {
    if (id == kHotTimer)
        TimerStep();
    else
        CComboBox::OnTimer(id);
}

void CCtrlComboBox::OnSysColorChange() {
    CComboBox::OnSysColorChange();
    LoadColours();
    Invalidate();
}

void CCtrlComboBox::SetImageList(HIMAGELIST images) {
    m_images = images;
    // The item height depends on the icon height, so a new list needs new measurements.
    RemeasureItems();
}

// The image number is stored unchecked; DrawItem tests it against the image list and falls back to
// image 0.
void CCtrlComboBox::SetItemImage(int item, int image) {
    m_itemImages[item] = image;
}

void CCtrlComboBox::DrawItem(DRAWITEMSTRUCT* item) {
    if (GetCount() == 0)
        return;
    HDC dc = item->hDC;
    const RECT r = item->rcItem;
    const int index = int(item->itemID);
    // The DC belongs to the caller, so both colours are put back at the end.
    const COLORREF oldText = GetTextColor(dc), oldBack = GetBkColor(dc);
    if (item->itemState & ODS_SELECTED) {
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    }
    FillSolidRect(dc, r, GetBkColor(dc));
    // An empty selection field has neither image nor text.
    if (index >= 0) {
        RECT text = r;
        const int count = ImageList_GetImageCount(m_images);
        if (count > 0) {
            auto mapped = m_itemImages.find(index);
            // An explicit entry wins over the item's own index. With 5 images, item 7 without an
            // entry asks for image 7, which is out of range, and gets image 0.
            int image = mapped != m_itemImages.end() ? mapped->second : index;
            if (image < 0 || image >= count)
                image = 0;
            ImageList_Draw(m_images, image, dc, r.left, r.top, ILD_NORMAL);
            int cx = 0, cy = 0;
            ImageList_GetIconSize(m_images, &cx, &cy);
            // Three pixels of gap, and one more below: with 16 pixel icons the text starts 20
            // pixels from the left edge.
            text.left += cx + 3;
        }
        ++text.left;
        --text.right;
        const std::string label = GetLBText(index);
        DrawText(dc, label.c_str(), int(label.size()), &text,
                 DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
}

// The height is the larger of the font's line and the icon plus one pixel: a 13 pixel font with 16
// pixel icons gives 17.
void CCtrlComboBox::MeasureItem(MEASUREITEMSTRUCT* item) {
    const MeasureDC dc(GetFont());
    SIZE m{};
    GetTextExtentPoint32(dc, "M", 1, &m);
    int height = m.cy;
    if (ImageList_GetImageCount(m_images) > 0) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(m_images, &cx, &cy);
        height = std::max(height, cy + 1);
    }
    item->itemHeight = UINT(height);
}

void CCtrlComboBox::DeleteItem(DELETEITEMSTRUCT* item) {
    // Without this, a later item at the same index would inherit the deleted one's image.
    m_itemImages.erase(int(item->itemID));
}

// Swallows WM_SYSCHAR, so Alt with a character goes no further. Enter hands the focus to the
// parent, which ends the edit through CBN_KILLFOCUS, and the key is still passed on to the base.
BOOL CCtrlComboBox::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_SYSCHAR)
        return TRUE;
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
        if (CWnd* parent = GetParent())
            parent->SetFocus();
    return CComboBox::PreTranslateMessage(msg);
}

BOOL CCtrlComboBox::OnReflect(UINT code) {
    switch (code) {
        case CBN_SETFOCUS:
            m_focused = TRUE;
            DrawFrame(FE_RAISED);
            return TRUE;
        case CBN_KILLFOCUS:
            m_focused = FALSE;
            DrawFrame(FE_FLAT);
            // The parent is told before the flag is reset, so it gets the real value in lParam and
            // also from IsChanged during the call.
            if (CWnd* parent = GetParent())
                parent->SendMessage(WM_COMBO_EDITEND, reinterpret_cast<WPARAM>(GetSafeHwnd()),
                                    m_changed);
            // Read after the parent's handler, so a text the parent sets there becomes the new
            // point of comparison.
            m_committed = GetWindowText();
            m_changed = FALSE;
            return TRUE;
        case CBN_EDITUPDATE:
            if (m_autoComplete)
                AutoComplete();
            return TRUE;
        case CBN_DROPDOWN:
            OnDropDown();
            return TRUE;
        default:
            return FALSE;
    }
}

// Completes the typed text from the first item that begins with it and selects the added part, so
// that the next key replaces it. Typing "Lo" with "London" in the list shows "London" with "ndon"
// selected; with the caret after the "L" the caret stays at 1.
void CCtrlComboBox::AutoComplete() {
    const std::string typed = GetWindowText();
    // The comparison ignores case, so changing "abc" to "Abc" does not count as a change. Once
    // set, the flag holds until the focus leaves.
    if (QString::fromStdString(typed).compare(QString::fromStdString(m_committed),
                                              Qt::CaseInsensitive) != 0) {
        m_committed.clear();
        m_changed = TRUE;
    }
    // Taken before SelectString, which replaces the text and with it the selection. The low word
    // is the start, the high word the end.
    const DWORD sel = GetEditSel();
    const int start = LOWORD(sel), end = HIWORD(sel);
    // Without a match the typed text and caret are set back as they were.
    if (SelectString(-1, typed.c_str()) == CB_ERR) {
        SetWindowText(typed.c_str());
        SetEditSel(start, end);
        return;
    }
    // Overtype the completed part; a caret inside the typed text stays.
    if (end < int(typed.size()))
        SetEditSel(start, end);
    else
        SetEditSel(int(typed.size()), -1);
}

// Measured on each opening, so items added since the last one count. A widest text of 120 pixels,
// a scroll bar of 17 and a "0" of 7 give a width of 144.
void CCtrlComboBox::OnDropDown() {
    const QFontMetrics metrics(GetCombo()->font());
    int widest = 0;
    for (int i = 0; i < GetCount(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(GetLBText(i))));
    SetDroppedWidth(widest + GetSystemMetrics(SM_CXVSCROLL) + metrics.horizontalAdvance('0'));
}

// A single text becomes a list of one choice; null becomes an empty choice.
CCtrlComboInList::CCtrlComboInList(int item, int subItem, const char* text, int selection)
    : m_item(item), m_subItem(subItem), m_choices{text ? text : ""}, m_selection(selection) {}

CCtrlComboInList::CCtrlComboInList(int item, int subItem, std::vector<std::string> choices,
                                   int selection)
    : m_item(item), m_subItem(subItem), m_choices(std::move(choices)), m_selection(selection) {}

// When the window cannot be made, nothing here deletes the object and it stays with the caller.
BOOL CCtrlComboInList::Create(DWORD style, const RECT& rect, CWnd* list, UINT id) {
    if (!CCtrlComboBox::Create(style, rect, list, id))
        return FALSE;
    SetFont(list->GetFont());
    for (const std::string& c : m_choices)
        AddString(c.c_str());
    SetCurSel(m_selection);
    // The edit ends by losing the focus, so the combo has to have it first; it is taken once the
    // choices and the selection are in place.
    GetCombo()->setFocus();
    return TRUE;
}

BOOL CCtrlComboInList::OnComboKey(UINT key) {
    if (key != VK_ESCAPE && key != VK_RETURN)
        return CCtrlComboBox::OnComboKey(key);
    // Set before the focus moves, because the report sent on losing it reads this flag.
    if (key == VK_ESCAPE)
        m_escape = TRUE;
    if (CWnd* list = GetParent())
        list->SetFocus();
    return TRUE;
}

// The delayed call on close-up is tied to the widget, so Qt drops it when the widget is destroyed
// first. The first loss of focus is handled here alone and sends no WM_COMBO_EDITEND.
BOOL CCtrlComboInList::OnReflect(UINT code) {
    if (code == CBN_CLOSEUP) {
        // The list closes before the clicked or entered choice is taken:
        // the focus leaves (and the edit ends) once it is.
        QTimer::singleShot(0, GetWidget(), [this] {
            if (CWnd* list = GetParent())
                list->SetFocus();
        });
        return TRUE;
    }
    if (code == CBN_KILLFOCUS && !m_reported) {
        // Set before anything is sent, so a second loss of focus during the report or the closing
        // cannot report again.
        m_reported = true;
        CWnd* list = GetParent();
        if (list && list->GetParent()) {
            // The record points into this string, which lives until the end of the block: the
            // receiver must copy the text during the call.
            const std::string text = GetWindowText();
            NMLVDISPINFO info{};
            info.hdr = NMHDR{list->GetSafeHwnd(), GetDlgCtrlID(), LVN_ENDLABELEDIT};
            info.item.mask = LVIF_TEXT;
            info.item.iItem = m_item;
            info.item.iSubItem = m_subItem;
            info.item.pszText = m_escape ? nullptr : const_cast<char*>(text.c_str());
            info.item.cchTextMax = int(text.size());
            list->GetParent()->SendMessage(WM_NOTIFY, list->GetDlgCtrlID(),
                                           reinterpret_cast<LPARAM>(&info));
        }
        // Posted rather than sent, so the focus handling finishes before the close begins.
        PostMessage(WM_CLOSE);
        return TRUE;
    }
    return CCtrlComboBox::OnReflect(code);
}

// The deletion hangs on the application object, not on the widget, so it still runs if the widget
// goes first.
void CCtrlComboInList::OnClose() {
    // Deleted once the message that closed it has returned.
    QTimer::singleShot(0, qApp, [this] { delete this; });
}

BOOL CCtrlComboWithDisabled::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // The items are drawn here, grey when disabled.
    style = (style & ~CBS_OWNERDRAWVARIABLE) | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
    if (!CCtrlComboBox::Create(style, rect, parent, id))
        return FALSE;
    // Until this has run the id is 0, a value WindowProc refuses to match.
    m_selEndOk = RegisterWindowMessage("ComboSelEndOK");
    return TRUE;
}

// An index without a flag counts as enabled: with 5 items and 3 flags, items 3 and 4 are enabled.
BOOL CCtrlComboWithDisabled::IsItemEnabled(int index) const {
    if (index < 0 || index >= std::min(GetCount(), int(m_flags.size())))
        return TRUE;
    return m_flags[index] == 1;
}

void CCtrlComboWithDisabled::SetItemEnabled(int index, BOOL enabled) {
    if (index < 0)
        return;
    // Setting item 2 on an empty table gives 0, 0, 1: items 0 and 1 become disabled, while item 3
    // has no flag and stays enabled.
    if (index >= int(m_flags.size()))
        m_flags.resize(index + 1, 0);  // items below that were never set count as disabled
    m_flags[index] = enabled ? 1 : 0;
    ApplyFlags();
}

// Copies the flags into Qt's item model. It runs again on each opening and navigation key, because
// items added since the last time start out enabled there.
void CCtrlComboWithDisabled::ApplyFlags() {
    auto* model = qobject_cast<QStandardItemModel*>(GetCombo()->model());
    if (!model)
        return;
    for (int i = 0; i < GetCount(); ++i)
        if (QStandardItem* item = model->item(i))
            item->setEnabled(IsItemEnabled(i));  // the list refuses the mouse on them
}

void CCtrlComboWithDisabled::MeasureItem(MEASUREITEMSTRUCT*) {}

void CCtrlComboWithDisabled::DrawItem(DRAWITEMSTRUCT* item) {
    HDC dc = item->hDC;
    const RECT r = item->rcItem;
    const int index = int(item->itemID);
    const bool selected = item->itemState & ODS_SELECTED;
    RECT text{r.left + 2, r.top + 2, r.right, r.bottom};
    // The selection field: it shows the window's text, not an item's.
    if (index < 0) {
        FillSolidRect(dc, r, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        SetBkMode(dc, TRANSPARENT);
        const std::string shown = GetWindowText();
        DrawText(dc, shown.c_str(), int(shown.size()), &text, DT_SINGLELINE | DT_NOPREFIX);
    } else if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
        // A disabled item is never drawn highlighted, even when it is the selected one.
        const bool grey = !IsWindowEnabled() || !IsItemEnabled(index);
        const bool lit = selected && !grey;
        FillSolidRect(dc, r, GetSysColor(lit ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        SetTextColor(dc, grey  ? RGB(0x80, 0x80, 0x80)
                         : lit ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                               : GetSysColor(COLOR_WINDOWTEXT));
        SetBkMode(dc, TRANSPARENT);
        const std::string label = GetLBText(index);
        DrawText(dc, label.c_str(), int(label.size()), &text, DT_SINGLELINE | DT_NOPREFIX);
    }
    if (item->itemAction & ODA_FOCUS)
        DrawFocusRect(dc, &r);
}

// Finds the nearest enabled item in the key's direction, without wrapping round. With items 1 and
// 2 disabled, Down from 0 goes to 3. Home and Page Up take the first enabled item, End and Page
// Down the last. If there is none, or an arrow is pressed with nothing selected, the selection
// stays and the key is still consumed.
bool CCtrlComboWithDisabled::KeyboardMove(UINT key) {
    const int n = GetCount(), cur = GetCurSel();
    int to = CB_ERR;
    if (key == VK_HOME || key == VK_PRIOR) {
        for (int i = 0; i < n && to == CB_ERR; ++i)
            if (IsItemEnabled(i))
                to = i;
    } else if (key == VK_END || key == VK_NEXT) {
        for (int i = n - 1; i >= 0 && to == CB_ERR; --i)
            if (IsItemEnabled(i))
                to = i;
    } else if ((key == VK_DOWN || key == VK_RIGHT) && cur >= 0) {
        for (int i = cur + 1; i < n && to == CB_ERR; ++i)
            if (IsItemEnabled(i))
                to = i;
    } else if ((key == VK_UP || key == VK_LEFT) && cur >= 0) {
        for (int i = cur - 1; i >= 0 && to == CB_ERR; --i)
            if (IsItemEnabled(i))
                to = i;
    }
    if (to != CB_ERR)
        SetCurSel(to);
    return true;
}

BOOL CCtrlComboWithDisabled::OnComboKey(UINT key) {
    // The codes from VK_PRIOR to VK_DOWN are contiguous: the paging keys, End, Home and the four
    // arrows.
    if (key < VK_PRIOR || key > VK_DOWN)
        return FALSE;
    ApplyFlags();
    // Open or closed, the keys pass over disabled items; the move sends no
    // selection change.
    return KeyboardMove(key);
}

BOOL CCtrlComboWithDisabled::OnReflect(UINT code) {
    if (code == CBN_SELENDOK) {
        // The text of this moment is kept, and the check waits for a posted message that runs
        // after this notification has returned.
        m_savedText = GetWindowText();
        PostMessage(m_selEndOk, 0, 0);
        return TRUE;
    }
    if (code == CBN_DROPDOWN)
        ApplyFlags();
    return CCtrlComboBox::OnReflect(code);
}

// Looks the accepted choice up by its text. The parent gets CBN_SELCHANGE only for an enabled
// item; a disabled one, or a text not in the list, is dropped silently.
LRESULT CCtrlComboWithDisabled::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == m_selEndOk && m_selEndOk != 0) {
        const int found = FindStringExact(-1, GetWindowText().c_str());
        if (found != CB_ERR && IsItemEnabled(found)) {
            SetWindowText(m_savedText.c_str());
            if (CWnd* parent = GetParent())
                parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), CBN_SELCHANGE),
                                    reinterpret_cast<LPARAM>(GetSafeHwnd()));
        }
        return 0;
    }
    return CCtrlComboBox::WindowProc(msg, wParam, lParam);
}
