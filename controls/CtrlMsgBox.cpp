/*
 * Puts up a modal message box built from a text and a set of type flags, and returns the id of the
 * button that answered it. The static entries place a box on the stack and call Show, which stores
 * text, type and owner before DoModal, because OnInitDialog measures the text and creates the
 * buttons from those stored values. OnPaint then draws icon and text into the rectangle worked out
 * there. Button clicks come through OnCommand, and OnCancel handles dismissal; both finish in
 * EndDialog, whose value becomes the result.
 */
#include "controls/CtrlMsgBox.h"

#include <algorithm>

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QStyle>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "platform/gdi/TextLayout.h"
#include "platform/ui/Accessible.h"
#include "platform/ui/SysColor.h"

namespace {

// One seam shared by all boxes, constructed at the first call, so it can be set before any box
// exists.
CCtrlMsgBox::Seam& TheSeam() {
    static CCtrlMsgBox::Seam seam;
    return seam;
}

struct Choice {
    int id;
    const char* text;
};

// The order matters twice: it is the order from left to right and the index that the MB_DEFMASK
// bits select. A type not listed gets a single OK.
std::vector<Choice> ButtonsOf(UINT type) {
    // The system box's captions, mnemonics included.
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
        case MB_ABORTRETRYIGNORE:
            return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
        case MB_YESNOCANCEL:
            return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
        case MB_YESNO:
            return {{IDYES, "&Yes"}, {IDNO, "&No"}};
        case MB_RETRYCANCEL:
            return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
        case MB_CANCELTRYCONTINUE:
            return {{IDCANCEL, "Cancel"}, {IDTRYAGAIN, "&Try Again"}, {IDCONTINUE, "&Continue"}};
        default:
            return {{IDOK, "OK"}};
    }
}

// Pixels. kMaxText is the width at which the message wraps, not a limit on its length.
constexpr int kMargin = 12, kIcon = 32, kButtonW = 75, kButtonH = 23, kGap = 6, kMaxText = 400;

}  // namespace

CCtrlMsgBox::CCtrlMsgBox() {
    // White with black text in the classic scheme; the window colours
    // follow the desktop.
    m_background = GetSysColorBrush(COLOR_WINDOW);
}

CCtrlMsgBox::~CCtrlMsgBox() {
    m_buttons.clear();
}

void CCtrlMsgBox::SetTestSeam(Seam seam) {
    // Stays in force for later boxes until replaced; an empty function switches it off.
    TheSeam() = std::move(seam);
}

CCtrlBtnMac* CCtrlMsgBox::GetButton(int id) const {
    // Null also serves as the answer to "does this box offer that choice", which CancelAnswer and
    // OnCommand rely on.
    for (const auto& b : m_buttons)
        if (int(b->GetDlgCtrlID()) == id)
            return b.get();
    return nullptr;
}

int CCtrlMsgBox::MsgBox(HWND owner, const char* text, const char* caption, UINT type) {
    CCtrlMsgBox box;
    return box.Show(owner, text, caption, type);
}

int CCtrlMsgBox::AfxMsgBox(const char* text, UINT type, UINT) {
    // Held in a local so that the pointer handed to Show stays valid for the whole modal run.
    const std::string title = QGuiApplication::applicationDisplayName().toStdString();
    CCtrlMsgBox box;
    return box.Show(nullptr, text, title.c_str(), type);
}

// Zero means the box cannot be dismissed this way: a Yes/No box has neither Cancel nor the MB_OK
// type. The mask drops MB_HELP, so a box with OK and Help still answers IDOK.
int CCtrlMsgBox::CancelAnswer() const {
    // Escape or closing answers as the standard box does: Cancel when there
    // is one, OK in a box with only OK, nothing otherwise.
    if (GetButton(IDCANCEL))
        return IDCANCEL;
    if ((m_type & MB_TYPEMASK) == MB_OK)
        return IDOK;
    return 0;
}

int CCtrlMsgBox::Show(HWND owner, const char* text, const char* caption, UINT type) {
    // A null text or caption is shown as an empty one.
    m_text = text ? text : "";
    m_type = type;
    m_helpOwner = owner;
    DLGFRAME frame;
    frame.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    frame.caption = caption ? caption : "";
    InitModalIndirect(frame, CWnd::FromHandle(owner));
    return int(DoModal());
}

BOOL CCtrlMsgBox::OnInitDialog() {
    CDialog::OnInitDialog();
    m_buttons.clear();
    std::vector<Choice> choices = ButtonsOf(m_type);
    // Help goes last so that the default index of the other buttons does not shift.
    if (m_type & MB_HELP)
        choices.push_back({IDHELP, "&Help"});

    // Measure the text on one line up to the widest, then wrapped.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetFont());
    RECT t{0, 0, kMaxText, 0};
    // DT_CALCRECT draws nothing: it pulls t.right in to the widest line and sets t.bottom to the
    // height needed. The other flags must match those in OnPaint, or the text would wrap
    // differently from its measure.
    DrawText(dc, m_text.c_str(), int(m_text.size()), &t, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteDC(dc);
    const bool icon = (m_type & MB_ICONMASK) != 0;
    const int textLeft = kMargin + (icon ? kIcon + kMargin : 0);
    // Two buttons take 2 * 75 + 6 = 156 pixels, three take 237.
    const int buttonsW = int(choices.size()) * kButtonW + int(choices.size() - 1) * kGap;
    // The wider of message and button row decides. With an icon, a text 100 wide and two buttons:
    // 56 + 100 + 4 + 12 = 172 against 156 + 24 = 180, so the width is 180.
    const int width = std::max(textLeft + int(t.right) + 4 + kMargin, buttonsW + 2 * kMargin);
    // The row is at least as high as an icon, even without one: a text 13 high still gives 12 + 32
    // + 12 + 23 + 12 = 91.
    const int top = std::max<int>(kIcon, t.bottom);
    const int height = kMargin + top + kMargin + kButtonH + kMargin;
    // A little room: drawn glyphs stand at whole pixels, the measure adds advances.
    m_textRect = RECT{textLeft, kMargin, textLeft + t.right + 4, kMargin + t.bottom};
    SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);

    // The row of buttons is centred; in the box 180 wide it starts at 12.
    int x = (width - buttonsW) / 2;
    for (const Choice& choice : choices) {
        auto button = std::make_unique<CCtrlBtnMac>();
        button->SetOwnBkgnd(FALSE);
        button->Create(choice.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                       RECT{x, height - kMargin - kButtonH, x + kButtonW, height - kMargin}, this,
                       UINT(choice.id));
        x += kButtonW + kGap;
        m_buttons.push_back(std::move(button));
    }
    // MB_DEFBUTTON2 is 0x100, which gives index 1. An index past the end falls back to the first
    // button, as MB_DEFBUTTON3 does in a Yes/No box.
    const std::size_t defaultIndex = (m_type & MB_DEFMASK) >> 8;
    CCtrlBtnMac* first = m_buttons[defaultIndex < m_buttons.size() ? defaultIndex : 0].get();
    // Default and focus start on the same button, so Enter gives the default answer.
    SetDefID(first->GetDlgCtrlID());
    GotoDlgCtrl(first);

    // The seam sees the box once it stands and the modal loop runs.
    if (TheSeam())
        QTimer::singleShot(0, GetWidget(), [this] {
            // The timer is bound to the widget, so Qt drops the call if the widget is destroyed
            // first and this is not used afterwards.
            if (const int answer = TheSeam()(*this); answer > 0)
                EndDialog(answer);
        });
    return FALSE;  // the focus is set
}

BOOL CCtrlMsgBox::OnEraseBkgnd(HDC dc) {
    return CWnd::OnEraseBkgnd(dc);  // white
}

void CCtrlMsgBox::OnPaint() {
    CPaintDC dc(this);
    if (!dc)
        return;
    // Any icon value other than the three tested below shows the information icon.
    const UINT iconKind = m_type & MB_ICONMASK;
    if (iconKind) {
        const QStyle::StandardPixmap which =
            iconKind == MB_ICONHAND          ? QStyle::SP_MessageBoxCritical
            : iconKind == MB_ICONQUESTION    ? QStyle::SP_MessageBoxQuestion
            : iconKind == MB_ICONEXCLAMATION ? QStyle::SP_MessageBoxWarning
                                             : QStyle::SP_MessageBoxInformation;
        // At the screen's device pixel ratio, over the background.
        const QImage icon = QApplication::style()
                                ->standardIcon(which)
                                .pixmap(kIcon, kIcon)
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        RasterCopy how;
        how.kind = RasterCopy::Alpha;
        how.sourceAlpha = true;
        static_cast<DeviceContext*>(dc)->Draw(icon, icon.rect(),
                                              QRect(kMargin, kMargin, kIcon, kIcon), how);
    }
    // Keeps the erased background visible between the glyphs.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    // DrawText takes a rectangle it may change, so it gets a copy and m_textRect stays as
    // measured.
    RECT r = m_textRect;
    DrawText(dc, m_text.c_str(), int(m_text.size()), &r, DT_WORDBREAK | DT_NOPREFIX);
}

long CCtrlMsgBox::GetAccessibleRole(long element) {
    // CHILDID_SELF is the box; any other element is the message.
    return element == CHILDID_SELF ? ROLE_SYSTEM_DIALOG : ROLE_SYSTEM_STATICTEXT;
}

std::string CCtrlMsgBox::GetAccessibleName(long element) {
    return element == CHILDID_SELF ? CWnd::GetAccessibleName(element) : m_text;
}

long CCtrlMsgBox::GetAccessibleElementCount() {
    return 1;
}

RECT CCtrlMsgBox::GetAccessibleElementRect(long) {
    return m_textRect;
}

BOOL CCtrlMsgBox::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) != BN_CLICKED)
        return FALSE;
    // Must come before the button test: Escape sends IDCANCEL even in a box without a Cancel
    // button, and OnCancel decides what that means.
    if (id == IDCANCEL)
        return CDialog::OnCommand(wParam, lParam);  // Escape and the close box too
    if (!GetButton(id))
        return TRUE;  // Enter in a box without OK
    // Help is no answer: the owner, if it still has a window object, gets WM_HELP and the box
    // stays open.
    if (id == IDHELP) {
        if (CWnd* owner = CWnd::FromHandle(m_helpOwner))
            owner->SendMessage(WM_HELP, 0, 0);
        return TRUE;
    }
    EndDialog(id);
    return TRUE;
}

// Does not call the base, which would end the dialog with IDCANCEL even where that is no choice.
// With no answer available the box simply stays open.
void CCtrlMsgBox::OnCancel() {
    if (const int answer = CancelAnswer())
        EndDialog(answer);
}
