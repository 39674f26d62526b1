#pragma once

// CDialog: a top-level window under the dialog manager, as MFC's CDialog
// over a Win32 dialog. Its frame (style, caption, font and size in dialog
// units) comes by number from the frame source, which the program points at
// its resource library, or is given in code; the dialogs lay out their
// controls in code, in WM_CREATE and WM_INITDIALOG.
//
// Keys: PreTranslateMessage gives every key of the dialog and its
// descendants to IsDialogMessage (Tab, arrows, Enter, Escape, mnemonics).
// The default mark follows the focus among push buttons and goes back to
// the DM_SETDEFID button (at first the one created as BS_DEFPUSHBUTTON)
// when the focus is elsewhere. When the dialog is activated again, or gets
// the focus itself, the control that had the focus gets it back.
//
// DoModal: the owner is the parent's top-level window, else the one with
// the focus. While the dialog runs, the owner and the top-level windows it
// owns are disabled (WM_ENABLE; their look stays, Qt's modality keeps input
// from them), the dialog is transient for the owner and opens centred on
// it (on the screen without one) unless WM_INITDIALOG moved it. Afterwards
// they are enabled again, the owner is activated and the dialog's window is
// destroyed; the object may run again.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QMetaObject>
#include <QPointer>

#include "platform/ui/Wnd.h"

constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7,
              IDHELP = 9, IDTRYAGAIN = 10, IDCONTINUE = 11;
constexpr UINT DM_GETDEFID = 0x0400, DM_SETDEFID = 0x0401;
constexpr WORD DC_HASDEFID = 0x534B;
constexpr DWORD DS_3DLOOK = 0x0004, DS_FIXEDSYS = 0x0008, DS_SETFONT = 0x0040,
                DS_MODALFRAME = 0x0080, DS_CONTROL = 0x0400, DS_CENTER = 0x0800,
                DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

// A dialog frame: what a dialog template holds besides its controls.
struct DLGFRAME {
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    DWORD exStyle = 0;
    // Dialog units: a popup's position is from its owner's client origin.
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string caption;
    // The dialog font with DS_SETFONT; the GUI font otherwise.
    std::string face;
    int pointSize = 0;
};

// The text form of a frame, one statement a line:
//   DIALOGEX 0, 0, 186, 95
//   STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
//   EXSTYLE WS_EX_TOOLWINDOW
//   CAPTION "Text"
//   FONT 8, "MS Shell Dlg"
// Flags are names or numbers (decimal or 0x) joined by '|'; in a caption
// "" stands for a quote. Blank lines and lines starting with '#' or "//"
// are skipped. FALSE, with *frame untouched, for a text without DIALOGEX or
// with any line it cannot read.
BOOL ParseDialogFrame(const std::string& text, DLGFRAME* frame);

// The text of frame id; false when there is none.
using DialogFrameSource = std::function<bool(UINT id, std::string& text)>;
// Until a source is set, frames by number are missing.
void SetDialogFrameSource(DialogFrameSource source);
BOOL LoadDialogFrame(UINT id, DLGFRAME* frame);

class CDialog : public CWnd {
public:
    CDialog();
    // The frame DoModal creates from, and the parent whose top-level window
    // owns the dialog (null: the window with the focus).
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Modeless: the window from the frame, WM_INITDIALOG sent; shown when
    // the frame has WS_VISIBLE. A frame with WS_CHILD makes a child of
    // parent.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    BOOL CreateIndirect(const DLGFRAME& frame, CWnd* parent = nullptr);
    // A frame made in code for DoModal.
    BOOL InitModalIndirect(const DLGFRAME& frame, CWnd* parent = nullptr);
    // EndDialog's result; -1 when the frame is missing or the window cannot
    // be made.
    virtual INT_PTR DoModal();
    // Ends DoModal with result once the current message is handled (at once
    // when called from WM_INITDIALOG: the dialog is never shown); hides a
    // modeless dialog.
    void EndDialog(int result);

    void SetDefID(UINT id);
    // The default id in the low word, DC_HASDEFID in the high; 0 for none.
    DWORD GetDefID();
    // The focus to the next, the previous or the given control, as Tab does.
    void NextDlgCtrl();
    void PrevDlgCtrl();
    void GotoDlgCtrl(CWnd* ctl);
    // Dialog units to pixels in the dialog's font.
    void MapDialogRect(RECT* rect) const;

    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    // TRUE puts the focus on the first tab stop; FALSE when it set the
    // focus itself.
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // IDOK and IDCANCEL to OnOK and OnCancel.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The close box is a press of Cancel.
    void OnClose() override;
    void OnSetFocus(CWnd* oldWnd) override;

private:
    class Tracker;
    friend class Tracker;
    BOOL CreateFromFrame(const DLGFRAME& frame, CWnd* parent, CWnd* owner);
    void FocusChanged();
    void Activated();
    // The control that had the focus last, else the first tab stop.
    void RestoreFocus();
    void StopTracking();

    UINT m_templateId = 0;
    std::optional<DLGFRAME> m_frame;  // given in code
    CWnd* m_parentWnd = nullptr;
    int m_result = 0;
    bool m_ended = false;
    bool m_modalRun = false;  // inside DoModal
    UINT m_defId = 0;
    HWND m_lastFocus = nullptr;
    SIZE m_baseUnits{6, 13};       // the dialog font's average character width and height
    HFONT m_dialogFont = nullptr;  // made from the frame's font
    QPointer<QObject> m_tracker;
    QMetaObject::Connection m_focusWatch;
};
