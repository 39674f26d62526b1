/*
 * Offers a list with an optional DVD line and a row for an image's name, and turns the row picked
 * into a DVD flag or a bare name. Callers announce the choices through SetDvd and AddImage before
 * the dialog runs, because OnInitDialog is where the list is filled. OnCreate makes the controls
 * with empty rectangles and OnSize gives them their places. OnOK writes the result that callers
 * read once the dialog has ended.
 */
#include "dialogs/DlgVideoSelect.h"

#include "controls/CtrlLabel.h"
#include "controls/FontMgr.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/Pen.h"
#include "platform/ui/SysColor.h"
#include "resources/ResourceLibrary.h"

namespace {

constexpr UINT kEmptyFrame = 103;
constexpr UINT kTextLabel = 10065, kTextCancel = 10177, kTextOk = 10217, kTextTitle = 10242;
constexpr const char* kDvdLine = "VIDEO_TS (DVD)";
constexpr const char* kImageSuffix = ".cue";
constexpr COLORREF kFrameColour = 0xA9A5A1, kLabelInk = 0x404040;
constexpr int kCornerRadius = 10;

std::string Text(UINT id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

// The label's dark grey reads on a light window only; a dark desktop's
// window takes its own text colour.
COLORREF LabelInk() {
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    // The weights add up to 1000, so luma stays within 0 to 255. A white window gives 255 and
    // keeps the grey ink; one of (32, 32, 32) gives 32 and takes the system's text colour.
    const int luma =
        (GetRValue(window) * 299 + GetGValue(window) * 587 + GetBValue(window) * 114) / 1000;
    return luma >= 128 ? kLabelInk : GetSysColor(COLOR_WINDOWTEXT);
}

}  // namespace

CDlgVideoSelect::CDlgVideoSelect(CWnd* parent)
    : CDialog(kEmptyFrame, parent), m_label(std::make_unique<CCtrlLabel>()) {
    // The window colour: white in the classic scheme, and dark in a dark desktop.
    m_background = GetSysColorBrush(COLOR_WINDOW);
}

CDlgVideoSelect::~CDlgVideoSelect() = default;

CWnd& CDlgVideoSelect::GetLabel() {
    return *m_label;
}

void CDlgVideoSelect::AddImage(const std::vector<std::string>& names) {
    m_images.insert(m_images.end(), names.begin(), names.end());
}

int CDlgVideoSelect::OnCreate() {
    if (CDialog::OnCreate() == -1)
        return -1;
    CFontMgr& fonts = CFontMgr::Instance();
    const RECT none{0, 0, 0, 0};
    m_label->Create(Text(kTextLabel).c_str(), WS_CHILD | WS_VISIBLE, none, this, kLabelId);
    m_label->SetTextFont(fonts.GetFont(2, 9, false, false));
    m_label->SetBkColor(GetSysColor(COLOR_WINDOW)).SetTextColor(LabelInk());
    m_label->SetBorder(FALSE);
    // The rounded frame drawn around it is its border.
    m_list.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY, none, this,
                  kListId);
    m_list.SetFont(fonts.GetFont(0, 8, false, false));
    const HFONT buttonFont = fonts.GetFont(0, 8, false, false);
    m_ok.Create(Text(kTextOk).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this, IDOK);
    m_cancel.Create(Text(kTextCancel).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this,
                    IDCANCEL);
    m_ok.SetFont(buttonFont);
    m_cancel.SetFont(buttonFont);
    return 0;
}

BOOL CDlgVideoSelect::OnInitDialog() {
    CDialog::OnInitDialog();
    // A result left from an earlier run is dropped, while the offered images stay.
    m_dvdChosen = FALSE;
    m_chosen.clear();
    // This line has to go in first, because OnOK takes row 0 for the DVD. The list is created
    // without LBS_SORT, so rows keep the order in which they are added.
    if (m_dvd)
        m_list.AddString(kDvdLine);
    for (const std::string& name : m_images)
        m_list.AddString((name + kImageSuffix).c_str());
    SetWindowText(Text(kTextTitle).c_str());
    SetWindowPos(nullptr, 0, 0, 400, 250, SWP_NOMOVE | SWP_NOZORDER);
    RECT client;
    GetClientRect(&client);
    OnSize(SIZE_RESTORED, client.right - client.left, client.bottom - client.top);
    SetDefID(IDOK);
    GotoDlgCtrl(&m_list);
    // FALSE keeps the focus just given to the list; TRUE would let the dialog set its own.
    return FALSE;
}

void CDlgVideoSelect::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // A size message can arrive before OnCreate has made the list, and an empty client area leaves
    // nothing to lay out.
    if (cx == 0 || cy == 0 || !m_list.GetSafeHwnd())
        return;
    m_label->MoveWindow(20, 10, cx - 40, 30);
    m_list.MoveWindow(25, 50, cx - 50, cy - 100);
    m_ok.MoveWindow(cx - 162, cy - 35, 60, 24);
    m_cancel.MoveWindow(cx - 92, cy - 35, 72, 24);
    Invalidate();
}

// Must be kept in step with the list's place in OnSize. In a client area of 400 x 250 the list
// fills 25..375 by 50..200 and this gives 20, 45, 381, 201; RoundRect leaves out the right and
// bottom edges, so the lines fall on 380 and 200.
RECT CDlgVideoSelect::GetFrameRect() const {
    RECT client;
    GetClientRect(&client);
    // The frame's lines lie on both corners, so the list's last row does
    // not cover its bottom line.
    return RECT{20, 45, client.right - 20 + 1, client.bottom - 50 + 1};
}

void CDlgVideoSelect::OnPaint() {
    CPaintDC dc(this);
    if (!dc)
        return;
    const RECT frame = GetFrameRect();
    HPEN pen = CreatePen(PS_SOLID, 1, kFrameColour);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // The null brush leaves the inside of the frame unpainted.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    RoundRect(dc, frame.left, frame.top, frame.right, frame.bottom, 2 * kCornerRadius,
              2 * kCornerRadius);
    // The pen must be out of the DC before it is deleted.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

void CDlgVideoSelect::OnOK() {
    const int selected = m_list.GetCurSel();
    if (selected == LB_ERR)
        return;  // nothing chosen yet: the dialog stays
    std::string line;
    m_list.GetText(selected, line);
    if (m_dvd && selected == 0) {
        m_dvdChosen = TRUE;
        m_chosen.clear();
    } else {
        const size_t suffix = std::string(kImageSuffix).size();
        // The suffix added in OnInitDialog is cut off again: "film.cue" has 8 characters, less 4
        // leaves "film". A line shorter than the suffix gives an empty name instead of a
        // wrapped-around length.
        m_chosen = line.substr(0, line.size() >= suffix ? line.size() - suffix : 0);
    }
    CDialog::OnOK();
}

HBRUSH CDlgVideoSelect::OnCtlColor(HDC, CWnd*, UINT) {
    return GetSysColorBrush(COLOR_WINDOW);
}
