/*
 * Runs two dialogs about effects. The first turns an array of setting records into rows of
 * controls: OnCreate makes and measures them, OnSize places them, UpdateControls copies the
 * records' values into them and ReadControls copies the values back on OK. Rows, label widths and
 * records share one index, so the array must stay in place and keep its types while the window
 * lives. The second fills a tick list with the transitions of its own effect manager, previews the
 * selected line and, on OK, rebuilds the manager's exclusions from the ticks.
 */
#include "dialogs/DlgEffCustom.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "Effects/IEffect.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlMsgBox.h"
#include "controls/FontMgr.h"
#include "core/render/DllResourceString.h"
#include "core/render/Effect.h"
#include "core/render/EffectMgr.h"
#include "editors/CtrlPreview.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/Pen.h"
#include "platform/ui/SysColor.h"
#include "resources/ResourceLibrary.h"

namespace {

constexpr UINT kEmptyFrame = 103;
constexpr UINT kTextWarningCaption = 10149, kTextNoneChosen = 10151, kTextHeading = 10152,
               kTextTitle = 10184, kTextDefaults = 10187, kTextOk = 10217, kTextRandom = 10229;
constexpr COLORREF kFrameColour = RGB(161, 165, 169);
constexpr int kLabelSlack = 4;

std::string Text(UINT id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

// The integers a range lists, from its minimum on; none for a reversed
// range, and no more than a list can sensibly hold.
int RangeItems(int minimum, int maximum) {
    // Worked out in 64 bits, because the span between two ints can overflow an int. From 3 to 7
    // gives 5 items, from 0 to -1 none, and a span of 20000 is cut to 10000.
    const long long span = static_cast<long long>(maximum) - minimum + 1;
    return static_cast<int>(std::clamp<long long>(span, 0, CDlgEffCustom::kMaxRangeItems));
}

}  // namespace

// ---- the parameter dialog ----

CDlgEffCustom::CDlgEffCustom(CWnd* parent)
    : CDialog(kEmptyFrame, parent), m_note(std::make_unique<CCtrlLabel>()) {
    // White in the classic scheme, the desktop's window colour in a dark one.
    m_background = GetSysColorBrush(COLOR_WINDOW);
}

CDlgEffCustom::~CDlgEffCustom() {
    // Destroyed here, while the controls and this class's overrides are still in force; in the
    // base destructor both would be gone.
    DestroyWindow();
}

void CDlgEffCustom::SetParameters(CEffectSetting* records, int count) {
    // Only the pointer is kept, so the array has to outlive the dialog's use of it.
    m_records = records;
    m_count = count;
}

void CDlgEffCustom::SetNote(const char* text) {
    m_note_text = text ? text : "";
}

int CDlgEffCustom::OnCreate() {
    // Without records the creation fails, so the code below can count on at least one row.
    if (CDialog::OnCreate() == -1 || m_records == nullptr || m_count < 1)
        return -1;
    // The dialog can be opened again. Leftover rows or widths would break the match between row i
    // and record i, and OnSize would then refuse to lay anything out.
    m_rows.clear();
    m_nextRowId = kFirstRowId;
    m_labelWidths.clear();
    CFontMgr& fonts = CFontMgr::Instance();
    const HFONT small = fonts.GetFont(0, 8, false, false);
    const RECT none{0, 0, 0, 0};
    const COLORREF white = GetSysColor(COLOR_WINDOW);

    // y adds up the height in the same steps that OnSize takes later, so the two loops must change
    // together. A choice of three followed by a range gives 50 + 75 + 25 + 25 + 25 = 200, and a
    // window 290 high.
    int y = 50, widest = 0, widestLabel = 0, widestControl = 0;
    for (int i = 0; i < m_count; ++i) {
        CEffectSetting& record = m_records[i];
        Row row;
        row.label = std::make_unique<CCtrlLabel>();
        const std::string caption = CDllResourceString(record.GetLabel()) + ":";
        // Each row's label starts a group, so a row's radio buttons are a
        // group of their own.
        row.label->Create(caption.c_str(), WS_CHILD | WS_VISIBLE | WS_GROUP | SS_RIGHT, none, this,
                          NextRowId());
        row.label->SetTextFont(small);
        row.label->SetFont(small);
        row.label->SetBkColor(white);
        row.label->SetBorder(FALSE);
        // Measured only once the font is set, and kept because OnSize places the label by this
        // width.
        const int labelWidth = row.label->CalcTextSize().cx;
        m_labelWidths.push_back(labelWidth);
        int w = labelWidth + 50;
        widestLabel = std::max(widestLabel, labelWidth);
        if (record.m_nType == CEffectSetting::kChoice) {
            for (int k = 0; k < record.m_nCount; ++k) {
                auto radio = std::make_unique<CCtrlBtnMacRadio>();
                const std::string choice = CDllResourceString(record.GetChoice(k));
                // The first of the group is its Tab stop; the focus goes on
                // to the checked one.
                radio->Create(choice.c_str(),
                              WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON |
                                  (k == 0 ? WS_GROUP | WS_TABSTOP : 0),
                              none, this, NextRowId());
                radio->SetFont(small);
                const int ideal = radio->CalcIdealSize().cx;
                // Summed, although they stand one below the other.
                w += ideal;
                widestControl = std::max(widestControl, ideal);
                y += 25;
                row.controls.push_back(std::move(radio));
            }
        } else if (record.m_nType == CEffectSetting::kRange) {
            auto combo = std::make_unique<CCtrlComboBox>();
            combo->Create(
                WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | CBS_DROPDOWNLIST,
                none, this, NextRowId());
            combo->SetFont(small);
            // 0 to -1 is an empty range, so the list gets no items if GetRange leaves the two as
            // they are.
            int minimum = 0, maximum = -1;
            record.GetRange(&minimum, &maximum);
            const int items = RangeItems(minimum, maximum);
            // Enough for the longest int, -2147483648, which takes 11 characters and the
            // terminator.
            char number[16];
            for (int k = 0; k < items; ++k) {
                std::snprintf(number, sizeof number, "%d", minimum + k);
                combo->AddString(number);
            }
            // Matches OnSize, where the combo is 100 wide and starts 10 to the right of the split.
            w += 110;
            widestControl = std::max(widestControl, 110);
            y += 25;
            row.controls.push_back(std::move(combo));
        }
        // Closes the row. A record of any other type gets only its label and this one step.
        y += 25;
        widest = std::max(widest, w);
        m_rows.push_back(std::move(row));
    }

    // After the rows, so that Tab goes through the rows first and then the
    // buttons from left to right.
    m_random.Create(Text(kTextRandom).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this,
                    kRandomId);
    m_ok.Create(Text(kTextOk).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this, IDOK);
    m_defaults.Create(Text(kTextDefaults).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this,
                      kDefaultsId);
    for (CCtrlBtnMac* button : {&m_ok, &m_defaults, &m_random})
        button->SetFont(small);
    m_note->Create("", WS_CHILD | WS_VISIBLE, none, this, kNoteId);
    m_note->SetTextFont(fonts.GetFont(3, 8, false, false));
    m_note->SetBkColor(white);
    m_note->SetBorder(FALSE);
    SetDefID(IDOK);

    const int width = std::max(widest + 50, 380);
    // Centres the label and control columns together. With a width of 380, a widest label of 80
    // and a widest control of 110, the split is 95 + 80 - 10 = 165: labels end there and controls
    // start at 175.
    m_split = (width - widestLabel - widestControl) / 2 + widestLabel - 10;
    // Comes after the split is known and all controls exist, because the change of size leads to
    // OnSize, which uses both.
    SetWindowPos(nullptr, 0, 0, width, y + 90, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowText(Text(kTextTitle).c_str());
    return 0;
}

BOOL CDlgEffCustom::OnInitDialog() {
    CDialog::OnInitDialog();
    UpdateControls();
    // TRUE leaves the first focus to the dialog manager.
    return TRUE;
}

void CDlgEffCustom::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // A size message can arrive while OnCreate is still at work, with rows missing or the buttons
    // without windows; nothing is moved then. The count is raised to at least 0 so that a negative
    // one does not turn into a huge size_t.
    if (cx == 0 || cy == 0 || m_rows.size() != size_t(std::max(m_count, 0)) || !m_ok.GetSafeHwnd())
        return;
    int y = 50;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        Row& row = m_rows[i];
        const int labelWidth = m_labelWidths[i];
        // A few pixels to the left of the text, so that a fraction of a
        // pixel in the measure never wraps it; it still ends at the split.
        row.label->MoveWindow(m_split - labelWidth - kLabelSlack, y, labelWidth + kLabelSlack, 20);
        // The type decided in OnCreate which class of control the row holds, so it also tells
        // which cast is right here.
        const int type = m_records[i].m_nType;
        if (type == CEffectSetting::kChoice) {
            for (auto& control : row.controls) {
                const SIZE ideal = static_cast<CCtrlBtnMacRadio*>(control.get())->CalcIdealSize();
                control->MoveWindow(m_split + 10, y, ideal.cx, ideal.cy);
                y += 25;
            }
        } else if (type == CEffectSetting::kRange) {
            // Our combo's window is its field alone; the list drops below.
            auto* combo = static_cast<CCtrlComboBox*>(row.controls.front().get());
            // Item -1 stands for the selection field itself, as in CB_GETITEMHEIGHT, not for a
            // line of the list.
            combo->MoveWindow(m_split + 10, y - 4, 100, combo->GetItemHeight(-1) + 6);
            y += 25;
        }
        y += 25;
    }
    // As wide as the frame above it, so that a long note is not cut.
    m_note->MoveWindow(32, cy - 65, std::max(200, cx - 64), 24);
    // In a client area 380 wide, Random spans 16 to 96, OK 226 to 276 and Defaults 284 to 364.
    m_random.MoveWindow(16, cy - 40, 80, 24);
    m_defaults.MoveWindow(cx - 96, cy - 40, 80, 24);
    m_ok.MoveWindow(cx - 154, cy - 40, 50, 24);
    // The painted frame follows the client size, so the old one has to be wiped as a whole.
    Invalidate();
}

RECT CDlgEffCustom::GetFrameRect() const {
    RECT client;
    GetClientRect(&client);
    // A client area of 380 by 300 gives a frame from 32, 20 to 348, 225. The 75 kept free below
    // hold the note, which starts at cy - 65, and the buttons.
    return RECT{client.left + 32, client.top + 20, client.right - 32, client.bottom - 20 - 55};
}

BOOL CDlgEffCustom::OnEraseBkgnd(HDC dc) {
    RECT client;
    GetClientRect(&client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    const RECT frame = GetFrameRect();
    HPEN pen = CreatePen(PS_SOLID, 1, kFrameColour);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_WINDOW));
    RoundRect(dc, frame.left, frame.top, frame.right, frame.bottom, 10, 10);
    // The pen can be deleted only after it is out of the context. The brush belongs to the system
    // and is just put back, not deleted.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    return TRUE;
}

HBRUSH CDlgEffCustom::OnCtlColor(HDC, CWnd*, UINT) {
    return GetSysColorBrush(COLOR_WINDOW);
}

// Defaults and Random are dealt with here and leave the dialog open; other commands, OK among
// them, go on to the base class.
BOOL CDlgEffCustom::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == kDefaultsId) {
            OnDefaults();
            return TRUE;
        }
        if (LOWORD(wParam) == kRandomId) {
            OnRandom();
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CDlgEffCustom::UpdateControls() {
    // An empty note is skipped, so a text already in the label stays.
    if (!m_note_text.empty())
        m_note->SetText(m_note_text);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const CEffectSetting& record = m_records[i];
        Row& row = m_rows[i];
        if (record.m_nType == CEffectSetting::kChoice) {
            // Each button is set or cleared explicitly; a value outside the choices leaves the
            // whole group unchecked.
            for (size_t k = 0; k < row.controls.size(); ++k)
                static_cast<CCtrlBtnMac*>(row.controls[k].get())
                    ->SetCheck(int(k) == record.m_nValue ? BST_CHECKED : BST_UNCHECKED);
        } else if (record.m_nType == CEffectSetting::kRange) {
            int minimum = 0, maximum = -1;
            record.GetRange(&minimum, &maximum);
            auto* combo = static_cast<CCtrlComboBox*>(row.controls.front().get());
            // In 64 bits, since the difference can overflow an int. In a range from 5 to 10 the
            // value 7 selects item 2, while 12 would be item 7 of only 6 and selects nothing.
            const long long item = static_cast<long long>(record.m_nValue) - minimum;
            combo->SetCurSel(item >= 0 && item < combo->GetCount() ? int(item) : -1);
        }
    }
}

// The reverse of UpdateControls. A group with no checked button or a list with no selection leaves
// its record alone, so a value that the controls could not show survives OK unchanged.
void CDlgEffCustom::ReadControls() {
    for (size_t i = 0; i < m_rows.size(); ++i) {
        CEffectSetting& record = m_records[i];
        Row& row = m_rows[i];
        if (record.m_nType == CEffectSetting::kChoice) {
            for (size_t k = 0; k < row.controls.size(); ++k)
                if (static_cast<CCtrlBtnMac*>(row.controls[k].get())->GetCheck()) {
                    record.SetValue(int(k));
                    break;
                }
        } else if (record.m_nType == CEffectSetting::kRange) {
            int minimum = 0, maximum = -1;
            record.GetRange(&minimum, &maximum);
            const int item = static_cast<CCtrlComboBox*>(row.controls.front().get())->GetCurSel();
            if (item != CB_ERR)
                record.SetValue(minimum + item);
        }
    }
}

// The records change first and the controls are then refreshed from them. Choices made in the
// controls but not yet read are overwritten.
void CDlgEffCustom::OnDefaults() {
    for (int i = 0; i < m_count; ++i)
        m_records[i].SetValue(m_records[i].m_nDefault);
    UpdateControls();
}

void CDlgEffCustom::OnRandom() {
    // Same order as in OnDefaults: the records first, then the controls.
    for (int i = 0; i < m_count; ++i)
        CEffectSetting::Randomize(&m_records[i]);
    UpdateControls();
}

void CDlgEffCustom::OnOK() {
    // Has to come before the base class ends the dialog, while the controls can still be asked.
    ReadControls();
    CDialog::OnOK();
}

// ---- the random-set dialog ----

CDlgRndCustom::CDlgRndCustom(CWnd* parent, const char* effectFolder)
    : CDlgSelectSet(Text(kTextTitle).c_str(), Text(kTextHeading).c_str(), parent, 0),
      m_effects(std::make_unique<CEffectMgr>(effectFolder)),
      m_preview(std::make_unique<CCtrlPreviewEffect>()) {
    std::vector<std::string> names;
    m_effects->GetEnabledTransitions(names);
    // A set, because each effect below is looked up in it by name.
    const std::set<std::string> enabled(names.begin(), names.end());
    const int count = m_effects->GetEffectCount(0, TRUE);
    for (int i = 0; i < count; ++i) {
        CEffect* effect = m_effects->GetEffect(0, i);
        if (!effect)
            continue;
        std::string display;
        effect->GetDisplayName(display);
        // Enabled effects are matched by GetName, not by the display name that the line shows. The
        // pointer travels with the line, and OnSelChange and OnOK get it back from there, so the
        // manager has to keep its effects as long as the list is in use.
        AddItem(display.c_str(), effect, enabled.count(effect->GetName()) ? 1 : 0);
    }
}

CDlgRndCustom::~CDlgRndCustom() {
    // The preview stops and goes before the effects it shows.
    DestroyWindow();
    m_preview.reset();
}

int CDlgRndCustom::OnCreate() {
    if (CDlgSelectSet::OnCreate() == -1)
        return -1;
    // No line is shown in a new window, so the first selection counts as a change.
    m_shown = -1;
    if (!m_preview->Create(this, RECT{0, 0, 0, 0}, WS_CHILD | WS_VISIBLE, kPreviewId, 0, 0))
        return -1;
    // Takes away the sizing border and the maximize box; the size set next is the one the user
    // gets. It is set after the preview exists, because OnSize does nothing without it.
    ModifyStyle(WS_THICKFRAME | WS_MAXIMIZEBOX, 0);
    SetWindowPos(nullptr, 0, 0, 486, 308, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowText(Text(kTextTitle).c_str());
    return 0;
}

void CDlgRndCustom::OnSize(UINT type, int cx, int cy) {
    // The base class places its controls first; the rectangle it gives the list is then shared
    // between list and preview.
    CDlgSelectSet::OnSize(type, cx, cy);
    CListBox* list = GetList();
    if (cx == 0 || cy == 0 || !list || !list->GetSafeHwnd() || !m_preview->GetSafeHwnd())
        return;
    // GetWindowRect answers in screen coordinates, while MoveWindow takes those of the parent's
    // client area.
    auto placed = [this](CWnd& w) {
        RECT r;
        w.GetWindowRect(&r);
        ScreenToClient(&r);
        return r;
    };
    const RECT box = placed(*list);
    // With cx 480 and a list from 20 to 460, x is 460 - 210 = 250: the list keeps 20 to 230 and
    // the preview gets 250 to 460, leaving 20 between them.
    const int x = box.right - (cx - 60) / 2;
    list->MoveWindow(box.left, box.top, x - 20 - box.left, box.bottom - box.top);
    // The list keeps whole lines (once it is shown, for a hidden one): the
    // preview ends where the list will end.
    RECT inner;
    list->GetClientRect(&inner);
    const int line = list->GetItemHeight();
    // The part of a line left over at the bottom: an inner height of 205 with lines of 16 leaves
    // 13. With LBS_NOINTEGRALHEIGHT the list keeps its full height, and nothing is taken off.
    const int cut = inner.bottom >= line ? inner.bottom % line : 0;
    const int bottom = (list->GetStyle() & LBS_NOINTEGRALHEIGHT) ? box.bottom : box.bottom - cut;
    m_preview->MoveWindow(x, box.top, box.right - x, bottom - box.top);
}

BOOL CDlgRndCustom::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Both notices are acted on here and still passed to the base class afterwards.
    if (LOWORD(wParam) == kListId) {
        if (HIWORD(wParam) == LBN_SELCHANGE)
            OnSelChange();
        else if (HIWORD(wParam) == CLBN_CHKCHANGE)
            MarkSelectAllMixed();
    }
    return CDlgSelectSet::OnCommand(wParam, lParam);
}

void CDlgRndCustom::OnSelChange() {
    CListBox* list = GetList();
    const int selected = list->GetCurSel();
    // With no line selected the preview lets go of its effect, and m_shown returns to -1 so that
    // selecting the same line again starts it anew.
    if (selected == LB_ERR) {
        m_preview->Stop(FALSE, 0);
        m_preview->SetEffect(nullptr, 0);
        m_shown = -1;
        return;
    }
    // A repeated notice for the line already shown does not restart the preview.
    if (selected != m_shown) {
        if (m_preview->IsPlaying())
            m_preview->Stop(FALSE, 0);
        auto* effect = static_cast<CEffect*>(list->GetItemDataPtr(selected));
        if (effect)
            effect->ApplySettings(nullptr);
        m_preview->SetSlides(nullptr);
        m_preview->SetEffect(effect, 0);
        m_preview->Play();
        m_shown = selected;
    }
    MarkSelectAllMixed();
}

void CDlgRndCustom::MarkSelectAllMixed() {
    CCheckListBox* checks = GetCheckList();
    // LB_ERR also stands for a missing list, so the test below stops before it uses a null
    // pointer.
    const int selected = checks ? checks->GetCurSel() : LB_ERR;
    // Only a fully checked box changes, and only to the mixed state; one that is empty or already
    // mixed stays as it is.
    if (selected != LB_ERR && checks->GetCheck(selected) == BST_UNCHECKED &&
        GetSelectAll().GetCheck() == BST_CHECKED)
        GetSelectAll().SetCheck(BST_INDETERMINATE);
}

void CDlgRndCustom::OnOK() {
    CCheckListBox* checks = GetCheckList();
    int ticked = 0;
    for (int i = 0; i < checks->GetCount(); ++i)
        if (checks->GetCheck(i) != BST_UNCHECKED)
            ++ticked;
    // Checked before anything is changed: with no tick the dialog stays open and the exclusions
    // remain as they were.
    if (ticked == 0) {
        CCtrlMsgBox::MsgBox(GetSafeHwnd(), Text(kTextNoneChosen).c_str(),
                            Text(kTextWarningCaption).c_str(), MB_OK | MB_ICONWARNING);
        return;
    }
    // The loop below only adds exclusions, so they are cleared first; otherwise an effect that was
    // ticked again would stay excluded.
    m_effects->IncludeAllEffects();
    for (int i = 0; i < checks->GetCount(); ++i)
        if (checks->GetCheck(i) == BST_UNCHECKED)
            if (auto* effect = static_cast<CEffect*>(checks->GetItemDataPtr(i)))
                m_effects->ExcludeEffect(effect->GetName());
    // The items' own chosen states stay as they were given.
    CDialog::OnOK();
}

void CDlgRndCustom::OnDestroy() {
    // The preview stops while its window still exists, before the base class does its own part.
    m_preview->Stop(FALSE, 0);
    m_shown = -1;
    CDlgSelectSet::OnDestroy();
}
