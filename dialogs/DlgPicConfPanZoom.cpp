// The Pan and zoom tab: the editor's changes go to the preview and the
// timeline's marks; the main page's mark drags and preview drags come back
// through it to the editor.
#include "dialogs/DlgPicConfPanZoom.h"

#include "Effects/IEffect.h"
#include "controls/CtrlLabel.h"
#include "core/model/AlbumItem.h"
#include "core/model/Slide.h"
#include "editors/CtrlPanZoom.h"
#include "editors/CtrlSlidePreview.h"
#include "platform/ui/SysColor.h"
#include "resources/ResourceLibrary.h"

namespace {

constexpr UINT kTextTitle = 10224, kTextNoItem = 10368;

// The result of LoadText is not checked, so an id it can't load yields whatever it left in the
// string, which starts out empty.
std::string Text(UINT id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

}  // namespace

// The editor is built with WM_EDITOR, the message it reports its changes with; WindowProc catches
// that number and hands it to OnEditor.
CDlgPicConfPage_PanZoom::CDlgPicConfPage_PanZoom()
    : m_editor(std::make_unique<CCtrlPanZoom>(WM_EDITOR)),
      m_label(std::make_unique<CCtrlLabel>()) {}

// The window goes down here, while the editor and label members still exist; by the time the base
// destructor runs they would already be gone.
CDlgPicConfPage_PanZoom::~CDlgPicConfPage_PanZoom() {
    DestroyWindow();
}

std::string CDlgPicConfPage_PanZoom::GetTitle() {
    return Text(kTextTitle);
}

// Editor and label fill the same rectangle. The label is created without WS_VISIBLE, and Load
// later decides which of the two shows. A failed child creation returns -1, which makes the
// creation of the tab fail.
int CDlgPicConfPage_PanZoom::OnCreate() {
    if (CDlgPicConfPage_subpg::OnCreate() == -1)
        return -1;
    // Lets keyboard navigation such as the Tab key go into the children of this nested window.
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    RECT r;
    GetClientRect(&r);
    if (!m_editor->Create(this, r, kEditorId, WS_VISIBLE) ||
        !m_label->Create(Text(kTextNoItem).c_str(), WS_CHILD | SS_CENTER | SS_CENTERIMAGE, r, this,
                         kLabelId))
        return -1;
    m_label->SetBkColor(GetSysColor(COLOR_WINDOW));
    return 0;
}

void CDlgPicConfPage_PanZoom::OnSize(UINT type, int cx, int cy) {
    CDlgPicConfPage_subpg::OnSize(type, cx, cy);
    // A size message may come before the editor window exists, so there is nothing to move yet.
    if (cx <= 0 || cy <= 0 || !m_editor->GetSafeHwnd())
        return;
    m_editor->MoveWindow(0, 0, cx, cy);
    m_label->MoveWindow(0, 0, cx, cy);
}

BOOL CDlgPicConfPage_PanZoom::OnEraseBkgnd(HDC dc) {
    RECT r;
    GetClientRect(&r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    return TRUE;
}

// Returns TRUE only when there is a main item to edit. Without one the editor is still given the
// slide, but the label covers its place and the timeline keeps its marks. With one, the marks are
// rebuilt before the thumb goes back to the start.
BOOL CDlgPicConfPage_PanZoom::Load() {
    if (!GetWidget() || !m_editor->GetSafeHwnd())
        return FALSE;
    if (m_slide == nullptr)
        return FALSE;
    m_editor->SetSlide(m_slide, FALSE);
    CAlbumItem* item = GetItem();
    if (item == nullptr) {
        m_editor->ShowWindow(SW_HIDE);
        m_label->ShowWindow(SW_SHOW);
        return FALSE;
    }
    m_label->ShowWindow(SW_HIDE);
    m_editor->ShowWindow(SW_SHOW);
    m_editor->FillItemCombo();
    RebuildMarks(item, TRUE);
    if (m_timeline != nullptr)
        m_timeline->SetPos(0);
    return TRUE;
}

// Replaces the target's key frames with those of this tab's item. The tab's own slide is left out,
// since it already holds the edits, and so is a slide without a main item.
void CDlgPicConfPage_PanZoom::Apply(CSlide* slide) {
    if (slide == nullptr || slide == m_slide || m_slide == nullptr)
        return;
    CAlbumItem* from = GetItem();
    CAlbumItem* to = slide->GetMainItem();
    if (from == nullptr || to == nullptr)
        return;
    to->SetKeyFrames(from->GetKeyFrames());
    to->NotifyOwner();
}

// Adds the marks in key frame order, so mark n stands for key frame n. OnEditor relies on this
// when it passes a frame index straight to SetMark and SelectMark. The first mark ends up
// selected, and notify is handed on with that selection.
void CDlgPicConfPage_PanZoom::RebuildMarks(CAlbumItem* item, BOOL notify) {
    if (m_timeline == nullptr || item == nullptr)
        return;
    m_timeline->RemoveAllMarks();
    for (const auto& key : item->GetKeyFrames())
        m_timeline->AddMark(m_timeline->FractionToPos(key->time));
    m_timeline->SelectMark(0, notify);
    m_timeline->Invalidate();
}

// The time is a fraction of the timeline, which FractionToPos turns into a thumb position. The
// preview is stopped before the seek so that playback does not run on from the new place.
void CDlgPicConfPage_PanZoom::SeekTo(double time) {
    if (m_preview != nullptr) {
        m_preview->Stop(TRUE);
        m_preview->SeekTo(time, FALSE);
    }
    if (m_timeline != nullptr)
        m_timeline->SetPos(m_timeline->FractionToPos(time));
}

// Brings timeline and preview in line with a change the editor has already made in the item. n is
// the key frame index the editor reports; key stays null when there is no item or no such frame,
// and the cases then skip what needs it.
LRESULT CDlgPicConfPage_PanZoom::OnEditor(WPARAM code, int n) {
    CAlbumItem* item = m_editor->GetCurItem();
    KeyFrame* key = item != nullptr ? item->GetKeyFrame(n) : nullptr;
    switch (code) {
        case CCtrlPanZoom::kInserted: {
            RebuildMarks(item, FALSE);
            // The new frame sits behind frame n: for n = 0 it is frame 1, whose time and values
            // are read here, while the preview is still given 0.
            KeyFrame* after = item != nullptr ? item->GetKeyFrame(n + 1) : nullptr;
            if (after != nullptr) {
                SeekTo(after->time);
                if (m_preview != nullptr)
                    m_preview->InsertKeyFrame(n, *after);
            }
            return 0;
        }
        case CCtrlPanZoom::kDeleted:
            RebuildMarks(item, FALSE);
            if (key != nullptr) {
                SeekTo(key->time);
                if (m_preview != nullptr)
                    m_preview->DeleteKeyFrame(n);
            }
            return 0;
        // Steps of a running change and the finished change are treated alike, so the preview
        // follows while the user is still dragging.
        case CCtrlPanZoom::kChangedTracking:
        case CCtrlPanZoom::kChanged:
            if (key != nullptr) {
                SeekTo(key->time);
                if (m_preview != nullptr)
                    m_preview->SetKeyFrame(n, *key);
            }
            return 0;
        // Only the time moved, so shifting the one mark is enough and the preview is left as it
        // is.
        case CCtrlPanZoom::kTimeChanged:
            if (key != nullptr && m_timeline != nullptr) {
                m_timeline->SetMark(n, m_timeline->FractionToPos(key->time));
                m_timeline->Invalidate();
            }
            return 0;
        case CCtrlPanZoom::kSelected:
            if (m_timeline != nullptr) {
                m_timeline->SelectMark(n, TRUE);
                m_timeline->Invalidate();
            }
            return 0;
        // The number of frames may differ now, so the marks are built anew and the preview takes
        // over the whole set.
        case CCtrlPanZoom::kAllChanged:
            RebuildMarks(item, TRUE);
            if (m_preview != nullptr)
                m_preview->ApplyKeyFrames();
            return 0;
        default:
            return -1;
    }
}

LRESULT CDlgPicConfPage_PanZoom::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_EDITOR)
        return OnEditor(wParam, int(lParam));
    return CDlgPicConfPage_subpg::WindowProc(msg, wParam, lParam);
}

void CDlgPicConfPage_PanZoom::SelectKeyFrame(int n) {
    m_editor->SelectKeyFrame(n);
}

BOOL CDlgPicConfPage_PanZoom::MoveKeyFrameTime(int n, double time, BOOL commit) {
    return m_editor->SetKeyFrameTime(n, time, commit);
}

KeyFrame* CDlgPicConfPage_PanZoom::GetKeyFrame(int n) {
    CAlbumItem* item = m_editor->GetCurItem();
    return item != nullptr ? item->GetKeyFrame(n) : nullptr;
}

// With relative set, dx and dy are steps added to the frame's position; otherwise they are the new
// position itself. From x = 0.25, a dx of 0.5 gives 0.75 or 0.5. The frame is changed in place, so
// the editor has to reload it before its fields agree.
BOOL CDlgPicConfPage_PanZoom::MoveKeyFrame(double dx, double dy, BOOL relative) {
    KeyFrame* key = nullptr;
    const int n = m_editor->GetCurKeyFrame(&key);
    if (key == nullptr)
        return FALSE;
    key->x = relative ? key->x + dx : dx;
    key->y = relative ? key->y + dy : dy;
    m_editor->ReloadKeyFrame();
    // Like every other edit, a drag marks the item changed.
    if (CAlbumItem* item = m_editor->GetCurItem())
        item->NotifyOwner();
    if (m_preview != nullptr)
        m_preview->SetKeyFrame(n, *key);
    return TRUE;
}

// When key frames stretch with the slide the answer is FALSE at once, because a shorter slide
// moves them along. Otherwise the items are searched for a frame strictly later than the time; one
// exactly at it does not count.
BOOL CDlgPicConfPage_PanZoom::HasKeyFrameAfter(double time) {
    if (m_slide == nullptr || m_editor->IsStretchWithSlide())
        return FALSE;
    for (int i = 0; i < m_slide->GetItemCount(-1); ++i)
        if (CAlbumItem* item = m_slide->GetItem(i))
            for (const auto& key : item->GetKeyFrames())
                if (key->time > time)
                    return TRUE;
    return FALSE;
}

// Marks and preview are refreshed only if the editor reports that it rescaled the frames.
BOOL CDlgPicConfPage_PanZoom::RescaleKeyFrames(double oldDuration, double newDuration) {
    if (!m_editor->RescaleKeyFrames(oldDuration, newDuration))
        return FALSE;
    RebuildMarks(m_editor->GetCurItem(), TRUE);
    if (m_preview != nullptr)
        m_preview->ApplyKeyFrames();
    return TRUE;
}
