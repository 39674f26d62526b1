#pragma once

// CCtrlListEdit: the text editor a list opens over one report cell. It
// grows to the right while the user types, ends on Enter, Tab, Escape, the
// navigation keys (when opened by typing or with Ctrl held) or the loss of
// the focus, tells the list's parent with LVN_ENDLABELEDIT (the key that
// ended it as the item's data value) and then closes and deletes itself.

#include <string>

#include "controls/CtrlEditMultiMasked.h"

class CCtrlListEdit : public CCtrlEditMultiMasked {
public:
    // startKey 1 or 13: caret after the text; 8: the same, then Backspace;
    // 9 or 32..40: all selected; any other: all selected, then the key typed
    // over it.
    CCtrlListEdit(CWnd* list, const RECT& rect, DWORD style, UINT id, int item, int column,
                  const char* initial, UINT startKey);

    int GetItem() const { return m_item; }
    int GetColumn() const { return m_column; }
    UINT GetEndKey() const { return m_endKey; }

    // Reports the result to the list's parent once and closes the editor.
    virtual void EndEdit();

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnKillFocus(CWnd* newWnd) override;
    UINT OnGetDlgCode() override;
    void OnClose() override;
    void PostNcDestroy() override;

private:
    void FocusList();
    void Widen();

    CWnd* m_list;
    int m_item, m_column;
    std::string m_initial;
    UINT m_endKey = 0;
    bool m_startedByTyping;
    RECT m_rect;
};
