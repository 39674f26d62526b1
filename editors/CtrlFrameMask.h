#pragma once

// CCtrlFrameMask: the chooser of a picture's decoration, a frame drawn over
// it and a mask that cuts its outline. It offers the sets of the borders
// folder (files sharing a base name with the suffixes "_FRAME", "_MASK" and
// "_ICON"; the icon is what the list shows) and any picture the user
// browses to, and keeps the chosen frame and mask paths. A change the user
// makes reaches the parent as WM_COMMAND with the control's id.

#include <memory>
#include <string>
#include <vector>

#include "controls/CtrlBtnMac.h"
#include "controls/CtrlEdit.h"
#include "controls/CtrlLabel.h"
#include "platform/ui/Wnd.h"

class CCtrlPicList;
class CExtThumbCache;

class CCtrlFrameMask : public CWnd {
public:
    enum : UINT { kListId = 4096, kPathId = 4097, kBrowseId = 4098, kClearId = 4099 };

    CCtrlFrameMask();
    ~CCtrlFrameMask() override;

    BOOL Create(DWORD style, CWnd* parent, const RECT& rect, UINT id);
    // Stores both paths (null = none) and shows them; no notification.
    void Select(const char* frame, const char* mask);
    void GetSelection(std::string* frame, std::string* mask) const;

    // The offered sets, line i of the list being set i.
    int GetSetCount() const { return int(m_icons.size()); }
    const std::string& GetSetFrame(int i) const { return m_frames.at(size_t(i)); }
    const std::string& GetSetMask(int i) const { return m_masks.at(size_t(i)); }
    const std::string& GetSetIcon(int i) const { return m_icons.at(size_t(i)); }
    CCtrlPicList& GetList() { return *m_list; }
    CCtrlEdit& GetPathEdit() { return m_path; }
    CCtrlBtnMac& GetBrowseButton() { return m_browse; }
    CCtrlBtnMac& GetClearButton() { return m_clear; }

    // Controls made from now on scan folder instead of the program's borders
    // folder; empty goes back to it.
    static void SetBordersFolder(const std::string& folder);

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;
    BOOL OnEraseBkgnd(HDC dc) override;

    // The user's choice: stored, shown and told to the parent when it differs.
    void SetChoice(const std::string& frame, const std::string& mask);

private:
    void ScanBorders();
    void ShowChoice();
    void OnBrowse();
    // A window above us runs its own dialog manager.
    BOOL IsNavigatedFromAbove() const;

    std::string m_frame, m_mask;
    std::vector<std::string> m_frames, m_masks, m_icons;
    std::unique_ptr<CExtThumbCache> m_cache;
    std::unique_ptr<CCtrlPicList> m_list;
    CCtrlLabel m_heading;
    CCtrlEdit m_path;
    CCtrlBtnMac m_browse, m_clear;
    HICON m_clearIcon = nullptr;  // owned
};
