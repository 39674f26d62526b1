#pragma once

// A small, resizable list of named items to choose from: a check list by
// default, where any number may be ticked, or a plain list for one choice.
// The caller adds the items (text, its own pointer, whether chosen) before
// DoModal; after IDOK every item's chosen state is the dialog's (a check
// list's 0, 1 or 2), after Cancel it is as the caller set it.

#include <memory>
#include <string>
#include <vector>

#include <QWidget>  // the list box's hosted widget

#include "controls/CtrlBtnMac.h"
#include "platform/ui/CheckListBox.h"
#include "platform/ui/Dialog.h"

class CCtrlLabel;

class CDlgSelectSet : public CDialog {
public:
    static constexpr UINT kHeadingId = 4096, kListId = 4097, kSelectAllId = 4098;

    struct Item {
        std::string text;
        void* data;  // the caller's, never touched here
        int chosen;
    };
    // Where a walk over the chosen items stands; null after the last.
    using POSITION = const Item*;

    CDlgSelectSet(const char* caption, const char* heading, CWnd* parent, int singleChoice);
    ~CDlgSelectSet() override;

    void AddItem(const char* text, void* data, int chosen);
    POSITION GetFirstCheckedPosition() const;
    // The text and data at pos, then pos on to the next chosen item (null
    // after the last); a null pos throws CInvalidArgException.
    void GetNextChecked(POSITION& pos, std::string& text, void*& data) const;

    const std::vector<std::unique_ptr<Item>>& GetItems() const { return m_items; }
    // While the window stands: the list (a CCheckListBox unless single
    // choice), the heading and the buttons.
    CListBox* GetList() const { return m_list.get(); }
    CCheckListBox* GetCheckList() const;
    CCtrlLabel& GetHeading() { return *m_heading; }
    CCtrlCheckBoxMac& GetSelectAll() { return m_selectAll; }
    CCtrlBtnMac& GetOkButton() { return m_ok; }
    CCtrlBtnMac& GetCancelButton() { return m_cancel; }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;
    // The select-all box gave every line its state.
    virtual void OnSelectAll();

    std::string m_caption, m_heading_text;
    int m_singleChoice;
    std::vector<std::unique_ptr<Item>> m_items;
    std::unique_ptr<CCtrlLabel> m_heading;
    std::unique_ptr<CListBox> m_list;  // made with the window, deleted when it goes
    CCtrlCheckBoxMac m_selectAll;
    CCtrlBtnMac m_ok, m_cancel;
};
