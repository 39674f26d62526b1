#pragma once

// The About box: the banner with the heading over it, the film strip, the
// version and OK. It is dragged by any point.

#include <string>

#include "controls/CtrlBtnMac.h"
#include "dialogs/BannerPictures.h"
#include "dialogs/DlgWhite.h"
#include "platform/ui/Static.h"

class CDlgAbout : public CDlgWhite {
public:
    CDlgAbout(const char* heading, const char* version, CWnd* parent = nullptr);
    ~CDlgAbout() override;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnEraseBkgnd(HDC dc) override;

private:
    std::string m_heading;
    std::string m_version;
    CStatic m_strip;
    CStatic m_versionText;
    CCtrlBtnMac m_ok;
    CBannerPictures m_pictures;  // after the controls that show them, deleted first
};

// "<major>.<minor>.<patch> (Rev<revision>)", the version line of the box.
std::string AboutVersionText(int major, int minor, int patch, int revision);
