#pragma once

// CEdit: the single-line system edit over a QLineEdit that fills the window
// (inside the frame of WS_BORDER or WS_EX_CLIENTEDGE). The line edit's
// keys, characters and focus changes reach WindowProc as Win32's
// WM_KEYDOWN, WM_CHAR, WM_SETFOCUS and WM_KILLFOCUS (after the
// PreTranslateMessage of the edit and its parents), and every way of
// putting text in besides typing as WM_PASTE: Ctrl+V and Shift+Insert, the
// middle button (the desktop's selection), the context menu's Paste and a
// drop of text. An input method's or a dead key's text comes as WM_CHAR.
// The clipboard commands are WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR and
// WM_UNDO, so a derived edit can refuse or rewrite any change. The context
// menu is the desktop's Undo, Cut, Copy, Paste, Delete and Select All, each
// sent as its message. EditDefault() is the system edit's own handling of
// the message being dispatched: the line edit does it.
//
// Text positions are those of the line edit's text (UTF-16 units, which are
// characters for the texts the program's edits hold).

#include <functional>
#include <optional>
#include <string>
#include <typeinfo>

#include <QLineEdit>
#include <QPointer>
#include <QString>

#include "platform/ui/HostWnd.h"

constexpr UINT WM_CUT = 0x0300, WM_COPY = 0x0301, WM_PASTE = 0x0302, WM_CLEAR = 0x0303,
               WM_UNDO = 0x0304;
constexpr UINT EM_GETSEL = 0x00B0, EM_SETSEL = 0x00B1, EM_REPLACESEL = 0x00C2,
               EM_SETREADONLY = 0x00CF;
// Notification codes in WM_COMMAND to the parent: the focus came or went,
// the text changed (by the user or by code, as Win32 reports it).
constexpr UINT EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300;
constexpr DWORD ES_LEFT = 0x0000, ES_CENTER = 0x0001, ES_RIGHT = 0x0002, ES_AUTOHSCROLL = 0x0080,
                ES_READONLY = 0x0800, ES_WANTRETURN = 0x1000;
constexpr UINT MB_ICONBEEP = 0x30;  // the exclamation sound

// The system sound; tests see each request through the hook instead.
void MessageBeep(UINT type);
void SetMessageBeepHook(std::function<void(UINT type)> hook);

class CEdit : public CHostWnd {
public:
    CEdit();
    ~CEdit() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    QLineEdit* GetLineEdit() const { return m_line.data(); }

    // Through WM_SETTEXT, so a derived edit sees text set by code.
    void SetWindowText(const char* text);
    void SetWindowText(const QString& text);
    std::string GetWindowText() const;
    QString GetWindowQText() const;
    int GetWindowTextLength() const;

    // The selection as (start, end), start <= end; the caret stands at end
    // after SetSel(start, end). SetSel(0, -1) selects all; start -1 only
    // removes the selection.
    void GetSel(int& start, int& end) const;
    DWORD GetSel() const;
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void ReplaceSel(const QString& text, BOOL canUndo = FALSE);
    void ReplaceSel(const char* text, BOOL canUndo = FALSE);
    BOOL SetReadOnly(BOOL readOnly = TRUE);
    // Offers the names of files and folders under what is typed, as the
    // shell's file-system autocompletion does.
    void EnableFileSystemCompletion();
    void Cut() { SendMessage(WM_CUT); }
    void Copy() { SendMessage(WM_COPY); }
    void Paste() { SendMessage(WM_PASTE); }
    void Clear() { SendMessage(WM_CLEAR); }
    void Undo() { SendMessage(WM_UNDO); }

    // Asks the parent for WM_CTLCOLOREDIT (WM_CTLCOLORSTATIC when read
    // only), which offers it to the edit first, and paints the line edit in
    // the answer.
    void UpdateColors();

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    // The system edit's handling of the message being dispatched.
    LRESULT EditDefault();
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // The edit's context menu at point (screen coordinates; -1, -1 at the
    // caret), its choice sent as the message it names.
    void ShowContextMenu(POINT point);

    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    void OnKillFocus(CWnd* newWnd) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnSysColorChange() override;
    UINT OnGetDlgCode() override;
    virtual LRESULT OnSetText(const char* text);
    virtual LRESULT OnCut();
    virtual LRESULT OnCopy();
    virtual LRESULT OnPaste();
    virtual LRESULT OnClear();
    virtual LRESULT OnUndo();

private:
    class Line;
    friend class Line;
    // Pastes text (the middle button's selection, a drop) as WM_PASTE does
    // the clipboard's, through the edit's WM_PASTE handling.
    void PasteText(const QString& text);
    // Hands the key being handled to the line edit's own handling.
    void PassKey();
    void NotifyParent(UINT code);

    // Child of the window's widget, which may go first with its parent's.
    QPointer<QLineEdit> m_line;
    // What WM_PASTE pastes instead of the clipboard, while it is set.
    std::optional<QString> m_pasteText;
    struct Current {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    } m_current{WM_NULL, 0, 0};
};
