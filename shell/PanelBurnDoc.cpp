// The burn page's ways into the project and the document, in a file of their
// own: the model's caption styles share names with the static control's.
#include "core/model/MainDoc.h"
#include "core/model/Project.h"
#include "services/AppContext.h"
#include "shell/PanelBurn.h"

CBurnInfo* CurrentBurnInfo() {
    CProject* project = GetAppContext()->GetProject();
    return project != nullptr ? &project->GetBurnInfo() : nullptr;
}

void UpdateAllViewsOfMainDoc(LPARAM hint, CObject* sender) {
    if (CMainDoc* doc = GetAppContext()->GetDocument())
        doc->UpdateAllViews(nullptr, hint, sender);
}
