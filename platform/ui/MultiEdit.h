#pragma once

// CMultiEdit: the multi-line system edit (ES_MULTILINE) over a
// QPlainTextEdit that fills the window, with its own vertical scroll bar.
// It tells the parent EN_CHANGE when the text changes (by the user or by
// code) and EN_SETFOCUS / EN_KILLFOCUS as the focus comes and goes. Lines
// end in "\r\n" in the window's text, as Win32 multi-line edits give them.

#include <string>

#include <QPointer>

#include "platform/ui/HostWnd.h"

#include <QPlainTextEdit>

class CMultiEdit : public CHostWnd {
public:
    CMultiEdit();
    ~CMultiEdit() override;

    // ES_READONLY and ES_WANTRETURN are read; Return always makes a new line.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    QPlainTextEdit* GetTextEdit() const { return m_text.data(); }

    void SetWindowText(const char* text);
    std::string GetWindowText() const;
    // Positions in characters of the text with "\n" line ends.
    void SetSel(int start, int end);
    // Replaces the selection; undoable with canUndo (our edit always keeps it
    // on its undo stack, as the system edit does for canUndo).
    void ReplaceSel(const char* text, BOOL canUndo = FALSE);

protected:
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Letters are text here, never a dialog's mnemonics.
    UINT OnGetDlgCode() override { return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS; }

private:
    void NotifyParent(UINT code);

    QPointer<QPlainTextEdit> m_text;
};
