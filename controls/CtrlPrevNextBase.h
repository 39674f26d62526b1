#pragma once

// CCtrlPrevNextBase: a strip with a "<" button at the left, a ">" button
// at the right and a caption between them that shows the current one of a
// list of items (key frames, pictures, menu pages). The buttons step
// through the list and the owner hears of every step; SetCurSel tells
// nobody. What the caption is, derived strips decide.

#include <memory>
#include <string>
#include <vector>

#include "controls/CtrlBtnMac.h"
#include "platform/mfc/Object.h"
#include "platform/ui/Wnd.h"

class CCtrlPrevNextBase : public CWnd {
public:
    static constexpr UINT kPrevId = 4096, kNextId = 4097, kLabelId = 4098;

    // notifyMsg: sent to the owner (else the parent) after a button step,
    // with the new index in wParam; 0 sends nothing.
    explicit CCtrlPrevNextBase(UINT notifyMsg);
    ~CCtrlPrevNextBase() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // The new item's index, -1 when it could not be added.
    int AddItem(const char* text);
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    // Not owned; null for an index outside the list.
    CObject* GetItemData(int index) const;
    void SetItemData(int index, CObject* data);
    // An index outside the list selects none and clears the caption. The
    // current index, -1 for none.
    int SetCurSel(int index);
    int GetCurSel() const { return m_nCurSel; }
    // Empties the list; selection, caption and buttons stay as they are.
    void RemoveAllItems();

    CCtrlBtnMac& GetPrevButton() { return m_btnPrev; }
    CCtrlBtnMac& GetNextButton() { return m_btnNext; }
    CWnd* GetLabel() const { return m_pLabel; }

protected:
    // The caption window, owned by the derived strip.
    virtual CWnd* CreateLabel(CWnd* parent, UINT id) = 0;
    virtual void SetLabelText(const char* text) = 0;

    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(HDC dc) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    struct Item {
        std::string text;
        CObject* data = nullptr;
    };
    void Step(int to);

    std::vector<std::unique_ptr<Item>> m_items;
    int m_nCurSel = -1;
    CCtrlBtnMac m_btnPrev;
    CCtrlBtnMac m_btnNext;
    CWnd* m_pLabel = nullptr;
    UINT m_nNotifyMsg;
};
