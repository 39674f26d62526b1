#pragma once

// The validating edit: a single-line edit whose text is always its active
// behaviour's valid form of itself. The behaviour decides which typed
// characters go in and where, turns any text into its valid form and checks
// the value when the focus leaves; the edit keeps the colours, the clipboard
// handling and the one owner message, WM_USER+71 (wParam 0 when the focus
// left, 13 for Enter; lParam the control id).
//
// A concrete edit derives from CCtrlEdit and its behaviour and makes it the
// active one; without a behaviour CCtrlEdit is a plain edit with the owner
// message and the colours.

#include <QString>

#include "platform/gdi/Brush.h"
#include "platform/ui/Edit.h"

constexpr UINT WM_CTRLEDIT_NOTIFY = WM_USER + 71;

class CCtrlEdit : public CEdit {
public:
    class Behavior;
    class MaskedBehavior;
    class NumericBehavior;
    class AlphanumericBehavior;
    class DateBehavior;
    class TimeBehavior;
    class DateTimeBehavior;

    CCtrlEdit();
    ~CCtrlEdit() override;

    // Sets the valid form as the text when it differs.
    virtual void ApplyValidText();
    // The valid form of the text: the active behaviour's, the text itself
    // without one.
    virtual QString ComposeValidText();
    // The one hook through which a derived edit refuses a typed character
    // before any behaviour inserts it.
    virtual BOOL IsCharAllowed(UINT ch);

    std::string GetText() const { return GetWindowText(); }
    QString GetQText() const { return GetWindowQText(); }
    COLORREF GetBackColor();
    void NotifyOwner(WPARAM code);

    // Colours: 0 keeps the system's text colour; option bit 0 uses own
    // colours even before a brush is set.
    void SetTextColor(COLORREF colour);
    void SetBackColor(COLORREF colour);
    void SetColorOptions(DWORD options);

    // The system edit's handling of the message being dispatched.
    LRESULT CallDefault() { return EditDefault(); }
    Behavior* GetActiveBehavior() const { return m_active; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void SetActiveBehavior(Behavior* behavior) { m_active = behavior; }

    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnKillFocus(CWnd* newWnd) override;
    LRESULT OnSetText(const char* text) override;
    LRESULT OnCut() override;
    LRESULT OnPaste() override;
    LRESULT OnClear() override;
    LRESULT OnUndo() override;

private:
    HBRUSH m_brush = nullptr;  // owned
    COLORREF m_textColor = 0;
    DWORD m_colorOptions = 0;
    Behavior* m_active = nullptr;
};

// Keeps the edit's selection: saved on construction, set back on every way
// out of the scope.
class CEditSelectionKeeper {
public:
    explicit CEditSelectionKeeper(CEdit* edit);
    ~CEditSelectionKeeper();
    CEditSelectionKeeper(const CEditSelectionKeeper&) = delete;
    CEditSelectionKeeper& operator=(const CEditSelectionKeeper&) = delete;
    int Start() const { return m_start; }
    int End() const { return m_end; }
    // Moves the selection that is set back.
    void Shift(int by) {
        m_start += by;
        m_end += by;
    }
    void Set(int start, int end) {
        m_start = start;
        m_end = end;
    }

private:
    CEdit* m_edit;
    int m_start = 0;
    int m_end = 0;
};

class CCtrlEdit::Behavior {
public:
    explicit Behavior(CCtrlEdit* edit) : m_pEdit(edit) {}
    virtual ~Behavior() = default;
    Behavior(const Behavior&) = delete;
    Behavior& operator=(const Behavior&) = delete;

    virtual BOOL ChangeFlags(UINT add, UINT remove);
    virtual QString ComposeValidText() = 0;
    virtual void HandleChar(UINT ch, UINT repeat, UINT flags) = 0;
    virtual void HandleKeyDown(UINT key, UINT repeat, UINT flags);
    virtual void HandleKillFocus(CWnd* newWnd);
    virtual void HandlePaste();
    virtual LRESULT CallDefault();
    virtual void ApplyValidText();
    virtual BOOL IsCharAllowed(UINT ch);

    UINT GetFlags() const { return m_uFlags; }
    CCtrlEdit* GetEdit() const { return m_pEdit; }

    // Focus-loss options (low byte of the flags).
    static constexpr UINT OnInvalidBeep = 0x01, OnEmptyBeep = 0x02, OnInvalidCorrect = 0x04,
                          OnEmptyCorrect = 0x08, OnInvalidRefocus = 0x10, OnEmptyRefocus = 0x20,
                          OnInvalidMessage = 0x40, OnEmptyMessage = 0x80;

protected:
    // Steps 3 and 4 of the focus-loss check, in the order beep, correction,
    // message, focus.
    struct FocusChecks {
        BOOL (*valid)(Behavior*);
        void (*correctEmpty)(Behavior*);
        void (*correctInvalid)(Behavior*);
        void (*message)(Behavior*);
    };
    void CheckOnFocusLoss(const FocusChecks& checks);
    // Gives the focus back to the edit.
    void Refocus();
    // A control character in a fixed layout: backspace before the end only
    // moves the caret left, the others get the edit's own handling.
    void HandleLayoutControlChar(UINT ch);
    // The start of a fixed layout's character handling: true when nothing is
    // left to do (a read-only edit, or a control character, handled above).
    bool HandledBeforeLayout(UINT ch);
    // Puts the valid form in: for an empty text, the one of " ".
    void RefillValidText();
    // Overwrites the one character at pos (or inserts at the end).
    void Overwrite(int pos, const QString& with);
    // The key press a typed digit is sent on as, posted to the edit.
    void ResendKey(UINT ch);

    CCtrlEdit* m_pEdit;
    UINT m_uFlags = 0;

private:
    bool m_checking = false;
    bool m_refocusPending = false;
};

// A character that shows: not a control character. UTF-8 text: the Latin-1
// range from 0xA0 up is printable here, not only what a code page would show,
// and so are the characters beyond the Basic Multilingual Plane (a WM_CHAR
// carries a whole code point).
inline bool IsPrintable(UINT ch) {
    return ch >= 0x20 && ch != 0x7F && !(ch >= 0x80 && ch < 0xA0) && ch <= 0x10FFFF &&
           !(ch >= 0xD800 && ch < 0xE000);
}

// A character beyond the Basic Multilingual Plane: two UTF-16 units, so no
// place of a fixed layout (one unit each) takes it.
inline bool IsBeyondBasicPlane(UINT ch) {
    return ch > 0xFFFF;
}
