// The effects bar's windows: its children, their places and its background.
// Apart from the model's code, whose styled-text names clash with the
// labels' styles.
#include <charconv>

#include "controls/CtrlLabel.h"
#include "controls/FontMgr.h"
#include "core/render/Effect.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/ui/Static.h"
#include "platform/ui/SysColor.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"
#include "shell/BarEffects.h"

namespace {

// Left inset of the first column. Layout uses it alone while the bar is narrow and adds it to the
// centring offset once the combo's width is capped.
constexpr int kMargin = 10;
// A combo's window is its selection field here; its list drops below.
constexpr int kFieldHeight = 20;

std::string Text(unsigned id, unsigned char flags = 0) {
    return LoadDecoratedString(id, flags);
}

// Pairs the id of a combo entry's text with the value that entry stands for. The value travels as
// item data because it differs from the position: the fourth entry has index 3 but value 4.
struct Motion {
    unsigned text;
    int value;
};
constexpr Motion kMotions[] = {{10214, 0}, {10465, 1}, {10466, 2},
                               {10467, 4}, {10462, 7}, {10081, 15}};

}  // namespace

// The range given to to_chars stops one byte short of the buffer, so the terminator fits even when
// the end pointer comes back at the very end of that range. 2 gives "2.00".
std::string CBarEffects::FormatSeconds(double value) {
    // "%.2f" in the C locale, whatever Qt made of the process locale.
    char text[48];
    const auto r = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, 2);
    *r.ptr = '\0';
    return text;
}

void CBarEffects::SetLabelText(CCtrlLabel& label, const std::string& text) {
    label.SetText(text);
    label.Invalidate(TRUE);
}

// Creates the label objects but no windows; those wait for OnCreate. The two delays are read here
// once and shown by OnCreate as the starting times.
CBarEffects::CBarEffects(const char* effectFolder)
    : m_effects(effectFolder),
      m_defPicture(GetSettingInt("PicDelay", 2)),
      m_defTransition(GetSettingInt("EffDelay", 2)) {
    // The list holds the addresses of the owning pointers, so the loop fills the members
    // themselves. GetLabel dereferences them without a test and relies on this loop having run.
    for (auto* label : {&m_title, &m_length, &m_music, &m_picLabel, &m_picUnit, &m_effLabel,
                        &m_effUnit, &m_notice, &m_motionLabel, &m_effectLabel})
        *label = std::make_unique<CCtrlLabel>();
}

// The window has to go while this is still a CBarEffects with live members: in the base destructor
// a virtual call would no longer reach this class's OnDestroy.
CBarEffects::~CBarEffects() {
    DestroyWindow();
}

BOOL CBarEffects::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("BarEffects", style, rect, parent, id);
}

// An id that matches no case yields the all-albums button, so a caller gets a usable reference but
// no sign that the id was wrong.
CCtrlBtnMenu& CBarEffects::GetMenuButton(UINT id) {
    switch (id) {
        case kMotionMenuId:
            return m_motionMenu;
        case kPicTimeMenuId:
            return m_picTimeMenu;
        case kEffectMenuId:
            return m_effectMenu;
        case kEffTimeMenuId:
            return m_effTimeMenu;
        default:
            return m_allAlbums;
    }
}

// The notice is the fallback for ids not listed. It is created with the id -1 and has no case of
// its own.
CWnd& CBarEffects::GetLabel(UINT id) {
    switch (id) {
        case kTitleId:
            return *m_title;
        case kLengthId:
            return *m_length;
        case kMusicId:
            return *m_music;
        case kPicTimeLabelId:
            return *m_picLabel;
        case kPicUnitId:
            return *m_picUnit;
        case kEffTimeLabelId:
            return *m_effLabel;
        case kEffUnitId:
            return *m_effUnit;
        case kMotionLabelId:
            return *m_motionLabel;
        case kEffectLabelId:
            return *m_effectLabel;
        default:
            return *m_notice;
    }
}

// Most children start with an empty rectangle, since Layout places them later. The first child
// that fails ends the creation with -1; the || chains stop there, so nothing after it is
// attempted.
int CBarEffects::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    CFontMgr& fonts = CFontMgr::Instance();
    const COLORREF window = GetSysColor(COLOR_WINDOW), text = GetSysColor(COLOR_WINDOWTEXT);
    const RECT none{0, 0, 0, 0};
    const DWORD child = WS_CHILD | WS_VISIBLE;
    const DWORD combo = child | WS_BORDER | WS_VSCROLL | WS_TABSTOP;
    const DWORD menuButton = child | WS_TABSTOP | BS_PUSHLIKE;
    // One row of arguments for make. A text of 0 means the label starts empty, as the title, the
    // length, the music and the notice do.
    struct Label {
        CCtrlLabel* label;
        unsigned text;
        unsigned char flags;
        DWORD style;
        UINT id;
        HFONT font;
    };
    // The window must exist before its font and colours are set, so a failed Create returns at
    // once. The temporary string lives until Create has returned, which keeps its c_str() valid
    // for the call.
    auto make = [&](const Label& l) {
        if (!l.label->Create(l.text ? Text(l.text, l.flags).c_str() : "", child | l.style, none,
                             this, l.id))
            return false;
        l.label->SetTextFont(l.font);
        l.label->SetBkColor(window).SetTextColor(text);
        return true;
    };
    const HFONT verdana8 = fonts.GetFont(0, 8, false, false);
    if (!make({m_title.get(), 0, 0, SS_LEFTNOWORDWRAP, kTitleId,
               fonts.GetFont(2, 10, true, false)}) ||
        !make({m_length.get(), 0, 0, 0, kLengthId, fonts.GetFont(2, 8, false, false)}) ||
        !make({m_music.get(), 0, 0, 0, kMusicId, fonts.GetFont(2, 8, false, false)}) ||
        !make({m_picLabel.get(), 10082, DS_COLON, SS_RIGHT, kPicTimeLabelId,
               fonts.GetFont(2, 9, false, false)}) ||
        !make({m_picUnit.get(), 10240, 0, 0, kPicUnitId, fonts.GetFont(2, 10, false, false)}) ||
        !make({m_effLabel.get(), 10085, DS_COLON, SS_RIGHT, kEffTimeLabelId,
               fonts.GetFont(2, 9, false, false)}) ||
        !make({m_effUnit.get(), 10240, 0, 0, kEffUnitId, fonts.GetFont(2, 10, false, false)}))
        return -1;
    if (!m_preview.Create(this, none, child, kPreviewId, 0, 0))
        return -1;
    if (!make(
            {m_notice.get(), 0, 0, SS_CENTERIMAGE, UINT(-1), fonts.GetFont(2, 8, false, false)}) ||
        !make({m_motionLabel.get(), 10083, DS_COLON, SS_RIGHT, kMotionLabelId,
               fonts.GetFont(2, 9, false, false)}))
        return -1;
    // The combos get a real height here because theirs is the field's height; the widths are
    // provisional and Layout replaces them. The effect combo also receives a pointer to m_effects,
    // so that member must stay alive as long as the combo uses it.
    if (!m_motion.Create(combo | CBS_DROPDOWNLIST, RECT{0, 0, 100, kFieldHeight}, this,
                         kMotionId) ||
        !m_face.Create(Text(10531).c_str(), child | BS_AUTOCHECKBOX | WS_TABSTOP, none, this,
                       kFaceId) ||
        !m_motionMenu.Create(kMotionMenu, Text(10071).c_str(), menuButton, none, this,
                             kMotionMenuId, 13, FALSE) ||
        !m_picTime.Create(combo | CBS_DROPDOWN, RECT{0, 0, 70, kFieldHeight}, this, kPicTimeId) ||
        !m_picTimeMenu.Create(kPicTimeMenu, Text(10071).c_str(), menuButton, none, this,
                              kPicTimeMenuId, 13, FALSE) ||
        !m_effect.Create(TRUE, combo | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | CBS_DROPDOWNLIST,
                         RECT{0, 0, 100, kFieldHeight}, this, kEffectId, &m_effects) ||
        !m_effectMenu.Create(kEffectMenu, Text(10071).c_str(), menuButton, none, this,
                             kEffectMenuId, 13, FALSE) ||
        !m_params.Create(Text(10186).c_str(), child | WS_TABSTOP | BS_PUSHLIKE, none, this,
                         kParamsId))
        return -1;
    if (!make({m_effectLabel.get(), 10084, DS_COLON, SS_RIGHT, kEffectLabelId,
               fonts.GetFont(2, 9, false, false)}))
        return -1;
    // The all-albums button has to remain the last child created: Layout takes its handle as proof
    // that the others exist.
    if (!m_effTime.Create(combo | CBS_DROPDOWN, RECT{0, 0, 70, kFieldHeight}, this, kEffTimeId) ||
        !m_effTimeMenu.Create(kEffTimeMenu, Text(10071).c_str(), menuButton, none, this,
                              kEffTimeMenuId, 13, FALSE) ||
        !m_allAlbums.Create(kAllAlbumsMenu, Text(10169).c_str(), menuButton, none, this,
                            kAllAlbumsId, 13, FALSE))
        return -1;
    // The element type is spelled out because the controls are of different classes, and a bare
    // braced list of their addresses would have no common type to deduce.
    for (CWnd* w : std::initializer_list<CWnd*>{&m_motion, &m_motionMenu, &m_picTime,
                                                &m_picTimeMenu, &m_effectMenu, &m_params,
                                                &m_effTime, &m_effTimeMenu, &m_allAlbums})
        w->SetFont(verdana8);
    m_face.SetFont(fonts.GetFont(2, 8, false, false));
    // These four buttons call back into the bar before their menus show. The link is a raw
    // pointer, so OnDestroy has to take it back from the same four.
    for (CCtrlBtnMenu* b : {&m_motionMenu, &m_picTimeMenu, &m_effectMenu, &m_effTimeMenu})
        b->SetMenuModifier(this);

    // The index returned by AddString ties the value to its entry, whatever place the entry got.
    // The entry with value 7 becomes the initial choice.
    for (const Motion& m : kMotions) {
        const int item = m_motion.AddString(Text(m.text).c_str());
        m_motion.SetItemData(item, UINT_PTR(m.value));
        if (m.value == 7)
            m_motion.SetCurSel(item);
    }
    // A picture time starts at "1.00", while the transition list below starts at "0.00", so a
    // picture can't be given zero from the list but a transition can.
    for (int s = 1; s <= 60; ++s)
        m_picTime.AddString(FormatSeconds(s).c_str());
    // A CBS_DROPDOWN combo has an editable field, so a default that isn't in the list still shows:
    // 75 would appear as "75.00" although the list ends at 60.
    m_picTime.SetWindowText(FormatSeconds(m_defPicture).c_str());
    for (int s = 0; s <= 10; ++s)
        m_effTime.AddString(FormatSeconds(s).c_str());
    m_effTime.SetWindowText(FormatSeconds(m_defTransition).c_str());

    // The stored effect is looked up by name, so it is found again even if its position has
    // changed. Without a match the first entry stays chosen; null entries are skipped.
    const std::string wanted = GetSettingString("Effect", "Fade Plugin");
    int chosen = 0;
    for (int i = 0; i < m_effect.GetCount(); ++i)
        if (CEffect* e = m_effect.GetEffect(i); e != nullptr && e->GetName() == wanted) {
            chosen = i;
            break;
        }
    m_effect.SetCurSel(chosen);
    return 0;
}

// Undoes what OnCreate linked before the base class handles the message. The preview is stopped
// first and only then loses its effect and slides, so it isn't playing when they are taken away.
void CBarEffects::OnDestroy() {
    for (CCtrlBtnMenu* b : {&m_motionMenu, &m_picTimeMenu, &m_effectMenu, &m_effTimeMenu})
        b->SetMenuModifier(nullptr);
    // The handle is null when OnCreate failed before it reached the preview.
    if (m_preview.GetSafeHwnd()) {
        m_preview.Stop(FALSE, 0);
        m_preview.SetEffect(nullptr, 0);
        m_preview.SetSlides(nullptr);
    }
    CWnd::OnDestroy();
}

// ------------------------------------------------------------ drawing

void CBarEffects::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    Layout(cx, cy);
}

void CBarEffects::Layout(int cx, int cy) {
    // A size message can arrive before OnCreate has finished. The last child's handle tells
    // whether all of them can be moved.
    if (!m_allAlbums.GetSafeHwnd())
        return;
    // P is the preview's width, 4:3 to the height left under the 20 pixels at the top: a bar 200
    // high gives 180 * 4 / 3 = 240.
    const int P = (cy - 20) * 4 / 3;
    // W is the width of the two wide combos, what remains beside the preview and 360 pixels of
    // fixed parts. Past 200 it is capped and the columns move to the middle: for 900 by 200, W is
    // 300, becomes 200, and m is (900 - 240 - 560) / 2 + 10 = 60. At exactly 200 both ways give m
    // = 10, so nothing jumps.
    int W = cx - P - 360, m = kMargin;
    if (W > 200) {
        W = 200;
        m = (cx - P - 560) / 2 + kMargin;
    }
    m_title->MoveWindow(10, 4, cx / 2 - 10, 20);
    m_length->MoveWindow(10, 24, 140, 20);
    m_music->MoveWindow(165, 24, 140, 20);
    m_allAlbums.MoveWindow(cx - P - 112, 20, 80, 20);
    m_motionLabel->MoveWindow(m + 2, 60, 110, 20);
    m_motion.MoveWindow(m + 122, 60, W, kFieldHeight);
    // The width cancels m, so the box ends at cx - P - 20 wherever the columns start, two pixels
    // inside the frame drawn by OnEraseBkgnd.
    m_face.MoveWindow(m + 122, 80, cx - m - P - 142, 22);
    m_motionMenu.MoveWindow(m + W + 142, 60, 70, 20);
    m_picLabel->MoveWindow(m + 2, 103, 110, 20);
    m_picTime.MoveWindow(m + 122, 103, 70, kFieldHeight);
    m_picUnit->MoveWindow(m + 202, 103, 30, 20);
    m_picTimeMenu.MoveWindow(m + W + 142, 103, 70, 20);
    m_effectLabel->MoveWindow(m + 2, 133, 110, 20);
    // Four pixels taller than the other combos and two higher than its row, so its centre stays
    // level with the buttons beside it.
    m_effect.MoveWindow(m + 122, 131, W, kFieldHeight + 4);
    m_effectMenu.MoveWindow(m + W + 142, 133, 70, 20);
    m_params.MoveWindow(m + W + 222, 133, 80, 20);
    m_effLabel->MoveWindow(m + 2, 158, 110, 20);
    m_effTime.MoveWindow(m + 122, 158, 70, kFieldHeight);
    m_effUnit->MoveWindow(m + 202, 158, 30, 20);
    m_effTimeMenu.MoveWindow(m + W + 142, 158, 70, 20);
    m_notice->MoveWindow(cx - P - 10, 2, P, 20);
    // The area under the notice, as wide as P but cy - 25 high: 240 by 175 in a bar 200 high. It
    // isn't exactly 4:3, so the preview is left to fit itself into it.
    RECT preview{cx - P - 10, 22, cx - 10, cy - 3};
    m_preview.FitWindowRect(&preview, FALSE, FALSE);
}

BOOL CBarEffects::OnEraseBkgnd(HDC dc) {
    RECT client{};
    GetClientRect(&client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    // Must match P in Layout, or the frame would run under the preview or leave a gap. At 900 by
    // 200 the frame ends at 642 and the preview starts at 650.
    const int P = (client.bottom - 20) * 4 / 3;
    // The window text's colour stands for black, so the frame shows on a
    // dark desktop too.
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // RoundRect fills its inside with the selected brush, so the window colour is selected to keep
    // the interior like the rest.
    HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_WINDOW));
    RoundRect(dc, 6, 48, client.right - P - 18, client.bottom - 8, 10, 10);
    // The old objects go back before the pen is deleted, since a pen still selected in a DC can't
    // be freed properly. The system brush is not ours to delete.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    return TRUE;
}

// Gives the child controls the same colours as the bar's own fill. The returned brush belongs to
// the system, so neither side frees it.
HBRUSH CBarEffects::OnCtlColor(HDC dc, CWnd*, UINT) {
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    return GetSysColorBrush(COLOR_WINDOW);
}
