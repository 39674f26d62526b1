// The pan-and-zoom panel: loading an item's key frames, editing the selected
// one, the whole-list commands and keeping key frames at their seconds when
// the slide's length changes.
#include "editors/CtrlPanZoom.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Effects/IEffect.h"
#include "controls/CtrlMsgBox.h"
#include "controls/FontMgr.h"
#include "core/model/AlbumItem.h"
#include "core/model/Image.h"
#include "core/model/Slide.h"
#include "platform/gdi/Drawing.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/SysColor.h"
#include "resources/ResourceLibrary.h"
#include "services/DecoratedString.h"
#include "util/FileUtil.h"

namespace {

constexpr UINT kTextMenu = 10212, kTextZoom = 10272, kTextRotation = 10237, kTextOpacity = 10218,
               kTextPosition = 10223, kTextEasing = 10260, kTextHold = 10500,
               kTextHoldButton = 10166, kTextSample = 10238, kTextNone = 10214, kTextFirst = 10353,
               kTextMiddle = 10352, kTextLast = 10351, kTextTooClose = 10350, kTextCaption = 10349,
               kTextHoldTooShort = 10518, kTextFaces = 10532;
// The order is that of the easing values: a row number of the combo is stored in KeyFrame::easing
// as it is, 0 to 3.
constexpr UINT kEasingTexts[] = {10501, 10502, 10503, 10504};
// Neighbours closer than this leave no room for a key frame between them.
constexpr double kMinGap = 0.02;
// The distance from a neighbour that a typed time has to keep, as a fraction of the slide. It is
// half of kMinGap, so a key frame put in the middle of the smallest allowed gap is still this far
// from both sides.
constexpr double kStep = 0.01;
// Right-aligned labels draw from their top: this lines their text up with
// the edits beside them.
constexpr int kTextDrop = 4;

std::string Text(UINT id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

// A text with its "%d" replaced by the number.
std::string WithNumber(std::string text, int n) {
    // Replaces the first "%d" alone; a text without one comes back unchanged.
    const size_t at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(n));
    return text;
}

float FloatOf(WPARAM value) {
    // The message carries the raw bits of a float in its WPARAM. They are copied, because a plain
    // conversion would turn the bit pattern into a large whole number.
    const auto bits = static_cast<uint32_t>(value);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

CCtrlPanZoom::CCtrlPanZoom(UINT ownerMsg) : m_x(3, 2), m_y(3, 2), m_ownerMsg(ownerMsg) {}

CCtrlPanZoom::~CCtrlPanZoom() {
    // The window goes while the child control members are still alive.
    DestroyWindow();
}

BOOL CCtrlPanZoom::Create(CWnd* parent, const RECT& rect, UINT id, DWORD style) {
    return CWnd::CreateEx(WS_EX_CONTROLPARENT, "CCtrlPanZoom", style | WS_CHILD, rect, parent, id);
}

int CCtrlPanZoom::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    const RECT none{0, 0, 0, 0};
    const DWORD child = WS_CHILD | WS_VISIBLE;
    std::string menuText = Text(kTextMenu);
    // tolower needs a value in the range of unsigned char, so the lambda takes its argument as
    // one; a negative char would be undefined.
    std::transform(menuText.begin(), menuText.end(), menuText.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // The chooser alone lacks WS_VISIBLE; SetSlide shows or hides it when the mode changes. As in
    // other such chains, the first control that fails ends the creation.
    if (!m_chooser.Create(WS_CHILD | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, none, this,
                          kChooserId) ||
        !m_strip.Create(child, none, this, kStripId) ||
        !m_menu.Create(kMenu, menuText.c_str(), child | WS_TABSTOP, none, this, kMenuId, 13) ||
        !m_zoom.Create(Text(kTextZoom).c_str(), 0.125, 8, 1, 2, this, none, kZoomId, WM_FIELD,
                       WS_VISIBLE) ||
        !m_rotation.Create(Text(kTextRotation).c_str(), -1, 1, 0, 0, this, none, kRotationId,
                           WM_FIELD, WS_VISIBLE) ||
        !m_opacity.Create(Text(kTextOpacity).c_str(), 0, 1, 1, 0, this, none, kOpacityId, WM_FIELD,
                          WS_VISIBLE) ||
        !m_positionLabel.Create(Text(kTextPosition).c_str(), child | SS_RIGHT, none, this,
                                kPositionLabelId) ||
        !m_xLink.Create("x", child | SS_CENTER | SS_CENTERIMAGE, none, this, kXLinkId) ||
        !m_x.Create(child | WS_TABSTOP | WS_BORDER, none, this, kXEditId) ||
        !m_y.Create(child | WS_TABSTOP | WS_BORDER, none, this, kYEditId) ||
        !m_easingLabel.Create(Text(kTextEasing).c_str(), child | SS_RIGHT, none, this,
                              kEasingLabelId) ||
        !m_easing.Create(child | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, none, this,
                         kEasingId) ||
        !m_holdLabel.Create(Text(kTextHold).c_str(), child | SS_RIGHT, none, this, kHoldLabelId) ||
        !m_hold.Create(Text(kTextHoldButton).c_str(), child | WS_TABSTOP, none, this, kHoldId))
        return -1;
    // The dialog manager walks into the strip: its buttons and time edit.
    m_strip.ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    m_menu.SetMenuModifier(this);
    m_menu.SetOwner(this);
    m_strip.SetOwner(this);
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    for (CCtrlLabel* label : {&m_positionLabel, &m_xLink, &m_easingLabel, &m_holdLabel})
        label->SetBkColor(window);
    m_xLink.SetLink(TRUE, TRUE);
    for (CCtrlEditNumeric* edit : {&m_x, &m_y}) {
        edit->SetMaxDecimalPlaces(2);
        edit->SetValue(0, FALSE);
    }
    for (UINT text : kEasingTexts)
        m_easing.AddString(Text(text).c_str());
    m_easing.SetCurSel(0);
    // Comes last because it writes into nearly all the controls made above. A slide that was set
    // before creation is loaded here.
    FillItemCombo();
    return 0;
}

void CCtrlPanZoom::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // The hold button is the last child to be created, so its handle shows that the others exist
    // as well.
    if (!m_hold.GetSafeHwnd())
        return;
    // The right column is placed from the middle. With cx = 700, h is 350, the x edit covers 440
    // to 505, the link 505 to 525 and the y edit 525 to 590.
    const int x0 = 5, y0 = 5, c = y0 + 40, h = cx / 2;
    // A combo's height here is its closed box's; the list drops below it.
    m_chooser.MoveWindow(x0, y0 - 4, 160, 24);
    m_menu.MoveWindow(cx - x0 - 60, y0, 60, 20);
    m_strip.MoveWindow(cx / 2 - 120, y0, 240, 22);
    m_zoom.MoveWindow(65, c, 250, 22);
    m_positionLabel.MoveWindow(h + 20, c + kTextDrop, 60, 22 - kTextDrop);
    m_x.MoveWindow(h + 90, c, 65, 22);
    m_xLink.MoveWindow(h + 155, y0 + 42, 20, 22);
    m_y.MoveWindow(h + 175, c, 65, 22);
    m_rotation.MoveWindow(65, y0 + 70, 250, 22);
    m_easingLabel.MoveWindow(h + 20, y0 + 70 + kTextDrop, 60, 22 - kTextDrop);
    m_easing.MoveWindow(h + 90, y0 + 70, 150, 24);
    m_opacity.MoveWindow(65, y0 + 100, 250, 22);
    m_holdLabel.MoveWindow(h + 20, y0 + 100 + kTextDrop, 60, 22 - kTextDrop);
    m_hold.MoveWindow(h + 90, y0 + 98, 65, 22);
}

BOOL CCtrlPanZoom::OnEraseBkgnd(HDC dc) {
    RECT r;
    GetClientRect(&r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    // A line one pixel high between the strip, which ends at 27, and the fields, which start at
    // 45.
    FillSolidRect(dc, RECT{r.left, 35, r.right, 36}, GetSysColor(COLOR_WINDOWTEXT));
    return TRUE;
}

HBRUSH CCtrlPanZoom::OnCtlColor(HDC, CWnd*, UINT) {
    return GetSysColorBrush(COLOR_WINDOW);
}

// ---- the slide and its items

void CCtrlPanZoom::SetSlide(CSlide* slide, BOOL useChooser) {
    // Only remembers the slide; FillItemCombo has to be called to load its items and key frames.
    m_slide = slide;
    // Any nonzero value is reduced to TRUE before the comparison, so 1 and 2 do not count as a
    // change of mode.
    if ((useChooser ? TRUE : FALSE) != m_useChooser) {
        m_useChooser = useChooser ? TRUE : FALSE;
        if (m_chooser.GetSafeHwnd()) {
            m_chooser.ShowWindow(m_useChooser ? SW_SHOW : SW_HIDE);
            RECT r;
            GetClientRect(&r);
            // The window's size has not changed, so the layout is run by hand after the chooser
            // appears or disappears.
            OnSize(0, r.right, r.bottom);
        }
    }
}

// Without a chooser this is the slide's main item, otherwise the pointer stored in the chosen row.
// Those pointers are not owned, so FillItemCombo must run again once the slide's items were added
// or deleted. Null when there is no slide, no chooser window or no selected row.
CAlbumItem* CCtrlPanZoom::GetCurItem() const {
    if (m_slide == nullptr)
        return nullptr;
    if (!m_useChooser)
        return m_slide->GetMainItem();
    if (!m_chooser.GetSafeHwnd())
        return nullptr;
    const int row = m_chooser.GetCurSel();
    return row >= 0 ? reinterpret_cast<CAlbumItem*>(m_chooser.GetItemData(row)) : nullptr;
}

int CCtrlPanZoom::GetCurItemIndex() const {
    return m_useChooser && m_chooser.GetSafeHwnd() ? m_chooser.GetCurSel() : 0;
}

void CCtrlPanZoom::FillItemCombo() {
    if (!m_chooser.GetSafeHwnd())
        return;
    if (m_slide == nullptr) {
        LoadItem(nullptr);
        return;
    }
    if (!m_useChooser) {
        LoadItem(m_slide->GetMainItem());
        return;
    }
    // Read before ResetContent, which drops the selection.
    const int remembered = m_chooser.GetCurSel();
    m_chooser.ResetContent();
    const int count = m_slide->GetItemCount(-1);
    for (int i = 0; i < count; ++i) {
        CAlbumItem* item = m_slide->GetItem(i);
        if (item == nullptr)
            continue;
        std::string text;
        // Kind 2 items are treated as CImageSamp and labelled by number; the others show their
        // file name.
        if (item->GetKind() == 2)
            text = WithNumber(Text(kTextSample), static_cast<CImageSamp*>(item)->GetNumber());
        else
            GetFileName(item->GetFilePath(), text);
        // The item is tied to the row that AddString returned, since skipped null items make rows
        // and item indexes differ.
        const int row = m_chooser.AddString(text.c_str());
        m_chooser.SetItemData(row, reinterpret_cast<UINT_PTR>(item));
    }
    if (m_chooser.GetCount() == 0) {
        // The placeholder row says that there is nothing to choose, and LoadItem(nullptr) turns
        // the controls off.
        m_chooser.AddString(LoadDecoratedString(kTextNone, DS_PARENS).c_str());
        m_chooser.SetCurSel(0);
        LoadItem(nullptr);
        return;
    }
    // The selection is kept by row number, not by item. Row 3 stays row 3 while it exists; if
    // three rows are left, row 2 is taken. On the first fill nothing is remembered (-1) and the
    // last row is chosen.
    m_chooser.SetCurSel(remembered >= 0 && remembered < m_chooser.GetCount()
                            ? remembered
                            : m_chooser.GetCount() - 1);
    LoadItem(GetCurItem());
}

// The easing box is missing here because LoadKeyFrame sets its state from the position of the key
// frame shown.
void CCtrlPanZoom::EnableControls(BOOL enable) {
    for (CWnd* w :
         std::initializer_list<CWnd*>{&m_chooser, &m_strip, &m_zoom, &m_rotation, &m_opacity, &m_x,
                                      &m_y, &m_menu, &m_xLink, &m_positionLabel})
        w->EnableWindow(enable);
}

// Rebuilds the strip and ends on the first key frame. A caller that wants another one selected has
// to select and load it afterwards, as DoCommand and OnHold do.
void CCtrlPanZoom::LoadItem(CAlbumItem* item) {
    if (item == nullptr || item->GetKeyFrameCount() == 0) {
        m_strip.RemoveAllItems();
        m_strip.SetCurSel(-1);
        LoadKeyFrame(nullptr);
        EnableControls(FALSE);
        return;
    }
    m_strip.RemoveAllItems();
    const int n = item->GetKeyFrameCount();
    for (int i = 0; i < n; ++i) {
        std::string label;
        // Four key frames are labelled first, middle 1, middle 2 and last. A single one counts as
        // the first.
        if (i == 0)
            label = Text(kTextFirst);
        else if (i == n - 1)
            label = Text(kTextLast);
        else
            label = WithNumber(Text(kTextMiddle), i);
        // The row's record is found by its index in the item's list.
        m_strip.AddItem((label + ":").c_str());
    }
    m_strip.SetCurSel(0);
    LoadKeyFrame(item->GetKeyFrame(0));
    EnableControls(TRUE);
}

// Shows a record in the controls without changing it. Stored values are fractions: x and y appear
// times 100, and the time appears in seconds, so 0.25 on a slide of 8 seconds shows 2. A null
// record resets the fields to neutral values.
void CCtrlPanZoom::LoadKeyFrame(const KeyFrame* record) {
    const double length = GetSlideDuration();
    if (record == nullptr) {
        m_zoom.SetValue(1);
        m_rotation.SetValue(0);
        m_opacity.SetValue(1);
        m_x.SetValue(0, FALSE);
        m_y.SetValue(0, FALSE);
        m_strip.GetItem().GetEdit().SetValue(0, FALSE);
        m_easing.SetCurSel(0);
        return;
    }
    m_zoom.SetValue(record->scale);
    m_rotation.SetValue(record->rotation);
    m_opacity.SetValue(record->opacity);
    m_x.SetValue(record->x * 100, FALSE);
    m_y.SetValue(record->y * 100, FALSE);
    m_strip.GetItem().GetEdit().SetValue(length * record->time, FALSE);
    // Limits the stored value to the four rows that exist.
    m_easing.SetCurSel(std::clamp(int(record->easing), 0, 3));
    CAlbumItem* item = GetCurItem();
    // The last key frame has no following one to move to, so its easing is locked; OnCommand
    // refuses the change too. The record must belong to the current item, since its place is found
    // by pointer.
    const bool last =
        item != nullptr && item->IndexOfKeyFrame(record) == item->GetKeyFrameCount() - 1;
    m_easing.EnableWindow(last ? FALSE : TRUE);
}

// A row of the strip has the same index as its key frame. Gives -1, and a null record, when there
// is no item, no selection or no key frame at that row, so callers can test either result.
int CCtrlPanZoom::GetCurKeyFrame(KeyFrame** record) const {
    CAlbumItem* item = GetCurItem();
    const int index = m_strip.GetSafeHwnd() ? m_strip.GetCurSel() : -1;
    KeyFrame* found = item != nullptr && index >= 0 ? item->GetKeyFrame(index) : nullptr;
    if (record != nullptr)
        *record = found;
    return found != nullptr ? index : -1;
}

void CCtrlPanZoom::SelectKeyFrame(int index) {
    if (index == m_strip.GetCurSel())
        return;
    CAlbumItem* item = GetCurItem();
    // An index without a key frame leaves the selection as it was.
    if (item == nullptr || item->GetKeyFrame(index) == nullptr)
        return;
    m_strip.SetCurSel(index);
    LoadKeyFrame(item->GetKeyFrame(index));
}

void CCtrlPanZoom::ReloadKeyFrame() {
    KeyFrame* record = nullptr;
    GetCurKeyFrame(&record);
    LoadKeyFrame(record);
}

// With commit FALSE this is a preview: the time edit follows, but the record keeps its time. TRUE
// comes back only when a new time was stored. Neighbours are not checked, so the caller must pass
// a fraction that keeps the list in order.
BOOL CCtrlPanZoom::SetKeyFrameTime(int index, double fraction, BOOL commit) {
    CAlbumItem* item = GetCurItem();
    KeyFrame* record = item != nullptr ? item->GetKeyFrame(index) : nullptr;
    if (record == nullptr)
        return FALSE;
    if (index == m_strip.GetCurSel())
        m_strip.GetItem().GetEdit().SetValue(fraction * GetSlideDuration(), FALSE);
    if (!commit || record->time == fraction)
        return FALSE;
    record->time = fraction;
    item->NotifyOwner();
    return TRUE;
}

double CCtrlPanZoom::GetSlideDuration() {
    // 0 without a slide; code that divides by the length tests for that first.
    return m_slide != nullptr ? m_slide->GetDuration() : 0.0;
}

// ---- telling the owner

void CCtrlPanZoom::Send(WPARAM code, LPARAM lParam) {
    // Sent, not posted, so the owner has dealt with the change before the calling method goes on.
    if (CWnd* owner = GetOwner())
        owner->SendMessage(m_ownerMsg, code, lParam);
}

void CCtrlPanZoom::OnAllChanged() {
    Send(kAllChanged, 0);
}

void CCtrlPanZoom::OnKeyFrameSelected(int index) {
    Send(kSelected, index);
}

void CCtrlPanZoom::OnKeyFrameChanged(int index, KeyFrame*, BOOL time, BOOL tracking) {
    // The item is told before the owner window gets its message, here and in the two methods
    // below.
    if (CAlbumItem* item = GetCurItem())
        item->NotifyOwner();
    // A time change is reported as such even when tracking is set.
    Send(time ? kTimeChanged : tracking ? kChangedTracking : kChanged, index);
}

void CCtrlPanZoom::OnKeyFrameDeleted(int index) {
    if (CAlbumItem* item = GetCurItem())
        item->NotifyOwner();
    Send(kDeleted, index);
}

void CCtrlPanZoom::OnKeyFrameInserted(int index) {
    if (CAlbumItem* item = GetCurItem())
        item->NotifyOwner();
    Send(kInserted, index);
}

void CCtrlPanZoom::OnItemSelected(int index) {
    Send(kItemChosen, index);
}

void CCtrlPanZoom::Warn(UINT text, UINT caption) {
    CCtrlMsgBox::MsgBox(GetSafeHwnd(), Text(text).c_str(), Text(caption).c_str(), MB_ICONWARNING);
}

// ---- editing the selected key frame

void CCtrlPanZoom::OnFieldChanged(UINT id, BOOL tracking) {
    KeyFrame* record = nullptr;
    const int index = GetCurKeyFrame(&record);
    if (record == nullptr)
        return;
    // The field's id selects the member to write; an unknown id returns before the owner is told.
    if (id == kZoomId)
        record->scale = m_zoom.GetValue();
    else if (id == kRotationId)
        record->rotation = m_rotation.GetValue();
    else if (id == kOpacityId)
        record->opacity = m_opacity.GetValue();
    else
        return;
    OnKeyFrameChanged(index, record, FALSE, tracking);
}

// Turns typed seconds into a fraction of the slide and holds it between the neighbouring key
// frames, which keeps the list in time order. With neighbours at 0.2 and 0.6 on a slide of 10
// seconds the range is 0.21 to 0.59, so typing 7 stores 0.59 and the edit shows 5.9.
void CCtrlPanZoom::OnTimeTyped(double seconds) {
    KeyFrame* record = nullptr;
    const int index = GetCurKeyFrame(&record);
    const double length = GetSlideDuration();
    if (record == nullptr || length <= 0)
        return;
    CAlbumItem* item = GetCurItem();
    const int n = item->GetKeyFrameCount();
    double lo = 0, hi = 1;
    // A single key frame may go anywhere on the slide, and so may the outer side of the first and
    // the last one.
    if (n >= 2) {
        lo = index > 0 ? item->GetKeyFrame(index - 1)->time + kStep : 0.0;
        hi = index < n - 1 ? item->GetKeyFrame(index + 1)->time - kStep : 1.0;
    }
    // Neighbours at 0.5 and 0.515 give lo = 0.51 and hi = 0.505, which leaves no valid place. The
    // edit then returns to the stored time; clamp would be undefined with its limits reversed.
    if (hi <= lo) {
        m_strip.GetItem().GetEdit().SetValue(record->time * length, FALSE);
        return;
    }
    const double time = std::clamp(seconds / length, lo, hi);
    m_strip.GetItem().GetEdit().SetValue(time * length, FALSE);
    // The edit is rewritten in any case, but the owner hears only of a time that really differs.
    if (time != record->time) {
        record->time = time;
        OnKeyFrameChanged(index, record, TRUE, FALSE);
    }
}

LRESULT CCtrlPanZoom::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_FIELD:
            // lParam is 1 while the user is still tracking the value, and the owner gets a
            // separate code for that.
            OnFieldChanged(UINT(wParam), lParam == 1 ? TRUE : FALSE);
            return 0;
        case WM_CTRLEDIT_NOTIFY:
            if (UINT(lParam) == kXEditId || UINT(lParam) == kYEditId) {
                CCtrlEditNumeric& edit = UINT(lParam) == kXEditId ? m_x : m_y;
                const double value = edit.GetValue();
                // Written back so that the field shows the number that was read from it and is
                // about to be stored.
                edit.SetValue(value, FALSE);
                KeyFrame* record = nullptr;
                const int index = GetCurKeyFrame(&record);
                if (record != nullptr) {
                    (UINT(lParam) == kXEditId ? record->x : record->y) = value / 100;
                    // One path for both axes; an entry of 25 is stored as 0.25.
                    OnKeyFrameChanged(index, record, FALSE, FALSE);
                }
                return 0;
            }
            break;
        case WM_STRIP_TIME:
            OnTimeTyped(FloatOf(wParam));
            return 0;
        case WM_STRIP_SELECT:
            // A negative index means that no row is selected, and nothing is loaded or reported.
            // The controls are filled before the owner is told.
            if (int(wParam) >= 0) {
                KeyFrame* record = nullptr;
                GetCurKeyFrame(&record);
                LoadKeyFrame(record);
                OnKeyFrameSelected(int(wParam));
            }
            return 0;
        default:
            break;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

BOOL CCtrlPanZoom::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // A click on the "x" between the two edits sets both offsets back to 0 and reports them as one
    // change.
    if (header != nullptr && header->idFrom == kXLinkId && header->code == LABEL_CLICKED) {
        m_x.SetValue(0, FALSE);
        m_y.SetValue(0, FALSE);
        KeyFrame* record = nullptr;
        const int index = GetCurKeyFrame(&record);
        if (record != nullptr) {
            record->x = record->y = 0;
            OnKeyFrameChanged(index, record, FALSE, FALSE);
        }
        return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, result);
}

BOOL CCtrlPanZoom::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // A nonzero lParam is the handle of a control, whereas menu commands come with 0. The test
    // keeps a menu entry that has the same number from being taken for the control.
    if (id == kEasingId && lParam != 0) {
        if (code == CBN_SELCHANGE) {
            KeyFrame* record = nullptr;
            const int index = GetCurKeyFrame(&record);
            CAlbumItem* item = GetCurItem();
            if (record != nullptr && index < item->GetKeyFrameCount() - 1) {
                // GetCurSel gives -1 when nothing is selected, which would not be a valid easing
                // value.
                record->easing = std::max(0, m_easing.GetCurSel());
                OnKeyFrameChanged(index, record, FALSE, FALSE);
            }
        }
        return TRUE;
    }
    if (id == kChooserId && lParam != 0) {
        if (code == CBN_SELCHANGE) {
            // The owner learns of the new item before its key frames are loaded into the controls.
            OnItemSelected(m_chooser.GetCurSel());
            LoadItem(GetCurItem());
        }
        return TRUE;
    }
    if (id == kHoldId && lParam != 0) {
        if (code == BN_CLICKED)
            OnHold();
        return TRUE;
    }
    switch (id) {
        case ID_KF_INVERT_FLAGS:
        case ID_KF_DELETE:
        case ID_KF_INSERT:
        case ID_KF_AUTO:
        case ID_KF_RESET:
        case ID_KF_PER_ITEM:
        case ID_KF_COMMON:
        case ID_KF_COPY_PREV:
        case ID_KF_COPY_NEXT:
        case ID_KF_STRETCH:
        case ID_KF_FACES:
        case ID_KF_SPREAD:
            DoCommand(id);
            return TRUE;
        default:
            return CWnd::OnCommand(wParam, lParam);
    }
}

// ---- the menu

void CCtrlPanZoom::ModifyMenu(UINT, CMenu* popup) {
    if (popup == nullptr)
        return;
    KeyFrame* record = nullptr;
    const int i = GetCurKeyFrame(&record);
    CAlbumItem* item = GetCurItem();
    // The greyed entries match the conditions under which DoCommand returns without doing
    // anything: the ends cannot be deleted, the first has no previous key frame to copy, and the
    // last has no next one to copy or to insert before.
    if (record != nullptr) {
        const int last = item->GetKeyFrameCount() - 1;
        const UINT grey = MF_BYCOMMAND | MF_GRAYED;
        if (i == 0 || i == last)
            popup->EnableMenuItem(ID_KF_DELETE, grey);
        if (i == 0)
            popup->EnableMenuItem(ID_KF_COPY_PREV, grey);
        if (i == last) {
            popup->EnableMenuItem(ID_KF_INSERT, grey);
            popup->EnableMenuItem(ID_KF_COPY_NEXT, grey);
        }
        // The face command is offered for items of kind 1 only.
        if (item->GetKind() != 1)
            popup->EnableMenuItem(ID_KF_FACES, grey);
    }
    if (m_useChooser) {
        popup->CheckMenuItem(m_common ? ID_KF_COMMON : ID_KF_PER_ITEM, MF_BYCOMMAND | MF_CHECKED);
        if (m_stretch)
            popup->CheckMenuItem(ID_KF_STRETCH, MF_BYCOMMAND | MF_CHECKED);
    } else {
        // Deleted by position first, while the entries still have the places they were loaded
        // with; removing the commands below beforehand could shift them.
        popup->DeleteMenu(3, MF_BYPOSITION);
        for (UINT id : {ID_KF_PER_ITEM, ID_KF_COMMON, ID_KF_STRETCH})
            popup->DeleteMenu(id, MF_BYCOMMAND);
    }
}

void CCtrlPanZoom::DoCommand(UINT id) {
    CAlbumItem* item = GetCurItem();
    if (item == nullptr)
        return;
    KeyFrame* record = nullptr;
    const int i = GetCurKeyFrame(&record);
    const int last = item->GetKeyFrameCount() - 1;
    // LoadItem jumps to the first key frame, so the wanted one is selected and loaded after it and
    // then reported. The lambda takes the record afresh from the item, as the list may have been
    // replaced.
    auto reselect = [&](int index) {
        LoadItem(item);
        m_strip.SetCurSel(index);
        LoadKeyFrame(item->GetKeyFrame(index));
        OnKeyFrameSelected(index);
    };
    switch (id) {
        case ID_KF_INSERT: {
            // Inserting needs a next key frame, so the last one is refused.
            if (record == nullptr || i >= last)
                return;
            const double next = item->GetKeyFrame(i + 1)->time;
            // Checked before anything is allocated. Key frames at 0.4 and 0.41 bring the warning,
            // while 0.4 and 0.6 get a new one at 0.5.
            if (next - record->time < kMinGap) {
                Warn(kTextTooClose, kTextCaption);
                return;
            }
            // A full copy, so that just the time differs. The item keeps this very object, as
            // OnHold shows by looking it up by pointer, and it must not be deleted here.
            auto* copy = new KeyFrame(*record);
            copy->time = (record->time + next) / 2;
            item->InsertKeyFrameSorted(copy, FALSE);
            // Reports the key frame that the new one follows, not the new one; the selection moves
            // to the new one at i + 1.
            OnKeyFrameInserted(i);
            reselect(i + 1);
            return;
        }
        case ID_KF_DELETE: {
            // The first and last key frames are protected, so the range they span cannot shrink
            // through deleting.
            if (record == nullptr || i <= 0 || i >= last)
                return;
            // The list is rebuilt from copies of the others. After SetKeyFrames the old records,
            // including the one record points to, must not be used any more.
            std::vector<std::unique_ptr<KeyFrame>> kept;
            for (int k = 0; k <= last; ++k)
                if (k != i)
                    kept.push_back(std::make_unique<KeyFrame>(*item->GetKeyFrame(k)));
            item->SetKeyFrames(kept);
            OnKeyFrameDeleted(i);
            // The follower has moved up to index i: with four key frames, deleting 1 selects the
            // one that was 2. It exists because i was below last.
            reselect(i);
            return;
        }
        case ID_KF_COPY_PREV:
        case ID_KF_COPY_NEXT: {
            const int from = id == ID_KF_COPY_PREV ? i - 1 : i + 1;
            if (record == nullptr || from < 0 || from > last)
                return;
            // The assignment copies every field, so the time is saved and put back; taking over
            // the neighbour's time would put two key frames in one place.
            const double time = record->time;
            *record = *item->GetKeyFrame(from);
            record->time = time;
            LoadKeyFrame(record);
            OnKeyFrameChanged(i, record, FALSE, FALSE);
            return;
        }
        case ID_KF_AUTO:
            item->AutoPanZoom(0, 0, 1, 1, 1, 1);
            LoadItem(item);
            OnAllChanged();
            return;
        case ID_KF_RESET:
            item->ResetKeyFrames(FALSE);
            LoadItem(item);
            OnAllChanged();
            return;
        case ID_KF_FACES: {
            BOOL found;
            {
                // The inner scope ends the wait cursor before a message box can open.
                CWaitCursor wait;
                found = item->PanZoomFaces();
            }
            if (found) {
                LoadItem(item);
                OnAllChanged();
            } else {
                CCtrlMsgBox::MsgBox(GetSafeHwnd(), "No faces detected.", Text(kTextFaces).c_str(),
                                    MB_ICONWARNING);
            }
            return;
        }
        case ID_KF_SPREAD: {
            const int n = item->GetKeyFrameCount();
            if (n < 2)
                return;
            // Five key frames land on 0, 0.25, 0.5, 0.75 and 1. The test for fewer than two above
            // also keeps n - 1 from being 0.
            for (int k = 0; k < n; ++k)
                item->GetKeyFrame(k)->time = double(k) / (n - 1);
            LoadItem(item);
            OnAllChanged();
            return;
        }
        case ID_KF_INVERT_FLAGS:
            for (const auto& key : item->GetKeyFrames())
                key->flag = ~key->flag;
            return;
        case ID_KF_COMMON:
            // The mode is merely recorded and announced here; applying it to the items is up to
            // the owner.
            m_common = TRUE;
            Send(kCommonMode, 0);
            return;
        case ID_KF_PER_ITEM:
            m_common = FALSE;
            // The message carries the chosen row, so it is sent only when the chooser is in use
            // and has a selection.
            if (m_useChooser && m_chooser.GetCurSel() >= 0)
                Send(kPerItemMode, m_chooser.GetCurSel());
            return;
        case ID_KF_STRETCH:
            // Changes no key frame now; it decides what the next RescaleKeyFrames does.
            m_stretch = !m_stretch;
            return;
        case kHoldId:
            OnHold();
            return;
        default:
            return;
    }
}

// Makes the picture stand still for a while by adding a copy of the selected key frame at an
// offset the user enters. A negative offset puts the copy before the original, a positive one
// after it.
void CCtrlPanZoom::OnHold() {
    CAlbumItem* item = GetCurItem();
    KeyFrame* record = nullptr;
    const int i = GetCurKeyFrame(&record);
    const double length = GetSlideDuration();
    if (record == nullptr || length <= 0)
        return;
    const int last = item->GetKeyFrameCount() - 1;
    // Signed distances to the neighbours, before being negative or 0 and after positive or 0. A
    // missing neighbour gives 0, which counts as no room on that side.
    const double before = i > 0 ? item->GetKeyFrame(i - 1)->time - record->time : 0.0;
    const double after = i < last ? item->GetKeyFrame(i + 1)->time - record->time : 0.0;
    if (after < kMinGap && before > -kMinGap) {
        Warn(kTextTooClose, kTextCaption);
        return;
    }
    CDlgPause dialog(this);
    // The limits are in seconds and stay one kStep away from the neighbours. For key frames at
    // 0.2, 0.5 and 0.9 on a slide of 10 seconds, the middle one may be offset from -2.9 to 3.9.
    dialog.m_min = before > -kMinGap ? 0.0 : (before + kStep) * length;
    dialog.m_max = after < kMinGap ? 0.0 : (after - kStep) * length;
    if (dialog.DoModal() != IDOK)
        return;
    const double h = dialog.m_offset / length;
    // A hold shorter than kMinGap is refused in either direction; on a slide of 10 seconds that is
    // anything under 0.2 seconds.
    if (std::fabs(h) < kMinGap) {
        Warn(kTextHoldTooShort, kTextCaption);
        return;
    }
    // The field keeps the offset within the room; the list stays in order.
    auto* copy = new KeyFrame(*record);
    copy->time = record->time + h;
    item->InsertKeyFrameSorted(copy, FALSE);
    // Looked up because the copy may have landed on either side of the original. It is at least 1,
    // since the first key frame has no room before it and its smallest offset is 0.
    const int at = item->IndexOfKeyFrame(copy);
    // The earlier neighbour of the copy is reported and selected: the original after a positive
    // offset, the one before the original after a negative one.
    const int afterIndex = at - 1;
    OnKeyFrameInserted(afterIndex);
    LoadItem(item);
    m_strip.SetCurSel(afterIndex);
    LoadKeyFrame(item->GetKeyFrame(afterIndex));
    OnKeyFrameSelected(afterIndex);
}

// ---- the slide's length changes

BOOL CCtrlPanZoom::RescaleKeyFrames(double first, double second) {
    // When stretching, the fractions stay and the key frames move along with the length, so just
    // the seconds shown need a reload. A second length of 0 or less would also make the division
    // below meaningless.
    if (m_stretch || second <= 0) {
        ReloadKeyFrame();
        return FALSE;
    }
    // Times are fractions, so keeping the seconds means scaling by first length over second
    // length. Going from 10 to 5 seconds doubles them: 0.4 becomes 0.8, and both are 4 seconds.
    const double ratio = first / second;
    std::vector<CAlbumItem*> items;
    // With a chooser the items of all its rows are rescaled, not just the selected one, since they
    // share the slide's length.
    if (m_useChooser && m_chooser.GetSafeHwnd()) {
        for (int row = 0; row < m_chooser.GetCount(); ++row)
            if (auto* item = reinterpret_cast<CAlbumItem*>(m_chooser.GetItemData(row)))
                items.push_back(item);
    } else if (CAlbumItem* item = GetCurItem()) {
        items.push_back(item);
    }
    for (CAlbumItem* item : items) {
        const int n = item->GetKeyFrameCount();
        int f = -1;
        for (int k = 0; k < n; ++k) {
            KeyFrame* key = item->GetKeyFrame(k);
            key->time *= ratio;
            // f is the first key frame beyond the new end. The loop stops there, so later ones
            // keep unscaled times; the branches below remove or overwrite them. When the slide
            // grows, f stays -1 and a last key frame at 1 ends up earlier, for example at 0.5
            // after doubling.
            if (key->time > 1) {
                f = k;
                break;
            }
        }
        if (f > 0) {
            KeyFrame* p = item->GetKeyFrame(f);
            KeyFrame* r = item->GetKeyFrame(f - 1);
            if (r->time < 1) {
                // The slide now ends between r and p, so p moves to the end with the values
                // reached there in a straight line. Times 0, 0.4, 0.8 and 1 with ratio 2 give r =
                // 0.8, p = 1.6 and g = 0.25; a scale going from 1 to 2 is then cut at 1.25, and
                // the fourth key frame goes.
                const double g = (1 - r->time) / (p->time - r->time);
                auto mix = [g](double a, double b) { return a + (b - a) * g; };
                p->x = mix(r->x, p->x);
                p->y = mix(r->y, p->y);
                p->scale = mix(r->scale, p->scale);
                p->opacity = mix(r->opacity, p->opacity);
                p->rotation = mix(r->rotation, p->rotation);
                p->time = 1;
                item->RemoveKeyFramesFrom(f + 1);
            } else if (f == 1) {
                // Reached when the first key frame lies exactly at 1. It moves back to 0.99 and
                // its copy takes the end, so that two key frames remain in order.
                r->time = 0.99;
                *p = *r;
                p->time = 1;
                p->reserved = 0;
                item->RemoveKeyFramesFrom(f + 1);
            } else {
                // The one before already ends the slide: what lies past it goes.
                item->RemoveKeyFramesFrom(f);
            }
        } else if (f == 0 && n >= 2) {
            KeyFrame* p = item->GetKeyFrame(0);
            KeyFrame* next = item->GetKeyFrame(1);
            // Even the first key frame is past the end, so its picture is used for the rest of the
            // slide: it goes to 0.99 and a copy of it to 1.
            p->time = 0.99;
            *next = *p;
            next->reserved = 0;
            next->time = 1;
            item->RemoveKeyFramesFrom(2);
        }
        // Scaling can push neighbours together: a gap of 0.05 shrinks to 0.005 when the slide
        // becomes ten times as long.
        item->RemoveCloseKeyFrames(kStep);
    }
    // Records may have been removed, so the strip is rebuilt, which also returns the selection to
    // the first key frame. The owner gets no message from this method itself; TRUE tells the
    // caller that times were rescaled.
    LoadItem(GetCurItem());
    return TRUE;
}
