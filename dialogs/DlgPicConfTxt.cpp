/*
 * Runs two text tabs of the slide properties: a list of the slide's captions with a text editor
 * behind it, and a single editor for the subtitle. List rows hold pointers to the slide's own
 * captions, and a row's index is also used as the caption's index in the slide and in the preview,
 * so adding, deleting and reordering must keep the three in step. Edits go straight into the slide
 * and are then passed to the preview, which has to have the caption selected before its values are
 * set. Selection changes reach the tab as list notifications, which refill the editor and position
 * fields. The captions tab is either in list mode or in text mode, and the two sets of controls
 * share the same area.
 */
#include "dialogs/DlgPicConfTxt.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <QLocale>

#include "controls/CtrlLabel.h"
#include "controls/CtrlMsgBox.h"
#include "controls/FontMgr.h"
#include "controls/ResourcePictures.h"
#include "core/model/ModelUtil.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "core/model/TextCaption.h"
#include "core/render/Effect.h"
#include "core/render/EffectMgr.h"
#include "editors/CtrlSlidePreview.h"
#include "editors/CtrlTxtEdit.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/TextLayout.h"
#include "platform/ui/Menu.h"
#include "platform/ui/SysColor.h"
#include "resources/ResourceLibrary.h"
#include "services/AppContext.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"
#include "util/SortedStringArr.h"

namespace {

enum : UINT {
    kTextCaptions = 10255,
    kTextStart = 10248,
    kTextLength = 10192,
    kTextEffect = 10195,
    kTextShare = 10361,
    kTextEmpty = 10461,
    kTextNone = 10468,
    kTextMenu = 10257,
    kTextEdit = 10194,
    kTextDone = 10191,
    kTextSafeRefused = 10374,
    kTextSafeCaption = 10406,
    kTextNoCaptions = 10375,
    kTextSubtitle = 10252,
};
constexpr unsigned kAddIcon = 209, kDeleteIcon = 212;
constexpr int kTextCut = 30;
constexpr int kCaptionEffectKind = 2;

std::string Text(UINT id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

// Two decimals, so 2.5 becomes "2.50". The time cells are filled with this text, and OnCellEdited
// reads the neighbouring time back from it.
std::string Seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// A negative share means that none was set and is shown as 33%. A share of 0.25 reads "25%".
std::string ShareText(double share) {
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", share < 0 ? 33 : int(share * 100));
    return text;
}

// A number typed with the user's decimal separator.
double ParseNumber(std::string text) {
    // A comma becomes a point before the text is read: "2,50" turns into "2.50" and gives 2.5.
    // Text that does not start with a number gives 0.
    std::replace(text.begin(), text.end(), ',', '.');
    return std::atof(text.c_str());
}

void Show(CWnd& w, bool show) {
    w.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// Looks for the command through nested submenus as well, because it may sit at a deeper level than
// the popup passed in. check chooses what the flags mean: a check mark, or the enabled or grayed
// state.
void SetMenuState(CMenu* menu, UINT command, UINT flags, bool check) {
    if (menu == nullptr)
        return;
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
        if (CMenu* sub = menu->GetSubMenu(i))
            SetMenuState(sub, command, flags, check);
        else if (menu->GetMenuItemID(i) == command) {
            if (check)
                menu->CheckMenuItem(command, MF_BYCOMMAND | flags);
            else
                menu->EnableMenuItem(command, MF_BYCOMMAND | flags);
        }
    }
}

}  // namespace

// ---- the caption list ----

int CDlgPicConfPage_Txt::CCaptList::OnCreate() {
    // Maps the name of each caption effect to the name shown to the user. Captions store the first
    // and cells show the second, so UpdateRow looks up one way and OnCellEdited the other. Without
    // an effect manager the map stays empty.
    if (CCtrlList::OnCreate() == -1)
        return -1;
    if (CEffectMgr* effects = GetAppContext()->GetEffectMgr())
        for (int i = 0, n = effects->GetEffectCount(kCaptionEffectKind, TRUE); i < n; ++i)
            if (CEffect* effect = effects->GetEffect(kCaptionEffectKind, i))
                m_effects[effect->GetName()] = [&] {
                    std::string display;
                    effect->GetDisplayName(display);
                    return display;
                }();
    return 0;
}

// A negative index appends. The row keeps the caption's pointer as its item data, so the caption
// must outlive the row. If the pointer or the texts can't be set, the row is taken out again, so
// that no half-filled row is left behind, and the result is -1.
int CDlgPicConfPage_Txt::CCaptList::InsertRow(int index, CTextCaption* caption, BOOL select) {
    const int at = index < 0 ? GetItemCount() : index;
    const int row = InsertItem(at, "");
    if (row < 0)
        return -1;
    if (!SetItemData(row, DWORD_PTR(caption)) || !UpdateRow(row)) {
        DeleteItem(row);
        return -1;
    }
    if (select)
        SelectOnly(row);
    return row;
}

std::string CDlgPicConfPage_Txt::ListText(const CStyledString& styled) {
    std::string text = styled.GetText();
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return LoadDecoratedString(kTextEmpty, DS_PARENS);
    // For "  Hi " the first character found is at 2 and the last at 3, so two characters are kept.
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    // Counted in characters, never cutting one apart.
    const QString wide = QString::fromStdString(text);
    if (wide.size() > kTextCut)
        text = wide.left(kTextCut).toStdString() + "...";
    return text;
}

// Fills the five cells from the caption, in the column order set up in the tab's OnCreate. An
// effect missing from the map, the empty name included, shows as the none entry. The result is
// FALSE for a row without a caption or as soon as one cell can't be set.
BOOL CDlgPicConfPage_Txt::CCaptList::UpdateRow(int row) {
    CTextCaption* caption = GetCaption(row);
    if (caption == nullptr)
        return FALSE;
    double start = 0, duration = 0, share = 0;
    caption->GetTiming(&start, &duration);
    const std::string& effect = caption->GetEffect(&share);
    auto named = m_effects.find(effect);
    const std::string effectText =
        named != m_effects.end() ? named->second : LoadDecoratedString(kTextNone, DS_PARENS);
    return SetItemText(row, 0, ListText(caption->GetText()).c_str()) &&
           SetItemText(row, 1, Seconds(start).c_str()) &&
           SetItemText(row, 2, Seconds(duration).c_str()) &&
           SetItemText(row, 3, effectText.c_str()) && SetItemText(row, 4, ShareText(share).c_str());
}

// An index outside the list gives null, so callers may pass the -1 that GetFirstSelected returns
// when nothing is selected.
CTextCaption* CDlgPicConfPage_Txt::CCaptList::GetCaption(int row) {
    if (row < 0 || row >= GetItemCount())
        return nullptr;
    return reinterpret_cast<CTextCaption*>(GetItemData(row));
}

int CDlgPicConfPage_Txt::CCaptList::GetFirstSelected() {
    return GetNextItem(-1, LVNI_SELECTED);
}

// The rows come in ascending order. OnDelete counts on that when it walks them from the back.
std::vector<int> CDlgPicConfPage_Txt::CCaptList::GetSelectedRows() {
    std::vector<int> rows;
    for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED))
        rows.push_back(i);
    return rows;
}

// Deselects the other rows before selecting the given one; -1 leaves nothing selected. The state
// changes come back to the tab as LVN_ITEMCHANGED, which is how it learns of the new selection.
void CDlgPicConfPage_Txt::CCaptList::SelectOnly(int row) {
    for (int i = 0, n = GetItemCount(); i < n; ++i)
        if (i != row)
            SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (row >= 0)
        SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// Selects the row that moved into the gap, or the new last one: with three rows, deleting row 2
// leaves two, and min(2, 1) selects row 1. An emptied list has no row left whose state could
// change, so the tab is told directly.
void CDlgPicConfPage_Txt::CCaptList::DeleteRow(int row) {
    if (!DeleteItem(row))
        return;
    const int count = GetItemCount();
    SelectOnly(count == 0 ? -1 : std::min(row, count - 1));
    if (count == 0)
        m_tab.OnCaptionSelected(-1);
}

BOOL CDlgPicConfPage_Txt::CCaptList::EditCell(int row, int column) {
    // Only the columns for start, length, effect and share can be edited in place, and only in a
    // selected row. The caption's text in column 0 is changed in the tab's text mode instead.
    if (row < 0 || column < 1 || column > 4 || !(GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED))
        return FALSE;
    // The selection is noted as the cell editor opens, so the value entered can go to the whole
    // group even if the selection changes in the meantime.
    m_editRows = GetSelectedRows();
    const std::string text = GetItemText(row, column);
    if (column == 1 || column == 2) {
        const QString point = QLocale().decimalPoint();
        const char separator = point.isEmpty() ? '.' : point.toStdString()[0];
        char mask[32];
        std::snprintf(mask, sizeof mask, "#########%c##", separator);
        std::string value = text;
        // Cells are written with a point, while the mask expects the user's separator. With a
        // comma locale "2.50" is offered as "2,50", and ParseNumber turns it back when the edit
        // ends.
        std::replace(value.begin(), value.end(), '.', separator);
        return EditCellText(row, column, value.c_str(), mask) != nullptr;
    }
    std::vector<std::string> choices;
    if (column == 3) {
        CSortedStringArr names;
        names.push_back(LoadDecoratedString(kTextNone, DS_PARENS));
        for (const auto& [name, display] : m_effects)
            names.push_back(display);
        // The none entry is sorted in among the effects and may land at any place, so the current
        // choice is looked up by its text below, not by a fixed index.
        names.Sort();
        choices.assign(names.begin(), names.end());
    } else {
        // Entry i reads i percent, so the number in the cell is at the same time the index of its
        // entry: "25%" selects entry 25. Larger shares are held to the last entry, 50.
        for (int i = 0; i <= 50; ++i) {
            char share[16];
            std::snprintf(share, sizeof share, "%d%%", i);
            choices.push_back(share);
        }
    }
    int selection = 0;
    if (column == 3) {
        auto it = std::find(choices.begin(), choices.end(), text);
        selection = it != choices.end() ? int(it - choices.begin()) : 0;
    } else {
        selection = std::clamp(std::atoi(text.c_str()), 0, 50);
    }
    return EditCellCombo(row, column, choices, selection, 10) != nullptr;
}

void CDlgPicConfPage_Txt::CCaptList::OnLButtonDown(UINT flags, POINT point) {
    int column = -1;
    const int row = HitTestCell(point, &column);
    // A click on a selected row's value opens its editor; anything else
    // selects as the list does.
    if (row >= 0 && column >= 1 && column <= 4 &&
        (GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) && EditCell(row, column))
        return;
    CCtrlList::OnLButtonDown(flags, point);
}

BOOL CDlgPicConfPage_Txt::CCaptList::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam,
                                                   LRESULT* result) {
    // Acts on the list's own custom draw message, and only while there are no rows; whatever else
    // arrives goes to the base class.
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (msg != WM_NOTIFY || header == nullptr || header->hwndFrom != m_hWnd ||
        header->code != NM_CUSTOMDRAW || GetItemCount() > 0)
        return CCtrlList::OnChildNotify(msg, wParam, lParam, result);
    // An empty list says how to fill it, under its column strip.
    const auto* draw = reinterpret_cast<const NMCUSTOMDRAW*>(lParam);
    // The stage after painting is reported only to those who ask for it here; without this answer
    // the hint below would not be drawn.
    if (draw->dwDrawStage == CDDS_PREPAINT) {
        *result = CDRF_NOTIFYPOSTPAINT;
        return TRUE;
    }
    if (draw->dwDrawStage == CDDS_POSTPAINT) {
        HDC dc = draw->hdc;
        RECT r = draw->rc;
        // Starts below the column headers so that they are not painted over.
        r.top += HeaderHeight();
        FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
        r = RECT{r.left + 10, r.top + 20, r.right - 10, r.bottom - 10};
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        const std::string text = Text(kTextNoCaptions);
        DrawText(dc, text.c_str(), -1, &r, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    }
    *result = CDRF_DODEFAULT;
    return TRUE;
}

// Adjusts the command menu before it is shown. The commands that work on selected captions are
// grayed while none is selected; the title safe entry stays available and just gets its check
// mark.
void CDlgPicConfPage_Txt::CCaptList::ModifyMenu(UINT menuId, CMenu* popup) {
    if (menuId != kCommandMenu || popup == nullptr)
        return;
    const UINT state = GetFirstSelected() < 0 ? MF_GRAYED : MF_ENABLED;
    for (UINT command : {ID_RANDOM_EFFECTS, ID_FIT_PICTURE, ID_FIT_SLIDE, ID_STYLE_SLIDE,
                         ID_STYLE_SELECTED, ID_STYLE_ALBUM, ID_STYLE_PROJECT})
        SetMenuState(popup, command, state, false);
    SetMenuState(popup, ID_TITLE_SAFE, TitleSafe() ? MF_CHECKED : MF_UNCHECKED, true);
}

// ---- the captions tab ----

BOOL& CDlgPicConfPage_Txt::TitleSafe() {
    static BOOL on = FALSE;
    return on;
}

CDlgPicConfPage_Txt::CDlgPicConfPage_Txt()
    : m_list(*this),
      m_editor(std::make_unique<CCtrlTxtEdit>()),
      m_xLabel(std::make_unique<CCtrlLabel>()),
      m_yLabel(std::make_unique<CCtrlLabel>()) {}

// Destroys the window while the list, the editor and the fields are still alive, since their
// windows are children of this one.
CDlgPicConfPage_Txt::~CDlgPicConfPage_Txt() {
    DestroyWindow();
}

std::string CDlgPicConfPage_Txt::GetTitle() {
    return Text(kTextCaptions);
}

// Creates the controls with empty rectangles, which OnSize fills in later. The editor, the
// position fields and their labels are created without WS_VISIBLE, so the tab starts in list mode.
int CDlgPicConfPage_Txt::OnCreate() {
    if (CDlgPicConfPage_subpg::OnCreate() == -1)
        return -1;
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    const RECT none{0, 0, 0, 0};
    const DWORD button = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    HFONT small = CFontMgr::Instance().GetFont(0, 8, false, false);
    if (!m_list.Create(
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS, none,
            this, kListId) ||
        !m_add.Create("", button, none, this, kAddId) ||
        !m_delete.Create("", button, none, this, kDeleteId) ||
        !m_menu.Create(kCommandMenu, Text(kTextMenu).c_str(), button, none, this, kMenuId, 13) ||
        !m_mode.Create(Text(kTextEdit).c_str(), button, none, this, kModeId))
        return -1;
    m_editor->SetPlaceholderMenu(kPlaceholderMenu);
    if (!m_editor->Create(this, none, kEditorId, 7, WM_EDITOR_CHANGED, WS_CHILD) ||
        !m_x.Create(WS_CHILD | WS_TABSTOP | WS_BORDER | ES_RIGHT, none, this, kXId) ||
        !m_y.Create(WS_CHILD | WS_TABSTOP | WS_BORDER | ES_RIGHT, none, this, kYId))
        return -1;
    for (auto [label, text, id] : {std::tuple{m_xLabel.get(), "X:", kXLabelId},
                                   std::tuple{m_yLabel.get(), "Y:", kYLabelId}}) {
        if (!label->Create(text, WS_CHILD | SS_RIGHT, none, this, id))
            return -1;
        label->SetTextFont(small);
        label->SetBkColor(GetSysColor(COLOR_WINDOW));
        label->SetBorder(FALSE);
    }
    // A position may lie left of or above the origin, so negative numbers are accepted.
    for (CCtrlEditNumeric* edit : {&m_x, &m_y}) {
        edit->AllowNegative(TRUE);
        edit->SetMaxDecimalPlaces(2);
        edit->SetFont(small);
        edit->SetValue(0, FALSE);
    }
    m_add.SetIcon(LoadResourceIcon(kAddIcon));
    m_delete.SetIcon(LoadResourceIcon(kDeleteIcon));
    for (CWnd* w : std::initializer_list<CWnd*>{&m_menu, &m_mode, &m_list})
        w->SetFont(small);
    // The list is named as the one to adjust the command menu, which leads to its ModifyMenu.
    m_menu.SetMenuModifier(&m_list);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    // The order of these entries fixes the column numbers that UpdateRow, EditCell and
    // OnCellEdited use: 1 start, 2 length, 3 effect, 4 share.
    const struct {
        UINT text;
        int width, format;
    } columns[] = {{kTextCaptions, 160, LVCFMT_LEFT},
                   {kTextStart, 80, LVCFMT_RIGHT},
                   {kTextLength, 80, LVCFMT_RIGHT},
                   {kTextEffect, 120, LVCFMT_LEFT},
                   {kTextShare, 100, LVCFMT_RIGHT}};
    for (int i = 0; i < 5; ++i)
        m_list.InsertColumn(i, Text(columns[i].text).c_str(), columns[i].format, columns[i].width);
    // Nothing is selected yet. OnCaptionSelected enables both buttons once a row is.
    m_delete.EnableWindow(FALSE);
    m_mode.EnableWindow(FALSE);
    return 0;
}

void CDlgPicConfPage_Txt::OnSize(UINT type, int cx, int cy) {
    CDlgPicConfPage_subpg::OnSize(type, cx, cy);
    // Size messages can arrive before the children exist. m_y is created after the list, the
    // buttons and the editor, so its widget shows that those are there.
    if (cx <= 0 || cy <= 0 || !m_y.GetWidget())
        return;
    // For a tab of 600 by 300 the list is 590 wide and 265 high, with the buttons in a strip of 20
    // below it. The editor takes the same top left corner but is 450 wide, which leaves the right
    // side to the position fields and the mode button.
    const int L = 5, T = 5, R = cx - 5, B = cy - 5;
    m_add.MoveWindow(L + 5, B - 20, 30, 20);
    m_delete.MoveWindow(L + 40, B - 20, 30, 20);
    m_menu.MoveWindow(L + 75, B - 20, 80, 20);
    m_mode.MoveWindow(R - 85, B - 20, 80, 20);
    m_list.MoveWindow(L, T, R - L, std::max(0, B - 25 - T));
    // The first column gets what the other four leave. A list 590 wide has 586 to share, and with
    // widths of 80, 80, 120 and 100 the first becomes 206. It is not made narrower than 60.
    int rest = R - L - 4;
    for (int i = 1; i < 5; ++i)
        rest -= m_list.GetColumnWidth(i);
    m_list.SetColumnWidth(0, std::max(60, rest));
    m_editor->MoveWindow(L, T, std::max(0, R - 140 - L), B - T);
    const int H = (B - 25 - T) / 2;
    m_xLabel->MoveWindow(R - 110, T + H - 28 + 4, 20, 22);
    m_x.MoveWindow(R - 85, T + H - 30, 50, 22);
    m_yLabel->MoveWindow(R - 110, T + H + 2 + 4, 20, 22);
    m_y.MoveWindow(R - 85, T + H, 50, 22);
}

// Rebuilds the rows from the slide. The old selection is dropped first, which also takes the old
// caption away from the editor, and list mode comes back before the rows go. The result is FALSE
// if a caption could not be listed; the rows before it stay.
BOOL CDlgPicConfPage_Txt::Load() {
    if (!m_list.GetWidget())
        return TRUE;
    m_list.SelectOnly(-1);
    SetEditMode(FALSE);
    m_list.DeleteAllItems();
    if (m_slide == nullptr) {
        OnCaptionSelected(-1);
        return TRUE;
    }
    BOOL ok = TRUE;
    for (int i = 0; i < m_slide->GetCaptionCount(); ++i)
        if (m_list.InsertRow(i, m_slide->GetCaption(i), FALSE) < 0) {
            ok = FALSE;
            break;
        }
    // Selecting row 0 informs the tab through the list's notification. An empty list sends none,
    // so the call is made by hand.
    if (m_list.GetItemCount() > 0)
        m_list.SelectOnly(0);
    else
        OnCaptionSelected(-1);
    return ok;
}

// Works in two ways. While CopyStyleTo has set a style source, the target's captions keep their
// text and take over just the style; otherwise they are all replaced by this slide's captions in
// the same order. The tab's own slide is skipped, as deleting its captions would destroy the
// source.
void CDlgPicConfPage_Txt::Apply(CSlide* slide) {
    if (slide == nullptr || m_slide == nullptr || slide == m_slide)
        return;
    if (m_styleSource != nullptr) {
        for (int i = 0; i < slide->GetCaptionCount(); ++i)
            slide->GetCaption(i)->GetText().CopyStyleFrom(*m_styleSource);
        return;
    }
    slide->DeleteAllCaptions();
    for (int i = 0; i < m_slide->GetCaptionCount(); ++i)
        slide->InsertCaption(m_slide->GetCaption(i), -1);
}

// A TVSafeFit setting other than 0 overrides the flag and gives FALSE, the same condition under
// which ToggleTitleSafe refuses to change it.
BOOL CDlgPicConfPage_Txt::WantsTVSafe() {
    return GetSettingInt("TVSafeFit", 0) == 0 ? TitleSafe() : FALSE;
}

// Brings the buttons, the preview and the editor to the given row. A negative row means no
// caption, for which the preview is passed -2.
void CDlgPicConfPage_Txt::OnCaptionSelected(int row) {
    m_delete.EnableWindow(row >= 0);
    m_mode.EnableWindow(row >= 0);
    if (m_preview)
        m_preview->SelectCaption(row >= 0 ? row : -2);
    ShowCaptionValues(row);
}

// The editor gets the address of the caption's own text, not a copy, so typing changes the slide
// directly. With no caption it gets null and the position shows as 0. Positions are kept as
// fractions and shown times 100: 0.25 appears as 25.
void CDlgPicConfPage_Txt::ShowCaptionValues(int row) {
    CTextCaption* caption = m_list.GetCaption(row);
    m_editor->SetString(caption ? &caption->GetText() : nullptr);
    double x = 0, y = 0;
    if (caption)
        caption->GetPosition(&x, &y);
    m_x.SetValue(x * 100, FALSE);
    m_y.SetValue(y * 100, FALSE);
}

// Swaps the list controls for the editor and the position fields, or back. In text mode the
// preview is stopped and takes mouse edits, and the timeline and play button are disabled so that
// playback can't start under the user's hands. Asking for the mode already in force does nothing.
void CDlgPicConfPage_Txt::SetEditMode(BOOL on) {
    // Reduces other non-zero values to TRUE, since the next line compares with the stored mode.
    on = on ? TRUE : FALSE;
    if (on == m_textMode)
        return;
    if (m_preview) {
        m_preview->SetEditCaption(on);
        m_preview->SetMouseEdit(on);
        if (on)
            m_preview->Stop(TRUE);
    }
    if (m_timeline)
        m_timeline->EnableWindow(!on);
    if (m_play)
        m_play->EnableWindow(!on);
    for (CWnd* w : std::initializer_list<CWnd*>{&m_list, &m_add, &m_delete, &m_menu})
        Show(*w, !on);
    for (CWnd* w :
         std::initializer_list<CWnd*>{m_editor.get(), &m_x, &m_y, m_xLabel.get(), m_yLabel.get()})
        Show(*w, on);
    m_mode.SetWindowText(Text(on ? kTextDone : kTextEdit).c_str());
    m_textMode = on;
    // The focus moves last, because a window that is still hidden can't take it.
    if (on)
        m_editor->SetEditFocus();
    else
        m_list.SetFocus();
}

// On leaving text mode the row is refreshed first, as its text may have changed in the editor.
void CDlgPicConfPage_Txt::OnModeSwitch() {
    if (m_textMode) {
        const int row = m_list.GetFirstSelected();
        m_list.UpdateRow(row);
        // New captions take the style last edited.
        if (CTextCaption* caption = m_list.GetCaption(row))
            WriteSettingString("TextStlye", caption->GetText().GetFontKey().c_str());
    }
    SetEditMode(!m_textMode);
}

// Takes a drag in the preview. Outside text mode, or without a selected caption, it returns FALSE
// and changes nothing. With relative set, the steps are added to the present position: from x =
// 0.25, a dx of 0.5 gives 0.75, and the field shows 75.
BOOL CDlgPicConfPage_Txt::MoveCaption(double dx, double dy, BOOL relative) {
    CTextCaption* caption = m_list.GetSelCaption();
    if (!m_textMode || caption == nullptr)
        return FALSE;
    if (relative) {
        double x = 0, y = 0;
        caption->GetPosition(&x, &y);
        dx += x;
        dy += y;
    }
    caption->SetPosition(dx, dy);
    if (m_preview)
        m_preview->SetCaptionPos(dx, dy);
    m_x.SetValue(dx * 100, FALSE);
    m_y.SetValue(dy * 100, FALSE);
    return TRUE;
}

// The fields hold hundredths, so a typed 25 is stored as 0.25. Both coordinates are sent together,
// whichever field was edited.
void CDlgPicConfPage_Txt::OnPositionEdited() {
    const double x = m_x.GetValue() / 100, y = m_y.GetValue() / 100;
    if (m_preview)
        m_preview->SetCaptionPos(x, y);
    if (CTextCaption* caption = m_list.GetSelCaption())
        caption->SetPosition(x, y);
    m_x.SetValue(x * 100, FALSE);
    m_y.SetValue(y * 100, FALSE);
}

void CDlgPicConfPage_Txt::OnAdd() {
    if (m_slide == nullptr)
        return;
    // A new caption lasts for the whole slide, unless the slide has a main item with a picture
    // time. Then it starts when the transition ends: with a transition of 2 and a picture time of
    // 5 it starts at 2 and lasts 5.
    double start = 0, length = m_slide->GetDuration();
    if (m_slide->GetMainItem() != nullptr) {
        double picture = 0, transition = 0;
        m_slide->GetTimes(&picture, &transition, nullptr);
        if (picture > 0) {
            start = transition;
            length = picture;
        }
    }
    CTextCaption caption;
    caption.SetTiming(start, length);
    // The local caption is gone when this method returns, so the row and the preview must use the
    // one InsertCaption hands back.
    CTextCaption* copy = m_slide->InsertCaption(&caption, -1);
    if (copy == nullptr)
        return;
    if (m_preview) {
        double share = 0;
        const std::string effect = copy->GetEffect(&share);
        // The preview's selection is cleared before the caption is added. Inserting the row with
        // select set then brings the new one up through the list's notification.
        m_preview->SelectCaption(-2);
        m_preview->AddCaption(copy->GetText(), 0, 0, start, length, share, effect.c_str());
    }
    m_list.InsertRow(-1, copy, TRUE);
    m_list.SetFocus();
}

void CDlgPicConfPage_Txt::OnDelete() {
    if (m_slide == nullptr)
        return;
    // The row numbers are collected up front because DeleteRow changes the selection. Going from
    // the highest down keeps the remaining numbers valid: with rows 1 and 3, deleting 3 leaves row
    // 1 in its place.
    const std::vector<int> rows = m_list.GetSelectedRows();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const int n = *it;
        // A caption the slide does not give up keeps its row and its place in the preview, so the
        // indices still agree.
        if (!m_slide->DeleteCaption(n))
            continue;
        if (m_preview) {
            m_preview->SelectCaption(n);
            m_preview->RemoveCaption();
        }
        m_list.DeleteRow(n);
    }
}

// Called after rows were moved in the list. It works out where each row's caption stood in the
// slide before and applies the same order to the preview and the slide. If C is dragged to the top
// of A, B, C, the order is 2, 0, 1.
void CDlgPicConfPage_Txt::OnReorder() {
    if (m_slide == nullptr)
        return;
    std::map<const CTextCaption*, int> old;
    for (int i = 0; i < m_slide->GetCaptionCount(); ++i)
        old[m_slide->GetCaption(i)] = i;
    std::vector<int> order;
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        auto it = old.find(m_list.GetCaption(row));
        // A row whose caption is not in the slide stops the whole move, before anything has been
        // changed.
        if (it == old.end())
            return;
        order.push_back(it->second);
    }
    // Each caption once and all of them, or nothing changes.
    std::vector<int> sorted = order;
    // Sorting brings equal numbers side by side, so a caption listed twice is found by comparing
    // neighbours. The unsorted order is kept for the move itself.
    std::sort(sorted.begin(), sorted.end());
    if (int(order.size()) != m_slide->GetCaptionCount() ||
        std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        return;
    if (m_preview) {
        m_preview->ReorderCaptions(order.data(), int(order.size()));
        // The selected row may have a new number now, so the preview is pointed at it again.
        OnCaptionSelected(m_list.GetFirstSelected());
    }
    // From here on row n and caption n of the slide are the same again, which OnDelete depends on.
    m_slide->MoveCaptionsToFront(order.data(), int(order.size()));
}

// The loops below select one caption after another in the preview, because its setters take no
// index. They save the selection here first and put it back at the end, so the user's choice
// survives.
int CDlgPicConfPage_Txt::SavePreviewSelection() {
    return m_preview ? m_preview->GetSelCaption() : -2;
}

void CDlgPicConfPage_Txt::RestorePreviewSelection(int saved) {
    if (m_preview)
        m_preview->SelectCaption(saved >= 0 ? saved : -2);
}

// Writes the entered value into the rows returned by GetEditRows, so one entry can change several
// captions. Rows that no longer have a caption are passed over.
void CDlgPicConfPage_Txt::OnCellEdited(int column, const std::string& text) {
    const double number = ParseNumber(text);
    const int saved = SavePreviewSelection();
    for (int row : m_list.GetEditRows()) {
        CTextCaption* caption = m_list.GetCaption(row);
        if (caption == nullptr)
            continue;
        double start = 0, duration = 0, share = 0;
        caption->GetTiming(&start, &duration);
        if (column == 1 || column == 2) {
            // The other value stays what the row shows.
            if (column == 1)
                caption->SetTiming(number, ParseNumber(m_list.GetItemText(row, 2)));
            else
                caption->SetTiming(ParseNumber(m_list.GetItemText(row, 1)), number);
            m_list.SetItemText(row, column, Seconds(number).c_str());
        } else if (column == 3) {
            // Finds the effect for the displayed text. The none entry is not in the map, so the
            // name stays empty and the caption loses its effect.
            std::string name;
            for (const auto& [key, display] : m_list.GetEffectNames())
                if (display == text) {
                    name = key;
                    break;
                }
            caption->SetEffect(name.c_str(), nullptr);
            m_list.SetItemText(row, 3, text.c_str());
        } else if (column == 4) {
            // The number is read up to the percent sign: "25%" gives 25 and is stored as 0.25.
            caption->SetEffectShare(std::atoi(text.c_str()) / 100.0);
            m_list.SetItemText(row, 4, text.c_str());
        }
        if (m_preview) {
            // The caption is selected before its values are set, since the preview applies them to
            // the selected one. The timing and effect are read back from the caption, so the
            // preview gets what was really stored.
            m_preview->SelectCaption(row);
            caption->GetTiming(&start, &duration);
            const std::string effect = caption->GetEffect(&share);
            if (column <= 2)
                m_preview->SetCaptionTiming(start, duration);
            else
                m_preview->SetCaptionEffect(effect.c_str(), share);
        }
    }
    RestorePreviewSelection(saved);
}

// Draws an effect for each selected caption separately, so the same one may come up more than
// once. An empty effect map ends the method early; without that, the remainder below would be
// taken by zero.
void CDlgPicConfPage_Txt::RandomEffects() {
    std::vector<std::string> names;
    for (const auto& [name, display] : m_list.GetEffectNames())
        names.push_back(name);
    if (names.empty())
        return;
    const int saved = SavePreviewSelection();
    const std::vector<int> rows = m_list.GetSelectedRows();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        CTextCaption* caption = m_list.GetCaption(*it);
        const std::string& name = names[size_t(pixvane::model::NextRandom()) % names.size()];
        caption->SetEffect(name.c_str(), nullptr);
        m_list.SetItemText(*it, 3, m_list.GetEffectNames().at(name).c_str());
        if (m_preview) {
            double share = 0;
            // No share was passed to SetEffect, so the one now in force is read from the caption
            // for the preview.
            caption->GetEffect(&share);
            m_preview->SelectCaption(*it);
            m_preview->SetCaptionEffect(name.c_str(), share);
        }
    }
    RestorePreviewSelection(saved);
}

// Gives the selected captions the full duration of the slide, or just the time of its picture.
// With a transition of 2 and a picture time of 5, the second form starts them at 2 and lets them
// last 5.
void CDlgPicConfPage_Txt::FitTimes(bool wholeSlide) {
    if (m_slide == nullptr)
        return;
    double start = 0, length = m_slide->GetDuration();
    if (!wholeSlide)
        m_slide->GetTimes(&length, &start, nullptr);
    const int saved = SavePreviewSelection();
    for (int row : m_list.GetSelectedRows()) {
        CTextCaption* caption = m_list.GetCaption(row);
        caption->SetTiming(start, length);
        m_list.UpdateRow(row);
        if (m_preview) {
            m_preview->SelectCaption(row);
            m_preview->SetCaptionTiming(start, length);
        }
    }
    RestorePreviewSelection(saved);
}

void CDlgPicConfPage_Txt::ToggleTitleSafe() {
    // While this setting is on, WantsTVSafe answers FALSE whatever the flag says, so the user gets
    // a message and the flag stays as it is.
    if (GetSettingInt("TVSafeFit", 0) != 0) {
        CCtrlMsgBox::MsgBox(GetSafeHwnd(), Text(kTextSafeRefused).c_str(),
                            Text(kTextSafeCaption).c_str(), MB_ICONWARNING);
        return;
    }
    TitleSafe() = !TitleSafe();
    if (m_preview)
        m_preview->SetTVSafe(TitleSafe());
}

// Gives the other captions of this slide the style of the selected one; their text stays. The
// source itself is skipped, and each changed caption is sent to the preview.
void CDlgPicConfPage_Txt::CopyStyleInSlide() {
    CTextCaption* source = m_list.GetSelCaption();
    if (source == nullptr || m_slide == nullptr)
        return;
    const int saved = SavePreviewSelection();
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        CTextCaption* caption = m_list.GetCaption(row);
        if (caption == nullptr || caption == source)
            continue;
        caption->GetText().CopyStyleFrom(source->GetText());
        if (m_preview) {
            m_preview->SelectCaption(row);
            m_preview->SetCaptionText(caption->GetText());
        }
    }
    RestorePreviewSelection(saved);
}

// Carries the selected caption's style to other slides as well. This slide is done directly,
// because Apply skips it.
void CDlgPicConfPage_Txt::CopyStyleTo(UINT applyCommand) {
    CTextCaption* source = m_list.GetSelCaption();
    if (source == nullptr)
        return;
    CopyStyleInSlide();
    // The main page applies the current tab, which is this one, to the
    // slides; with the source set that copies the style alone.
    m_styleSource = &source->GetText();
    // The preview's parent receives the command. Without a preview there is nobody to send it to,
    // and the style stays within this slide.
    CWnd* main = m_preview ? m_preview->GetParent() : nullptr;
    if (main != nullptr)
        main->SendMessage(WM_COMMAND, applyCommand, 0);
    // SendMessage returns after the command has been handled, so the source is no longer needed.
    // Left set, it would make the next ordinary Apply copy the style alone.
    m_styleSource = nullptr;
}

// Leaving goes through OnModeSwitch, so the row is refreshed and the last style remembered just as
// with the button.
void CDlgPicConfPage_Txt::OnShowWindow(BOOL show, UINT status) {
    CDlgPicConfPage_subpg::OnShowWindow(show, status);
    // The tab leaves text mode whenever it is shown or hidden.
    if (m_textMode)
        OnModeSwitch();
}

BOOL CDlgPicConfPage_Txt::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // BN_CLICKED is 0, the same high word that menu commands carry, so button clicks and menu
    // choices both pass. The second test lets in accelerators, which have a high word of 1 and no
    // window.
    if (HIWORD(wParam) == BN_CLICKED || lParam == 0) {
        switch (id) {
            case kAddId:
                OnAdd();
                return TRUE;
            case kDeleteId:
                OnDelete();
                return TRUE;
            case kModeId:
                OnModeSwitch();
                return TRUE;
            case ID_RANDOM_EFFECTS:
                // The menu grays this without a selection, but the command can also arrive by
                // another way, so it is checked again.
                if (m_list.GetFirstSelected() >= 0)
                    RandomEffects();
                return TRUE;
            case ID_FIT_PICTURE:
            case ID_FIT_SLIDE:
                if (m_list.GetFirstSelected() >= 0)
                    FitTimes(id == ID_FIT_SLIDE);
                return TRUE;
            case ID_TITLE_SAFE:
                ToggleTitleSafe();
                return TRUE;
            case ID_STYLE_SLIDE:
                CopyStyleInSlide();
                return TRUE;
            case ID_STYLE_SELECTED:
                CopyStyleTo(CDlgPicConfPage::ID_APPLY_TAB_SELECTED);
                return TRUE;
            case ID_STYLE_ALBUM:
                CopyStyleTo(CDlgPicConfPage::ID_APPLY_TAB_ALBUM);
                return TRUE;
            case ID_STYLE_PROJECT:
                CopyStyleTo(CDlgPicConfPage::ID_APPLY_TAB_PROJECT);
                return TRUE;
            default:
                break;
        }
    }
    return CDlgPicConfPage_subpg::OnCommand(wParam, lParam);
}

BOOL CDlgPicConfPage_Txt::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header == nullptr || header->hwndFrom != m_list.GetSafeHwnd())
        return CDlgPicConfPage_subpg::OnNotify(wParam, lParam, result);
    switch (header->code) {
        case LVN_ITEMCHANGED: {
            const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
            // The list also reports focus and other changes. Only a change of the selected bit,
            // which the exclusive or brings out, needs the editor and the preview to be refreshed.
            if ((nm->uChanged & LVIF_STATE) && ((nm->uNewState ^ nm->uOldState) & LVIS_SELECTED))
                OnCaptionSelected(m_list.GetFirstSelected());
            return TRUE;
        }
        // Activating a row, by double click for instance, opens its text for editing.
        case LVN_ITEMACTIVATE:
            if (m_list.GetFirstSelected() >= 0)
                SetEditMode(TRUE);
            return TRUE;
        case LVN_KEYDOWN:
            if (reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey == VK_DELETE)
                OnDelete();
            return TRUE;
        case LVN_ENDLABELEDIT: {
            const auto* info = reinterpret_cast<const NMLVDISPINFO*>(lParam);
            // A cancelled edit arrives with a null text. It is ignored, as is an empty entry, so
            // the old value stays.
            if (info->item.pszText != nullptr && info->item.pszText[0] != '\0')
                OnCellEdited(info->item.iSubItem, info->item.pszText);
            return TRUE;
        }
        default:
            return CDlgPicConfPage_subpg::OnNotify(wParam, lParam, result);
    }
}

LRESULT CDlgPicConfPage_Txt::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        // The editor has already changed the caption's text in place, so the preview is all that
        // is left to update.
        case WM_EDITOR_CHANGED:
            if (CTextCaption* caption = m_list.GetSelCaption(); caption && m_preview)
                m_preview->SetCaptionText(caption->GetText());
            return 0;
        case WM_CTRLEDIT_NOTIFY:
            // Messages from other edit controls go on to the base class.
            if (lParam == LPARAM(kXId) || lParam == LPARAM(kYId)) {
                OnPositionEdited();
                return 0;
            }
            break;
        case WM_CTRLLIST_CHANGED:
            OnReorder();
            return 0;
        default:
            break;
    }
    return CDlgPicConfPage_subpg::WindowProc(msg, wParam, lParam);
}

// ---- the subtitle tab ----

CDlgPicConfPage_Subp::CDlgPicConfPage_Subp() : m_editor(std::make_unique<CCtrlTxtEdit>()) {}

CDlgPicConfPage_Subp::~CDlgPicConfPage_Subp() {
    DestroyWindow();
}

std::string CDlgPicConfPage_Subp::GetTitle() {
    return Text(kTextSubtitle);
}

// Fills the editor right after creating it, since the slide may have been set earlier, when
// SetSlide had no editor window to fill.
int CDlgPicConfPage_Subp::OnCreate() {
    if (CDlgPicConfPage_subpg::OnCreate() == -1)
        return -1;
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    m_editor->SetPlaceholderMenu(CDlgPicConfPage_Txt::kPlaceholderMenu);
    if (!m_editor->Create(this, RECT{0, 0, 0, 0}, kEditorId, 7, WM_EDITOR_CHANGED))
        return -1;
    m_editor->SetString(GetSubtitle(nullptr));
    return 0;
}

void CDlgPicConfPage_Subp::OnSize(UINT type, int cx, int cy) {
    CDlgPicConfPage_subpg::OnSize(type, cx, cy);
    if (cx > 0 && cy > 0 && m_editor->GetWidget())
        m_editor->MoveWindow(10, 5, std::max(0, cx - 20), std::max(0, cy - 10));
}

// There are no rows to load here; the call just switches the preview's subtitle on or off to match
// whether the tab is visible.
BOOL CDlgPicConfPage_Subp::Load() {
    if (m_preview)
        m_preview->SetSubtitle(IsWindowVisible() ? 1 : 0);
    return TRUE;
}

// The editor works on the subtitle inside the slide, so it must be moved to the new slide's text,
// or to null when there is none. Before the window exists this is left to OnCreate.
void CDlgPicConfPage_Subp::SetSlide(CSlide* slide) {
    CDlgPicConfPage_subpg::SetSlide(slide);
    if (m_editor->GetWidget())
        m_editor->SetString(GetSubtitle(nullptr));
}

CStyledString* CDlgPicConfPage_Subp::GetSubtitle(CSlide* slide) {
    CSlide* target = Target(slide);
    return target ? &target->GetSubtitle() : nullptr;
}

// Replaces the target's subtitle with this slide's, text and style together. The macros are copied
// unexpanded, so each slide fills in its own values.
void CDlgPicConfPage_Subp::Apply(CSlide* slide) {
    if (slide == nullptr || m_slide == nullptr || slide == m_slide)
        return;
    slide->GetSubtitle() = m_slide->GetSubtitle();
}

// Builds the text as it is to be displayed. Macros are expanded in the caller's string, so the
// slide keeps its placeholders, and the project's colours replace those of the subtitle when a
// project is open. Without a slide the result is FALSE and the string is left reset.
BOOL CDlgPicConfPage_Subp::BuildSubtitleText(CStyledString& text, CSlide* slide) {
    text.Reset();
    CSlide* target = Target(slide);
    if (target == nullptr)
        return FALSE;
    text = target->GetSubtitle();
    target->ExpandCaptionMacros(text);
    if (CProject* project = GetAppContext()->GetProject()) {
        text.SetTextColor(project->GetSubtitleColor());
        text.SetOutlineColor(project->GetSubtitleOutlineColor());
    }
    return TRUE;
}

// Sends the expanded text and not the raw one, so the preview shows what the macros stand for.
void CDlgPicConfPage_Subp::UpdatePreviewSubtitle() {
    CStyledString text;
    if (BuildSubtitleText(text, nullptr) && m_preview)
        m_preview->SetSubtitleText(text);
}

void CDlgPicConfPage_Subp::ShowSubtitleTrack(BOOL on) {
    if (m_preview)
        m_preview->SetSubtitle(on ? 1 : 0);
}

LRESULT CDlgPicConfPage_Subp::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The editor has written the change into the slide already; the preview still needs a freshly
    // expanded copy.
    if (msg == WM_EDITOR_CHANGED) {
        UpdatePreviewSubtitle();
        return 0;
    }
    return CDlgPicConfPage_subpg::WindowProc(msg, wParam, lParam);
}
