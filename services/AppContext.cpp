/*
 * Stores the panel slots of the application context and builds the effect manager on demand.
 * RegisterEffectMgr has to supply the two functions before GetEffectMgr can return a manager; the
 * holder then keeps it until the process ends.
 */
#include "services/AppContext.h"

#include <atomic>
#include <mutex>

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

namespace {

std::atomic<CAppContext::EffectMgrMaker> g_makeEffectMgr{nullptr};
std::atomic<CAppContext::EffectMgrEnder> g_endEffectMgr{nullptr};

// Ends the manager when the process ends.
struct EffectMgrHolder {
    std::mutex mutex;
    CEffectMgr* manager = nullptr;
    CAppContext::EffectMgrEnder end = nullptr;
    ~EffectMgrHolder() {
        if (manager != nullptr && end != nullptr)
            end(manager);
    }
};

}  // namespace

void CAppContext::RegisterEffectMgr(EffectMgrMaker make, EffectMgrEnder end) {
    g_makeEffectMgr.store(make);
    g_endEffectMgr.store(end);
}

CEffectMgr* CAppContext::GetEffectMgr() {
    static EffectMgrHolder holder;
    std::lock_guard<std::mutex> lock(holder.mutex);
    if (holder.manager == nullptr) {
        EffectMgrMaker make = g_makeEffectMgr.load();
        // Nothing is stored on this path, so a call made after registration can still succeed.
        if (make == nullptr)
            return nullptr;
        holder.end = g_endEffectMgr.load();
        // Runs with the mutex held, so the maker must not call GetEffectMgr itself: std::mutex is
        // not recursive. A null result is tried again on the next call.
        holder.manager = make();
    }
    return holder.manager;
}

CAppContext* GetAppContext() {
    static CAppContext* context = new CAppContext();
    return context;
}

double GetArchiveVersion(CArchive& archive) {
    // The cast gives null for a missing document and for one that is not an IVersionedDocument;
    // both count as the current version.
    if (auto* doc = dynamic_cast<IVersionedDocument*>(archive.m_pDocument))
        return doc->GetFileVersion();
    return kCurrentBodyVersion;
}
