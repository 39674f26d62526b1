#pragma once

// The group box (BS_GROUPBOX): an etched frame with its caption over the top
// edge, on the brush its parent answers to WM_CTLCOLORSTATIC and in the text
// colour the parent set on the DC; grey text while disabled. It may have
// child windows of its own.

#include "platform/ui/Button.h"

constexpr DWORD BS_GROUPBOX = 0x7;

class CGroupBox : public CWnd {
public:
    BOOL Create(const char* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // The frame's box in client coordinates (its top runs through the
    // caption's middle).
    RECT GetFrameRect(HDC dc);

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    long GetAccessibleRole(long element) override;

protected:
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnPaint() override;
    void OnEnable(BOOL enable) override;
    UINT OnGetDlgCode() override;
};
