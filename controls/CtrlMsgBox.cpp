#include "controls/CtrlMsgBox.h"

#include <algorithm>

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QStyle>
#include <QApplication>
#include <QWidget>

#include "platform/gdi/TextLayout.h"

namespace {

CCtrlMsgBox::Seam& TheSeam() {
    static CCtrlMsgBox::Seam seam;
    return seam;
}

struct Choice {
    int id;
    const char* text;
};

std::vector<Choice> ButtonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
        case MB_ABORTRETRYIGNORE:
            return {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}};
        case MB_YESNOCANCEL:
            return {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
        case MB_YESNO:
            return {{IDYES, "Yes"}, {IDNO, "No"}};
        case MB_RETRYCANCEL:
            return {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}};
        case MB_CANCELTRYCONTINUE:
            return {{IDCANCEL, "Cancel"}, {IDTRYAGAIN, "Try Again"}, {IDCONTINUE, "Continue"}};
        default:
            return {{IDOK, "OK"}};
    }
}

constexpr int kMargin = 12, kIcon = 32, kButtonW = 75, kButtonH = 23, kGap = 6, kMaxText = 400;

}  // namespace

CCtrlMsgBox::CCtrlMsgBox() {
    m_background = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}

CCtrlMsgBox::~CCtrlMsgBox() {
    m_buttons.clear();
    DestroyWindow();
}

void CCtrlMsgBox::SetTestSeam(Seam seam) {
    TheSeam() = std::move(seam);
}

CCtrlBtnMac* CCtrlMsgBox::GetButton(int id) const {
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
    const std::string title = QGuiApplication::applicationDisplayName().toStdString();
    CCtrlMsgBox box;
    return box.Show(nullptr, text, title.c_str(), type);
}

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
    m_text = text ? text : "";
    m_type = type;
    m_owner = owner;
    std::vector<Choice> choices = ButtonsOf(type);
    if (type & MB_HELP)
        choices.push_back({IDHELP, "Help"});

    // Measure the text on one line up to the widest, then wrapped.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetFont());
    RECT t{0, 0, kMaxText, 0};
    DrawText(dc, m_text.c_str(), int(m_text.size()), &t, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteDC(dc);
    const bool icon = (type & MB_ICONMASK) != 0;
    const int textLeft = kMargin + (icon ? kIcon + kMargin : 0);
    const int buttonsW = int(choices.size()) * kButtonW + int(choices.size() - 1) * kGap;
    const int width = std::max(textLeft + int(t.right) + 4 + kMargin, buttonsW + 2 * kMargin);
    const int top = std::max<int>(kIcon, t.bottom);
    const int height = kMargin + top + kMargin + kButtonH + kMargin;
    // A little room: drawn glyphs stand at whole pixels, the measure adds advances.
    m_textRect = RECT{textLeft, kMargin, textLeft + t.right + 4, kMargin + t.bottom};

    if (!Create(caption ? caption : "", 0, RECT{0, 0, width, height}, nullptr, 0))
        return 0;
    GetWidget()->setWindowModality(Qt::ApplicationModal);
    int x = (width - buttonsW) / 2;
    const int defaultIndex = int((type & MB_DEFMASK) >> 8);
    for (std::size_t i = 0; i < choices.size(); ++i) {
        auto button = std::make_unique<CCtrlBtnMac>();
        button->SetOwnBkgnd(FALSE);
        button->Create(choices[i].text, WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                       RECT{x, height - kMargin - kButtonH, x + kButtonW, height - kMargin}, this,
                       UINT(choices[i].id));
        x += kButtonW + kGap;
        m_buttons.push_back(std::move(button));
    }
    GetWidget()->show();
    const int focus = defaultIndex < int(m_buttons.size()) ? defaultIndex : 0;
    m_buttons[focus]->SetFocus();

    if (const Seam& seam = TheSeam())
        if (const int answer = seam(*this); answer > 0)
            return answer;
    return RunModalLoop();
}

BOOL CCtrlMsgBox::OnEraseBkgnd(HDC dc) {
    return CWnd::OnEraseBkgnd(dc);  // white
}

void CCtrlMsgBox::OnPaint() {
    CPaintDC dc(this);
    if (!dc)
        return;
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
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, 0x000000);
    RECT r = m_textRect;
    DrawText(dc, m_text.c_str(), int(m_text.size()), &r, DT_WORDBREAK | DT_NOPREFIX);
}

BOOL CCtrlMsgBox::OnCommand(WPARAM wParam, LPARAM) {
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) != BN_CLICKED || !GetButton(id))
        return FALSE;
    if (id == IDHELP) {
        if (CWnd* owner = CWnd::FromHandle(m_owner))
            owner->SendMessage(WM_HELP, 0, 0);
        return TRUE;
    }
    EndModalLoop(id);
    return TRUE;
}

BOOL CCtrlMsgBox::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
        if (const int answer = CancelAnswer())
            EndModalLoop(answer);
        return TRUE;
    }
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        if (CWnd* focus = GetFocus(); focus && GetButton(int(focus->GetDlgCtrlID())))
            SendMessage(WM_COMMAND, MAKEWPARAM(focus->GetDlgCtrlID(), BN_CLICKED),
                        reinterpret_cast<LPARAM>(focus->GetSafeHwnd()));
        return TRUE;
    }
    return FALSE;
}

void CCtrlMsgBox::OnClose() {
    if (const int answer = CancelAnswer())
        EndModalLoop(answer);
}
