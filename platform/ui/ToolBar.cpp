/*
 * Lays out, paints and runs a bar of image buttons whose clicks go to the owner window as
 * WM_COMMAND. Layout stores a rectangle in each button, and painting, hit testing and the size
 * queries read those rectangles, so it has to run after a change that moves buttons. The mouse
 * handlers share two indexes, m_hot and m_pressed, which go back to -1 when buttons are added or
 * removed. CToolBar adds loading from a resource, a border line and a pass on WM_IDLEUPDATECMDUI
 * that lets command handlers enable and check the buttons.
 */
#include "platform/ui/ToolBar.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <QCursor>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

#include "platform/mfc/CmdTarget.h"
#include "platform/ui/Button.h"
#include "platform/ui/SysColor.h"
#include "resources/BitmapFile.h"
#include "resources/Bitmaps.h"
#include "resources/RawResource.h"

namespace {

// ButtonWidth adds this, while OnPaint and OnLButtonDown take it off the right edge again; all
// three must use the same figure or clicks miss the drawn arrow.
constexpr int kArrowWidth = 14;
constexpr int kDefaultSeparator = 8;

}  // namespace

CToolBarCtrl::CToolBarCtrl() = default;

// The timer has no Qt parent and its handler captures this, so it must die with the bar. Of the
// image lists only the greyed copy is destroyed here; those passed to the Set...ImageList methods
// are not.
CToolBarCtrl::~CToolBarCtrl() {
    delete m_tipTimer;
    if (m_greyed)
        ImageList_Destroy(m_greyed);
}

// Builds the disabled look from the normal list and keeps it for later paints. The copy is made
// again when the normal list's handle or its image count differs from what it was made from. Null
// when there is no normal list.
HIMAGELIST CToolBarCtrl::GreyedImages() {
    HIMAGELIST from = m_images[0];
    if (!from)
        return nullptr;
    const int count = ImageList_GetImageCount(from);
    if (m_greyed && m_greyedFrom == from && m_greyedCount == count)
        return m_greyed;
    if (m_greyed)
        ImageList_Destroy(m_greyed);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(from, &cx, &cy);
    m_greyed = ImageList_Create(cx, cy, ILC_COLOR32 | ILC_MASK, 0, 1);
    for (int k = 0; k < count; ++k) {
        // ARGB32 has 32-bit pixels with colours not multiplied by alpha, so the scan line can be
        // read and written as QRgb directly.
        QImage image = ImageList_GetImage(from, k).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int grey = qGray(line[x]);
                // Moves the grey halfway to white: 0 becomes 127, 128 becomes 191 and 255 stays.
                // Alpha is kept, so soft edges stay soft.
                const int light = grey + (255 - grey) / 2;
                line[x] = qAlpha(line[x]) ? qRgba(light, light, light, qAlpha(line[x])) : 0;
            }
        }
        ImageList_AddImage(m_greyed, image);
    }
    m_greyedFrom = from;
    m_greyedCount = count;
    return m_greyed;
}

BOOL CToolBarCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("", style, rect, parent, id);
}

int CToolBarCtrl::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    // Without tracking, Qt reports moves only while a button is held, and neither the hot button
    // nor the tips would work.
    if (QWidget* w = GetWidget())
        w->setMouseTracking(true);
    return 0;
}

// Lays out again because TBSTYLE_EX_DRAWDDARROWS changes the width of drop-down buttons.
DWORD CToolBarCtrl::SetExtendedStyle(DWORD exStyle) {
    const DWORD old = m_tbExStyle;
    m_tbExStyle = exStyle;
    Layout();
    return old;
}

// Returns the list used before, which the bar no longer refers to. The image size is taken from
// the new list, but the button size is left alone; a null list leaves both as they were.
HIMAGELIST CToolBarCtrl::SetImageList(HIMAGELIST list) {
    std::swap(m_images[0], list);
    if (m_images[0])
        ImageList_GetIconSize(m_images[0], &m_bitmapSize.cx, &m_bitmapSize.cy);
    Invalidate();
    return list;
}

HIMAGELIST CToolBarCtrl::SetHotImageList(HIMAGELIST list) {
    std::swap(m_images[1], list);
    Invalidate();
    return list;
}

HIMAGELIST CToolBarCtrl::SetDisabledImageList(HIMAGELIST list) {
    std::swap(m_images[2], list);
    Invalidate();
    return list;
}

BOOL CToolBarCtrl::SetButtonSize(SIZE size) {
    if (size.cx <= 0 || size.cy <= 0)
        return FALSE;
    m_buttonSize = size;
    Layout();
    return TRUE;
}

BOOL CToolBarCtrl::SetBitmapSize(SIZE size) {
    if (size.cx <= 0 || size.cy <= 0)
        return FALSE;
    m_bitmapSize = size;
    // Buttons grow to leave room around the image but never shrink: a 16 by 15 image needs at
    // least 23 by 21, so 20 by 20 buttons become 23 by 21 and 24 by 22 ones stay.
    m_buttonSize =
        SIZE{std::max(m_buttonSize.cx, size.cx + 7), std::max(m_buttonSize.cy, size.cy + 6)};
    Layout();
    return TRUE;
}

BOOL CToolBarCtrl::AddButtons(int count, const TBBUTTON* buttons) {
    for (int k = 0; k < count; ++k)
        if (!InsertButton(GetButtonCount(), &buttons[k]))
            return FALSE;
    return TRUE;
}

// An index equal to the button count appends. The later buttons shift, so the hot and pressed
// indexes are dropped rather than adjusted.
BOOL CToolBarCtrl::InsertButton(int index, const TBBUTTON* button) {
    if (!button || index < 0 || index > GetButtonCount())
        return FALSE;
    Button b{*button, {}, {}};
    // Both -1 and 0 mean no text; any other value is taken as a pointer to a zero-terminated
    // string.
    if (button->iString != -1 && button->iString != 0)
        b.text = reinterpret_cast<const char*>(button->iString);
    // The text now lives in the button's own string, so the caller's pointer is not kept;
    // GetButton makes a new one from the copy.
    b.b.iString = -1;
    m_buttons.insert(m_buttons.begin() + index, b);
    m_hot = m_pressed = -1;
    Layout();
    return TRUE;
}

BOOL CToolBarCtrl::DeleteButton(int index) {
    if (index < 0 || index >= GetButtonCount())
        return FALSE;
    m_buttons.erase(m_buttons.begin() + index);
    m_hot = m_pressed = -1;
    Layout();
    return TRUE;
}

BOOL CToolBarCtrl::GetButton(int index, TBBUTTON* button) const {
    if (!button || index < 0 || index >= GetButtonCount())
        return FALSE;
    *button = m_buttons[std::size_t(index)].b;
    const std::string& text = m_buttons[std::size_t(index)].text;
    // This points into the bar's own string, so the caller must not keep it past a change to the
    // buttons or to this text.
    button->iString = text.empty() ? -1 : reinterpret_cast<INT_PTR>(text.c_str());
    return TRUE;
}

std::string CToolBarCtrl::GetButtonText(int index) const {
    if (index < 0 || index >= GetButtonCount())
        return {};
    return m_buttons[std::size_t(index)].text;
}

// Finds the first button with the command, so when two buttons share an id, the methods that take
// an id reach only the first. Separators made by SetButtons have id 0.
int CToolBarCtrl::CommandToIndex(UINT id) const {
    for (std::size_t k = 0; k < m_buttons.size(); ++k)
        if (UINT(m_buttons[k].b.idCommand) == id)
            return int(k);
    return -1;
}

BOOL CToolBarCtrl::GetItemRect(int index, RECT* rect) const {
    if (!rect || index < 0 || index >= GetButtonCount())
        return FALSE;
    const Button& b = m_buttons[std::size_t(index)];
    if (b.b.fsState & TBSTATE_HIDDEN)
        return FALSE;
    *rect = b.rect;
    return TRUE;
}

// Separators are found too, and callers sort them out. PtInRect leaves out the right and bottom
// edges, so a point on the border of two neighbours belongs to the right-hand or lower one.
int CToolBarCtrl::HitTest(POINT point) const {
    for (std::size_t k = 0; k < m_buttons.size(); ++k)
        if (!(m_buttons[k].b.fsState & TBSTATE_HIDDEN) && PtInRect(m_buttons[k].rect, point))
            return int(k);
    return -1;
}

// Replaces the whole state byte; callers that want to change one bit start from GetState, as
// EnableButton and its siblings do. An unchanged state returns before any redraw, which keeps
// repeated idle updates from repainting the bar.
BOOL CToolBarCtrl::SetState(UINT id, UINT state) {
    const int k = CommandToIndex(id);
    if (k < 0)
        return FALSE;
    BYTE& s = m_buttons[std::size_t(k)].b.fsState;
    if (s == BYTE(state))
        return TRUE;
    // The exclusive or leaves the bits that differ. Only hiding and wrapping move other buttons;
    // for the rest, redrawing this one button is enough.
    const bool relayout = ((s ^ BYTE(state)) & (TBSTATE_HIDDEN | TBSTATE_WRAP)) != 0;
    s = BYTE(state);
    if (relayout)
        Layout();
    else
        InvalidateRect(&m_buttons[std::size_t(k)].rect, TRUE);
    return TRUE;
}

int CToolBarCtrl::GetState(UINT id) const {
    const int k = CommandToIndex(id);
    return k < 0 ? -1 : m_buttons[std::size_t(k)].b.fsState;
}

namespace {

UINT WithBit(int state, BYTE bit, BOOL on) {
    return on ? UINT(state) | bit : UINT(state) & ~UINT(bit);
}

}  // namespace

// GetState gives -1 for an unknown command, so the sign is tested before any bit is touched. The
// three setters below work the same way.
BOOL CToolBarCtrl::EnableButton(UINT id, BOOL enable) {
    const int s = GetState(id);
    return s >= 0 && SetState(id, WithBit(s, TBSTATE_ENABLED, enable));
}
BOOL CToolBarCtrl::CheckButton(UINT id, BOOL check) {
    const int s = GetState(id);
    return s >= 0 && SetState(id, WithBit(s, TBSTATE_CHECKED, check));
}
BOOL CToolBarCtrl::PressButton(UINT id, BOOL press) {
    const int s = GetState(id);
    return s >= 0 && SetState(id, WithBit(s, TBSTATE_PRESSED, press));
}
BOOL CToolBarCtrl::HideButton(UINT id, BOOL hide) {
    const int s = GetState(id);
    return s >= 0 && SetState(id, WithBit(s, TBSTATE_HIDDEN, hide));
}
BOOL CToolBarCtrl::IsButtonEnabled(UINT id) const {
    const int s = GetState(id);
    return s >= 0 && (s & TBSTATE_ENABLED);
}
BOOL CToolBarCtrl::IsButtonChecked(UINT id) const {
    const int s = GetState(id);
    return s >= 0 && (s & TBSTATE_CHECKED);
}
BOOL CToolBarCtrl::IsButtonHidden(UINT id) const {
    const int s = GetState(id);
    return s >= 0 && (s & TBSTATE_HIDDEN);
}

// A drop-down button without the extended style has no arrow part and behaves as a plain button
// that sends its command.
bool CToolBarCtrl::HasArrow(const Button& button) const {
    return (button.b.fsStyle & TBSTYLE_DROPDOWN) && (m_tbExStyle & TBSTYLE_EX_DRAWDDARROWS);
}

// A separator has no image, so its iBitmap holds its width in pixels instead; 0 or less gives the
// default of 8.
int CToolBarCtrl::ButtonWidth(const Button& button) const {
    if (IsSeparator(button))
        return button.b.iBitmap > 0 ? button.b.iBitmap : kDefaultSeparator;
    return m_buttonSize.cx + (HasArrow(button) ? kArrowWidth : 0);
}

// Must follow any change to the button list, the button size, or the hidden or wrap bits, as
// nothing else updates the rectangles.
void CToolBarCtrl::Layout() {
    // Rows break only after a button marked TBSTATE_WRAP (SetRows marks them).
    const POINT origin = ButtonOrigin();
    int x = origin.x, y = origin.y;
    for (Button& b : m_buttons) {
        if (b.b.fsState & TBSTATE_HIDDEN) {
            // A hidden button takes no room and gets an empty rectangle where the next one starts.
            // Its own wrap bit is passed over, so it cannot break the row.
            b.rect = RECT{x, y, x, y};
            continue;
        }
        const int w = ButtonWidth(b);
        b.rect = RECT{x, y, x + w, y + m_buttonSize.cy};
        x += w;
        if (b.b.fsState & TBSTATE_WRAP) {
            x = origin.x;
            y += m_buttonSize.cy;
        }
    }
    Invalidate();
}

// Measures the rectangles of the last Layout, without the origin margin. With no visible buttons
// the size is 0 by 0.
BOOL CToolBarCtrl::GetMaxSize(SIZE* size) const {
    if (!size)
        return FALSE;
    const POINT origin = ButtonOrigin();
    int right = origin.x, bottom = origin.y;
    for (const Button& b : m_buttons) {
        if (b.b.fsState & TBSTATE_HIDDEN)
            continue;
        right = std::max(right, int(b.rect.right));
        bottom = std::max(bottom, int(b.rect.bottom));
    }
    *size = SIZE{right - origin.x, bottom - origin.y};
    return TRUE;
}

// Spreads the visible buttons, separators included, over at most the given number of rows. Old
// wrap marks are cleared first, on hidden buttons too. The pointers in shown stay good because the
// button list itself is not resized here.
void CToolBarCtrl::SetRows(int rows, BOOL /*larger*/, RECT* rect) {
    std::vector<Button*> shown;
    for (Button& b : m_buttons) {
        b.b.fsState &= ~TBSTATE_WRAP;
        if (!(b.b.fsState & TBSTATE_HIDDEN))
            shown.push_back(&b);
    }
    // The upper bound is kept at 1 or more so that clamp gets a valid range even when nothing is
    // visible.
    rows = std::clamp(rows, 1, std::max(1, int(shown.size())));
    // Rounds up: 10 buttons in 3 rows gives 4 per row, split 4, 4 and 2. The result can have fewer
    // rows than asked: 5 buttons in 4 rows gives 2 per row, so 3 rows.
    const int perRow = (int(shown.size()) + rows - 1) / rows;
    // Stops before the last button, since a wrap after it would only start an empty row.
    for (std::size_t k = 0; k + 1 < shown.size(); ++k)
        if (perRow > 0 && (int(k) + 1) % perRow == 0)
            shown[k]->b.fsState |= TBSTATE_WRAP;
    Layout();
    if (rect) {
        *rect = RECT{0, 0, 0, 0};
        // The first rectangle is the starting value; joining onto the zero rectangle would stretch
        // the result to the client's corner.
        bool first = true;
        for (const Button* b : shown) {
            if (first) {
                *rect = b->rect;
                first = false;
                continue;
            }
            rect->left = std::min(rect->left, b->rect.left);
            rect->top = std::min(rect->top, b->rect.top);
            rect->right = std::max(rect->right, b->rect.right);
            rect->bottom = std::max(rect->bottom, b->rect.bottom);
        }
    }
}

// Counts changes of the top edge from one visible button to the next, so it reflects the last
// Layout. An empty bar counts as one row.
int CToolBarCtrl::GetRows() const {
    int rows = 0;
    int lastTop = -1;
    for (const Button& b : m_buttons)
        if (!(b.b.fsState & TBSTATE_HIDDEN) && b.rect.top != lastTop) {
            lastTop = b.rect.top;
            ++rows;
        }
    return std::max(rows, 1);
}

// Resizes the bar in place to fit its rows. With CCS_TOP it takes the parent's full client width,
// otherwise the width of its contents with the origin margin on both sides.
void CToolBarCtrl::AutoSize() {
    SIZE size{};
    GetMaxSize(&size);
    const POINT origin = ButtonOrigin();
    int width = size.cx + 2 * origin.x;
    if ((GetStyle() & CCS_TOP) && GetParent()) {
        RECT client{};
        GetParent()->GetClientRect(&client);
        width = client.right - client.left;
    }
    RECT now{};
    GetWindowRect(&now);
    POINT at{now.left, now.top};
    // GetWindowRect gives screen coordinates, while MoveWindow places a child in its parent's, so
    // the corner is converted to keep the bar where it is.
    if (GetParent())
        GetParent()->ScreenToClient(&at);
    MoveWindow(at.x, at.y, width, size.cy + 2 * origin.y, TRUE);
}

void CToolBarCtrl::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // The buttons keep their places, but the border line follows the bottom edge, so the whole bar
    // is redrawn.
    Invalidate();
}

BOOL CToolBarCtrl::OnEraseBkgnd(HDC dc) {
    RECT client{};
    GetClientRect(&client);
    FillSolidRect(dc, client, GetSysColor(COLOR_BTNFACE));
    return TRUE;
}

void CToolBarCtrl::OnPaint() {
    CPaintDC dc(this);
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    for (std::size_t k = 0; k < m_buttons.size(); ++k) {
        const Button& b = m_buttons[k];
        if (b.b.fsState & TBSTATE_HIDDEN)
            continue;
        const RECT& r = b.rect;
        if (IsSeparator(b)) {
            // An etched line down the middle, as flat bars show it; not under
            // a window the separator holds a place for (a label draws no ground).
            const int x = (r.left + r.right) / 2 - 1;
            bool holds = false;
            for (const CWnd* child : GetChildren()) {
                RECT c{};
                if (!child->IsWindowVisible())
                    continue;
                child->GetWindowRect(&c);
                ScreenToClient(&c);
                // True when a visible child covers either column of the line, x or x + 1,
                // somewhere along the separator's height.
                holds = holds ||
                        (c.left <= x + 1 && c.right > x && c.top < r.bottom && c.bottom > r.top);
            }
            // A separator 8 wide starting at 46 has its dark column at 49 and its light one at 50.
            // Below 4 pixels there is no room, and the gap stays bare.
            if (r.right - r.left >= 4 && !holds) {
                FillSolidRect(dc, RECT{x, r.top + 2, x + 1, r.bottom - 2}, shadow);
                FillSolidRect(dc, RECT{x + 1, r.top + 2, x + 2, r.bottom - 2}, light);
            }
            continue;
        }
        const bool enabled = (b.b.fsState & TBSTATE_ENABLED) != 0;
        // A disabled button never looks pressed, even with TBSTATE_PRESSED set. The mouse press is
        // held in m_pressed and not in the state, so a state set meanwhile does not lift the
        // button.
        const bool down = enabled && ((b.b.fsState & TBSTATE_PRESSED) || int(k) == m_pressed);
        const bool checked = (b.b.fsState & TBSTATE_CHECKED) != 0;
        const bool hot = enabled && int(k) == m_hot;
        if (checked && !down)
            FillSolidRect(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1},
                          GetSysColor(COLOR_3DLIGHT));
        // Dark above and light below looks sunken; the swapped order for a hot button looks
        // raised.
        if (down || checked)
            Draw3dRect(dc, r, shadow, light);
        else if (hot)
            Draw3dRect(dc, r, light, shadow);
        // The image is centred in the part left of the arrow: a face 23 wide with a 16 wide image
        // leaves 3 pixels on its left.
        const int face = r.right - r.left - (HasArrow(b) ? kArrowWidth : 0);
        int x = r.left + (face - m_bitmapSize.cx) / 2;
        int y = r.top + (r.bottom - r.top - m_bitmapSize.cy) / 2;
        if (down) {
            ++x;
            ++y;
        }
        HIMAGELIST list = m_images[0];
        // The greyed copy is built only when a disabled button is painted and no disabled list was
        // given. A hot button without a hot list keeps the normal image.
        if (!enabled)
            list = m_images[2] ? m_images[2] : GreyedImages();
        else if (hot && m_images[1])
            list = m_images[1];
        if (list)
            ImageList_Draw(list, b.b.iBitmap, dc, x, y, ILD_NORMAL);
        if (HasArrow(b)) {
            // The arrow part: its own frame when hot, a small triangle.
            const int ax = r.right - kArrowWidth;
            if (hot || down)
                FillSolidRect(dc, RECT{ax, r.top + 2, ax + 1, r.bottom - 2}, shadow);
            const COLORREF ink = enabled ? GetSysColor(COLOR_BTNTEXT) : shadow;
            const int cx = ax + kArrowWidth / 2, cy = (r.top + r.bottom) / 2;
            // Three rows of 5, 3 and 1 pixels, each one shorter at both ends, make a triangle
            // pointing down.
            for (int row = 0; row < 3; ++row)
                FillSolidRect(dc, RECT{cx - 3 + row, cy - 1 + row, cx + 2 - row, cy + row}, ink);
        }
    }
    DrawFrame(dc);
}

void CToolBarCtrl::SendCommand(const Button& button) {
    CWnd* owner = GetOwner();
    if (owner)
        owner->SendMessage(WM_COMMAND, MAKEWPARAM(button.b.idCommand, BN_CLICKED),
                           reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

// Fills in the common header and returns the owner's answer, or 0 without an owner. The structure
// passed in must begin with an NMHDR.
LRESULT CToolBarCtrl::Notify(UINT code, void* header) {
    auto* h = static_cast<NMHDR*>(header);
    h->hwndFrom = GetSafeHwnd();
    // For a tip the caller has already put the button's command in idFrom, and the bar's own id
    // must not overwrite it.
    if (code != TTN_NEEDTEXT)
        h->idFrom = GetDlgCtrlID();
    h->code = code;
    CWnd* owner = GetOwner();
    return owner ? owner->SendMessage(WM_NOTIFY, h->idFrom, reinterpret_cast<LPARAM>(h)) : 0;
}

// NM_CLICK goes out for every press, with item -1 when no button is under the pointer. A press on
// a button then only arms it; the command waits for OnLButtonUp.
void CToolBarCtrl::OnLButtonDown(UINT flags, POINT point) {
    const int k = HitTest(point);
    NMMOUSE click{};
    click.dwItemSpec = k >= 0 ? DWORD_PTR(m_buttons[std::size_t(k)].b.idCommand) : DWORD_PTR(-1);
    click.pt = point;
    Notify(NM_CLICK, &click);
    // The count is tested again because the owner may have removed buttons while handling
    // NM_CLICK.
    if (k < 0 || k >= GetButtonCount()) {
        CWnd::OnLButtonDown(flags, point);
        return;
    }
    const Button& b = m_buttons[std::size_t(k)];
    if (IsSeparator(b) || !(b.b.fsState & TBSTATE_ENABLED))
        return;
    if (QToolTip::isVisible())
        QToolTip::hideText();
    // The arrow acts on the press itself: the owner gets TBN_DROPDOWN, and no button is armed, so
    // no command follows on release. On a 37 wide button this part starts 23 pixels in.
    if (HasArrow(b) && point.x >= b.rect.right - kArrowWidth) {
        NMTOOLBAR drop{};
        drop.iItem = b.b.idCommand;
        drop.tbButton = b.b;
        drop.rcButton = b.rect;
        Notify(TBN_DROPDOWN, &drop);
        return;
    }
    m_pressed = k;
    // With the capture, the release arrives here even when the pointer has left the bar.
    SetCapture();
    InvalidateRect(&b.rect, TRUE);
}

void CToolBarCtrl::OnLButtonUp(UINT flags, POINT point) {
    if (m_pressed < 0) {
        CWnd::OnLButtonUp(flags, point);
        return;
    }
    const int k = m_pressed;
    // Cleared before the capture is released, so that OnCaptureChanged finds no press left to
    // cancel.
    m_pressed = -1;
    if (GetCapture() == this)
        ReleaseCapture();
    if (k >= GetButtonCount())
        return;
    Button& b = m_buttons[std::size_t(k)];
    InvalidateRect(&b.rect, TRUE);
    // Letting go anywhere but on the same button cancels the click.
    if (HitTest(point) != k)
        return;
    // The style is compared with the whole mask because it combines several bits; a plain check
    // button has only some of them and is handled further down.
    if ((b.b.fsStyle & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP) {
        // A check group: the button pressed is the one checked among its
        // neighbours of the same group.
        int first = k, last = k;
        while (first > 0 && (m_buttons[std::size_t(first - 1)].b.fsStyle & TBSTYLE_CHECKGROUP) ==
                                TBSTYLE_CHECKGROUP)
            --first;
        while (last + 1 < GetButtonCount() && (m_buttons[std::size_t(last + 1)].b.fsStyle &
                                               TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP)
            ++last;
        // The group is the unbroken run of such buttons around k, so a separator or another kind
        // of button ends it. Pressing the checked one leaves it checked.
        for (int j = first; j <= last; ++j)
            m_buttons[std::size_t(j)].b.fsState &= ~TBSTATE_CHECKED;
        b.b.fsState |= TBSTATE_CHECKED;
        Invalidate();
    } else if (b.b.fsStyle & TBSTYLE_CHECK) {
        b.b.fsState ^= TBSTATE_CHECKED;
    }
    // Sent after the check mark has changed, so a handler sees the new state. It must stay last:
    // the handler may change the button list, after which b is no longer valid.
    SendCommand(b);
}

// Losing the capture to another window drops the press without sending a command.
void CToolBarCtrl::OnCaptureChanged(CWnd* newCapture) {
    if (newCapture != this && m_pressed >= 0) {
        m_pressed = -1;
        Invalidate();
    }
    CWnd::OnCaptureChanged(newCapture);
}

// The index must be valid or -1. The old and new buttons are both redrawn, and the owner is told
// with command 0 standing for no button; its answer is not used.
void CToolBarCtrl::SetHot(int index) {
    if (index == m_hot)
        return;
    NMTBHOTITEM change{};
    change.idOld = m_hot >= 0 ? m_buttons[std::size_t(m_hot)].b.idCommand : 0;
    change.idNew = index >= 0 ? m_buttons[std::size_t(index)].b.idCommand : 0;
    if (m_hot >= 0)
        InvalidateRect(&m_buttons[std::size_t(m_hot)].rect, TRUE);
    m_hot = index;
    if (m_hot >= 0)
        InvalidateRect(&m_buttons[std::size_t(m_hot)].rect, TRUE);
    Notify(TBN_HOTITEMCHANGE, &change);
}

void CToolBarCtrl::OnMouseMove(UINT flags, POINT point) {
    int k = HitTest(point);
    if (k >= 0 && IsSeparator(m_buttons[std::size_t(k)]))
        k = -1;
    if (k >= 0)
        TrackMouseEvent(TME_LEAVE);
    SetHot(k);
    // The wait starts over only when the pointer reaches another button, so small moves within one
    // do not put the tip off. The timer is made on first use and fires once, after 500
    // milliseconds.
    if ((GetStyle() & TBSTYLE_TOOLTIPS) && k != m_tipButton) {
        m_tipButton = k;
        if (QToolTip::isVisible())
            QToolTip::hideText();
        if (!m_tipTimer) {
            m_tipTimer = new QTimer;
            m_tipTimer->setSingleShot(true);
            QObject::connect(m_tipTimer, &QTimer::timeout, [this] { ShowTip(); });
        }
        if (k >= 0)
            m_tipTimer->start(500);
        else
            m_tipTimer->stop();
    }
    CWnd::OnMouseMove(flags, point);
}

void CToolBarCtrl::OnMouseLeave() {
    // While a button is held down it stays hot, even with the pointer outside.
    if (m_pressed < 0)
        SetHot(-1);
    // Forgetting the button lets a return to the same one start the wait afresh.
    m_tipButton = -1;
    if (m_tipTimer)
        m_tipTimer->stop();
    CWnd::OnMouseLeave();
}

void CToolBarCtrl::ShowTip() {
    // The buttons may have changed while the timer ran, so the index is checked again.
    if (m_tipButton < 0 || m_tipButton >= GetButtonCount() || !GetWidget())
        return;
    const Button& b = m_buttons[std::size_t(m_tipButton)];
    NMTTDISPINFO info{};
    info.hdr.idFrom = UINT_PTR(b.b.idCommand);
    // The owner can write into szText or point lpszText at its own string. The buffer starts
    // zeroed, so without an answer the text is empty and no tip appears.
    info.lpszText = info.szText;
    Notify(TTN_NEEDTEXT, &info);
    const char* text = info.lpszText ? info.lpszText : "";
    if (*text)
        QToolTip::showText(QCursor::pos(), QString::fromUtf8(text), GetWidget());
}

// CToolBar

CToolBar::CToolBar() = default;

CToolBar::~CToolBar() {
    // Only a list made by LoadToolBar is owned.
    if (m_ownImages)
        ImageList_Destroy(m_ownImages);
}

BOOL CToolBar::CreateEx(CWnd* parent, DWORD ctrlStyle, DWORD style, RECT borders, UINT id) {
    m_borders = borders;
    m_barStyle = style & 0xFFFF;
    // The control-bar bits share numbers with window bits of the control:
    // keep only the window's own and the tool bar's styles.
    const DWORD window = (style & 0xFFFF0000u) | ctrlStyle |
                         ((style & CBRS_TOOLTIPS) ? TBSTYLE_TOOLTIPS : 0) |
                         ((style & CBRS_ALIGN_TOP) ? CCS_TOP : 0);
    if (!Create(window, RECT{0, 0, 0, 0}, parent, id))
        return FALSE;
    // Measured after Create, because the stretch to the parent's width needs the parent to be set.
    SIZE size = CalcFixedLayout(TRUE, TRUE);
    MoveWindow(0, 0, size.cx, size.cy, FALSE);
    return TRUE;
}

// Reads 16-bit words, low byte first: a version that must be 1, the image width and height, a
// count, then that many command ids from byte 8. Returns FALSE before touching the bar if the data
// is short or the sizes are zero; 3 ids, for example, need 14 bytes. A missing bitmap is not a
// failure.
BOOL CToolBar::LoadToolBar(UINT id) {
    std::string bytes;
    if (!pixvane::res::LoadRawResource("TOOLBAR", id, bytes) || bytes.size() < 8)
        return FALSE;
    auto word = [&](std::size_t at) {
        // Going through uint8_t stops bytes of 128 and above from being sign-extended where char
        // is signed.
        return UINT(std::uint8_t(bytes[at]) | (std::uint8_t(bytes[at + 1]) << 8));
    };
    const std::size_t count = word(6);
    if (word(0) != 1 || 8 + 2 * count > bytes.size())
        return FALSE;
    const SIZE image{LONG(word(2)), LONG(word(4))};
    if (image.cx <= 0 || image.cy <= 0)
        return FALSE;
    std::vector<UINT> ids;
    for (std::size_t k = 0; k < count; ++k)
        ids.push_back(word(8 + 2 * k));
    // A 16 by 15 image gets a 23 by 22 button.
    SetSizes(SIZE{image.cx + 7, image.cy + 7}, image);
    if (!SetButtons(ids.data(), int(ids.size())))
        return FALSE;
    // The bitmap of the same number, when there is one, is the normal list.
    pixvane::res::Bitmap picture;
    if (pixvane::res::LoadBitmapResource(id, picture) && picture.width > 0) {
        HIMAGELIST list = ImageList_Create(image.cx, image.cy, ILC_COLOR32 | ILC_MASK, 0, 1);
        BITMAPINFO info{};
        info.bmiHeader =
            BITMAPINFOHEADER{40, picture.width, picture.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap && bits) {
            std::memcpy(bits, picture.pixels.data(), picture.pixels.size() * 4);
            // Light grey, 192 in all three channels, becomes transparent.
            ImageList_AddMasked(list, bitmap, 0xC0C0C0);
        }
        // The image list holds its own copy of the pixels, so the bitmap can go.
        if (bitmap)
            DeleteObject(bitmap);
        if (m_ownImages)
            ImageList_Destroy(m_ownImages);
        m_ownImages = list;
        SetImageList(list);
    }
    return TRUE;
}

// Replaces all buttons; id 0 makes a separator. Images are numbered over real buttons only, so ids
// 10, 0, 11 get image 0, none and image 1. Texts set earlier are lost.
BOOL CToolBar::SetButtons(const UINT* ids, int count) {
    m_buttons.clear();
    int image = 0;
    for (int k = 0; k < count; ++k) {
        Button b{};
        b.b.idCommand = int(ids[k]);
        b.b.iString = -1;
        if (ids[k] == 0) {
            b.b.fsStyle = TBSTYLE_SEP;
        } else {
            b.b.fsState = TBSTATE_ENABLED;
            b.b.iBitmap = image++;
        }
        m_buttons.push_back(b);
    }
    m_hot = m_pressed = -1;
    Layout();
    return TRUE;
}

// Takes both sizes as given, without the checks and the growing that SetBitmapSize does.
void CToolBar::SetSizes(SIZE button, SIZE image) {
    m_bitmapSize = image;
    m_buttonSize = button;
    Layout();
}

// An index out of range gives 0, the same answer as a separator made by SetButtons.
UINT CToolBar::GetItemID(int index) const {
    if (index < 0 || index >= GetButtonCount())
        return 0;
    return UINT(m_buttons[std::size_t(index)].b.idCommand);
}

void CToolBar::GetButtonInfo(int index, UINT& id, UINT& style, int& image) const {
    id = 0;
    style = 0;
    image = 0;
    if (index < 0 || index >= GetButtonCount())
        return;
    const TBBUTTON& b = m_buttons[std::size_t(index)].b;
    id = UINT(b.idCommand);
    style = GetButtonStyle(index);
    image = b.iBitmap;
}

void CToolBar::SetButtonInfo(int index, UINT id, UINT style, int image) {
    if (index < 0 || index >= GetButtonCount())
        return;
    TBBUTTON& b = m_buttons[std::size_t(index)].b;
    b.idCommand = int(id);
    b.iBitmap = image;
    SetButtonStyle(index, style);
    // The style or a separator's width may have changed, and SetButtonStyle only redraws.
    Layout();
}

// Packs the style into the low byte and the state into the next one. Enabled is turned round into
// TBBS_DISABLED, so a plain enabled button gives just its style.
UINT CToolBar::GetButtonStyle(int index) const {
    if (index < 0 || index >= GetButtonCount())
        return 0;
    const TBBUTTON& b = m_buttons[std::size_t(index)].b;
    UINT style = b.fsStyle | (UINT(b.fsState & ~TBSTATE_ENABLED) << 8);
    if (!(b.fsState & TBSTATE_ENABLED))
        style |= TBBS_DISABLED;
    return style;
}

// Unpacks what GetButtonStyle packs and replaces the whole state, so bits left out of the style
// are cleared. A separator is never left enabled.
void CToolBar::SetButtonStyle(int index, UINT style) {
    if (index < 0 || index >= GetButtonCount())
        return;
    TBBUTTON& b = m_buttons[std::size_t(index)].b;
    b.fsStyle = BYTE(style);
    b.fsState = BYTE((style >> 8) & ~UINT(TBSTATE_ENABLED));
    if (!(style & TBBS_DISABLED))
        b.fsState |= TBSTATE_ENABLED;
    if (b.fsStyle & TBSTYLE_SEP)
        b.fsState &= ~TBSTATE_ENABLED;
    Invalidate();
}

// The text is kept for GetButton and GetButtonText; OnPaint does not draw it, so no redraw is
// needed.
void CToolBar::SetButtonText(int index, const char* text) {
    if (index >= 0 && index < GetButtonCount())
        m_buttons[std::size_t(index)].text = text ? text : "";
}

// Adds the borders to the size of the laid-out buttons. Contents of 69 by 22 with borders of 1 all
// round and a bottom line give 71 by 26; stretching can then widen this to the parent's client
// width but never narrows it.
SIZE CToolBar::CalcFixedLayout(BOOL stretch, BOOL /*horizontal*/) {
    SIZE size{};
    GetMaxSize(&size);
    // A bar without visible buttons still keeps the height of one row.
    if (size.cy == 0)
        size.cy = m_buttonSize.cy;
    size.cx += m_borders.left + m_borders.right;
    size.cy += m_borders.top + m_borders.bottom;
    if (m_barStyle & CBRS_BORDER_BOTTOM)
        size.cy += 2;
    if (stretch && GetParent()) {
        RECT client{};
        GetParent()->GetClientRect(&client);
        size.cx = std::max<LONG>(size.cx, client.right - client.left);
    }
    return size;
}

namespace {

// A tool button's state as CCmdUI sets it.
class CToolCmdUI : public CCmdUI {
public:
    // The overrides find the button by m_nID, so that must be set before each DoUpdate.
    explicit CToolCmdUI(CToolBar* bar) : m_bar(bar) {}
    void Enable(BOOL on) override {
        CCmdUI::Enable(on);
        m_bar->EnableButton(m_nID, on);
    }
    void SetCheck(int check) override {
        CCmdUI::SetCheck(check);
        // A tool button has two looks here, so any value but 0, the undetermined one included,
        // shows as checked.
        m_bar->CheckButton(m_nID, check != 0);
    }
    // Text set by a command's handler is ignored, so it cannot replace the button's own.
    void SetText(const char*) override {}

private:
    CToolBar* m_bar;
};

}  // namespace

// Asks the target about each button's command in turn, using one CToolCmdUI for all. The answers
// come back through EnableButton and CheckButton, which redraw only on a real change.
void CToolBar::OnUpdateCmdUI(CCmdTarget* target, BOOL disableIfNoHandler) {
    CToolCmdUI ui(this);
    for (int k = 0; k < GetButtonCount(); ++k) {
        if (IsSeparator(m_buttons[std::size_t(k)]))
            continue;
        ui.m_nID = GetItemID(k);
        ui.m_nIndex = UINT(k);
        // A button pressed with the mouse keeps its look until released.
        ui.DoUpdate(target, disableIfNoHandler);
    }
}

LRESULT CToolBar::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_IDLEUPDATECMDUI) {
        // A hidden bar skips the work. The message's wParam says whether commands without a
        // handler are to be disabled.
        if (IsWindowVisible())
            OnUpdateCmdUI(dynamic_cast<CCmdTarget*>(GetOwner()), BOOL(wParam));
        return 0;
    }
    return CToolBarCtrl::WindowProc(msg, wParam, lParam);
}

// Draws in the bottom two pixel rows, the 2 that CalcFixedLayout adds for the same style bit.
void CToolBar::DrawFrame(HDC dc) {
    if (!(m_barStyle & CBRS_BORDER_BOTTOM))
        return;
    RECT client{};
    GetClientRect(&client);
    FillSolidRect(dc, RECT{0, client.bottom - 2, client.right, client.bottom - 1},
                  GetSysColor(COLOR_BTNSHADOW));
    FillSolidRect(dc, RECT{0, client.bottom - 1, client.right, client.bottom},
                  GetSysColor(COLOR_BTNHIGHLIGHT));
}

// Goes depth first, each child before its own children; root itself does not get the message.
void SendMessageToDescendants(CWnd* root, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!root)
        return;
    // A copy of the list, so a handler that adds or removes children does not upset the loop.
    const std::vector<CWnd*> children = root->GetChildren();
    for (CWnd* child : children) {
        child->SendMessage(msg, wParam, lParam);
        SendMessageToDescendants(child, msg, wParam, lParam);
    }
}
