/*
 * Edits one file path per output format on a working copy. OnInitDialog loads m_paths from the
 * settings, the format list decides which entry the edit box shows, and Browse and Clear change
 * only that entry. Nothing is stored until OnOK writes the whole array back. The line in the
 * format list, the row in kFormatTable and the index in m_paths are one and the same number, so
 * the three have to keep the same order.
 */
#include "dialogs/DlgTMpgEnc.h"

#include "controls/BrowseFile.h"
#include "controls/CtrlLabel.h"
#include "controls/FontMgr.h"
#include "controls/ResourcePictures.h"
#include "platform/ui/SysColor.h"
#include "resources/ResourceLibrary.h"
#include "services/Settings.h"
#include "util/FileUtil.h"

namespace {

constexpr UINT kEmptyFrame = 103;
constexpr UINT kTextCancel = 10177, kTextOk = 10217, kTextExplain = 10496, kTextCaption = 10497,
               kTextTitle = 10498, kTextFileType = 10499;
constexpr UINT kExplainId = 0xFFF0, kCaptionId = 0xFFF1, kPathId = 0xFFFF;
constexpr unsigned kClearIcon = 212;

struct Format {
    const char* text;
    const char* key;
};
// The row order is fixed by FirstFormat, which computes an index from it: pairs by disc type, NTSC
// before PAL. The keys are the names the paths are stored under, so changing one loses the path
// saved under it.
constexpr Format kFormatTable[CDlgTMpgEnc::kFormats] = {
    {"VCD (NTSC)", "TMpgEncVcdNTSC"},   {"VCD (PAL)", "TMpgEncVcdPAL"},
    {"SVCD (NTSC)", "TMpgEncSvcdNTSC"}, {"SVCD (PAL)", "TMpgEncSvcdPAL"},
    {"DVD (NTSC)", "TMpgEncDvdNTSC"},   {"DVD (PAL)", "TMpgEncDvdPAL"},
};

std::string Text(UINT id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

// One chooser for all dialogs, made at first use; while it is empty, OnBrowse opens the file
// dialog.
CDlgTMpgEnc::Chooser& TheChooser() {
    static CDlgTMpgEnc::Chooser chooser;
    return chooser;
}

}  // namespace

void CDlgTMpgEnc::SetChooser(Chooser chooser) {
    TheChooser() = std::move(chooser);
}

// An index outside the table, such as the -1 of a list without a selection, gives an empty string.
const char* CDlgTMpgEnc::FormatText(int index) {
    return index >= 0 && index < kFormats ? kFormatTable[index].text : "";
}

const char* CDlgTMpgEnc::FormatKey(int index) {
    return index >= 0 && index < kFormats ? kFormatTable[index].key : "";
}

int CDlgTMpgEnc::FirstFormat() {
    int disc = GetSettingInt("DiscType", 0);
    if (disc < 0 || disc > 2)
        disc = 0;
    // Disc type 2 with PAL set gives 2 * 2 + 1 = 5, the row "DVD (PAL)"; disc type 7 is taken as 0
    // and gives row 0 or 1.
    return 2 * disc + (GetSettingInt("PAL", 0) != 0 ? 1 : 0);
}

CDlgTMpgEnc::CDlgTMpgEnc(CWnd* parent)
    : CDialog(kEmptyFrame, parent),
      m_explain(std::make_unique<CCtrlLabel>()),
      m_caption(std::make_unique<CCtrlLabel>()) {
    // The window colour: white in the classic scheme, and dark in a dark desktop.
    m_background = GetSysColorBrush(COLOR_WINDOW);
}

CDlgTMpgEnc::~CDlgTMpgEnc() {
    // The dialog loaded this icon for the clear button and has to destroy it itself.
    if (m_clearIcon)
        DestroyIcon(m_clearIcon);
}

// Defined here because the header only declares CCtrlLabel, and turning it into a CWnd& needs the
// full class.
CWnd& CDlgTMpgEnc::GetExplanation() {
    return *m_explain;
}

CWnd& CDlgTMpgEnc::GetPathCaption() {
    return *m_caption;
}

int CDlgTMpgEnc::OnCreate() {
    if (CDialog::OnCreate() == -1)
        return -1;
    const HFONT font = CFontMgr::Instance().GetFont(0, 8, false, false);
    // The controls start out empty; LayOut places them once the window has its final size.
    const RECT none{0, 0, 0, 0};
    const COLORREF window = GetSysColor(COLOR_WINDOW), ink = GetSysColor(COLOR_WINDOWTEXT);
    m_explain->Create(Text(kTextExplain).c_str(), WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, none,
                      this, kExplainId);
    m_explain->SetTextFont(font);
    m_explain->SetBkColor(window).SetTextColor(ink);
    // No CBS_SORT here: sorted lines would no longer match the rows of kFormatTable.
    m_formats.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, none, this,
                     kFormatId);
    m_formats.SetFont(font);
    m_caption->Create((Text(kTextCaption) + ":").c_str(), WS_CHILD | WS_VISIBLE, none, this,
                      kCaptionId);
    m_caption->SetTextFont(font);
    m_caption->SetBkColor(window).SetTextColor(ink);
    // Read-only, so a path can change only through Browse and Clear, which keep m_paths in step
    // with what is shown.
    m_path.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL,
                  none, this, kPathId);
    m_path.SetFont(font);
    m_clear.Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this, kClearId);
    // Loaded once and kept if the window is created again.
    if (!m_clearIcon)
        m_clearIcon = LoadResourceIcon(kClearIcon);
    m_clear.SetIcon(m_clearIcon);
    m_browse.Create("...", WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this, kBrowseId);
    m_ok.Create(Text(kTextOk).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this, IDOK);
    m_cancel.Create(Text(kTextCancel).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this,
                    IDCANCEL);
    for (CCtrlBtnMac* button : {&m_clear, &m_browse, &m_ok, &m_cancel})
        button->SetFont(font);
    return 0;
}

BOOL CDlgTMpgEnc::OnInitDialog() {
    CDialog::OnInitDialog();
    // The paths have to be in m_paths before ShowSelectedPath below looks one up.
    for (int i = 0; i < kFormats; ++i)
        m_paths[size_t(i)] = GetSettingString(kFormatTable[i].key, "");
    for (const Format& format : kFormatTable)
        m_formats.AddString(format.text);
    m_formats.SetCurSel(FirstFormat());
    // Selecting a line from code sends no notification, so the path is brought up by hand.
    ShowSelectedPath();
    SetWindowPos(nullptr, 0, 0, 462, 340, SWP_NOMOVE | SWP_NOZORDER);
    // Follows the resize, because the positions are worked out from the client area as it is now.
    LayOut();
    SetWindowText(Text(kTextTitle).c_str());
    SetDefID(IDOK);
    GotoDlgCtrl(&m_formats);
    // FALSE keeps the focus on the format list, where it was just put.
    return FALSE;
}

void CDlgTMpgEnc::LayOut() {
    RECT client;
    GetClientRect(&client);
    const RECT r{client.left + 20, client.top + 20, client.right - 20, client.bottom - 20};
    const int centre = (r.left + r.right) / 2, m = (r.top + r.bottom) / 2;
    const int width = r.right - r.left;
    // Measures the text in the font set in OnCreate, so that the label can be centred by its real
    // width.
    const SIZE explain = m_explain->CalcTextSize();
    m_explain->MoveWindow(centre - explain.cx / 2, r.top, explain.cx, explain.cy);
    m_formats.MoveWindow(centre - 100, m - 40, 200, 22);
    m_caption->MoveWindow(r.left, m + 25, width, 22);
    // The 56 pixels left free hold two buttons of 23 with a gap of 5 before each. With r from 20
    // to 442 the path ends at 386, Clear covers 391 to 414 and Browse 419 to 442.
    m_path.MoveWindow(r.left, m + 50, width - 56, 22);
    m_clear.MoveWindow(r.right - 51, m + 50, 23, 23);
    m_browse.MoveWindow(r.right - 23, m + 50, 23, 23);
    m_ok.MoveWindow(r.right - 180, r.bottom - 24, 80, 24);
    m_cancel.MoveWindow(r.right - 80, r.bottom - 24, 80, 24);
}

// Shows the working copy, not the stored setting, so a path picked earlier in this session
// reappears when its format is selected again.
void CDlgTMpgEnc::ShowSelectedPath() {
    const int selected = m_formats.GetCurSel();
    m_path.SetWindowText(selected >= 0 && selected < kFormats ? m_paths[size_t(selected)].c_str()
                                                              : "");
}

// Replaces the selected format's path, in memory only. A cancelled choice comes back empty and
// leaves the old path standing, as does a folder or a file that does not exist.
void CDlgTMpgEnc::OnBrowse() {
    const int selected = m_formats.GetCurSel();
    if (selected < 0 || selected >= kFormats)
        return;
    const Chooser& chooser = TheChooser();
    const std::string chosen =
        chooser ? chooser()
                : BrowseOpenFileOfType("mcf", Text(kTextFileType).c_str(), true, nullptr);
    // The file may have gone between the dialog and here.
    if (chosen.empty() || !PathExists(chosen) || IsFolder(chosen))
        return;
    m_paths[size_t(selected)] = chosen;
    m_path.SetWindowText(chosen.c_str());
}

void CDlgTMpgEnc::OnClear() {
    const int selected = m_formats.GetCurSel();
    // The emptied entry is written as an empty string on OK, which is how a stored path is
    // removed.
    if (selected >= 0 && selected < kFormats)
        m_paths[size_t(selected)].clear();
    m_path.SetWindowText("");
}

void CDlgTMpgEnc::OnOK() {
    // Writes each format, not just the selected one, since the user may have changed several
    // before pressing OK.
    for (int i = 0; i < kFormats; ++i)
        WriteSettingString(kFormatTable[i].key, m_paths[size_t(i)].c_str());
    CDialog::OnOK();
}

BOOL CDlgTMpgEnc::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // Sent when the user settles on a line, so moving through the open list does not yet change
    // the path shown.
    if (id == kFormatId && code == CBN_SELENDOK) {
        ShowSelectedPath();
        return TRUE;
    }
    if (id == kBrowseId && code == BN_CLICKED) {
        OnBrowse();
        return TRUE;
    }
    if (id == kClearId && code == BN_CLICKED) {
        OnClear();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

HBRUSH CDlgTMpgEnc::OnCtlColor(HDC, CWnd*, UINT) {
    // A system brush belongs to the system, so nobody here deletes it.
    return GetSysColorBrush(COLOR_WINDOW);
}
