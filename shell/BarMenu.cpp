/*
 * Keeps the bar's controls and the current page of the disc menu in step, in both directions. A
 * user's action comes in through OnCommand, OnNotify or WindowProc, goes to a method that changes
 * the page, and ends in Notify, which spreads the change to sibling pages, the menu's owner and
 * the document's views. Refresh runs the other way and shows the page in the controls. Both
 * directions lean on the list of templates and the layout combo, so FillBackgrounds and
 * FillLayouts have to run before a page can be matched against them.
 */
#include "shell/BarMenu.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "controls/BrowseFile.h"
#include "controls/CtrlMsgBox.h"
#include "core/model/MainDoc.h"
#include "core/model/MusicFile.h"
#include "core/model/ProjMenu.h"
#include "core/model/ProjMenuPageItem.h"
#include "core/model/Project.h"
#include "editors/CtrlPicList.h"
#include "media/picture/AnyDecoder.h"
#include "services/AppContext.h"
#include "services/DecoratedString.h"
#include "util/FileUtil.h"

namespace {

constexpr unsigned kNoneText = 10214, kTemplateText = 10095;
// The questions: the clip's sound in place of the page's music, and a clip
// shorter than the music from the start or from where it starts.
constexpr unsigned kTakeSoundText = 10595, kTakeSoundCaption = 10596, kMusicLongerText = 10597,
                   kMusicPastEndText = 10598, kFitCaption = 10267;
// The image list, the drawing buffer and the bitmap in FillLayouts all take their size from these
// two, so they can't drift apart.
constexpr int kLayoutImageWidth = 24, kLayoutImageHeight = 18;

std::string Text(unsigned id, unsigned char flags = 0) {
    return LoadDecoratedString(id, flags);
}

}  // namespace

CProjMenu* CBarMenu::MenuOf(CProject* project) {
    return project ? &project->GetMenu() : nullptr;
}

// Null both without a menu and without a current page, so the actions need a single test for the
// two cases.
CProjMenuPage* CBarMenu::GetCurrentPage() const {
    return m_menu ? m_menu->GetCurrentPage() : nullptr;
}

// On FALSE the three outputs are left as the caller set them.
BOOL CBarMenu::GetPageBackground(std::string* path, double* start, double* length) const {
    CProjMenuPage* page = GetCurrentPage();
    if (!page)
        return FALSE;
    *path = page->GetBackgroundFile();
    page->GetBackgroundRange(start, length);
    return TRUE;
}

// The menu's default index is used directly as a row of the list, so the rows must keep the order
// in which the menu counts its backgrounds.
void CBarMenu::FillBackgrounds() {
    if (!m_menu)
        return;
    for (int i = 0; i < m_menu->GetBackgroundCount(); ++i)
        m_list->InsertItem(m_menu->GetBackgroundAt(i).c_str(), -1, FALSE);
    m_list->LoadThumbnails(FALSE);
    const int current = m_menu->GetDefaultBackgroundIndex();
    if (current >= 0 && current < m_list->GetItemCount()) {
        m_list->SetItemState(current, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        m_list->EnsureVisible(current, FALSE);
    }
}

// Fills the combo with the menu's layouts and a small drawn picture of each. The item data is a
// bare pointer to the menu's layout, which Refresh and ApplySelectedLayout cast back, so the combo
// must be refilled if the menu's layouts are replaced.
void CBarMenu::FillLayouts() {
    if (!m_menu)
        return;
    HIMAGELIST images = ImageList_Create(kLayoutImageWidth, kLayoutImageHeight, ILC_COLOR32, 0, 10);
    // Bytes per row of the 32-bit buffer: 24 * 4 = 96.
    const int stride = kLayoutImageWidth * 4;
    std::vector<std::uint32_t> bits(static_cast<std::size_t>(kLayoutImageWidth) *
                                    kLayoutImageHeight);
    m_layout.ResetContent();
    for (int i = 0; i < m_menu->GetLayoutCount(); ++i) {
        CProjMenuPageLayout* layout = m_menu->GetLayoutAt(i);
        const int index = m_layout.AddString(layout->GetDisplayName().c_str());
        m_layout.SetItemData(index, reinterpret_cast<UINT_PTR>(layout));
        // The layout is shared with the pages: drawn small, then put back.
        const int width = layout->GetWidth(), height = layout->GetHeight();
        layout->SetSize(kLayoutImageWidth, kLayoutImageHeight);
        // One buffer serves all layouts, so it is blacked out each time; otherwise the white
        // buttons of the previous layout would remain in the next picture.
        std::fill(bits.begin(), bits.end(), 0xFF000000u);
        layout->FillButtonRects(bits.data(), stride, 0xFFFFFFFFu);
        layout->SetSize(width, height);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kLayoutImageWidth;
        // A negative height makes the bitmap top-down, like the buffer. With a positive one the
        // pictures would stand on their heads.
        info.bmiHeader.biHeight = -kLayoutImageHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* target = nullptr;
        HBITMAP picture = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &target, nullptr, 0);
        if (picture && target) {
            // Rows of 32-bit pixels need no padding, so the 24 * 18 = 432 values can be copied in
            // one run.
            std::copy(bits.begin(), bits.end(), static_cast<std::uint32_t*>(target));
            // The image list takes a copy of the pixels, which is why the bitmap is deleted right
            // after.
            ImageList_Add(images, picture, nullptr);
        }
        if (picture)
            DeleteObject(picture);
    }
    // The combo is switched to the new image list before the old one is destroyed, so it never
    // holds a dead handle.
    HIMAGELIST old = m_layoutImages;
    m_layoutImages = images;
    m_layout.SetImageList(images);
    if (old)
        ImageList_Destroy(old);
    const int current = m_menu->GetDefaultLayoutIndex();
    m_layout.SetCurSel(current >= 0 && current < m_layout.GetCount() ? current : 0);
}

void CBarMenu::OnUpdate(LPARAM, CObject*) {
    Refresh();
}

// Shows the page as it is now, without writing to it, apart from choosing a first page when the
// menu has none.
void CBarMenu::Refresh() {
    if (!GetSafeHwnd())
        return;
    // A new, opened or restored menu shows no page yet: the bar works on
    // the first one until the user picks another.
    if (m_menu && m_menu->GetCurrentPageIndex() < 0 && m_menu->GetPageAt(0) != nullptr)
        m_menu->SetCurrentPage(0);
    CProjMenuPage* page = GetCurrentPage();
    // Enables or disables every child alike. ShowBackground greys single buttons afterwards and
    // therefore has to come after this loop, which would enable them again.
    for (int i = 0; CWnd* child = Child(i); ++i)
        child->EnableWindow(page != nullptr);
    if (!page) {
        m_length.SetSeconds(0);
        m_background.SetWindowText("");
        ShowMusic(nullptr);
        return;
    }
    m_length.SetSeconds(page->GetDuration());
    ShowBackground(page);
    // Layouts are matched by name, as the page is asked for a layout name and not for a pointer.
    // With no match the first entry is shown.
    int selection = 0;
    for (int i = 0; i < m_layout.GetCount(); ++i) {
        const auto* layout = reinterpret_cast<CProjMenuPageLayout*>(m_layout.GetItemData(i));
        if (layout && layout->GetName() == page->GetLayoutName()) {
            selection = i;
            break;
        }
    }
    m_layout.SetCurSel(selection);
    ShowMusic(&page->GetMusic());
}

std::string CBarMenu::TemplatePath(int n) const {
    const char* path = m_list->GetItemPath(n);
    return path ? path : "";
}

// Goes by path, so a template file that the user picked through the browse dialog counts as a
// template too.
BOOL CBarMenu::IsTemplateBackground(const std::string& path) const {
    for (int i = 0; i < m_list->GetItemCount(); ++i)
        if (IsSamePath(TemplatePath(i), path))
            return TRUE;
    return FALSE;
}

// Three cases: no file shows the "none" text and greys both buttons, a template shows a general
// text, and a file of the user's shows its path. In the first case the list's selection is left
// alone.
void CBarMenu::ShowBackground(CProjMenuPage* page) {
    const std::string& file = page->GetBackgroundFile();
    if (file.empty()) {
        m_template.EnableWindow(FALSE);
        m_videoMenu.EnableWindow(FALSE);
        m_background.SetWindowText(Text(kNoneText, DS_PARENS).c_str());
        return;
    }
    // The mask covers just the selected state, so rows that don't match are deselected while the
    // focus stays where it is.
    for (int i = 0; i < m_list->GetItemCount(); ++i)
        m_list->SetItemState(i, IsSamePath(TemplatePath(i), file) ? LVIS_SELECTED : 0,
                             LVIS_SELECTED);
    m_videoMenu.EnableWindow(IsExtensionInList(file, kVideoExtensions));
    m_background.SetWindowText(IsTemplateBackground(file) ? Text(kTemplateText, DS_PARENS).c_str()
                                                          : file.c_str());
}

// The order matters: the sibling pages and the layout are brought up to date first, so the owner
// and the views that are told afterwards see the final state.
void CBarMenu::Notify(LPARAM hint, BOOL relayout) {
    if (!m_menu)
        return;
    CProjMenuPage* page = GetCurrentPage();
    const BOOL allPages = m_menu->GetAllPagesFlag() != 0;
    if (allPages && page) {
        for (int i = 0; i < m_menu->GetPageCount(3); ++i) {
            CProjMenuPage* other = m_menu->GetPageAt(i);
            // The current page is the source of the copy and must not be copied onto itself.
            if (other && other != page)
                page->CopyTo(other, CProjMenuPage::kCopyAll);
        }
    }
    // Set by ApplySelectedLayout alone. With pages kept alike the sync spans them all, otherwise
    // just the current page's kind.
    if (relayout) {
        if (allPages)
            m_menu->SyncPages(3);
        else if (page)
            m_menu->SyncPages(page->GetKind());
    }
    m_menu->NotifyOwner();
    // No view is named as the sender, so none is left out; the bar's own object goes along as the
    // hint object. Without an open document the change still stands, but no view is told.
    if (CMainDoc* doc = GetAppContext()->GetDocument())
        doc->UpdateAllViews(nullptr, hint, &m_sender);
}

// Waits for the answer. The callers act on IDYES and take anything else as a no.
int CBarMenu::Ask(unsigned text, unsigned caption) {
    return CCtrlMsgBox::MsgBox(GetSafeHwnd(), Text(text).c_str(), Text(caption).c_str(),
                               MB_ICONQUESTION | MB_YESNO);
}

// Greys the entries that would have nothing to work with. Without a page, music is false and
// length stays 0, so all three entries handled here go grey.
void CBarMenu::ModifyMenu(UINT menuId, CMenu* popup) {
    CProjMenuPage* page = GetCurrentPage();
    const auto grey = [popup](UINT command, bool enabled) {
        popup->EnableMenuItem(command, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    };
    const bool music = page && page->GetMusic().GetPath().size() > 0 && page->GetMusic().IsValid();
    if (menuId == kLengthMenu) {
        double start = 0, length = 0;
        if (page)
            page->GetBackgroundRange(&start, &length);
        grey(kLengthFromMusic, music);
        // The tiny threshold keeps a length that is zero but for rounding from being offered as a
        // page length.
        grey(kLengthFromVideo, page && length > 1e-6);
    } else if (menuId == kVideoMenu) {
        grey(kFitVideo, music);
    }
}

// ------------------------------------------------------------ background

void CBarMenu::UseTemplateBackground(int n) {
    // The index is checked here because OnCommand passes 0 when nothing is selected, which is out
    // of range in an empty list.
    CProjMenuPage* page = GetCurrentPage();
    if (!page || n < 0 || n >= m_list->GetItemCount())
        return;
    m_background.SetWindowText(Text(kTemplateText, DS_PARENS).c_str());
    // The page now has a template, so there is nothing left for this button to switch back to.
    m_template.EnableWindow(FALSE);
    page->SetBackground(TemplatePath(n));
    // The music was the old clip's sound.
    if (IsMusicBackgroundSound()) {
        // Together with its sound the page loses the length that came from the clip, so it falls
        // back to 20 seconds.
        page->GetMusic().SetFile("", TRUE);
        page->SetDuration(kSoundPageLength);
    }
    Notify(kHintMenuChanged);
}

void CBarMenu::BrowseBackground() {
    const std::string path = BrowsePictureOrVideo();
    if (path.empty())
        return;
    SetBackgroundFile(path);
}

void CBarMenu::SetBackgroundFile(const std::string& path) {
    CProjMenuPage* page = GetCurrentPage();
    if (!page || path.empty())
        return;
    PLAnyDecoder reader;
    // A file that isn't a video by its extension, or that can't be opened, skips the whole block:
    // it becomes the background with music and length untouched.
    if (IsExtensionInList(path, kVideoExtensions) && reader.OpenFile2(path.c_str())) {
        const double duration = reader.GetDuration();
        CMusicFile sound;
        sound.SetFile(path, TRUE);
        const BOOL soundValid = !sound.IsEmpty() && sound.IsValid();
        bool take = false;
        // Decides whether the clip's sound replaces the page's music. It does without asking when
        // there is no valid music or when that music was the old clip's sound. The user is asked
        // only if a track of the page's own would be lost to a clip that has sound.
        if (!IsMusicValid()) {
            take = true;
        } else if (IsMusicBackgroundSound()) {
            // The old music was the old clip's sound.
            page->GetMusic().SetFile("", TRUE);
            take = true;
        } else if (soundValid) {
            take = Ask(kTakeSoundText, kTakeSoundCaption) == IDYES;
        }
        if (take) {
            // A clip without sound can still be taken: then no track is copied, but the page's
            // length follows the clip.
            if (soundValid)
                page->GetMusic().Copy(sound);
            // A 12.5 second clip gives a page of 12.5 seconds, a 95 second one is held to 20.
            page->SetDuration(std::min(duration, kSoundPageLength));
        }
        reader.Close();
    }
    page->SetBackground(path);
    m_background.SetWindowText(path.c_str());
    m_template.EnableWindow(TRUE);
    Notify(kHintMenuChanged);
}

// Chooses the part of the clip that plays under the music. Take a clip of 30 seconds. Music of 40
// is longer, so the whole clip is used. Music of 12 with the clip starting at 25 would reach 37,
// so the start moves back to 18. With a start at 10 it ends at 22 and fits, giving the range 10
// and 12. The first two cases ask before they change the range.
void CBarMenu::FitVideoToMusic() {
    CProjMenuPage* page = GetCurrentPage();
    if (!page)
        return;
    CMusicFile& music = page->GetMusic();
    double start = 0, length = -1;
    if (IsMusicBackgroundSound()) {
        // The music is the clip's sound here, so the picture simply takes over the sound's trim
        // and the two run together.
        music.GetTrim(&start, &length);
    } else {
        const double play = music.GetLength();
        double current = 0, currentLength = 0;
        page->GetBackgroundRange(&current, &currentLength);
        const double duration = page->GetBackgroundDuration();
        // Has to be tested before the next case, where duration - play would turn negative for
        // music longer than the clip.
        if (play > duration) {
            if (Ask(kMusicLongerText, kFitCaption) != IDYES)
                return;
            start = 0;
            length = -1;
        } else if (current + play > duration) {
            if (Ask(kMusicPastEndText, kFitCaption) != IDYES)
                return;
            start = duration - play;
            length = -1;
        } else {
            start = current;
            length = play;
        }
    }
    page->SetBackgroundRange(start, length);
    Notify(kHintMenuChanged);
}

// The dialog starts from the current range and writes the new one into the same variables.
// Cancelling returns before the page is touched.
void CBarMenu::TrimVideo() {
    CProjMenuPage* page = GetCurrentPage();
    if (!page)
        return;
    double start = 0, length = -1;
    page->GetBackgroundRange(&start, &length);
    if (!RunTrimDialog(page->GetBackgroundFile(), &start, &length))
        return;
    page->SetBackgroundRange(start, length);
    // When the music is the clip's own sound it gets the same range, or picture and sound would
    // drift apart.
    if (IsMusicBackgroundSound())
        page->GetMusic().SetRange(start, length);
    Notify(kHintMenuChanged);
}

// ------------------------------------------------------------ layout, length, music

void CBarMenu::ApplySelectedLayout() {
    CProjMenuPage* page = GetCurrentPage();
    // Negative when nothing is selected; that must be caught before the item data is read and cast
    // to a pointer.
    const int selection = m_layout.GetCurSel();
    if (!m_menu || !page || selection < 0)
        return;
    auto* layout = reinterpret_cast<CProjMenuPageLayout*>(m_layout.GetItemData(selection));
    if (!layout)
        return;
    page->ApplyLayout(layout, FALSE);
    Notify(kHintMenuChanged, TRUE);
}

// Takes the length of the part that plays, not of the whole clip. The length hint differs from the
// general one, so receivers can tell the two changes apart.
void CBarMenu::LengthFromVideo() {
    CProjMenuPage* page = GetCurrentPage();
    if (!page)
        return;
    double start = 0, length = 0;
    page->GetBackgroundRange(&start, &length);
    page->SetDuration(length);
    Notify(kHintMenuLength);
}

void CBarMenu::LengthFromMusic() {
    CProjMenuPage* page = GetCurrentPage();
    if (!page)
        return;
    page->SetDuration(page->GetMusic().GetLength());
    Notify(kHintMenuLength);
}

// A negative entry is raised to zero before it reaches the page.
void CBarMenu::LengthCommitted() {
    CProjMenuPage* page = GetCurrentPage();
    if (!page)
        return;
    page->SetDuration(std::max(0.0, m_length.GetSeconds()));
    Notify(kHintMenuLength);
}

// ShowMusic was given a pointer to the page's own track, so there is nothing to write back here;
// the change just has to be passed on.
void CBarMenu::MusicChanged() {
    Notify(kHintMenuChanged);
}

// ------------------------------------------------------------ messages

BOOL CBarMenu::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
        case kLayoutId:
            // Other notifications of the combo are taken as handled without doing anything.
            if (code == CBN_SELCHANGE)
                ApplySelectedLayout();
            return TRUE;
        // Applies the selected layout again even though the combo's selection hasn't changed.
        case kApplyId:
            ApplySelectedLayout();
            return TRUE;
        case kLengthFromVideo:
            LengthFromVideo();
            return TRUE;
        case kLengthFromMusic:
            LengthFromMusic();
            return TRUE;
        case kFitVideo:
            FitVideoToMusic();
            return TRUE;
        case kTrimVideo:
            TrimVideo();
            return TRUE;
        case kBrowseId:
            BrowseBackground();
            return TRUE;
        case kTemplateId: {
            // Returns -1 with no row selected; the first template is used then.
            const int selected = m_list->GetNextItem(-1, LVNI_SELECTED);
            UseTemplateBackground(selected >= 0 ? selected : 0);
            return TRUE;
        }
        default:
            return CCtrlPanel::OnCommand(wParam, lParam);
    }
}

BOOL CBarMenu::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // Activating a row of the template list uses it at once. Other notifications go on to the base
    // panel.
    if (hdr && hdr->idFrom == kListId && hdr->code == LVN_ITEMACTIVATE) {
        const int item = reinterpret_cast<const NMITEMACTIVATE*>(hdr)->iItem;
        if (item >= 0 && item < m_list->GetItemCount())
            UseTemplateBackground(item);
        *result = 0;
        return TRUE;
    }
    return CCtrlPanel::OnNotify(wParam, lParam, result);
}

LRESULT CBarMenu::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The message on which the bar treats the page's music as changed.
    if (msg == WM_USER) {
        MusicChanged();
        return 0;
    }
    // lParam is compared with the length field's id, so the same message from another edit still
    // reaches the base panel.
    if (msg == WM_CTRLEDIT_NOTIFY && lParam == static_cast<LPARAM>(kLengthId)) {
        LengthCommitted();
        return 0;
    }
    return CCtrlPanel::WindowProc(msg, wParam, lParam);
}
