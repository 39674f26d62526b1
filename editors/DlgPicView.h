#pragma once

// A resizable dialog that shows one picture file fitted into its client
// area, the path as its title. The caller sets the picture, then runs it
// modally.

#include <string>

#include "editors/CtrlPicView.h"
#include "platform/ui/Dialog.h"

class CDlgPicView : public CDialog {
public:
    static constexpr UINT kViewId = 0xFFFF;

    explicit CDlgPicView(CWnd* parent);
    ~CDlgPicView() override;

    void SetPicture(const char* path);
    CCtrlPicView& GetView() { return m_view; }

protected:
    int OnCreate() override;
    BOOL OnInitDialog() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(HDC dc) override;

private:
    CCtrlPicView m_view;
    std::string m_title;
};
