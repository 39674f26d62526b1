/*
 * Four tabs of a slide's settings live here: media file with trim and picture adjustments,
 * orientation, border, and background. Load copies the slide's values into the controls and Apply
 * writes the controls to a slide, where null stands for the tab's own slide and another slide
 * receives a copy. A user's change runs through Apply at once and then updates the shared preview,
 * so slide and preview stay in step. The preview pointer may be null, and the handlers test it
 * before use. Controls are created with empty rectangles where OnSize places them later.
 */
#include "dialogs/DlgPicConfPages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "controls/BrowseFile.h"
#include "controls/CtrlEdit.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlRange.h"
#include "controls/FontMgr.h"
#include "core/model/AlbumItem.h"
#include "core/model/Slide.h"
#include "editors/CtrlFrameMask.h"
#include "editors/CtrlSlidePreview.h"
#include "media/picture/AnyDecoder.h"
#include "platform/gdi/Drawing.h"
#include "platform/ui/SysColor.h"
#include "resources/ResourceLibrary.h"
#include "services/DecoratedString.h"
#include "util/FileUtil.h"

namespace {

enum : UINT {
    kTextGeneral = 10204,
    kTextFile = 10202,
    kTextSize = 10235,
    kTextLength = 10192,
    kTextStart = 10247,
    kTextUsed = 10209,
    kTextExtra = 10479,
    kTextCompose = 10194,
    kTextAutoLevels = 10358,
    kTextContrast = 10173,
    kTextBrightness = 10182,
    kTextReplace = 10232,
    kTextMissing = 10480,
    kTextRelink = 10174,
    kTextVideoFiles = 10163,
    kTextOrientation = 10261,
    kTextRotation = 10237,
    kTextRotNone = 10214,
    kTextRotCw = 10402,
    kTextRotCcw = 10521,
    kTextRot180 = 10522,
    kTextMirror = 10365,
    kTextFlip = 10366,
    kTextFit = 10239,
    kTextFitContain = 10364,
    kTextFitStretch = 10372,
    kTextCrop = 10183,
    kTextBorder = 10571,
};

constexpr unsigned kDecorateColon = 0x08;
// A combo box is its field; its list drops to the height it needs.
constexpr int kComboHeight = 24;
// Labels draw their text at the top: this far down it stands level with the
// field beside it.
constexpr int kLabelDrop = 4;

std::string Text(UINT id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

std::string Dots(UINT id) {
    return Text(id) + "...";
}

HFONT SmallFont() {
    return CFontMgr::Instance().GetFont(0, 8, false, false);
}

// Labels are created without WS_VISIBLE, so each caller must show them, directly or through
// ShowGroup. The background is set to the window colour to blend with the tab.
bool MakeLabel(CCtrlLabel& label, const std::string& text, DWORD align, CWnd* parent, UINT id) {
    if (!label.Create(text.c_str(), WS_CHILD | align, RECT{0, 0, 0, 0}, parent, id))
        return false;
    label.SetTextFont(SmallFont());
    label.SetBkColor(GetSysColor(COLOR_WINDOW));
    label.SetBorder(FALSE);
    return true;
}

void Show(CWnd& w, bool show) {
    w.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

}  // namespace

// ---- General ----

CDlgPicConfPage_Gen::CDlgPicConfPage_Gen()
    : m_names(std::make_unique<CCtrlLabel>()),
      m_values(std::make_unique<CCtrlLabel>()),
      m_trimNames(std::make_unique<CCtrlLabel>()),
      m_trimValues(std::make_unique<CCtrlLabel>()),
      m_extraLabel(std::make_unique<CCtrlLabel>()),
      m_contrastLabel(std::make_unique<CCtrlLabel>()),
      m_brightnessLabel(std::make_unique<CCtrlLabel>()),
      m_missing(std::make_unique<CCtrlLabel>()),
      m_range(std::make_unique<CCtrlRange>()) {}

CDlgPicConfPage_Gen::~CDlgPicConfPage_Gen() {
    // Closes the window while the controls held as members are still alive and virtual calls still
    // reach this class.
    DestroyWindow();
}

std::string CDlgPicConfPage_Gen::GetTitle() {
    return Text(kTextGeneral);
}

int CDlgPicConfPage_Gen::OnCreate() {
    if (CDlgPicConfPage_subpg::OnCreate() == -1)
        return -1;
    const RECT none{0, 0, 0, 0};
    const DWORD button = WS_CHILD | WS_TABSTOP;
    char names[512];
    // One label holds three rows: file, size and length. Load builds the values' label with the
    // same rows in the same order; change one and the other must follow.
    std::snprintf(names, sizeof names, "%s\r\n%s\r\n%s\r\n", Text(kTextFile).c_str(),
                  Text(kTextSize).c_str(), Text(kTextLength).c_str());
    char trimNames[256];
    // Two rows, start and used length, which ShowTrimValues fills in the same order.
    std::snprintf(trimNames, sizeof trimNames, "%s\r\n%s", Text(kTextStart).c_str(),
                  Text(kTextUsed).c_str());
    // The chain stops at the first control that can't be created, and -1 makes the creation of the
    // tab fail. Nothing here is visible yet: ShowGroup decides what appears.
    if (!MakeLabel(*m_names, names, 0, this, kNamesId) ||
        !MakeLabel(*m_values, "", 0, this, kValuesId) ||
        !m_range->Create(WS_CHILD | WS_TABSTOP, none, this, kRangeId, WM_RANGE_CHANGED) ||
        !MakeLabel(*m_trimNames, trimNames, SS_RIGHT, this, kTrimNamesId) ||
        !MakeLabel(*m_trimValues, "", SS_RIGHT, this, kTrimValuesId) ||
        !MakeLabel(*m_extraLabel, LoadDecoratedString(kTextExtra, kDecorateColon), SS_RIGHT, this,
                   kExtraLabelId) ||
        !m_compose.Create(Dots(kTextCompose).c_str(), button, none, this, kComposeId) ||
        !m_extra.Create(WS_CHILD | WS_TABSTOP | CBS_DROPDOWN | WS_VSCROLL, none, this, kExtraId) ||
        !m_autoLevels.Create(Text(kTextAutoLevels).c_str(), button | BS_AUTOCHECKBOX, none, this,
                             kAutoLevelsId) ||
        !MakeLabel(*m_contrastLabel, LoadDecoratedString(kTextContrast, kDecorateColon), SS_RIGHT,
                   this, kContrastLabelId) ||
        !m_contrast.CreateWithMessages(WS_CHILD | WS_TABSTOP | TBS_NOTICKS, none, this, kContrastId,
                                       0, 0, WM_SLIDER_MARK) ||
        !MakeLabel(*m_brightnessLabel, LoadDecoratedString(kTextBrightness, kDecorateColon),
                   SS_RIGHT, this, kBrightnessLabelId) ||
        !m_brightness.CreateWithMessages(WS_CHILD | WS_TABSTOP | TBS_NOTICKS, none, this,
                                         kBrightnessId, 0, 0, WM_SLIDER_MARK) ||
        !m_replacePicture.Create(Dots(kTextReplace).c_str(), button, none, this,
                                 kReplacePictureId) ||
        !MakeLabel(*m_missing, Text(kTextMissing), SS_CENTER, this, kMissingId) ||
        !m_replaceMissing.Create(Dots(kTextRelink).c_str(), button, none, this, kReplaceMissingId))
        return -1;
    // Offers 0.00 to 60.00 in whole seconds, 61 entries. The field is also editable, so
    // ParseExtraTime must cope with whatever is typed.
    for (int i = 0; i <= 60; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", double(i));
        m_extra.AddString(text);
    }
    // The sliders work in hundredths: -100 to 100 stands for -1.0 to 1.0 in the item. The mark at
    // 0 is the neutral setting, which the thumb can jump to.
    for (CCtrlSlider* s : {&m_contrast, &m_brightness}) {
        s->SetColors(0, 0, GetSysColor(COLOR_WINDOW));
        s->SetRange(-100, 100);
        s->AddMark(0);
        s->EnableMarks(TRUE);
        s->SetJumpToMark(TRUE);
    }
    for (CWnd* w : std::initializer_list<CWnd*>{&m_compose, &m_extra, &m_autoLevels,
                                                &m_replacePicture, &m_replaceMissing})
        w->SetFont(SmallFont());
    // The multi-picture composer is not part of the program yet.
    m_compose.EnableWindow(FALSE);
    Show(*m_names, true);
    Show(*m_values, true);
    // Until Load has looked at the item, the tab shows the picture controls.
    ShowGroup(kPicture);
    return 0;
}

void CDlgPicConfPage_Gen::OnSize(UINT type, int cx, int cy) {
    CDlgPicConfPage_subpg::OnSize(type, cx, cy);
    // The button tested is the last control OnCreate makes, so a size message arriving in the
    // middle of creation is ignored.
    if (cx <= 0 || cy <= 0 || !m_replaceMissing.GetWidget())
        return;
    // Controls of different groups share places, such as the two buttons at T + 60, because
    // ShowGroup shows one group at a time. L, T, R and B are the edges inside the margins and M is
    // the middle height: for cy = 200 they give T = 20, B = 180 and M = 100.
    const int L = 30, T = 20, R = cx - 30, B = cy - 20, M = (T + B) / 2;
    m_names->MoveWindow(L, T, 100, 50);
    m_values->MoveWindow(L + 100, T, 200, 50);
    m_compose.MoveWindow(L, T + 60, 80, 24);
    m_replacePicture.MoveWindow(L, T + 60, 80, 24);
    m_trimValues->MoveWindow(R - 70, T, 70, 30);
    m_trimNames->MoveWindow(R - 190, T, 100, 30);
    m_range->MoveWindow(R - 410, T + 70, 410, 14);
    m_extraLabel->MoveWindow(R - 240, T + 35 + kLabelDrop, 150, 24);
    m_extra.MoveWindow(R - 70, T + 30, 70, kComboHeight);
    // The check box is made as wide as its translated caption needs, so it can end exactly at the
    // right margin.
    const int checkWidth = m_autoLevels.CalcIdealSize().cx;
    m_autoLevels.MoveWindow(R - checkWidth, T, checkWidth, 20);
    m_contrast.MoveWindow(R - 125, T + 32, 125, 20);
    m_brightness.MoveWindow(R - 125, T + 64, 125, 20);
    m_contrastLabel->MoveWindow(R - 215, T + 32 + kLabelDrop, 85, 22);
    m_brightnessLabel->MoveWindow(R - 215, T + 64 + kLabelDrop, 85, 22);
    m_missing->MoveWindow(L, M - 30, R - L, 30);
    m_replaceMissing.MoveWindow((L + R) / 2 - 40, M, 80, 24);
}

BOOL CDlgPicConfPage_Gen::OnEraseBkgnd(HDC dc) {
    RECT r;
    GetClientRect(&r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    // TRUE tells Windows that the background is done, so it isn't erased a second time.
    return TRUE;
}

HBRUSH CDlgPicConfPage_Gen::OnCtlColor(HDC, CWnd*, UINT) {
    // Gives child controls the same background as the tab. The system owns this brush; it must not
    // be deleted.
    return GetSysColorBrush(COLOR_WINDOW);
}

// Shows the controls of one group and hides those of the other two. The name and value labels
// serve video and picture alike and vanish for a missing file. m_group is kept because Apply later
// uses it to tell whether the trim controls hold real values.
void CDlgPicConfPage_Gen::ShowGroup(Group group) {
    m_group = group;
    const bool video = group == kVideo, picture = group == kPicture, missing = group == kMissing;
    for (CWnd* w : std::initializer_list<CWnd*>{m_range.get(), m_trimNames.get(),
                                                m_trimValues.get(), m_extraLabel.get(), &m_compose,
                                                &m_extra})
        Show(*w, video);
    for (CWnd* w : std::initializer_list<CWnd*>{&m_autoLevels, m_contrastLabel.get(), &m_contrast,
                                                m_brightnessLabel.get(), &m_brightness,
                                                &m_replacePicture})
        Show(*w, picture);
    Show(*m_missing, missing);
    Show(m_replaceMissing, missing);
    Show(*m_names, !missing);
    Show(*m_values, !missing);
}

std::string CDlgPicConfPage_Gen::FormatSeconds(double seconds) {
    // One hour is the turning point: 3599 seconds use format 7, 3600 use format 3.
    return FormatDuration(seconds, seconds >= 3600 ? 3 : 7);
}

// strtod reads up to the first character that isn't part of a number: "2.5 s" gives 2.5. Text
// without a number, zero and negative values all give 0.
double CDlgPicConfPage_Gen::ParseExtraTime(const std::string& text) {
    const double value = std::strtod(text.c_str(), nullptr);
    return value > 0 ? value : 0.0;
}

// The second row is the length used, not the end: a start of 2 and an end of 7 show 2 and 5.
void CDlgPicConfPage_Gen::ShowTrimValues(double start, double end) {
    char text[128];
    std::snprintf(text, sizeof text, "%s s\r\n%s s", FormatSeconds(start).c_str(),
                  FormatSeconds(end - start).c_str());
    m_trimValues->SetText(text);
}

// Chooses the group from the file first and the item's kind second: a file the decoder gives no
// information on counts as missing, whatever its kind. Kind 3 fills the video controls and kind 1
// the picture controls. FALSE means there was no slide, window or item to show.
BOOL CDlgPicConfPage_Gen::Load() {
    CAlbumItem* item = GetItem();
    if (m_slide == nullptr || !GetWidget() || item == nullptr)
        return FALSE;
    std::string name;
    GetFileName(item->GetFilePath(), name);
    const auto info = PLAnyDecoder::GetInfo(item->GetFilePath().c_str());
    char text[1024];
    if (!info) {
        ShowGroup(kMissing);
    } else if (item->GetKind() == 3) {
        const double duration = item->GetMediaDuration();
        double start = 0, length = -1;
        item->GetTrim(&start, &length);
        // A length of -1 means up to the end of the media. The small tolerance keeps a rounding
        // error just below zero from being read that way. With a duration of 12 and a start of 3,
        // a length of -1 ends at 12 and a length of 4 ends at 7.
        const double end = length < -1e-6 ? duration : start + length;
        double picture = 0;
        m_slide->GetTimes(&picture, nullptr, nullptr);
        m_range->SetRange(0, duration);
        m_range->SetSelection(start, end);
        // The selection can't shrink below the part of the slide outside the picture's own time. A
        // slide of 10 seconds with 6 of picture leaves a minimum of 4; the maximum with 0 guards
        // against a negative width.
        m_range->SetMinWidth(std::max(0.0, m_slide->GetDuration() - picture));
        std::snprintf(text, sizeof text, "%.2f", item->GetExtraTime());
        m_extra.SetWindowText(text);
        ShowTrimValues(start, end);
        std::snprintf(text, sizeof text, "%s\r\n%d x %d\r\n%s s", name.c_str(), info->GetWidth(),
                      info->GetHeight(), FormatSeconds(info->m_Duration).c_str());
        m_values->SetText(text);
        // The composer is not part of the program yet: the button stays off.
        m_compose.EnableWindow(FALSE);
        ShowGroup(kVideo);
    } else if (item->GetKind() == 1) {
        std::snprintf(text, sizeof text, "%s\r\n%d x %d\r\n-", name.c_str(), info->GetWidth(),
                      info->GetHeight());
        m_values->SetText(text);
        // Automatic levels and manual adjustment exclude each other, so the sliders are off while
        // the box is checked.
        const BOOL autoLevels = item->GetAutoLevel();
        m_autoLevels.SetCheck(autoLevels ? BST_CHECKED : BST_UNCHECKED);
        m_contrast.SetPos(int(item->GetContrast() * 100 + 0.5));
        m_brightness.SetPos(int(item->GetBrightness() * 100 + 0.5));
        m_contrast.EnableWindow(!autoLevels);
        m_brightness.EnableWindow(!autoLevels);
        ShowGroup(kPicture);
    }
    Invalidate();
    return TRUE;
}

// The target may be a slide of another kind when settings are copied. Trim values go to videos and
// levels to pictures; with a mismatch, such as a video tab applied to a picture slide, the target
// is left as it is.
void CDlgPicConfPage_Gen::Apply(CSlide* slide) {
    CSlide* target = Target(slide);
    CAlbumItem* item = target != nullptr ? target->GetMainItem() : nullptr;
    if (item == nullptr || !GetWidget())
        return;
    if (m_group == kVideo) {
        if (item->GetKind() != 3)
            return;
        double start = 0, end = 0;
        m_range->GetSelection(start, end);
        // The range control gives start and end, the item wants start and length: 3 to 7 is stored
        // as 3 and 4.
        item->SetTrim(start, end - start);
        // When the flag comes back as zero, the sound gets the same range as the picture and the
        // two stay together. A separate sound keeps its own range.
        int separate = 1;
        CMusicFile& sound = item->GetSound(&separate);
        if (!separate)
            sound.SetRange(start, end - start);
        item->SetExtraTime(ParseExtraTime(m_extra.GetWindowText()));
        // Runs last, when the item already holds the new trim and extra time.
        target->FitToVideo(-1);
    } else if (item->GetKind() == 1) {
        item->SetAutoLevel(m_autoLevels.GetCheck() == BST_CHECKED);
        item->SetAdjustments(m_brightness.GetPos() / 100.0, m_contrast.GetPos() / 100.0);
    }
}

// what is 1 when the start moved, 2 for the end and 3 for both; 0 is ignored. The change is stored
// first, and the preview is then fed from the item and the slide rather than from the control.
void CDlgPicConfPage_Gen::OnRangeChanged(WPARAM what) {
    if (what == 0)
        return;
    double start = 0, end = 0;
    m_range->GetSelection(start, end);
    ShowTrimValues(start, end);
    m_trimValues->Invalidate();
    Apply(nullptr);
    CAlbumItem* item = GetItem();
    if (item == nullptr || item->GetKind() != 3 || m_preview == nullptr)
        return;
    double trimStart = 0, length = -1;
    item->GetTrim(&trimStart, &length);
    // The preview also takes -1 as an end, for a trim that runs to the end of the media.
    const double trimEnd = length < -1e-6 ? -1.0 : trimStart + length;
    m_preview->SetVideoTrim(trimStart, trimEnd, 0.0, -1.0, 0, 1);
    // The length is read after Apply, because fitting the slide to the video can have changed it.
    m_preview->SetDuration(m_slide->GetDuration());
    // Jumps to the end that was moved, so the user sees the frame at the new cut: 0.0 is the
    // first, 1.0 the last.
    if (what == 1)
        m_preview->SeekTo(0.0, TRUE);
    else if (what == 2)
        m_preview->SeekTo(1.0, TRUE);
}

// Mind the argument order: the preview's call gets contrast first, while SetAdjustments in Apply
// gets brightness first.
void CDlgPicConfPage_Gen::OnAdjustChanged() {
    Apply(nullptr);
    if (m_preview != nullptr)
        m_preview->SetImageAdjust(FALSE, m_contrast.GetPos() / 100.0, m_brightness.GetPos() / 100.0);
}

// Serves both the picture's replace button and the one for a missing file. The kind of the item
// decides which files are offered, so a video is replaced by a video. Cancelling leaves the name
// empty and changes nothing.
void CDlgPicConfPage_Gen::OnReplaceFile() {
    CAlbumItem* item = GetItem();
    if (item == nullptr || m_slide == nullptr)
        return;
    std::string chosen;
    if (item->GetKind() == 3) {
        const char* exts[] = {"mpg;mpeg;avi;mov;mp4;m4v;3gp"};
        const std::string description = Text(kTextVideoFiles);
        const char* descriptions[] = {description.c_str()};
        std::vector<std::string> files;
        if (BrowseOpenFilesInUserFolder(0, 1, exts, descriptions, files) > 0)
            chosen = files.front();
    } else {
        chosen = ChoosePictureFile();
    }
    if (chosen.empty())
        return;
    // The slide is given a map from the old path to the new one instead of a new path for one
    // item.
    std::map<std::string, std::string> map{{item->GetFilePath(), chosen}};
    m_slide->RemapMediaPaths(map);
    // The tab is loaded again because the group may change: a missing file that is now found
    // brings back the picture or video controls.
    Load();
    if (m_preview != nullptr)
        m_preview->SetSlide(m_slide, FALSE);
    if (m_pathEdit != nullptr)
        m_pathEdit->SetWindowText(chosen.c_str());
}

BOOL CDlgPicConfPage_Gen::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
        case kExtraId:
            // Only a choice from the list is handled here; typed text arrives later as
            // WM_COMBO_EDITEND in WindowProc.
            if (code == CBN_SELENDOK)
                Apply(nullptr);
            return TRUE;
        case kAutoLevelsId: {
            const bool on = m_autoLevels.GetCheck() == BST_CHECKED;
            // The sliders return to zero in both directions, before Apply reads them. The item
            // thus stores no manual adjustment beside automatic levels, and switching these off
            // starts from neutral.
            m_contrast.SetPos(0);
            m_brightness.SetPos(0);
            m_contrast.EnableWindow(!on);
            m_brightness.EnableWindow(!on);
            Apply(nullptr);
            if (m_preview != nullptr)
                m_preview->SetImageAdjust(on ? TRUE : FALSE, 0, 0);
            return TRUE;
        }
        case kReplacePictureId:
        case kReplaceMissingId:
            OnReplaceFile();
            return TRUE;
        default:
            return CDlgPicConfPage_subpg::OnCommand(wParam, lParam);
    }
}

void CDlgPicConfPage_Gen::OnHScroll(UINT code, UINT pos, CWnd* bar) {
    if (bar == &m_contrast || bar == &m_brightness)
        OnAdjustChanged();
    else
        CDlgPicConfPage_subpg::OnHScroll(code, pos, bar);
}

// Collects the messages the tab's own controls send and leads them to the handlers used for other
// changes: a jump to a slider's mark counts as a normal adjustment, and finished typing in the
// extra time field stores the values.
LRESULT CDlgPicConfPage_Gen::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_RANGE_CHANGED) {
        if (wParam == 1 || wParam == 2) {
            OnRangeChanged(wParam);
        } else if (wParam != 0) {
            // Both ends moved: no seek.
            OnRangeChanged(3);
        }
        return 0;
    }
    if (msg == WM_SLIDER_MARK) {
        OnAdjustChanged();
        return 0;
    }
    if (msg == WM_COMBO_EDITEND && reinterpret_cast<HWND>(wParam) == m_extra.GetSafeHwnd()) {
        Apply(nullptr);
        return 0;
    }
    return CDlgPicConfPage_subpg::WindowProc(msg, wParam, lParam);
}

// ---- Orientation ----

CDlgPicConfPage_Trn::CDlgPicConfPage_Trn()
    : m_rotationLabel(std::make_unique<CCtrlLabel>()), m_fitLabel(std::make_unique<CCtrlLabel>()) {}

CDlgPicConfPage_Trn::~CDlgPicConfPage_Trn() {
    DestroyWindow();
}

std::string CDlgPicConfPage_Trn::GetTitle() {
    return Text(kTextOrientation);
}

// The list runs none, clockwise, counter-clockwise, 180, while the item counts clockwise quarter
// turns. Entry 2, counter-clockwise, is therefore 3 turns and entry 3 is 2. An empty selection,
// -1, gives no rotation.
int CDlgPicConfPage_Trn::RotationOfEntry(int entry) {
    static const int turns[] = {0, 1, 3, 2};
    return entry >= 0 && entry < 4 ? turns[entry] : 0;
}

// The reverse of RotationOfEntry; the table looks the same because it just swaps 2 and 3. The
// arithmetic brings any number of turns into 0 to 3 first: -1 becomes 3, which is entry 2, and 5
// becomes 1.
int CDlgPicConfPage_Trn::EntryOfRotation(int quarterTurns) {
    static const int entries[] = {0, 1, 3, 2};
    return entries[((quarterTurns % 4) + 4) % 4];
}

int CDlgPicConfPage_Trn::OnCreate() {
    if (CDlgPicConfPage_subpg::OnCreate() == -1)
        return -1;
    const RECT none{0, 0, 0, 0};
    const DWORD list = WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL;
    const DWORD check = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
    if (!MakeLabel(*m_rotationLabel, LoadDecoratedString(kTextRotation, kDecorateColon), SS_RIGHT,
                   this, kRotationLabelId) ||
        !m_rotation.Create(list, none, this, kRotationId) ||
        !m_mirror.Create(Text(kTextMirror).c_str(), check, none, this, kMirrorId) ||
        !m_flip.Create(Text(kTextFlip).c_str(), check, none, this, kFlipId) ||
        !MakeLabel(*m_fitLabel, LoadDecoratedString(kTextFit, kDecorateColon), SS_RIGHT, this,
                   kFitLabelId) ||
        !m_fit.Create(list, none, this, kFitId) ||
        !m_crop.Create(Dots(kTextCrop).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this,
                       kCropId))
        return -1;
    // MakeLabel leaves labels hidden, unlike the other controls here, which are created visible.
    Show(*m_rotationLabel, true);
    Show(*m_fitLabel, true);
    // This order must match the tables in RotationOfEntry and EntryOfRotation.
    const UINT rotations[] = {kTextRotNone, kTextRotCw, kTextRotCcw, kTextRot180};
    const char* builtIn[] = {"", "90 CW", "90 CCW", "180"};
    for (int i = 0; i < 4; ++i) {
        std::string text = Text(rotations[i]);
        // A rotation without a translated text gets a built-in one, so the entries can be told
        // apart. The first has no substitute and may stay blank.
        if (text.empty() && i > 0)
            text = builtIn[i];
        m_rotation.AddString(text.c_str());
    }
    // The entry number is stored as the fit mode itself, so entry 1 must remain the stretching
    // one.
    m_fit.AddString(Text(kTextFitContain).c_str());
    m_fit.AddString(Text(kTextFitStretch).c_str());
    m_rotation.SetCurSel(0);
    m_fit.SetCurSel(0);
    for (CWnd* w : std::initializer_list<CWnd*>{&m_rotation, &m_fit, &m_mirror, &m_flip, &m_crop})
        w->SetFont(SmallFont());
    return 0;
}

void CDlgPicConfPage_Trn::OnSize(UINT type, int cx, int cy) {
    CDlgPicConfPage_subpg::OnSize(type, cx, cy);
    if (cx <= 0 || cy <= 0 || !m_crop.GetWidget())
        return;
    // Two columns: rotation and the flips start at L, the fit mode at the middle C. At cx = 600, C
    // is 300 and the fit list begins at 420.
    const int L = 10, T = 5, R = cx - 10, B = cy - 5, C = (L + R) / 2;
    m_rotationLabel->MoveWindow(L + 30, T + 25 + kLabelDrop, 80, 24);
    m_rotation.MoveWindow(L + 120, T + 25, 160, kComboHeight);
    m_mirror.MoveWindow(L + 120, T + 49, 160, 22);
    m_flip.MoveWindow(L + 120, T + 71, 160, 22);
    m_fitLabel->MoveWindow(C + 30, T + 25 + kLabelDrop, 80, 24);
    m_fit.MoveWindow(C + 120, T + 25, 160, kComboHeight);
    m_crop.MoveWindow(R - 80, B - 24, 80, 24);
}

BOOL CDlgPicConfPage_Trn::Load() {
    CAlbumItem* item = GetItem();
    if (m_slide == nullptr || !GetWidget() || item == nullptr)
        return FALSE;
    // Any mode other than 1 is shown as the first entry.
    m_fit.SetCurSel(item->GetFitMode() == 1 ? 1 : 0);
    m_rotation.SetCurSel(EntryOfRotation(item->GetRotation()));
    m_mirror.SetCheck(item->GetFlip(TRUE) ? BST_CHECKED : BST_UNCHECKED);
    m_flip.SetCheck(item->GetFlip(FALSE) ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

void CDlgPicConfPage_Trn::Apply(CSlide* slide) {
    CSlide* target = Target(slide);
    CAlbumItem* item = target != nullptr ? target->GetMainItem() : nullptr;
    if (item == nullptr || !GetWidget())
        return;
    // With nothing selected GetCurSel gives -1, which must not be stored as a mode; it becomes 0.
    // TRUE in SetFlip belongs to the mirror box and FALSE to the flip box, as in Load.
    item->SetFitMode(std::max(0, m_fit.GetCurSel()));
    item->SetRotation(RotationOfEntry(m_rotation.GetCurSel()));
    item->SetFlip(TRUE, m_mirror.GetCheck() == BST_CHECKED);
    item->SetFlip(FALSE, m_flip.GetCheck() == BST_CHECKED);
    // The owner is told once, after all four values are in place.
    item->NotifyOwner();
}

void CDlgPicConfPage_Trn::OnChanged() {
    Apply(nullptr);
    CAlbumItem* item = GetItem();
    if (item == nullptr || m_preview == nullptr)
        return;
    // The values are read back from the item, so the preview shows what was stored rather than
    // what the lists say.
    m_preview->SetItemOrientation(item->GetRotation(), item->GetFlip(TRUE), item->GetFlip(FALSE));
    m_preview->SetItemMode(item->GetFitMode());
}

BOOL CDlgPicConfPage_Trn::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
        case kMirrorId:
        case kFlipId:
            OnChanged();
            return TRUE;
        case kRotationId:
        case kFitId:
            // A list sends several notifications as it opens and closes; just a changed selection
            // counts.
            if (code == CBN_SELCHANGE)
                OnChanged();
            return TRUE;
        case kCropId:
            // The crop page follows this one.
            if (CWnd* w = GetParent())
                for (; w != nullptr; w = w->GetParent())
                    if (auto* sheet = dynamic_cast<CPropertySheet*>(w)) {
                        // The property sheet is some levels above, hence the walk up the parents.
                        // The step wraps, so from page 2 of 3 it goes to page 0, and the maximum
                        // with 1 prevents a division by zero on an empty sheet.
                        sheet->SetActivePage((sheet->GetActiveIndex() + 1) %
                                             std::max(1, sheet->GetPageCount()));
                        break;
                    }
            return TRUE;
        default:
            return CDlgPicConfPage_subpg::OnCommand(wParam, lParam);
    }
}

// ---- Border ----

CDlgPicConfPage_Bdr::CDlgPicConfPage_Bdr() : m_list(std::make_unique<CCtrlFrameMask>()) {}

CDlgPicConfPage_Bdr::~CDlgPicConfPage_Bdr() {
    DestroyWindow();
}

std::string CDlgPicConfPage_Bdr::GetTitle() {
    return Text(kTextBorder);
}

int CDlgPicConfPage_Bdr::OnCreate() {
    if (CDlgPicConfPage_subpg::OnCreate() == -1)
        return -1;
    RECT r;
    GetClientRect(&r);
    // The list fills the whole tab; OnSize keeps it that way.
    if (!m_list->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, this, r, kListId))
        return -1;
    return 0;
}

void CDlgPicConfPage_Bdr::OnSize(UINT type, int cx, int cy) {
    CDlgPicConfPage_subpg::OnSize(type, cx, cy);
    if (cx > 0 && cy > 0 && m_list->GetWidget())
        m_list->MoveWindow(0, 0, cx, cy);
}

// Without an item the list is still told to select two empty names, so it doesn't keep the
// previous slide's choice; the result is then FALSE.
BOOL CDlgPicConfPage_Bdr::Load() {
    CAlbumItem* item = GetItem();
    const char* frame = item != nullptr ? item->GetFrameFile() : nullptr;
    const char* mask = item != nullptr ? item->GetMaskFile() : nullptr;
    m_list->Select(frame != nullptr ? frame : "", mask != nullptr ? mask : "");
    return item != nullptr ? TRUE : FALSE;
}

void CDlgPicConfPage_Bdr::Apply(CSlide* slide) {
    CSlide* target = Target(slide);
    CAlbumItem* item = target != nullptr ? target->GetMainItem() : nullptr;
    if (item == nullptr)
        return;
    std::string frame, mask;
    m_list->GetSelection(&frame, &mask);
    // Both names are written even when empty, so the target's former frame or mask doesn't survive
    // a copy.
    item->SetFrameFile(frame.c_str());
    item->SetMaskFile(mask.c_str());
}

BOOL CDlgPicConfPage_Bdr::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kListId) {
        std::string frame, mask;
        m_list->GetSelection(&frame, &mask);
        // The slide keeps the choice at once, as the other tabs do.
        Apply(nullptr);
        if (m_preview != nullptr)
            m_preview->SetFrameMask(frame.c_str(), mask.c_str());
        return TRUE;
    }
    return CDlgPicConfPage_subpg::OnCommand(wParam, lParam);
}

// ---- Background ----

CDlgPicConfPage_Bkg::CDlgPicConfPage_Bkg() : m_panel(*this) {
    // The panel is a member of this tab, so m_child owns nothing. The panel reaches slide and
    // preview through the tab reference it was constructed with.
    m_child = &m_panel;
}

CDlgPicConfPage_Bkg::~CDlgPicConfPage_Bkg() {
    DestroyWindow();
}

void CDlgPicConfPage_Bkg::XCtrlTabPanelPg_Bkg::LoadFromSlide() {
    CSlide* slide = m_tab.GetSlide();
    if (slide == nullptr || !GetWidget())
        return;
    SetColor(slide->GetBackgroundColor());
    GetPathEdit().SetWindowText(slide->GetBackgroundPicture().c_str());
    const int kind = slide->GetBackgroundKind();
    // Kind 0 or below is a plain colour. Higher kinds are a picture, and the placement entry is
    // the kind less one: kind 2 selects entry 1. In colour mode the placement list is left as it
    // was.
    SetColorMode(kind <= 0 ? TRUE : FALSE);
    if (kind > 0)
        GetPlacement().SetCurSel(kind - 1);
    CCtrlCheckBoxMac& shadow = GetOption();
    // The shadow belongs to a slide with an item; without one the box is cleared and disabled.
    if (slide->GetItem(0) != nullptr) {
        shadow.SetCheck(slide->GetShadow() ? BST_CHECKED : BST_UNCHECKED);
        shadow.EnableWindow(TRUE);
    } else {
        shadow.SetCheck(BST_UNCHECKED);
        shadow.EnableWindow(FALSE);
    }
}

void CDlgPicConfPage_Bkg::XCtrlTabPanelPg_Bkg::OnChanged() {
    CSlide* slide = m_tab.GetSlide();
    if (slide == nullptr)
        return;
    // The slide is updated first, since everything sent to the preview below is read from it.
    m_tab.Apply(slide);
    CCtrlSlidePreview* preview = m_tab.m_preview;
    if (preview == nullptr)
        return;
    const int kind = slide->GetBackgroundKind();
    // Kinds 1 and 2 show the picture in the preview; every other kind shows the colour.
    if (kind == 1 || kind == 2)
        preview->SetBackground(slide->GetBackgroundPicture().c_str(), kind);
    else
        preview->SetBackgroundColor(slide->GetBackgroundColor());
    preview->SetShadow(slide->GetShadow());
}

void CDlgPicConfPage_Bkg::Apply(CSlide* slide) {
    CSlide* target = Target(slide);
    if (target == nullptr || !m_panel.GetWidget())
        return;
    // The reverse of LoadFromSlide: entry 1 becomes kind 2, and an empty selection of -1 counts as
    // entry 0, so kind 1. Without the added one, the first placement would be taken for a plain
    // colour.
    target->SetBackgroundKind(m_panel.IsColorMode() ? 0
                                                    : std::max(0, m_panel.GetPlacement().GetCurSel()) + 1);
    // Colour and picture path are both stored whatever the mode, so switching the mode back finds
    // the other value still there.
    target->SetBackgroundColor(m_panel.GetColor());
    target->SetBackgroundPicture(m_panel.GetPathEdit().GetWindowText());
    target->SetShadow(m_panel.GetOption().GetCheck() == BST_CHECKED ? TRUE : FALSE);
}
