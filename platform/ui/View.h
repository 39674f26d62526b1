#pragma once

// CView: a child window of a frame that shows its document. It paints
// through OnDraw, hears the document's changes through OnUpdate, and takes
// commands before its document does.

#include "platform/mfc/CmdTarget.h"
#include "platform/mfc/Document.h"
#include "platform/ui/Wnd.h"

class CFrameWnd;

class CView : public CWnd, public CCmdTarget {
public:
    CView() = default;
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    // The frame the view is in (its parent's chain), null when none.
    CFrameWnd* GetParentFrame() const;

    // Hints from CDocument::UpdateAllViews; the default repaints.
    virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject);
    // Once, when the frame first shows the document: OnUpdate(null, 0, null).
    virtual void OnInitialUpdate();
    virtual void OnActivateView(BOOL activate, CView* activated, CView* deactivated);

    // The view's own map, then the document's.
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;

    CDocument* m_pDocument = nullptr;

protected:
    virtual void OnDraw(HDC dc) = 0;
    void OnPaint() override;
    void OnDestroy() override;
    // A view belongs to its window: it goes with it.
    void PostNcDestroy() override;
};
