#include "shell/MainView.h"

#include <cstdio>
#include <cstdlib>

#include "core/model/MainDoc.h"
#include "core/model/Project.h"
#include "shell/PanelMainTL.h"
#include "shell/PanelMainThumb.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/ui/CmdIds.h"
#include "platform/ui/SysColor.h"

BEGIN_COMMAND_MAP(CMainView, CView)
ON_COMMAND(ID_EDIT_UNDO, OnEditUndo)
ON_COMMAND(ID_EDIT_REDO, OnEditRedo)
ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, OnUpdateEditUndo)
ON_UPDATE_COMMAND_UI(ID_EDIT_REDO, OnUpdateEditRedo)
ON_COMMAND(ID_VIEW_SLIDE_ICONS, OnViewIcons)
ON_COMMAND(ID_VIEW_SLIDE_DETAILS, OnViewDetails)
ON_COMMAND(ID_VIEW_STORYBOARD, OnViewStoryboard)
ON_UPDATE_COMMAND_UI(ID_VIEW_SLIDE_ICONS, OnUpdateViewIcons)
ON_UPDATE_COMMAND_UI(ID_VIEW_SLIDE_DETAILS, OnUpdateViewDetails)
ON_UPDATE_COMMAND_UI(ID_VIEW_STORYBOARD, OnUpdateViewStoryboard)
END_COMMAND_MAP()

namespace {

// Each item of target takes the selection of source's item at its index.
void CopySelection(CPanelMainList& target, const CPanelMainList& source) {
    for (int i = 0, n = target.GetCount(); i < n; ++i)
        target.SetSelected(i, source.IsSelected(i));
}

}  // namespace

// The slide menu's paste: before the first selected slide.
constexpr UINT ID_PASTE_HERE = 33098;

CMainView::CMainView() = default;

CMainView::~CMainView() {
    if (m_storyboard && m_storyboard->GetSafeHwnd())
        m_storyboard->DestroyWindow();
    if (m_thumb && m_thumb->GetSafeHwnd())
        m_thumb->DestroyWindow();
}

int CMainView::OnCreate() {
    if (CView::OnCreate() == -1)
        return -1;
    RECT client;
    GetClientRect(&client);
    m_thumb = std::make_unique<CPanelMainThumb>();
    if (!m_thumb->CreateView(this, client)) {
        m_thumb.reset();
        return 0;
    }
    m_current = m_thumb.get();
    m_storyboard = std::make_unique<CPanelMainTL>();
    if (!m_storyboard->Create(WS_CHILD | WS_CLIPCHILDREN | WS_TABSTOP, client, this))
        m_storyboard.reset();
    else  // made before the frame shows, it would show with it
        m_storyboard->ShowWindow(SW_HIDE);
    // A folder dropped on the slides becomes an album group of its own.
    const auto newGroup = [this](const std::string& name) {
        CMainDoc* doc = GetDocument();
        if (doc == nullptr || !pixvane::shell::CreateFolderGroup(doc->GetProject(), name))
            return false;
        doc->UpdateAllViews(nullptr, kHintAlbumChanged, nullptr);
        return true;
    };
    m_thumb->SetNewGroupHook(newGroup);
    if (m_storyboard)
        m_storyboard->SetNewGroupHook(newGroup);
    return 0;
}

void CMainView::OnSize(UINT type, int cx, int cy) {
    CView::OnSize(type, cx, cy);
    if (m_thumb && m_thumb->GetSafeHwnd())
        m_thumb->MoveWindow(0, 0, cx, cy);
    if (m_storyboard && m_storyboard->GetSafeHwnd())
        m_storyboard->MoveWindow(0, 0, cx, cy);
}

void CMainView::OnSetFocus(CWnd* oldWnd) {
    if (m_current && m_current->GetWnd() && m_current->GetWnd()->GetSafeHwnd())
        m_current->GetWnd()->SetFocus();
    else
        CView::OnSetFocus(oldWnd);
}

void CMainView::OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) {
    // Until the project tree picks one, the first album is the one worked on.
    CMainDoc* doc = GetDocument();
    if (hint == kHintProject && doc != nullptr && GetActiveAlbum() == nullptr &&
        doc->GetProject()->GetAlbumCount() > 0)
        doc->GetProject()->SetCurrentAlbum(doc->GetProject()->GetAlbum(0));
    if (m_current && m_current->GetHwnd())
        m_current->OnUpdate(hint, hintObject);
    CView::OnUpdate(sender, hint, hintObject);
}

BOOL CMainView::OnCmdMsg(UINT id, int code, void* extra) {
    if (m_current && m_current->GetHwnd()) {
        if (id == ID_PASTE_HERE) {
            if (code == CN_UPDATE_COMMAND_UI)
                static_cast<CCmdUI*>(extra)->Enable(m_current->CanPaste());
            else
                m_current->Paste(m_current->GetFirstSelectedIndex());
            return TRUE;
        }
        const bool edit = id == ID_EDIT_COPY || id == ID_EDIT_CUT || id == ID_EDIT_PASTE ||
                          id == ID_EDIT_SELECT_ALL;
        // The storyboard's edit commands are its grid's.
        if (edit && m_current == m_thumb.get() && m_thumb->OnCmdMsg(id, code, extra))
            return TRUE;
        if (edit && m_storyboard && m_current == m_storyboard.get() &&
            m_storyboard->GetGrid().OnCmdMsg(id, code, extra))
            return TRUE;
    }
    return CView::OnCmdMsg(id, code, extra);
}

CMainDoc* CMainView::GetDocument() const {
    return static_cast<CMainDoc*>(m_pDocument);
}

LRESULT CMainView::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER) {
        // Kept once; an empty path asks for nothing.
        const char* path = reinterpret_cast<const char*>(lParam);
        if ((wParam == 1 || wParam == 2) && path && *path)
            m_request = StartupRequest{int(wParam), path};
        return 0;
    }
    return CView::WindowProc(msg, wParam, lParam);
}

BOOL CMainView::OnEraseBkgnd(HDC) {
    return TRUE;
}

void CMainView::OnDraw(HDC dc) {
    // bench_startup times the program to its frame's first paint here.
    static bool reported = false;
    if (!reported && std::getenv("PIXVANE_REPORT_FIRST_PAINT")) {
        reported = true;
        std::fputs("PIXVANE_FRAME_PAINT\n", stderr);
        std::fflush(stderr);
    }
    RECT client;
    GetClientRect(&client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_APPWORKSPACE));
}

void CMainView::OnEditUndo() {
    if (CMainDoc* doc = GetDocument())
        doc->OnEditUndo();
}

void CMainView::OnEditRedo() {
    if (CMainDoc* doc = GetDocument())
        doc->OnEditRedo();
}

void CMainView::OnUpdateEditUndo(CCmdUI* ui) {
    CMainDoc* doc = GetDocument();
    ui->Enable(doc && doc->CanUndo());
}

void CMainView::OnUpdateEditRedo(CCmdUI* ui) {
    CMainDoc* doc = GetDocument();
    ui->Enable(doc && doc->CanRedo());
}

void CMainView::ShowThumbView(BOOL detail) {
    if (!m_thumb)
        return;
    const BOOL fromStoryboard = m_storyboard && m_current == m_storyboard.get();
    if (!fromStoryboard && m_thumb->IsThumbnailView() == !detail)
        return;
    if (fromStoryboard) {
        m_storyboard->EndEditing();
        m_thumb->ShowWindow(SW_SHOW);
        m_storyboard->ShowWindow(SW_HIDE);
        m_current = m_thumb.get();
        m_thumb->SetDetailView(detail);
        m_thumb->OnUpdate(kHintProject, nullptr);
        CopySelection(*m_thumb, *m_storyboard);
        m_thumb->SetFocus();
    } else {
        m_thumb->SetDetailView(detail);
    }
    m_thumb->Invalidate();
}

void CMainView::OnViewIcons() {
    ShowThumbView(FALSE);
}

void CMainView::OnViewDetails() {
    ShowThumbView(TRUE);
}

void CMainView::OnViewStoryboard() {
    if (!m_storyboard || m_current == m_storyboard.get())
        return;
    m_storyboard->ShowWindow(SW_SHOW);
    if (m_thumb)
        m_thumb->ShowWindow(SW_HIDE);
    m_storyboard->OnUpdate(kHintProject, nullptr);
    if (m_thumb)
        CopySelection(*m_storyboard, *m_thumb);
    m_current = m_storyboard.get();
    m_storyboard->GetGrid().SetFocus();
}

void CMainView::OnUpdateViewIcons(CCmdUI* ui) {
    ui->SetCheck(m_current == m_thumb.get() && m_thumb && m_thumb->IsThumbnailView());
}

void CMainView::OnUpdateViewDetails(CCmdUI* ui) {
    ui->SetCheck(m_current == m_thumb.get() && m_thumb && !m_thumb->IsThumbnailView());
}

void CMainView::OnUpdateViewStoryboard(CCmdUI* ui) {
    ui->Enable(m_storyboard != nullptr);
    ui->SetCheck(m_storyboard && m_current == m_storyboard.get());
}
