/*
 * Ties a child window to its document and its frame. Document updates arrive through a hook
 * registered during static initialisation and end in a repaint unless OnUpdate is overridden.
 * Teardown runs from OnDestroy, which clears the frame's active view, to PostNcDestroy, which
 * deletes the object and so takes it off the document.
 */
#include "platform/ui/View.h"

#include "platform/ui/FrameWnd.h"

namespace {

void UpdateView(CView* view, CView* sender, LPARAM hint, CObject* hintObject) {
    view->OnUpdate(sender, hint, hintObject);
}

// The document flow tells views through this; set wherever views exist.
struct ViewHook {
    ViewHook() {
        // Starts from the hooks already set, so the application's entries survive whichever side
        // registers first.
        CDocument::UiHooks hooks = CDocument::GetUiHooks();
        hooks.updateView = &UpdateView;
        CDocument::SetUiHooks(hooks);
    }
} g_viewHook;

}  // namespace

CView::~CView() {
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

CFrameWnd* CView::GetParentFrame() const {
    for (CWnd* p = GetParent(); p != nullptr; p = p->GetParent())
        if (auto* frame = dynamic_cast<CFrameWnd*>(p))
            return frame;
    return nullptr;
}

void CView::OnUpdate(CView*, LPARAM, CObject*) {
    Invalidate(TRUE);
}

void CView::OnInitialUpdate() {
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnActivateView(BOOL activate, CView*, CView*) {
    if (activate && GetSafeHwnd())
        SetFocus();
}

BOOL CView::OnCmdMsg(UINT id, int code, void* extra) {
    if (CCmdTarget::OnCmdMsg(id, code, extra))
        return TRUE;
    return m_pDocument != nullptr && m_pDocument->OnCmdMsg(id, code, extra);
}

void CView::OnPaint() {
    CPaintDC dc(this);
    OnDraw(dc);
}

void CView::OnDestroy() {
    if (CFrameWnd* frame = GetParentFrame())
        if (frame->GetActiveView() == this)
            frame->SetActiveView(nullptr);
    CWnd::OnDestroy();
}

void CView::PostNcDestroy() {
    // Views must therefore come from new, and nothing may touch the object afterwards.
    delete this;
}
