#pragma once

// The frame and mask of one picture of the multi-picture composer: the
// chooser, OK and Cancel. Every change shows at once in the composer's slide
// preview; OK writes the choice into the picture, Cancel puts the picture's
// own frame and mask back into the preview.

#include "controls/CtrlBtnMac.h"
#include "editors/CtrlFrameMask.h"
#include "platform/ui/Dialog.h"

class CAlbumItem;
class CCtrlSlidePreview;

class CDlgFrameMask : public CDialog {
public:
    enum : UINT { kFrameMaskId = 4096 };

    // item: the picture decorated (not owned); preview may be null. DoModal
    // gives IDOK when the item was changed.
    CDlgFrameMask(CAlbumItem* item, CWnd* parent, CCtrlSlidePreview* preview);
    ~CDlgFrameMask() override;

    CCtrlFrameMask& GetFrameMask() { return m_frameMask; }
    CCtrlBtnMac& GetOkButton() { return m_ok; }
    CCtrlBtnMac& GetCancelButton() { return m_cancel; }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;

private:
    // The preview shows frame and mask (empty = none).
    void ShowInPreview(const std::string& frame, const std::string& mask);

    CAlbumItem* m_item;
    CCtrlSlidePreview* m_preview;
    CCtrlFrameMask m_frameMask;
    CCtrlBtnMac m_ok, m_cancel;
};
