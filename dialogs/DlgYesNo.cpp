/*
 * Shows a question or a notice unless a stored setting already answers it. Ask reads that setting,
 * keeps the texts in members and runs the dialog; OnCreate and OnInitDialog then build and size
 * the window from those members. OnOK and OnCancel copy the check box into m_checked before the
 * dialog ends, and Ask uses it afterwards to store the answer. A caller has to take both IDOK and
 * IDYES as a yes: the first comes from the setting, the second from the button.
 */
#include "dialogs/DlgYesNo.h"

#include <QApplication>
#include <QImage>
#include <QStyle>

#include <algorithm>

#include "controls/CtrlLabel.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/ui/SysColor.h"
#include "resources/ResourceLibrary.h"
#include "services/Settings.h"

namespace {

constexpr UINT kEmptyFrame = 103;
constexpr UINT kTextCaption = 10180, kTextCheck = 10333, kTextYes = 10271, kTextOk = 10217,
               kTextNo = 10213;
constexpr int kIconSize = 32;
// The key's setting: ask (the default), silenced with yes, silenced with no.
constexpr int kAsk = 1, kSilencedYes = 0, kSilencedNo = 2;

std::string Text(UINT id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

}  // namespace

CDlgYesNo::CDlgYesNo(CWnd* parent)
    : CDialog(kEmptyFrame, parent),
      m_caption(Text(kTextCaption)),
      m_label(std::make_unique<CCtrlLabel>()) {
    // The window colour: white in the classic scheme, and dark in a dark desktop.
    m_background = GetSysColorBrush(COLOR_WINDOW);
}

CWnd& CDlgYesNo::GetLabel() {
    return *m_label;
}

CDlgYesNo::~CDlgYesNo() = default;

int CDlgYesNo::Ask(const char* key, const char* text, const char* checkText, const char* caption,
                   BOOL yesNo) {
    m_key = key ? key : "";
    // Without a key the setting is neither read nor written, so the dialog is shown on each call.
    if (!m_key.empty()) {
        // A stored value other than 0 and 2 leads to the question.
        const int stored = GetSettingInt(m_key.c_str(), kAsk);
        if (stored == kSilencedYes)
            return IDOK;
        if (stored == kSilencedNo)
            return IDCANCEL;
    }
    m_text = text ? text : "";
    m_checkText = checkText ? checkText : Text(kTextCheck);
    m_caption = caption ? caption : Text(kTextCaption);
    m_yesNo = yesNo;
    // The object can be asked again, so a tick from the run before must not count.
    m_checked = FALSE;
    // DoModal can also return a failure value. The test on the result below keeps such a value
    // from being stored as an answer.
    const int result = static_cast<int>(DoModal());
    // The box silences the question with the answer given: a ticked no
    // stays a no.
    if (!m_key.empty() && m_checked && (result == IDYES || result == IDCANCEL))
        WriteSettingInt(m_key.c_str(), result == IDYES ? kSilencedYes : kSilencedNo);
    return result;
}

int CDlgYesNo::OnCreate() {
    if (CDialog::OnCreate() == -1)
        return -1;
    const HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    const RECT none{0, 0, 0, 0};
    // The first button carries IDOK in both forms, so that pressing it reaches OnOK, which turns
    // it into IDYES.
    m_first.Create(Text(m_yesNo ? kTextYes : kTextOk).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                   none, this, IDOK);
    m_second.Create(Text(kTextNo).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, none, this,
                    IDCANCEL);
    // One line, as measured: a wrapped last word would fall below the label.
    m_label->Create(m_text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, none, this, 0xFFFF);
    m_label->SetTextFont(font);
    m_label->SetBkColor(GetSysColor(COLOR_WINDOW)).SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    // The text is measured in the font set above, so the font must come first.
    m_label->SizeToText();
    m_check.Create(m_checkText.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, none,
                   this, kCheckId);
    m_check.SetFont(font);
    // The box stands on the background of a new DC, which is white: on a
    // dark desktop it takes its face colour instead, so its text reads.
    m_check.SetOwnBkgnd(GetSysColor(COLOR_WINDOW) != RGB(255, 255, 255));
    m_first.SetFont(font);
    m_second.SetFont(font);
    return 0;
}

BOOL CDlgYesNo::OnInitDialog() {
    CDialog::OnInitDialog();
    SIZE label = m_label->CalcTextSize();
    // The check box takes this width too, and the two buttons need 180 pixels side by side, so a
    // short text must not make the dialog narrower.
    label.cx = std::max<LONG>(label.cx, 200);
    const int iw = kIconSize, ih = kIconSize;
    // A label of 200 x 16 gives a width of 32 + 200 + 10 + 40 = 282 and a height of 32 + 74 + 40 +
    // 30 = 176. The 40 is the margin of 20 on both sides that r takes off again below.
    SetWindowPos(nullptr, 0, 0, iw + label.cx + 10 + 40, std::max<int>(ih, label.cy) + 74 + 40 + 30,
                 SWP_NOMOVE | SWP_NOZORDER);
    RECT client;
    GetClientRect(&client);
    const RECT r{client.left + 20, client.top + 20, client.right - 20, client.bottom - 20};
    m_iconRect = RECT{r.left, r.top, r.left + iw, r.top + ih};
    const int labelLeft = r.left + iw + 10;
    m_label->MoveWindow(labelLeft, r.top, label.cx, label.cy);
    m_check.MoveWindow(labelLeft, r.top + label.cy + 20, label.cx, 20);
    m_second.MoveWindow(r.right - 80, r.bottom - 24, 80, 24);
    if (m_yesNo) {
        m_first.MoveWindow(r.right - 180, r.bottom - 24, 80, 24);
    } else {
        // The notice form hides the second button and lets the first take its place at the right
        // edge.
        m_second.ShowWindow(SW_HIDE);
        m_first.MoveWindow(r.right - 80, r.bottom - 24, 80, 24);
    }
    SetWindowText(m_caption.c_str());
    SetDefID(IDOK);
    GotoDlgCtrl(&m_first);
    // FALSE keeps the focus on the first button.
    return FALSE;
}

void CDlgYesNo::OnOK() {
    // The box is read while its window still exists. EndDialog is called directly, because the
    // base class would end the dialog with IDOK.
    m_checked = m_check.GetCheck() == 1;
    EndDialog(IDYES);
}

void CDlgYesNo::OnCancel() {
    m_checked = m_check.GetCheck() == 1;
    // The tick is kept for a refusal as well, which lets Ask store the silenced no.
    EndDialog(IDCANCEL);
}

HBRUSH CDlgYesNo::OnCtlColor(HDC, CWnd*, UINT) {
    return GetSysColorBrush(COLOR_WINDOW);
}

void CDlgYesNo::OnPaint() {
    CPaintDC dc(this);
    if (!dc)
        return;
    // The image's own rectangle is the source below and the 32-pixel cell the target, so the
    // pixmap need not come out at exactly 32 x 32.
    const QImage icon = QApplication::style()
                            ->standardIcon(m_yesNo ? QStyle::SP_MessageBoxQuestion
                                                   : QStyle::SP_MessageBoxInformation)
                            .pixmap(kIconSize, kIconSize)
                            .toImage()
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    RasterCopy how;
    how.kind = RasterCopy::Alpha;
    how.sourceAlpha = true;
    static_cast<DeviceContext*>(dc)->Draw(
        icon, icon.rect(), QRect(m_iconRect.left, m_iconRect.top, kIconSize, kIconSize), how);
}
