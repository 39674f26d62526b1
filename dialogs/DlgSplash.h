#pragma once

// The splash the program shows while it starts: the banner with the film
// strip on it, white below, closing itself after three seconds (or at
// Escape) with IDCANCEL. It is dragged by any point.

#include "dialogs/BannerPictures.h"
#include "dialogs/DlgWhite.h"
#include "platform/ui/Static.h"

class CDlgSplash : public CDlgWhite {
public:
    explicit CDlgSplash(CWnd* parent = nullptr);
    ~CDlgSplash() override;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR id) override;

private:
    CStatic m_banner;
    CStatic m_strip;
    CBannerPictures m_pictures;  // after the statics that show them, deleted first
};
