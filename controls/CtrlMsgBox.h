#pragma once

// Every message and question of the program: the standard message box in
// text, icon, buttons and result, on a white background with the program's
// own buttons. The box is our own window, so its buttons are made as the
// program's button class from the start instead of being taken over. As the
// system's box it is a dialog: modal for its owner (the window with the
// focus when none is given) and centred on it, with the dialog manager's
// keys: Tab and arrows among the buttons, Enter for the focused (at first
// the default) button, the buttons' mnemonics, and Escape or the close box
// for Cancel, or OK in a box with OK alone.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/CtrlBtnMac.h"
#include "platform/ui/Dialog.h"

constexpr UINT MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
               MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_CANCELTRYCONTINUE = 0x6, MB_TYPEMASK = 0xF,
               MB_ICONHAND = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30,
               MB_ICONASTERISK = 0x40, MB_ICONMASK = 0xF0, MB_DEFBUTTON2 = 0x100,
               MB_DEFBUTTON3 = 0x200, MB_DEFMASK = 0xF00, MB_HELP = 0x4000;
constexpr UINT MB_ICONERROR = MB_ICONHAND, MB_ICONWARNING = MB_ICONEXCLAMATION,
               MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT WM_HELP = 0x0053;

class CCtrlMsgBox : public CDialog {
public:
    CCtrlMsgBox();
    ~CCtrlMsgBox() override;

    static int MsgBox(HWND owner, const char* text, const char* caption, UINT type);
    // Caption: the application's title.
    static int AfxMsgBox(const char* text, UINT type, UINT helpId = 0);

    // Tests see each box once it stands and waits: a positive answer ends
    // it at once; 0 lets the box wait for the user.
    using Seam = std::function<int(CCtrlMsgBox& box)>;
    static void SetTestSeam(Seam seam);

    const std::vector<std::unique_ptr<CCtrlBtnMac>>& GetButtons() const { return m_buttons; }
    CCtrlBtnMac* GetButton(int id) const;
    const std::string& GetText() const { return m_text; }
    UINT GetType() const { return m_type; }

    // A dialog whose message, which it draws, is its one element.
    long GetAccessibleRole(long element) override;
    std::string GetAccessibleName(long element) override;
    long GetAccessibleElementCount() override;
    RECT GetAccessibleElementRect(long element) override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnPaint() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnCancel() override;

private:
    int Show(HWND owner, const char* text, const char* caption, UINT type);
    int CancelAnswer() const;

    std::vector<std::unique_ptr<CCtrlBtnMac>> m_buttons;
    std::string m_text;
    UINT m_type = MB_OK;
    HWND m_helpOwner = nullptr;  // WM_HELP goes there
    RECT m_textRect{};
};
