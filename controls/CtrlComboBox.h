#pragma once

// The program's combo boxes: CCtrlComboBox has a flat frame that is raised
// while the mouse is over it or it has the focus, completes typed text from
// its list, can draw an image before each item, and tells its parent when
// editing ends (WM_USER + 4 with the changed flag); CCtrlComboWithDisabled
// has items that can be disabled, shown grey and never selectable by mouse
// or keyboard.

#include <map>
#include <string>
#include <vector>

#include "platform/gdi/ImageList.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/ListCtrl.h"  // the records the in-place combo reports with

constexpr UINT WM_COMBO_EDITEND = WM_USER + 4;

class CCtrlComboBox : public CComboBox {
public:
    CCtrlComboBox();
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL m_autoComplete = TRUE;
    BOOL IsChanged() const { return m_changed; }
    // The raised frame is drawn.
    BOOL IsHot() const { return m_hot; }

    // Drawn before the items of an owner-drawn combo; not owned.
    void SetImageList(HIMAGELIST images);
    // Items without an entry draw the image of their own index.
    void SetItemImage(int item, int image);

    BOOL OnReflect(UINT code) override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    enum FrameKind { FE_FLAT = 1, FE_RAISED = 2, FE_PRESSED = 3 };
    static constexpr UINT_PTR kHotTimer = 1;

    void AutoComplete();
    void OnDropDown();
    // The frame over the client area, on a window DC.
    void DrawCombo(FrameKind kind, COLORREF topLeft, COLORREF bottomRight);
    void DrawFrame(FrameKind kind);
    void TimerStep();
    bool CursorInside() const;
    void LoadColours();

    void OnPaint() override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnTimer(UINT_PTR id) override;
    void OnSysColorChange() override;
    void DrawItem(DRAWITEMSTRUCT* item) override;
    void MeasureItem(MEASUREITEMSTRUCT* item) override;
    void DeleteItem(DELETEITEMSTRUCT* item) override;

    int m_arrowWidth;
    BOOL m_buttonDown = FALSE;
    BOOL m_hot = FALSE;
    COLORREF m_highlight = 0, m_shadow = 0, m_face = 0;
    HIMAGELIST m_images = nullptr;
    std::map<int, int> m_itemImages;  // item -> image
    std::string m_committed;
    BOOL m_changed = FALSE;
    BOOL m_focused = FALSE;
};

// A short-lived combo over a cell of a report list: it reports its text to
// the list's parent as the list's end of a label edit (null after Escape),
// then closes and deletes itself. Make it with new.
class CCtrlComboInList : public CCtrlComboBox {
public:
    CCtrlComboInList(int item, int subItem, const char* text, int selection);
    CCtrlComboInList(int item, int subItem, std::vector<std::string> choices, int selection);
    BOOL Create(DWORD style, const RECT& rect, CWnd* list, UINT id);

    BOOL OnReflect(UINT code) override;
    BOOL OnComboKey(UINT key) override;

protected:
    void OnClose() override;

private:
    int m_item, m_subItem;
    std::vector<std::string> m_choices;
    int m_selection;
    BOOL m_escape = FALSE;
    bool m_reported = false;
};

// Always owner-drawn with strings.
class CCtrlComboWithDisabled : public CCtrlComboBox {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    virtual BOOL IsItemEnabled(int index) const;
    virtual void SetItemEnabled(int index, BOOL enabled);

    BOOL OnReflect(UINT code) override;
    BOOL OnComboKey(UINT key) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    // Grey for disabled items (or a disabled control), no images; the
    // default item height.
    void DrawItem(DRAWITEMSTRUCT* item) override;
    void MeasureItem(MEASUREITEMSTRUCT* item) override;

private:
    // Moves the selection to an enabled item; no notification.
    bool KeyboardMove(UINT key);
    void ApplyFlags();

    std::string m_savedText;
    std::vector<BYTE> m_flags;  // 1 enabled
    UINT m_selEndOk = 0;
};
