// The album page's title label; apart from the page's commands, whose model
// headers name the text alignments the static control's styles also name.
#include "controls/FontMgr.h"
#include "platform/ui/Static.h"
#include "shell/PanelMainOps.h"

namespace pixvane::shell {

std::unique_ptr<CWnd> CreateTitleLabel(CWnd* parent, const RECT& rect) {
    auto label = std::make_unique<CStatic>();
    if (!label->Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP | SS_CENTERIMAGE, rect, parent))
        return nullptr;
    label->SetFont(CFontMgr::Instance().GetFont(2, 8, false, false), FALSE);
    return label;
}

}  // namespace pixvane::shell
