// The pan-and-zoom panel's parts: the value field, the key-frame strip and
// the hold dialog.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "controls/FontMgr.h"
#include "editors/CtrlPanZoom.h"
#include "platform/gdi/Drawing.h"
#include "platform/ui/SysColor.h"
#include "resources/ResourceLibrary.h"

namespace {

// An id is looked up on each call, and the string comes back by value, so a caller passing c_str()
// has it just until the end of that full expression.
std::string Text(UINT id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

HFONT SmallFont() {
    return CFontMgr::Instance().GetFont(0, 8, false, false);
}

constexpr UINT kTextPause = 10500, kTextPauseHelp = 10519, kTextOk = 10217, kTextCancel = 10177;

}  // namespace

// ---- CField

CCtrlPanZoom::CField::CField() = default;

// The window has to go here, while the child controls are still alive as members and the overrides
// still answer its messages.
CCtrlPanZoom::CField::~CField() {
    DestroyWindow();
}

// The limits and the text are stored before CreateEx, because OnCreate runs during it and builds
// the slider and label from them. A base above 0 makes the slider logarithmic, 0 makes it linear;
// a msg of 0 makes the field silent.
BOOL CCtrlPanZoom::CField::Create(const char* label, double minimum, double maximum, double def,
                                  double base, CWnd* parent, const RECT& rect, UINT id, UINT msg,
                                  DWORD style) {
    m_text = label ? label : "";
    m_min = minimum;
    m_max = maximum;
    m_def = def;
    m_base = base;
    m_msg = msg;
    return CWnd::CreateEx(WS_EX_CONTROLPARENT, "CField", style | WS_CHILD, rect, parent, id);
}

// The slider counts in hundredths: linear, 2.5 becomes 250; with base 2, 4 becomes 200, as 2 is
// its logarithm. The 1e-9 floor keeps zero and negative values out of the logarithm. The base must
// not be 1, whose logarithm is 0.
int CCtrlPanZoom::CField::ValueToPos(double value) const {
    const double v = m_base > 0 ? std::log(std::max(value, 1e-9)) / std::log(m_base) : value;
    return int(std::lround(v * 100));
}

// Inverse of ValueToPos, but only to the nearest step: with base 2, a value of 3 goes to position
// 158 and comes back as about 2.99.
double CCtrlPanZoom::CField::PosToValue(int pos) const {
    return m_base > 0 ? std::pow(m_base, pos / 100.0) : pos / 100.0;
}

int CCtrlPanZoom::CField::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    // The children start with empty rectangles; OnSize gives them their places.
    const RECT none{0, 0, 0, 0};
    const DWORD child = WS_CHILD | WS_VISIBLE;
    // The WM_USER handed to the slider is the message that WindowProc takes as a click on the
    // default's mark.
    if (!m_label.Create(m_text.c_str(), child | SS_RIGHT, none, this, kLabelId) ||
        !m_slider.CreateWithMessages(child | WS_TABSTOP, none, this, kSliderId, 0, 0, WM_USER) ||
        !m_edit.Create(child | WS_TABSTOP | WS_BORDER, none, this, kEditId))
        return -1;
    m_label.SetBkColor(GetSysColor(COLOR_WINDOW));
    m_slider.SetColors(0, 0, GetSysColor(COLOR_WINDOW));
    // Both limits go through ValueToPos, since the slider knows positions only. With base 2, a
    // minimum of 0 would become -2990, the logarithm of the 1e-9 floor.
    m_slider.SetRange(ValueToPos(m_min), ValueToPos(m_max));
    m_slider.EnableMarks(TRUE);
    m_slider.AddMark(ValueToPos(m_def));
    m_slider.SetJumpToMark(TRUE);
    m_edit.SetMaxDecimalPlaces(2);
    m_edit.AllowNegative(m_min < 0);
    m_edit.SetFont(SmallFont());
    Show(m_def);
    return 0;
}

void CCtrlPanZoom::CField::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // A size message can come before OnCreate has made the children. The edit is made last, so its
    // handle shows that all three exist.
    if (!m_edit.GetSafeHwnd())
        return;
    // Laid out from the right edge. At a width of 240 the edit takes 195 to 240, the slider 65 to
    // 190 and the label 0 to 55.
    m_edit.MoveWindow(cx - 45, (cy - 22) / 2, 45, 22);
    m_slider.MoveWindow(cx - 175, (cy - 20) / 2, 125, 20);
    // Drawn from its top: lowered to line up with the edit.
    m_label.MoveWindow(0, (cy - 22) / 2 + 4, std::max(0, cx - 185), 18);
}

BOOL CCtrlPanZoom::CField::OnEraseBkgnd(HDC dc) {
    RECT r;
    GetClientRect(&r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    return TRUE;
}

// Disabling a parent blocks its children's input without giving them the disabled look, so the
// state is handed on to each one that has a window.
void CCtrlPanZoom::CField::OnEnable(BOOL enable) {
    CWnd::OnEnable(enable);
    for (CWnd* w : std::initializer_list<CWnd*>{&m_label, &m_slider, &m_edit})
        if (w->GetSafeHwnd())
            w->EnableWindow(enable);
}

// Sets both controls without clamping and without telling the owner; SetValue adds the clamping
// and the message handlers call Tell.
void CCtrlPanZoom::CField::Show(double value) {
    m_edit.SetValue(value, FALSE);
    m_slider.SetPos(ValueToPos(value));
}

// The owner gets the field's id in wParam and, in lParam, 1 while the slider is being dragged or 0
// for a settled value. SendMessage returns only after the owner has dealt with it.
void CCtrlPanZoom::CField::Tell(BOOL tracking) {
    if (m_msg == 0)
        return;
    if (CWnd* owner = GetOwner())
        owner->SendMessage(m_msg, WPARAM(GetDlgCtrlID()), tracking ? 1 : 0);
}

// With limits 0 and 10, 12 is shown as 10. The minimum must not exceed the maximum, or std::clamp
// is undefined.
void CCtrlPanZoom::CField::SetValue(double value) {
    Show(std::clamp(value, m_min, m_max));
}

// Read from the edit, not the slider, whose steps would round it. Text still being typed can
// therefore lie outside the limits.
double CCtrlPanZoom::CField::GetValue() {
    return m_edit.GetValue();
}

void CCtrlPanZoom::CField::OnHScroll(UINT code, UINT pos, CWnd* bar) {
    if (bar != &m_slider) {
        CWnd::OnHScroll(code, pos, bar);
        return;
    }
    // The position is asked of the slider, because the pos argument is filled in for thumb codes
    // only. Only the edit is rewritten; the slider is already where the user put it.
    m_edit.SetValue(PosToValue(m_slider.GetPos()), FALSE);
    Tell(code == TB_ENDTRACK ? FALSE : TRUE);
}

LRESULT CCtrlPanZoom::CField::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CTRLEDIT_NOTIFY && UINT(lParam) == kEditId) {
        // Writing the value back through SetValue clamps what was typed and moves the slider
        // along, before the owner hears of it.
        SetValue(m_edit.GetValue());
        Tell(FALSE);
        return 0;
    }
    if (msg == WM_USER) {
        // The default's mark was clicked.
        Show(m_def);
        Tell(FALSE);
        return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

// ---- the strip

CCtrlPanZoom::CPrevNext::CPrevNext() : CCtrlPrevNextBase(WM_USER + 10) {}

CCtrlPanZoom::CPrevNext::~CPrevNext() {
    DestroyWindow();
}

// If the window can't be made, m_item stays set without a handle, so SetLabelText tests both.
CWnd* CCtrlPanZoom::CPrevNext::CreateLabel(CWnd* parent, UINT id) {
    m_item = std::make_unique<CItem>();
    if (!m_item->CreateEx(WS_EX_CONTROLPARENT, "CItem", WS_CHILD | WS_VISIBLE | WS_BORDER,
                          RECT{0, 0, 0, 0}, parent, id))
        return nullptr;
    return m_item.get();
}

void CCtrlPanZoom::CPrevNext::SetLabelText(const char* text) {
    if (m_item && m_item->GetSafeHwnd())
        m_item->SetText(text);
}

CCtrlPanZoom::CPrevNext::CItem::CItem() : m_edit(3, 2) {}

CCtrlPanZoom::CPrevNext::CItem::~CItem() {
    DestroyWindow();
}

int CCtrlPanZoom::CPrevNext::CItem::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    const RECT none{0, 0, 0, 0};
    const DWORD child = WS_CHILD | WS_VISIBLE;
    if (!m_label.Create("", child | SS_CENTERIMAGE, none, this, kTextId) ||
        !m_edit.Create(child | WS_TABSTOP | WS_BORDER, none, this, kEditId) ||
        !m_unit.Create("s", child | SS_CENTERIMAGE, none, this, kUnitId))
        return -1;
    m_label.SetBkColor(RGB(192, 192, 192));
    m_label.SetTextColor(RGB(0, 0, 0));
    m_unit.SetBkColor(RGB(192, 192, 192));
    m_unit.SetTextColor(RGB(0, 0, 0));
    m_unit.SetTextFont(SmallFont());
    m_edit.SetMaxDecimalPlaces(2);
    m_edit.AllowNegative(FALSE);
    m_edit.SetValue(0, FALSE);
    return 0;
}

// The label's width depends on its text, so the row is laid out again after each change.
void CCtrlPanZoom::CPrevNext::CItem::SetText(const char* text) {
    m_label.SetText(text ? text : "");
    Layout();
    Invalidate();
}

// Centres label, edit and unit as one row; 63 is what follows the label: 5 + 45 + 3 + 10. With a
// client width of 200 and a label 37 wide, x is 50, the edit starts at 92 and the unit ends at
// 150, leaving 50 on either side.
void CCtrlPanZoom::CPrevNext::CItem::Layout() {
    if (!m_label.GetSafeHwnd())
        return;
    RECT client;
    GetClientRect(&client);
    const int cx = client.right, cy = client.bottom;
    const SIZE size = m_label.CalcTextSize();
    const int width = int(size.cx) + 2;
    const int x = std::max(0, (cx - width - 63) / 2);
    const int top = (cy - 22) / 2;
    m_label.MoveWindow(x, top, width, 22);
    m_edit.MoveWindow(x + width + 5, top, 45, 22);
    m_unit.MoveWindow(x + width + 5 + 45 + 3, top, 10, 22);
}

void CCtrlPanZoom::CPrevNext::CItem::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    Layout();
}

BOOL CCtrlPanZoom::CPrevNext::CItem::OnEraseBkgnd(HDC dc) {
    RECT r;
    GetClientRect(&r);
    FillSolidRect(dc, r, RGB(192, 192, 192));
    return TRUE;
}

LRESULT CCtrlPanZoom::CPrevNext::CItem::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CTRLEDIT_NOTIFY && UINT(lParam) == kEditId) {
        // The panel is the strip's owner; the seconds travel as a float's bits.
        const float seconds = float(m_edit.GetValue());
        uint32_t bits;
        // The bits are copied, not converted: 1.5 travels as 0x3FC00000, and the receiver must
        // copy them back into a float.
        std::memcpy(&bits, &seconds, sizeof bits);
        if (CWnd* strip = GetParent())
            if (CWnd* panel = strip->GetOwner())
                panel->SendMessage(WM_USER + 11, WPARAM(bits), 0);
        return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

// ---- the hold dialog

CDlgPause::CDlgPause(CWnd* parent) : CDialog(103, parent) {}

CDlgPause::~CDlgPause() {
    DestroyWindow();
}

int CDlgPause::OnCreate() {
    if (CDialog::OnCreate() == -1)
        return -1;
    const RECT none{0, 0, 0, 0};
    const DWORD child = WS_CHILD | WS_VISIBLE;
    // A base of 0 makes the field linear. m_min and m_max must be set before the window is
    // created, as the field takes them here.
    if (!m_text.Create(Text(kTextPauseHelp).c_str(), child | SS_CENTER, none, this, UINT(-1)) ||
        !m_field.Create(Text(kTextPause).c_str(), m_min, m_max, 0, 0, this, none, UINT(-1),
                        kFieldMsg, WS_VISIBLE) ||
        !m_ok.Create(Text(kTextOk).c_str(), child | WS_TABSTOP | BS_DEFPUSHBUTTON, none, this,
                     IDOK) ||
        !m_cancel.Create(Text(kTextCancel).c_str(), child | WS_TABSTOP, none, this, IDCANCEL))
        return -1;
    m_text.SetBkColor(GetSysColor(COLOR_WINDOW));
    m_text.SetTextFont(SmallFont());
    SetWindowText(Text(kTextPause).c_str());
    // Resized last, once the children exist, so that the size message it causes can place them.
    SetWindowPos(nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    return 0;
}

void CDlgPause::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (!m_ok.GetSafeHwnd())
        return;
    const int x0 = 10, y0 = 10, right = cx - 10, bottom = cy - 10;
    m_text.MoveWindow(x0, y0, right - x0, 70);
    m_field.MoveWindow((cx - 240) / 2, y0 + 75, 240, 22);
    m_ok.MoveWindow(right - 170, bottom - 24, 80, 24);
    m_cancel.MoveWindow(right - 80, bottom - 24, 80, 24);
}

BOOL CDlgPause::OnEraseBkgnd(HDC dc) {
    RECT r;
    GetClientRect(&r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    return TRUE;
}

// A system brush belongs to the system, so whoever receives it must not delete it.
HBRUSH CDlgPause::OnCtlColor(HDC, CWnd*, UINT) {
    return GetSysColorBrush(COLOR_WINDOW);
}

void CDlgPause::OnOK() {
    // A typed value not yet committed counts as well.
    m_field.SetValue(m_field.GetValue());
    m_offset = m_field.GetValue();
    CDialog::OnOK();
}

// m_offset follows the field at each change, even during a drag. It therefore says nothing about
// whether the dialog was confirmed; its result does.
LRESULT CDlgPause::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kFieldMsg) {
        m_offset = m_field.GetValue();
        return 0;
    }
    return CDialog::WindowProc(msg, wParam, lParam);
}
