#pragma once

// CEdit: the single-line system edit over a QLineEdit that fills the window.
// The line edit's keys, characters and focus changes reach WindowProc as
// Win32's WM_KEYDOWN, WM_CHAR, WM_SETFOCUS and WM_KILLFOCUS (after the
// PreTranslateMessage of the edit and its parents), and the clipboard
// commands as WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR and WM_UNDO, so a derived
// edit can refuse or rewrite any change. EditDefault() is the system edit's
// own handling of the message being dispatched: the line edit does it.
//
// Text positions are those of the line edit's text (UTF-16 units, which are
// characters for the texts the program's edits hold).

#include <functional>
#include <string>
#include <typeinfo>

#include <QLineEdit>
#include <QPointer>
#include <QString>

#include "platform/ui/Wnd.h"

constexpr UINT WM_CUT = 0x0300, WM_COPY = 0x0301, WM_PASTE = 0x0302, WM_CLEAR = 0x0303,
               WM_UNDO = 0x0304;
constexpr UINT EM_GETSEL = 0x00B0, EM_SETSEL = 0x00B1, EM_REPLACESEL = 0x00C2,
               EM_SETREADONLY = 0x00CF;
constexpr DWORD ES_LEFT = 0x0000, ES_CENTER = 0x0001, ES_RIGHT = 0x0002, ES_AUTOHSCROLL = 0x0080,
                ES_READONLY = 0x0800;
constexpr UINT MB_ICONBEEP = 0x30;  // the exclamation sound

// The system sound; tests see each request through the hook instead.
void MessageBeep(UINT type);
void SetMessageBeepHook(std::function<void(UINT type)> hook);

class CEdit : public CWnd {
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
    void Cut() { SendMessage(WM_CUT); }
    void Copy() { SendMessage(WM_COPY); }
    void Paste() { SendMessage(WM_PASTE); }
    void Clear() { SendMessage(WM_CLEAR); }
    void Undo() { SendMessage(WM_UNDO); }

    // Asks OnChildNotify for WM_CTLCOLOREDIT (WM_CTLCOLORSTATIC when read
    // only) as a parent would, and paints the line edit in the answer.
    void UpdateColors();

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    // The system edit's handling of the message being dispatched.
    LRESULT EditDefault();

    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    void OnKillFocus(CWnd* newWnd) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnSysColorChange() override;
    virtual LRESULT OnSetText(const char* text);
    virtual LRESULT OnCut();
    virtual LRESULT OnCopy();
    virtual LRESULT OnPaste();
    virtual LRESULT OnClear();
    virtual LRESULT OnUndo();

private:
    class Filter;
    friend class Filter;
    class Line;
    friend class Line;
    // The window's widget is being taken down (by its parent's): its line
    // edit's focus leaving then is no focus change the edit may act on, as
    // the window no longer stands.
    bool IsWindowGoing() const;
    // A key event from the line edit: translation step and dispatch.
    void KeyEvent(class QKeyEvent* event);
    // Hands a key to the line edit's own handling.
    void SendKeyToLine(int qtKey, Qt::KeyboardModifiers mods);

    // Child of the window's widget, which may go first with its parent's.
    QPointer<QLineEdit> m_line;
    Filter* m_filter = nullptr;
    const std::type_info* m_hostType = nullptr;  // the window's widget's, while it stands
    bool m_passing = false;                      // the line edit handles an event itself
    Qt::KeyboardModifiers m_mods;
    struct Current {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    } m_current{WM_NULL, 0, 0};
};
