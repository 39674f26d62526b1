#include "shell/MainView.h"

#include <cstdio>
#include <cstdlib>

#include "core/model/MainDoc.h"
#include "core/model/Project.h"
#include "shell/PanelMainThumb.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/ui/CmdIds.h"
#include "platform/ui/SysColor.h"

BEGIN_COMMAND_MAP(CMainView, CView)
ON_COMMAND(ID_EDIT_UNDO, OnEditUndo)
ON_COMMAND(ID_EDIT_REDO, OnEditRedo)
ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, OnUpdateEditUndo)
ON_UPDATE_COMMAND_UI(ID_EDIT_REDO, OnUpdateEditRedo)
END_COMMAND_MAP()

// The slide menu's paste: before the first selected slide.
constexpr UINT ID_PASTE_HERE = 33098;

CMainView::CMainView() = default;

CMainView::~CMainView() {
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
    // A folder dropped on the slides becomes an album group of its own.
    m_thumb->SetNewGroupHook([this](const std::string& name) {
        CMainDoc* doc = GetDocument();
        if (doc == nullptr || !pixvane::shell::CreateFolderGroup(doc->GetProject(), name))
            return false;
        doc->UpdateAllViews(nullptr, kHintAlbumChanged, nullptr);
        return true;
    });
    return 0;
}

void CMainView::OnSize(UINT type, int cx, int cy) {
    CView::OnSize(type, cx, cy);
    if (m_thumb && m_thumb->GetSafeHwnd())
        m_thumb->MoveWindow(0, 0, cx, cy);
}

void CMainView::OnSetFocus(CWnd* oldWnd) {
    if (m_thumb && m_thumb->GetSafeHwnd())
        m_thumb->SetFocus();
    else
        CView::OnSetFocus(oldWnd);
}

void CMainView::OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) {
    // Until the project tree picks one, the first album is the one worked on.
    CMainDoc* doc = GetDocument();
    if (hint == kHintProject && doc != nullptr && GetActiveAlbum() == nullptr &&
        doc->GetProject()->GetAlbumCount() > 0)
        doc->GetProject()->SetCurrentAlbum(doc->GetProject()->GetAlbum(0));
    if (m_thumb && m_thumb->GetSafeHwnd())
        m_thumb->OnUpdate(hint, hintObject);
    CView::OnUpdate(sender, hint, hintObject);
}

BOOL CMainView::OnCmdMsg(UINT id, int code, void* extra) {
    if (m_thumb && m_thumb->GetSafeHwnd()) {
        if (id == ID_PASTE_HERE) {
            if (code == CN_UPDATE_COMMAND_UI)
                static_cast<CCmdUI*>(extra)->Enable(m_thumb->CanPaste());
            else
                m_thumb->CPanelMainList::Paste(m_thumb->GetFirstSelectedIndex());
            return TRUE;
        }
        if ((id == ID_EDIT_COPY || id == ID_EDIT_CUT || id == ID_EDIT_PASTE ||
             id == ID_EDIT_SELECT_ALL) &&
            m_thumb->OnCmdMsg(id, code, extra))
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
