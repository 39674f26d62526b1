/*
 * Keeps a bounded table of panel windows, each with a routed flag, in one context created on first
 * use, and looks up an archive's file version. Slots out of range are ignored when set and read as
 * null or FALSE.
 */
#include "core/services/AppContext.h"

#include "platform/mfc/Archive.h"
#include "platform/mfc/Document.h"

void CAppContext::SetPanel(unsigned slot, CWnd* window, BOOL routed) {
    if (slot >= PANEL_COUNT)
        return;
    m_panels[slot] = window;
    m_routed[slot] = routed;
}

CWnd* CAppContext::GetPanel(unsigned slot) const {
    return slot < PANEL_COUNT ? m_panels[slot] : nullptr;
}

BOOL CAppContext::IsPanelRouted(unsigned slot) const {
    return slot < PANEL_COUNT ? m_routed[slot] : FALSE;
}

CAppContext* GetAppContext() {
    static CAppContext* context = new CAppContext();
    return context;
}

double GetArchiveVersion(CArchive& archive) {
    // A null document, or one without this interface, falls through to the current version.
    if (auto* doc = dynamic_cast<IVersionedDocument*>(archive.m_pDocument))
        return doc->GetFileVersion();
    return kCurrentBodyVersion;
}
