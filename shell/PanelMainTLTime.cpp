// The storyboard's time label.
#include "controls/CtrlLabel.h"
#include "controls/FontMgr.h"
#include "shell/PanelMainTL.h"

// The header only forward-declares CCtrlLabel, so the delete has to sit here, where the class is
// complete; deleting an incomplete type would not run its destructor.
void CPanelMainTL::LabelDeleter::operator()(CCtrlLabel* label) const {
    delete label;
}

void CPanelMainTL::CreateTimeLabel() {
    m_time.reset(new CCtrlLabel);
    m_time->Create("00:00:00.0", WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0}, this, 0xFFFF);
    m_time->SetTextFont(CFontMgr::Instance().GetFont(2, 8, false, false));
    m_time->SetTransparent(TRUE);
    // The view's ground is white whatever the desktop's colours.
    m_time->SetTextColor(RGB(0, 0, 0));
}

// Text set before the label has its widget is dropped, not kept for later; GetTimeLabel tests the
// same condition and then returns null.
void CPanelMainTL::SetTimeText(const std::string& text) {
    if (m_time && m_time->GetWidget())
        m_time->SetText(text);
}

CWnd* CPanelMainTL::GetTimeLabel() const {
    return m_time && m_time->GetWidget() ? m_time.get() : nullptr;
}

std::string CPanelMainTL::GetTimeText() const {
    const CWnd* label = GetTimeLabel();
    return label ? label->GetWindowText() : std::string();
}
