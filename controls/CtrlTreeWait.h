#pragma once

// CCtrlTreeWait: a tree whose children are made only when a node opens, by
// FillChildren, which may take long (a folder tree lists a folder there).
// While a node fills, a picture of the tree stands in for the half-built
// one, and a worker thread wakes on a timer, on every erase of the
// background and on every progress report, so that a derived tree can
// animate a busy mark without the user-interface thread. Closing a node may
// throw its children away so that the next opening lists them afresh.

#include <atomic>
#include <memory>
#include <string>

#include "platform/gdi/Icon.h"
#include "platform/ui/TreeCtrl.h"

class QWidget;

class CCtrlTreeWait : public CTreeCtrl {
public:
    CCtrlTreeWait();
    ~CCtrlTreeWait() override;

    // On the user-interface thread as the busy phase starts.
    virtual void OnBusyBegin(HTREEITEM placeholder);
    // On the worker thread at every wake; fromTimer for a timer wake. The
    // two progress values are hints, read without a lock. A tick may post
    // to the tree; a send is answered only once the fill has ended.
    virtual void OnBusyTick(BOOL fromTimer, int a, int b);
    // On the user-interface thread once the worker has ended.
    virtual void OnBusyEnd();
    // Whether the node's existing children are to be made again.
    virtual BOOL NeedsRefill(HTREEITEM node);
    // Inserts the node's children (TVI_ROOT: the top level); non-zero when
    // the node's children flag is to follow what it inserted.
    virtual BOOL FillChildren(HTREEITEM node) = 0;

    // For FillChildren: each wakes the worker.
    void SetProgress(int a, int b);
    void AddProgress(int d);
    // Makes the children of node (TVI_ROOT: of the whole tree) again.
    void Refresh(HTREEITEM node);

    BOOL IsBusy() const { return m_hThread != nullptr; }
    BOOL IsShowingSnapshot() const { return m_bSnapshot; }
    HTREEITEM GetPlaceholder() const { return m_hPlaceholder; }

    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

protected:
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnPaint() override;
    void OnDestroy() override;

    // For derived trees to set before use; 0, empty and none leave the
    // tree without timer, placeholder text and busy icon.
    UINT m_nTimerPeriod = 0;  // ms
    std::string m_strPlaceholder;
    HICON m_hBusyIcon = nullptr;  // not owned
    BOOL m_bShowPlaceholder = FALSE;

private:
    class Cover;
    // Before the opening: FALSE when the node keeps its children unfilled.
    BOOL PrepareNode(HTREEITEM node);
    void FillNode(HTREEITEM node);
    void StartBusy();
    void StopBusy();
    DWORD WorkerProc();
    void TakeSnapshot();
    void DropSnapshot();
    void PaintBusyIcon(HDC dc);

    HANDLE m_hThread = nullptr;
    HANDLE m_hTimerEvent = nullptr;
    HANDLE m_hWakeEvent = nullptr;
    std::atomic<bool> m_bStop{false};
    BOOL m_bSnapshot = FALSE;
    HBITMAP m_hSnapshot = nullptr;
    UINT m_nTimerId = 0;
    // Written by the user-interface thread, read by the worker as hints.
    std::atomic<int> m_nProgressA{0};
    std::atomic<int> m_nProgressB{0};
    HTREEITEM m_hPlaceholder = nullptr;
    HTREEITEM m_hFilling = nullptr;
    Cover* m_cover = nullptr;  // child of the window's widget
    // False once the object is gone, for a fill that deletes its tree.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
