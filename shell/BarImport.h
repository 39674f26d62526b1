#pragma once

// The side bar the user takes media from the disk with: a plain frame
// around the media browser, which fills it.

#include "editors/CtrlShell.h"
#include "platform/ui/Wnd.h"

class CBarImport : public CWnd {
public:
    enum : UINT { kId = 4161, kShellId = 4113 };

    ~CBarImport() override;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id = kId);
    void SetImageList(HIMAGELIST images);
    CCtrlShell& GetShell() { return m_shell; }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    CCtrlShell m_shell;
};
