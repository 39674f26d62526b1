/*
 * Builds a row of child controls around one borrowed CMusicFile and turns button clicks and menu
 * commands into edits of that object. An edit stops playback, changes the track, calls Refresh to
 * redraw the row from the track, then calls NotifyOwner. The info text and the path field are
 * copies made by Refresh, so code that alters the track from outside has to call Refresh itself.
 * CommitPath works in the other direction and writes the path field's text into a track.
 */
#include "editors/CtrlAudioSel.h"

#include "controls/BrowseFile.h"
#include "controls/FontMgr.h"
#include "controls/ResourcePictures.h"
#include "core/model/MusicFile.h"
#include "editors/DlgAudioTrim.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Static.h"
#include "platform/ui/SysColor.h"
#include "resources/ResourceLibrary.h"
#include "services/AppContext.h"
#include "services/DecoratedString.h"
#include "util/FileUtil.h"

namespace {

constexpr unsigned kCaptionText = 10096, kMenuText = 10257, kTrimmedText = 10262;
constexpr unsigned kClearIcon = 212;

HFONT Font(int kind) {
    return CFontMgr::Instance().GetFont(kind, 8, false, false);
}

}  // namespace

CCtrlAudioSel::CCtrlAudioSel() {
    m_background = GetSysColorBrush(COLOR_WINDOW);
}

CCtrlAudioSel::~CCtrlAudioSel() {
    // Done in the destructor body, while the child control members still exist and before the icon
    // shown by the clear button is freed.
    DestroyWindow();
    if (m_clearIcon)
        DestroyIcon(m_clearIcon);
}

BOOL CCtrlAudioSel::Create(CWnd* parent, const RECT& rect, UINT id, DWORD style, UINT changeMsg) {
    m_changeMsg = changeMsg;
    return CWnd::Create("CCtrlAudioSel", style | WS_CHILD, rect, parent, id);
}

void CCtrlAudioSel::SetMusicFile(CMusicFile* track) {
    m_track = track;
    m_play.SetMusicFile(track);
}

void CCtrlAudioSel::NotifyOwner() {
    // A change message of 0 switches the notification off.
    if (!m_changeMsg)
        return;
    // Posted rather than sent, so the owner reacts after the running click handler has returned.
    if (CWnd* owner = GetOwner())
        owner->PostMessage(m_changeMsg, 0, 0);
}

bool CCtrlAudioSel::IsUsable() const {
    return m_track && !m_track->IsEmpty() && m_track->IsValid();
}

// Creates the children with empty rectangles, since OnSize gives them their places. Returning -1
// makes the window creation fail.
int CCtrlAudioSel::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    const RECT none{0, 0, 0, 0};
    m_play.Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this, kPlayId);
    m_path.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL,
                  none, this, kPathId);
    m_path.SetFont(Font(6));
    m_browse.Create("...", WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this, kBrowseId);
    m_browse.SetFont(Font(0));
    m_clear.Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this, kClearId);
    m_clear.SetFont(Font(0));
    // Loaded once per object, so creating the window again does not leak the first handle.
    if (!m_clearIcon)
        m_clearIcon = LoadResourceIcon(kClearIcon);
    m_clear.SetIcon(m_clearIcon);
    std::string menuText;
    pixvane::res::LoadText(kMenuText, menuText);
    // The menu opens from any click on the button, not only its arrow.
    m_menu.Create(m_menuResource, menuText.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this,
                  kMenuId, 13, FALSE);
    m_menu.SetFont(Font(0));
    m_menu.SetMenuModifier(this);
    const COLORREF white = GetSysColor(COLOR_WINDOW);
    m_caption.Create(LoadDecoratedString(kCaptionText, DS_COLON).c_str(),
                     WS_CHILD | WS_VISIBLE | SS_RIGHT, none, this, kCaptionId);
    m_caption.SetBkColor(white);
    m_info.Create("", WS_CHILD | WS_VISIBLE | SS_RIGHT, none, this, kInfoId);
    m_info.SetBkColor(white);
    m_info.SetTextFont(Font(3));
    // A track set before the window existed could not be shown, because Refresh does nothing
    // without a window. It is shown now.
    Refresh();
    return 0;
}

void CCtrlAudioSel::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (cx == 0 || cy == 0)
        return;
    // The 24 pixel controls sit a little above the middle; for cy = 40, y is 4. With cx = 600 the
    // path runs from 110 to 388, browse starts at 394, clear at 424, the menu at 454 and the info
    // at 540.
    const int y = cy / 2 - 16;
    m_caption.MoveWindow(0, y + 4, 60, 16);
    m_play.MoveWindow(80, y, 24, 24);
    m_path.MoveWindow(110, y, cx - 322, 24);
    m_browse.MoveWindow(cx - 206, y, 24, 24);
    m_clear.MoveWindow(cx - 176, y, 24, 24);
    m_menu.MoveWindow(cx - 146, y, 80, 24);
    m_info.MoveWindow(cx - 60, y, 60, 32);
}

// Windows does not grey the children of a disabled window by itself, so the state is handed on to
// them.
void CCtrlAudioSel::OnEnable(BOOL enable) {
    CWnd::OnEnable(enable);
    for (CWnd* child :
         {static_cast<CWnd*>(&m_caption), static_cast<CWnd*>(&m_info),
          static_cast<CWnd*>(&m_browse), static_cast<CWnd*>(&m_clear), static_cast<CWnd*>(&m_menu),
          static_cast<CWnd*>(&m_play), static_cast<CWnd*>(&m_path)})
        child->EnableWindow(enable);
}

void CCtrlAudioSel::Refresh() {
    if (!m_track || !GetSafeHwnd())
        return;
    const bool usable = IsUsable();
    // Browse and the path field are left out, because browsing is how an empty track gets its
    // file.
    for (CWnd* child : {static_cast<CWnd*>(&m_play), static_cast<CWnd*>(&m_clear),
                        static_cast<CWnd*>(&m_menu), static_cast<CWnd*>(&m_info)})
        child->EnableWindow(usable);
    std::string length = "0:00";
    if (usable) {
        m_path.SetWindowText(m_track->GetPath().c_str());
        length = FormatDuration(m_track->GetLength(), 7);
    } else {
        m_path.SetWindowText("");
    }
    // Without a usable file this gives "0:00 s".
    m_infoText = length + " s";
    // A track without a usable file has no length to be trimmed from
    // (an empty one counts 60 s against a duration of 0).
    if (usable && m_track->IsTrimmed())
        m_infoText += " \r\n" + LoadDecoratedString(kTrimmedText, DS_PARENS);
    m_info.SetText(m_infoText);
    m_info.Invalidate();
}

void CCtrlAudioSel::CommitPath(CMusicFile* track) {
    if (!track)
        track = m_track;
    if (!track)
        return;
    // The field is the source here, and Refresh empties it for an unusable track, so such a row
    // commits an empty path.
    track->SetFile(m_path.GetText(), TRUE);
}

void CCtrlAudioSel::Browse() {
    if (!m_track)
        return;
    std::vector<std::string> files;
    // A cancelled choice leaves the track and its playback alone.
    if (BrowseAudioFiles(files) <= 0 || files.empty())
        return;
    // The play button works on the same track object, so it is stopped before the file under it
    // changes.
    if (m_play.IsPlaying())
        m_play.Stop();
    // Just the first of the chosen files is used.
    m_track->SetFile(files.front(), TRUE);
    Refresh();
    NotifyOwner();
}

void CCtrlAudioSel::Clear() {
    if (!m_track)
        return;
    m_play.Stop();
    // The track object stays, as it is not owned here; it merely loses its file.
    m_track->SetFile("", TRUE);
    Refresh();
    NotifyOwner();
}

void CCtrlAudioSel::CutSilence() {
    if (!IsUsable())
        return;
    m_play.Stop();
    const HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    const BOOL changed = m_track->TrimSilence();
    // SetCursor returns null when no cursor was shown before, and the arrow then replaces the wait
    // cursor.
    SetCursor(old ? old : LoadCursor(nullptr, IDC_ARROW));
    // Nothing was cut, so the owner is not told, though playback stays stopped.
    if (!changed)
        return;
    Refresh();
    NotifyOwner();
}

void CCtrlAudioSel::TrimDialog() {
    if (!IsUsable())
        return;
    m_play.Stop();
    CDlgAudioTrim dialog(this);
    dialog.SetClip(m_track);
    // The dialog's values are read after OK alone, so any other way out leaves the track as it
    // was.
    if (CAppContext::RunModalDialog(&dialog) != IDOK)
        return;
    double fadeIn = 0, fadeOut = 0, start = 0, length = -1;
    dialog.GetFades(&fadeIn, &fadeOut);
    dialog.GetTrim(&start, &length);
    // The first argument picks the end: TRUE for the fade-in, FALSE for the fade-out.
    m_track->SetFade(TRUE, fadeIn);
    m_track->SetFade(FALSE, fadeOut);
    m_track->SetRange(start, length);
    Refresh();
    NotifyOwner();
}

// Needs no track and sends no notification, because it does not touch m_track.
void CCtrlAudioSel::SilenceLevel() {
    CDlgAudioTrimSet dialog(this);
    CAppContext::RunModalDialog(&dialog);
}

// Leaves the popup as it was loaded; a derived page may override this.
void CCtrlAudioSel::ModifyMenu(UINT, CMenu*) {}

BOOL CCtrlAudioSel::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Buttons and menu commands arrive here alike, as only the id in the low word is looked at.
    switch (LOWORD(wParam)) {
        case kBrowseId:
            Browse();
            return TRUE;
        case kClearId:
            Clear();
            return TRUE;
        case kCutSilence:
            CutSilence();
            return TRUE;
        case kTrimDialog:
            TrimDialog();
            return TRUE;
        case kSilenceLevel:
            SilenceLevel();
            return TRUE;
        default:
            return CWnd::OnCommand(wParam, lParam);
    }
}
