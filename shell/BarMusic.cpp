/*
 * Edits the music of the active album through a list whose rows each own a CMusicFile. Reload
 * fills rows and controls from m_album; a change is made in them first, and Apply then rewrites
 * the album's music from them and sends kHintTimes, the hint on which OnUpdate reloads.
 * m_listEpoch moves on when rows are removed, so an open length editor or a dialog that pumped
 * messages can tell that its row may be gone. The player works on m_playing, a copy, and tasks
 * paused before playing are resumed when it stops.
 */
#include "shell/BarMusic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "controls/BrowseFile.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlMsgBox.h"
#include "controls/FontMgr.h"
#include "controls/ResourcePictures.h"
#include "core/model/Album.h"
#include "editors/DlgAudioTrim.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/SysColor.h"
#include "services/AppContext.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"
#include "services/TaskPause.h"
#include "util/FileUtil.h"

namespace {

// Hints that OnUpdate answers. kHintTimes is also what this bar sends after a change of its own.
constexpr LPARAM kHintNewProject = 0, kHintAlbum = 0x2100, kHintAlbumName = 0x2101,
                 kHintSlides = 0x2102, kHintTimes = 0x2103;
constexpr UINT kAddIcon = 209, kRemoveIcon = 212;
// The id Windows programs give to static controls that nobody looks up. The labels share it, so
// they are reached through their members and not by id.
constexpr UINT kLabelId = 0xFFFF;

std::string Text(unsigned id, unsigned char flags = 0) {
    return LoadDecoratedString(id, flags);
}

// "%s: %s" of a text and a value.
std::string Caption(unsigned id, const std::string& value) {
    return Text(id) + ": " + value;
}

// Fills the text's first two "%s" with a and b; the rest of it stays as
// written, so a path with '%' in it cannot be read as a format.
std::string FillIn(std::string text, const std::string& a, const std::string& b) {
    // The search goes on behind the inserted value, so a "%s" inside a is not mistaken for the
    // place of b: "%s: %s" with "x%s" and "y" gives "x%s: y". A text with a single "%s" takes a
    // alone.
    size_t at = 0;
    for (const std::string* value : {&a, &b}) {
        at = text.find("%s", at);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, *value);
        at += value->size();
    }
    return text;
}

// The characters pass through unsigned char because tolower is undefined for negative values,
// which bytes above 127 would otherwise give.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Compares spelling without regard to case; relative and absolute forms of one path differ. An
// empty path matches nothing, not even another empty one, so no row counts as playing while
// m_playing is empty.
bool SamePath(const std::string& a, const std::string& b) {
    return !a.empty() && Lower(a) == Lower(b);
}

// Goes by the name alone and does not open the file. "song.MP3" gives ".MP3", then "mp3", which is
// in the table; a name without an extension, or with only the dot, is refused.
bool IsMusicExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    if (ext.size() < 2)
        return false;
    ext = Lower(ext.substr(1));
    static const char* const kKinds[] = {"mp3", "wav", "wma", "mpa", "mp2", "m2a",
                                         "mp4", "m4v", "mov", "mpg", "3gp"};
    return std::find(std::begin(kKinds), std::end(kKinds), ext) != std::end(kKinds);
}

// The format changes at one hour: 3599 seconds use format 6, 3600 use format 3.
std::string Totals(double seconds) {
    return FormatDuration(seconds, seconds >= 3600 ? 3 : 6);
}

CBarMusic::DialogSeam& Seam() {
    static CBarMusic::DialogSeam seam;
    return seam;
}

// The wait cursor for the length of a scope.
}  // namespace

void CBarMusic::SetDialogSeam(DialogSeam seam) {
    Seam() = std::move(seam);
}

// ------------------------------------------------------------ the list

void CBarMusic::CMusicFileList::AddFiles(const std::vector<std::string>& paths) {
    // The list hands additions and deletions to the bar, which keeps the rows, the album and the
    // player in step.
    m_bar->AddFiles(paths);
}

void CBarMusic::CMusicFileList::DeleteSelected() {
    m_bar->RemoveSelected();
}

// Cuts a long path to size - 1 bytes, so a buffer of 10 takes 9 and the terminator. The buffer is
// emptied first, which leaves an empty string where false is returned for a missing row or a
// silence.
bool CBarMusic::CMusicFileList::GetItemPath(int item, char* buffer, int size) {
    if (!buffer || size <= 0)
        return false;
    buffer[0] = 0;
    const CMusicFile* track = m_bar->GetTrack(item);
    if (!track || track->GetPath().empty())
        return false;
    const std::string& path = track->GetPath();
    const size_t n = std::min(path.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, path.data(), n);
    buffer[n] = 0;
    return true;
}

// A click in the length column of a silence edits its length, but only when the row had the focus
// already; the first click just selects it. Rows with a file are left to the trim dialog.
void CBarMusic::CMusicFileList::OnLButtonDown(UINT flags, POINT point) {
    int column = -1;
    const int item = HitTestCell(point, &column);
    // Whether the item had the focus before this click gave it.
    const bool focused = item >= 0 && (GetItemState(item, LVIS_FOCUSED) & LVIS_FOCUSED) != 0;
    CCtrlListFile::OnLButtonDown(flags, point);
    // The base class may handle messages during the click, so the window is tested again and the
    // track is looked up only afterwards.
    if (item < 0 || column != 2 || !IsWindow(GetSafeHwnd()))
        return;
    const CMusicFile* track = m_bar->GetTrack(item);
    if (!track || !track->IsEmpty())
        return;
    if (focused) {
        m_bar->EditTrackLength(item);
    } else {
        SetItemState(item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
}

BOOL CBarMusic::CMusicFileList::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam,
                                              LRESULT* result) {
    // Takes the end of an edit in the length column for the bar; the other columns stay with the
    // base class. The item's lParam carries the key that ended the edit. A result of 0 keeps the
    // control from storing the typed text, since the bar writes the formatted length itself.
    if (msg == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->code == LVN_ENDLABELEDIT) {
            const auto* info = reinterpret_cast<const NMLVDISPINFO*>(lParam);
            if (info->item.iSubItem == 2) {
                m_bar->EndLengthEdit(info->item.iItem, info->item.pszText,
                                     static_cast<UINT>(info->item.lParam));
                if (result)
                    *result = 0;
                return TRUE;
            }
        }
    }
    return CCtrlListFile::OnChildNotify(msg, wParam, lParam, result);
}

// ------------------------------------------------------------ the bar

CBarMusic::CBarMusic()
    : m_title(std::make_unique<CCtrlLabel>()),
      m_albumLength(std::make_unique<CCtrlLabel>()),
      m_musicLength(std::make_unique<CCtrlLabel>()),
      m_volumeCaption(std::make_unique<CCtrlLabel>()) {
    for (auto& caption : m_captions)
        caption = std::make_unique<CCtrlLabel>();
}

// The window goes first: OnDestroy still needs the members, and the buttons show the icons until
// they are destroyed.
CBarMusic::~CBarMusic() {
    DestroyWindow();
    if (m_addIcon)
        DestroyIcon(m_addIcon);
    if (m_removeIcon)
        DestroyIcon(m_removeIcon);
}

BOOL CBarMusic::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("BarMusic", style, rect, parent, id);
}

CWnd& CBarMusic::GetTitleLabel() {
    return *m_title;
}
CWnd& CBarMusic::GetAlbumLengthLabel() {
    return *m_albumLength;
}
CWnd& CBarMusic::GetMusicLengthLabel() {
    return *m_musicLength;
}
CWnd& CBarMusic::GetVolumeLabel() {
    return *m_volumeCaption;
}

// Builds the children empty; OnSize gives them their places. Any failure returns -1, which makes
// Windows give up the bar.
int CBarMusic::OnCreate() {
    if (CWnd::OnCreate() == -1)
        return -1;
    const RECT none{0, 0, 0, 0};
    const DWORD child = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    // SS_NOPREFIX shows an ampersand in an album's name as it is, instead of underlining the next
    // letter.
    const DWORD label = WS_CHILD | WS_VISIBLE | SS_NOPREFIX;
    if (!m_list.Create(child | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS, none, this, kListId) ||
        !m_add.Create("", child | BS_PUSHBUTTON, none, this, kAddId) ||
        !m_remove.Create("", child | BS_PUSHBUTTON, none, this, kRemoveId) ||
        !m_all.Create(Text(10169).c_str(), child | BS_PUSHBUTTON, none, this, kAllId) ||
        !m_play.Create("", child | BS_PUSHBUTTON, none, this, kPlayId) ||
        !m_menuButton.Create(kMenu, Text(10257).c_str(), child | BS_PUSHBUTTON, none, this,
                             kMenuButtonId) ||
        !m_title->Create("", label | SS_LEFTNOWORDWRAP, none, this, kLabelId) ||
        !m_albumLength->Create("", label, none, this, kLabelId) ||
        !m_musicLength->Create("", label, none, this, kLabelId) ||
        !m_volumeCaption->Create("", label | SS_CENTER, none, this, kLabelId) ||
        !m_volume.Create(child | TBS_HORZ | TBS_NOTICKS | TBS_ENABLESELRANGE, none, this,
                         kVolumeId))
        return -1;
    static constexpr unsigned kCaptionTexts[4] = {10529, 10113, 10114, 10115};
    static constexpr unsigned kTipTexts[4] = {10530, 10120, 10121, 10122};
    // The box ids count up from kNormaliseId, and both text tables and kBoxes in OnSize follow
    // that order. A new box has to be put at the same place in all of them.
    for (int i = 0; i < 4; ++i) {
        if (!m_boxes[i].Create("", child | BS_AUTOCHECKBOX, none, this, kNormaliseId + i) ||
            !m_captions[i]->Create(Text(kCaptionTexts[i]).c_str(), label, none, this, kLabelId))
            return -1;
    }

    CFontMgr& fonts = CFontMgr::Instance();
    const COLORREF back = GetSysColor(COLOR_WINDOW), text = GetSysColor(COLOR_WINDOWTEXT);
    auto style = [&](CCtrlLabel& l, int points) {
        l.SetTextFont(fonts.GetFont(2, points, false, false));
        l.SetBkColor(back).SetTextColor(text);
        l.SetBorder(FALSE);
    };
    style(*m_title, 10);
    style(*m_albumLength, 8);
    style(*m_musicLength, 8);
    style(*m_volumeCaption, 8);
    for (auto& caption : m_captions)
        style(*caption, 9);
    m_all.SetFont(fonts.GetFont(0, 8, false, false));
    m_menuButton.SetFont(fonts.GetFont(0, 8, false, false));

    m_addIcon = LoadResourceIcon(kAddIcon);
    m_removeIcon = LoadResourceIcon(kRemoveIcon);
    m_add.SetIcon(m_addIcon);
    m_remove.SetIcon(m_removeIcon);
    // The three messages come back to WindowProc: kBeforePlay asks whether playing may begin, the
    // other two report that it has started or stopped.
    m_play.SetNotifyMessages(kPlayStarted, kPlayStopped, kBeforePlay, 0);

    m_list.SetEmptyText(Text(10110));
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
    m_list.InsertColumn(0, Text(10116).c_str(), LVCFMT_LEFT, 170);
    m_list.InsertColumn(1, Text(10248).c_str(), LVCFMT_LEFT, 80);
    m_list.InsertColumn(2, Text(10192).c_str(), LVCFMT_LEFT, 120);
    m_list.SetFont(fonts.GetFont(1, 8, false, false));

    m_volume.SetRange(0, 100);
    // A full volume stands until Reload puts the album's own in its place.
    m_volume.SetPos(100);
    ShowVolume(100);

    // The tips are a help only, so the bar is created even when they cannot be.
    if (m_tips.Create(this)) {
        for (int i = 0; i < 4; ++i)
            m_tips.AddTool(&m_boxes[i], Text(kTipTexts[i]).c_str(), nullptr, kNormaliseId + i);
        m_tips.Activate(TRUE);
    }
    DragAcceptFiles(TRUE);
    return 0;
}

// The order matters: the sound stops, the button lets go of m_playing, and the rows' tracks are
// deleted while the list still has its window, without which DeleteAllTracks does nothing.
void CBarMusic::OnDestroy() {
    // The button must not outlive the copy it plays in the sound thread.
    m_play.Stop();
    m_play.SetMusicFile(nullptr);
    m_tips.DestroyWindow();
    DeleteAllTracks();
    CWnd::OnDestroy();
}

void CBarMusic::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (!m_volume.GetSafeHwnd())
        return;
    // With cy 200 the buttons start at 171 and the list, from 48 with a height of 115, ends at
    // 163, leaving 8 pixels between them.
    const int row = cy - 29;
    m_add.MoveWindow(8, row, 30, 20);
    m_remove.MoveWindow(46, row, 30, 20);
    m_play.MoveWindow(84, row, 30, 20);
    m_all.MoveWindow(122, row, 80, 20);
    // Caption x, box x and caption width, from the right edge.
    static constexpr int kBoxes[4][3] = {
        {360, 378, 70}, {252, 270, 60}, {154, 172, 75}, {46, 64, 40}};
    // At cx 800 the first caption spans 440 to 510 and its box stands to the left of it at 422.
    for (int i = 0; i < 4; ++i) {
        m_captions[i]->MoveWindow(cx - kBoxes[i][0], cy - 25, kBoxes[i][2], 20);
        m_boxes[i].MoveWindow(cx - kBoxes[i][1], cy - 27, 15, 20);
    }
    // Half the width, but short of the menu button, which it would cover.
    m_title->MoveWindow(6, 4, std::min(cx / 2, 316 - 6 - 4), 20);
    m_albumLength->MoveWindow(6, 24, 140, 20);
    m_musicLength->MoveWindow(161, 24, 120, 20);
    m_menuButton.MoveWindow(316, 18, 80, 20);
    m_volumeCaption->MoveWindow(cx - 110, 8, 100, 16);
    m_volume.MoveWindow(cx - 110, 24, 100, 20);
    m_list.MoveWindow(6, 48, std::max(0, cx - 12), std::max(0, cy - 85));
    // The name column takes what the other two leave: at cx 612, with 80 and 120, it gets 612 - 80
    // - 120 - 12 = 400.
    m_list.SetColumnWidth(
        0, std::max(0, cx - m_list.GetColumnWidth(1) - m_list.GetColumnWidth(2) - 12));
    // The boxes were empty when their tips were added, so each tip's area is set here, in the
    // box's own coordinates.
    for (int i = 0; i < 4; ++i)
        m_tips.SetToolRect(&m_boxes[i], kNormaliseId + i, RECT{0, 0, 15, 20});
}

// The tips see the message before the base class, which may use it up.
BOOL CBarMusic::PreTranslateMessage(MSG* msg) {
    if (m_tips.IsCreated())
        m_tips.RelayEvent(msg);
    return CCtrlPanel::PreTranslateMessage(msg);
}

HBRUSH CBarMusic::OnCtlColor(HDC dc, CWnd*, UINT ctlColor) {
    // Edit fields get a transparent text background and an empty brush. Both that stock brush and
    // the system brush below belong to Windows and are not deleted.
    if (ctlColor == CTLCOLOR_EDIT) {
        SetBkMode(dc, TRANSPARENT);
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    }
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    return GetSysColorBrush(COLOR_WINDOW);
}

BOOL CBarMusic::OnEraseBkgnd(HDC dc) {
    RECT client{};
    GetClientRect(&client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    return TRUE;
}

void CBarMusic::OnShowWindow(BOOL show, UINT status) {
    CWnd::OnShowWindow(show, status);
    // Brings the totals up to date as the bar appears. FALSE, because showing a window changes no
    // times that others must hear of.
    if (show)
        UpdateTotals(FALSE);
}

void CBarMusic::OnDropFiles(HDROP drop) {
    std::vector<std::string> paths;
    const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // The reported length leaves out the terminator, hence the + 1; the second call returns
        // the length without it and resize drops it. "C:\a.mp3" needs 9 bytes and ends as a string
        // of 8.
        std::string path(DragQueryFile(drop, i, nullptr, 0) + 1, '\0');
        path.resize(DragQueryFile(drop, i, path.data(), static_cast<UINT>(path.size())));
        // With an error code a path that cannot be read is passed over instead of throwing out of
        // the message handler. Folders are passed over too.
        std::error_code error;
        if (std::filesystem::exists(path, error) && !std::filesystem::is_directory(path, error))
            paths.push_back(path);
    }
    // The paths are copied by now, so the handle is freed before AddFiles, which may stop at a
    // message box.
    DragFinish(drop);
    if (!paths.empty())
        AddFiles(paths);
}

// ------------------------------------------------------------ updates

void CBarMusic::OnUpdate(LPARAM hint, CObject*) {
    // A new project or another album stops the player before the reload. Changed times reload
    // without stopping it, so a change made in this bar does not cut off the music.
    switch (hint) {
        case kHintNewProject:
        case kHintAlbum:
            m_play.Stop();
            [[fallthrough]];
        case kHintTimes:
            // The album is looked up again before Reload uses it, because the old pointer may
            // belong to a project that is gone.
            m_album = ActiveAlbum();
            Reload();
            break;
        // A new name changes the title alone; the rows stay, and with them the selection and an
        // open editor.
        case kHintAlbumName:
            if (m_album && m_title->GetSafeHwnd())
                m_title->SetText(m_album->GetDisplayName(FALSE));
            break;
        case kHintSlides:
            UpdateTotals(FALSE);
            break;
        default:
            break;
    }
}

void CBarMusic::ApplyAndBroadcast() {
    Apply();
    // Sent here as well because Apply returns early, without a hint, when there is no album.
    Broadcast(kHintTimes);
}

// Null for any index outside the list, including the -1 of a search that found nothing, so callers
// pass such results straight in. The track belongs to its row and is deleted with it.
CMusicFile* CBarMusic::GetTrack(int item) {
    if (!m_list.GetSafeHwnd() || item < 0 || item >= m_list.GetItemCount())
        return nullptr;
    return reinterpret_cast<CMusicFile*>(m_list.GetItemData(item));
}

// The epoch moves on even for an empty list, which turns an open length editor and a waiting trim
// dialog away from rows filled in later. Going from the end keeps the remaining indexes right.
void CBarMusic::DeleteAllTracks() {
    if (!m_list.GetSafeHwnd())
        return;
    ++m_listEpoch;
    for (int i = m_list.GetItemCount() - 1; i >= 0; --i) {
        delete GetTrack(i);
        m_list.DeleteItem(i);
    }
}

// Replaces rows and controls by what m_album holds. Setting a check or the slider's position sends
// no notice to the parent, so Apply does not run on a half-filled bar.
void CBarMusic::Reload() {
    if (!GetSafeHwnd())
        return;
    if (!m_album) {
        // The tracks of an album that is gone must not stay on show, where
        // the next change would write them nowhere.
        DeleteAllTracks();
        m_title->SetText("");
        UpdateTotals(FALSE);
        return;
    }
    DeleteAllTracks();
    // A track whose file cannot be read now (moved, on a disc not in the
    // drive) is listed too: Apply writes the list back, and leaving it out
    // would delete it from the album at the next change.
    for (const CMusicFile& track : m_album->GetMusicList())
        AddTrack(m_list.GetItemCount(), track);
    RefreshItemTexts();
    m_title->SetText(m_album->GetDisplayName(FALSE));
    const int flags = m_album->GetMusicFlags();
    // A fade box is ticked only if the flag is set and its own seconds are above 0. With the flag
    // set, 4 seconds in and 0 out, only the fade-in box is ticked, which is how Apply stores that
    // choice.
    const bool fade = (flags & ALBUM_MUSIC_FADE) != 0;
    GetCheckBox(kFadeInId).SetCheck(fade && m_album->GetMusicFade(TRUE) > 0);
    GetCheckBox(kFadeOutId).SetCheck(fade && m_album->GetMusicFade(FALSE) > 0);
    GetCheckBox(kLoopId).SetCheck((flags & ALBUM_MUSIC_LOOP) != 0);
    GetCheckBox(kNormaliseId).SetCheck((flags & ALBUM_MUSIC_NORMALIZE) != 0);
    m_volume.SetPos(m_album->GetMusicVolume());
    ShowVolume(m_album->GetMusicVolume());
    // Must not broadcast: Reload itself answers kHintTimes, and sending it again from here could
    // go round without end.
    UpdateTotals(FALSE);
}

// Writes rows and controls to the given album, or to m_album when none is given. Another album
// gets the same music, but the bar's texts and totals are then left alone.
void CBarMusic::Apply(CAlbum* album) {
    if (!album)
        album = m_album;
    if (!album || !m_list.GetSafeHwnd())
        return;
    // Nothing may read the tracks while they are replaced. The bar's own
    // player plays a copy of its own and goes on; while it plays, the
    // others stay paused until it stops.
    CTaskPause::PauseAll(m_play.GetPlayerTask());
    // The album's list is replaced as a whole rather than row by row, so additions, removals,
    // moves and trims all go through this one path.
    album->RemoveAllMusic();
    for (int i = 0, n = m_list.GetItemCount(); i < n; ++i)
        if (const CMusicFile* track = GetTrack(i))
            album->InsertMusic(*track, -1);
    const bool fadeIn = GetCheckBox(kFadeInId).GetCheck() != 0;
    const bool fadeOut = GetCheckBox(kFadeOutId).GetCheck() != 0;
    // One flag serves both fades, and the seconds tell them apart: fade-in alone at the default
    // setting stores 4 and 0. The setting is cut to whole seconds, so 3.7 becomes 3.
    if (fadeIn || fadeOut) {
        const int seconds = static_cast<int>(GetSettingFloat("AudioFade", 4.0f));
        album->SetMusicFlags(ALBUM_MUSIC_FADE, 0);
        album->SetMusicFade(TRUE, fadeIn ? seconds : 0);
        album->SetMusicFade(FALSE, fadeOut ? seconds : 0);
    } else {
        // Only the flag is cleared and the old seconds stay, which is enough because Reload tests
        // the flag first.
        album->SetMusicFlags(0, ALBUM_MUSIC_FADE);
    }
    if (GetCheckBox(kLoopId).GetCheck())
        album->SetMusicFlags(ALBUM_MUSIC_LOOP, 0);
    else
        album->SetMusicFlags(0, ALBUM_MUSIC_LOOP);
    if (GetCheckBox(kNormaliseId).GetCheck())
        album->SetMusicFlags(ALBUM_MUSIC_NORMALIZE, 0);
    else
        album->SetMusicFlags(0, ALBUM_MUSIC_NORMALIZE);
    album->SetMusicVolume(m_volume.GetPos());
    if (!m_play.IsPlaying())
        CTaskPause::ResumeAll();
    album->NotifyOwner();
    // The new lengths shift the start times of later rows, so the texts are rewritten before the
    // other windows are told.
    if (album == m_album) {
        RefreshItemTexts();
        UpdateTotals(TRUE);
    }
}

// Both totals read 0 without an album. broadcast is TRUE only after a change made here; the calls
// that answer a hint pass FALSE.
void CBarMusic::UpdateTotals(BOOL broadcast) {
    if (!m_albumLength->GetSafeHwnd())
        return;
    const double album = m_album ? m_album->GetDuration() : 0;
    const double music = m_album ? m_album->GetMusicLength() : 0;
    m_albumLength->SetText(Caption(10127, Totals(album)));
    m_musicLength->SetText(Caption(10099, Totals(music)));
    if (broadcast)
        Broadcast(kHintTimes);
}

void CBarMusic::ShowVolume(int volume) {
    m_volumeCaption->SetText(Text(10128) + ": " + std::to_string(volume));
}

// ------------------------------------------------------------ the items

int CBarMusic::AddTrack(int index, const CMusicFile& track) {
    if (!m_list.GetSafeHwnd())
        return -1;
    // The copy is held here until the list has taken the row, so a failed insertion frees it.
    auto copy = std::make_unique<CMusicFile>(track);
    const std::string name = copy->IsEmpty() ? Text(10245, DS_PARENS) : copy->GetFileName();
    LVITEM item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    // An index past the end appends: 9 in a list of three rows becomes 3.
    item.iItem = std::clamp(index, 0, m_list.GetItemCount());
    item.pszText = const_cast<char*>(name.c_str());
    item.lParam = reinterpret_cast<LPARAM>(copy.get());
    const int at = m_list.InsertItem(&item);
    if (at < 0)
        return -1;
    // From here the row owns the track, and removing the row has to delete it.
    copy.release();
    RefreshItemTexts();
    return at;
}

// Each start time is the sum of the lengths above it: tracks of 60, 30 and 45 seconds start at 0,
// 60 and 90. That is why a change to one row rewrites them all.
void CBarMusic::RefreshItemTexts() {
    double start = 0;
    for (int i = 0, n = m_list.GetItemCount(); i < n; ++i) {
        const CMusicFile* track = GetTrack(i);
        if (!track)
            continue;
        m_list.SetItemText(
            i, 0, track->IsEmpty() ? Text(10245, DS_PARENS).c_str() : track->GetFileName().c_str());
        m_list.SetItemText(i, 1, FormatDuration(start, 6).c_str());
        std::string length = FormatDuration(track->GetLength(), 6);
        // The trimmed mark is for files; a silence has only the length it was given.
        if (!track->IsEmpty() && track->IsTrimmed())
            length += Text(10262, DS_SPACED);
        m_list.SetItemText(i, 2, length.c_str());
        start += track->GetLength();
    }
}

// The indexes come out in rising order, and RemoveSelected depends on that when it walks them
// backwards.
std::vector<int> CBarMusic::SelectedItems() {
    std::vector<int> items;
    for (int i = m_list.GetNextItem(-1, LVNI_SELECTED); i >= 0;
         i = m_list.GetNextItem(i, LVNI_SELECTED))
        items.push_back(i);
    return items;
}

void CBarMusic::AddFiles(const std::vector<std::string>& paths) {
    if (!m_list.GetSafeHwnd())
        return;
    const int end = m_list.GetItemCount();
    int added = 0;
    // From the last path to the first, each at the old end: the new tracks
    // end up in the given order.
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        // Files of other kinds are passed over without a word, so a mixed drop works; a music file
        // that cannot be used is reported below, and the rest go on.
        if (!IsMusicExtension(*it))
            continue;
        CMusicFile track;
        track.SetFile(*it, TRUE);
        if (!track.IsValid()) {
            CCtrlMsgBox::MsgBox(GetSafeHwnd(),
                                FillIn(Text(10112), *it, track.GetErrorText()).c_str(),
                                Text(10111).c_str(), MB_OK | MB_ICONERROR);
            continue;
        }
        if (AddTrack(end, track) >= 0)
            ++added;
    }
    // One Apply for the whole batch, and none when nothing was added, so the album is then left
    // untouched.
    if (added > 0)
        Apply();
}

void CBarMusic::RemoveSelected() {
    const std::vector<int> items = SelectedItems();
    // The highest index goes first, so the lower ones still name the right rows: for 1 and 3
    // selected, row 3 is removed and then row 1.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        delete GetTrack(*it);
        m_list.DeleteItem(*it);
    }
    if (items.empty())
        return;
    ++m_listEpoch;
    // Playing goes on while a remaining row has the same file. The comparison is by path because
    // m_playing is a copy and has no tie to a row.
    if (m_play.IsPlaying()) {
        bool kept = false;
        for (int i = 0, n = m_list.GetItemCount(); i < n && !kept; ++i)
            if (const CMusicFile* track = GetTrack(i))
                kept = SamePath(track->GetPath(), m_playing.GetPath());
        if (!kept)
            m_play.Stop();
    }
    Apply();
}

void CBarMusic::EditTrackLength(int item) {
    const CMusicFile* track = GetTrack(item);
    if (!track)
        return;
    const DurationSeparators sep = GetDurationSeparators();
    char mask[16];
    // With ':' and '.' as separators the mask is "##:##.##". The text is formatted with the same
    // number 4 that EndLengthEdit parses with, and the two must stay the same.
    std::snprintf(mask, sizeof mask, "##%c##%c##", sep.time, sep.decimal);
    // Ties the editor to the rows as they are now; EndLengthEdit drops the text if they have been
    // rebuilt or removed from since.
    m_editEpoch = m_listEpoch;
    m_list.EnsureVisible(item, FALSE);
    m_list.EditCellText(item, 2, FormatDuration(track->GetLength(), 4).c_str(), mask);
}

void CBarMusic::EndLengthEdit(int item, const char* text, UINT endKey) {
    // An editor left open over a list rebuilt since names another item.
    if (endKey == VK_ESCAPE || !text || m_editEpoch != m_listEpoch)
        return;
    CMusicFile* track = GetTrack(item);
    if (!track)
        return;
    const double seconds = ParseDuration(text, 4);
    // Written with a negation so that a result that is not a number is refused as well as zero and
    // negative ones. The old length then stays.
    if (!(seconds > 0))
        return;
    track->SetLength(seconds);
    Apply();
}

// The leading :: picks the free function of the same name; without it the method would call
// itself.
int CBarMusic::BrowseAudioFiles(std::vector<std::string>& paths) {
    // The program's sound-file choice: the music folder, several files.
    return ::BrowseAudioFiles(paths);
}

// ------------------------------------------------------------ commands

BOOL CBarMusic::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // lParam is the control's window for a click and 0 for a menu command, which keeps the two
    // sets of ids apart.
    if (lParam != 0 && code == BN_CLICKED) {
        switch (id) {
            case kAddId: {
                std::vector<std::string> paths;
                if (BrowseAudioFiles(paths) > 0)
                    AddFiles(paths);
                return TRUE;
            }
            case kRemoveId:
                RemoveSelected();
                return TRUE;
            case kAllId:
                OnApplyToAll();
                return TRUE;
            // The boxes toggle themselves before the click is reported, so Apply already reads the
            // new state.
            case kNormaliseId:
            case kFadeInId:
            case kFadeOutId:
            case kLoopId:
                ApplyAndBroadcast();
                return TRUE;
            default:
                break;
        }
    }
    // The command counts as handled even when OnCommandMenu ignores it because a dialog is open,
    // so it goes no further.
    if (lParam == 0) {
        switch (id) {
            case kInsertSilenceCmd:
            case kFitAlbumCmd:
            case kFitSelectedCmd:
            case kStartWithSlideCmd:
            case kTrimSilenceCmd:
            case kTrimDialogCmd:
            case kTrimLevelCmd:
            case kNormaliseAllCmd:
            case kNormaliseNoneCmd:
                OnCommandMenu(id);
                return TRUE;
            default:
                break;
        }
    }
    return CCtrlPanel::OnCommand(wParam, lParam);
}

void CBarMusic::OnCommandMenu(UINT id) {
    // A modal dialog of the bar pumps messages; its own commands wait.
    if (m_inModal)
        return;
    switch (id) {
        case kInsertSilenceCmd:
            InsertSilence();
            break;
        case kFitAlbumCmd:
            FitAlbum();
            break;
        case kFitSelectedCmd:
            FitSelected();
            break;
        case kStartWithSlideCmd:
            StartWithSlide();
            break;
        case kTrimSilenceCmd:
            TrimSilence();
            break;
        case kTrimDialogCmd: {
            // With several rows selected the dialog takes the topmost; with none the user gets a
            // warning instead.
            const int item = m_list.GetNextItem(-1, LVNI_SELECTED);
            if (item < 0)
                Warn(10126, 10125);
            else
                TrimDialog(item);
            break;
        }
        case kTrimLevelCmd:
            TrimLevel();
            break;
        case kNormaliseAllCmd:
        case kNormaliseNoneCmd:
            NormaliseAll(id == kNormaliseAllCmd);
            break;
        default:
            break;
    }
}

BOOL CBarMusic::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header || header->idFrom != kListId)
        return CCtrlPanel::OnNotify(wParam, lParam, result);
    switch (header->code) {
        case LVN_ITEMACTIVATE: {
            const auto* nm = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
            // The list can report an activation while a dialog of the bar is open, or with -1 for
            // no row; neither may start another dialog.
            if (!m_inModal && nm->iItem >= 0)
                TrimDialog(nm->iItem);
            return TRUE;
        }
        case LVN_KEYDOWN: {
            const auto* nm = reinterpret_cast<const NMLVKEYDOWN*>(lParam);
            if (nm->wVKey == VK_DELETE)
                RemoveSelected();
            return TRUE;
        }
        case LVN_GETINFOTIP: {
            auto* tip = reinterpret_cast<NMLVGETINFOTIP*>(lParam);
            const CMusicFile* track = GetTrack(tip->iItem);
            if (tip->pszText && tip->cchTextMax > 0 && track) {
                const std::string& path = track->GetPath();
                // The tip's buffer belongs to the list, so the path is cut to its size less one
                // for the terminator. A silence gives an empty tip.
                const size_t n = std::min(path.size(), static_cast<size_t>(tip->cchTextMax - 1));
                std::memcpy(tip->pszText, path.data(), n);
                tip->pszText[n] = 0;
            }
            return TRUE;
        }
        case NM_CUSTOMDRAW: {
            auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
            // Without this answer the control would not ask about the single rows, and the
            // colouring below would not run.
            if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) {
                *result = CDRF_NOTIFYITEMDRAW;
                return TRUE;
            }
            if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
                static constexpr COLORREF kRows[3] = {RGB(252, 228, 228), RGB(229, 246, 224),
                                                      RGB(231, 235, 247)};
                const int item = static_cast<int>(cd->nmcd.dwItemSpec);
                const CMusicFile* track = GetTrack(item);
                if (track && !track->IsEmpty()) {
                    // All rows with the file being played turn yellow, not just the one that was
                    // started. The others take their colour from the row number, so rows 0, 3 and
                    // 6 look alike.
                    cd->clrTextBk = SamePath(track->GetPath(), m_playing.GetPath())
                                        ? RGB(255, 255, 0)
                                        : kRows[item % 3];
                    // Dark text on the light rows in any theme.
                    cd->clrText = RGB(0, 0, 0);
                } else if (track) {
                    cd->clrText = RGB(136, 136, 136);
                }
            }
            *result = CDRF_DODEFAULT;
            return TRUE;
        }
        default:
            break;
    }
    return CCtrlPanel::OnNotify(wParam, lParam, result);
}

void CBarMusic::OnHScroll(UINT code, UINT pos, CWnd* bar) {
    // Each notice from the slider stores the volume at once, so the album follows the thumb while
    // it is dragged. bar is null for a scroll bar of the window itself.
    if (bar && bar->GetSafeHwnd() == m_volume.GetSafeHwnd()) {
        ShowVolume(m_volume.GetPos());
        Apply();
        return;
    }
    CCtrlPanel::OnHScroll(code, pos, bar);
}

LRESULT CBarMusic::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        // The list reports a change of its own, and the rows are written back to the album.
        case WM_CTRLLIST_CHANGED:
            Apply();
            return 0;
        case kPlayStarted:
            // Repainted so that the row being played gets its colour.
            Invalidate();
            m_list.Invalidate();
            return 0;
        case kPlayStopped:
            OnPlayStopped();
            return 0;
        case kBeforePlay:
            // The button reads the answer: 0 lets it play, -1 refuses.
            return OnBeforePlay();
        default:
            return CCtrlPanel::WindowProc(msg, wParam, lParam);
    }
}

// Runs before the sound starts and chooses what is played: the first selected row, if it holds a
// usable file. On success the tasks stay paused, and OnPlayStopped resumes them.
LRESULT CBarMusic::OnBeforePlay() {
    CTaskPause::PauseAll(nullptr);
    const int item = m_list.GetNextItem(-1, LVNI_SELECTED);
    const CMusicFile* track = GetTrack(item);
    if (!track || track->IsEmpty() || !track->IsValid()) {
        // No play follows, so nothing will resume the tasks later.
        CTaskPause::ResumeAll();
        return -1;
    }
    // Plays a copy, so the row can be trimmed, reloaded or removed without touching what the sound
    // thread reads.
    m_playing.Copy(*track);
    m_play.SetMusicFile(&m_playing);
    return 0;
}

void CBarMusic::OnPlayStopped() {
    // With the path empty SamePath matches no row, so the repaint below takes the yellow away.
    m_playing.SetFile(std::string(), FALSE);
    Invalidate();
    m_list.Invalidate();
    CTaskPause::ResumeAll();
}

void CBarMusic::Warn(unsigned text, unsigned caption) {
    CCtrlMsgBox::MsgBox(GetSafeHwnd(), Text(text).c_str(), Text(caption).c_str(),
                        MB_OK | MB_ICONWARNING);
}

// With a seam set the dialog is not run. The seam gets a copy of the clip and may change it, and
// the copy goes back into the dialog, so the caller reads the trim and fades from there either
// way.
INT_PTR CBarMusic::RunDialog(CDialog& dialog, CDlgAudioTrim* trim) {
    // Holds back menu commands and row activation while the dialog pumps messages, until it is
    // cleared below.
    m_inModal = TRUE;
    INT_PTR result;
    if (Seam()) {
        CTaskPause::PauseAll(nullptr);
        CMusicFile clip;
        if (trim)
            clip.Copy(trim->GetClip());
        result = Seam()(dialog, trim ? &clip : nullptr);
        if (trim)
            trim->SetClip(&clip);
        CTaskPause::ResumeAll();
    } else {
        result = CAppContext::RunModalDialog(&dialog);
    }
    m_inModal = FALSE;
    return result;
}

void CBarMusic::InsertSilence() {
    if (!m_album)
        return;
    // The silence goes in front of the first selected row, or at the end when nothing is selected.
    int at = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (at < 0)
        at = m_list.GetItemCount();
    CMusicFile silence;
    silence.SetFile(std::string(), TRUE);
    const int item = AddTrack(at, silence);
    if (item < 0)
        return;
    // Stored before the length is edited, so the silence stays in the album even if the edit is
    // given up. The editor is opened last because it ties itself to the rows as they are after
    // Apply.
    Apply();
    EditTrackLength(item);
}

void CBarMusic::TrimSilence() {
    const std::vector<int> items = SelectedItems();
    if (items.empty()) {
        Warn(10126, 10125);
        return;
    }
    bool changed = false;
    {
        // In a block of its own, so the usual cursor is back before the album is written.
        CWaitCursor wait;
        for (int item : items) {
            CMusicFile* track = GetTrack(item);
            // Only a track whose trim reports a change counts; if none does, the album is not
            // rewritten and no hint goes out.
            if (track && !track->IsEmpty() && track->TrimSilence())
                changed = true;
        }
    }
    if (changed)
        ApplyAndBroadcast();
}

void CBarMusic::TrimDialog(int item) {
    CMusicFile* track = GetTrack(item);
    if (!track || !track->IsValid())
        return;
    // A silence has nothing to cut, so its length is edited in the list instead.
    if (track->IsEmpty()) {
        EditTrackLength(item);
        return;
    }
    m_play.Stop();
    CDlgAudioTrim dialog(this);
    dialog.SetClip(track);
    // Taken before the dialog opens, to be compared afterwards. The epoch shows removed rows, and
    // the look-up of item below also catches a row that moved because another was inserted above
    // it.
    const unsigned epoch = m_listEpoch;
    CAlbum* album = m_album;
    const INT_PTR result = RunDialog(dialog, &dialog);
    // The dialog pumped messages: the list may have been rebuilt (another
    // album, an undo) and the track with it.
    if (result != IDOK || epoch != m_listEpoch || album != m_album || GetTrack(item) != track)
        return;
    double start = 0, length = -1, fadeIn = 0, fadeOut = 0;
    dialog.GetTrim(&start, &length);
    dialog.GetFades(&fadeIn, &fadeOut);
    // The results go into the row's track, and ApplyAndBroadcast carries them to the album.
    track->SetRange(start, length);
    track->SetFade(TRUE, fadeIn);
    track->SetFade(FALSE, fadeOut);
    ApplyAndBroadcast();
}

// Works on no single track, hence the null clip. The result is not used, and no row is changed
// here.
void CBarMusic::TrimLevel() {
    CDlgAudioTrimSet dialog(this);
    RunDialog(dialog, nullptr);
}
