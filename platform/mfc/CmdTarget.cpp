/*
 * Looks command ids up in static tables, derived class first, and runs the first handler that
 * matches. A state query takes the same walk, but its handler may pass the query on. DoUpdate
 * joins the two: it asks for the state and, when no one answers, probes for a command handler to
 * choose between enabled and greyed.
 */
#include "platform/mfc/CmdTarget.h"

void CCmdUI::Enable(BOOL on) {
    m_bEnabled = on;
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check) {
    m_nCheck = check;
}

void CCmdUI::SetText(const char* text) {
    m_strText = text ? text : "";
    m_bTextSet = TRUE;
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler) {
    if (m_nID == 0 || target == nullptr)
        return TRUE;
    // A handler may call Enable and still pass the query on, which can end in FALSE. This flag
    // then keeps its choice from being overwritten below.
    m_bEnableChanged = FALSE;
    BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this);
    // A command someone carries out stays enabled even without a state
    // handler; one no one takes is greyed, so a menu never offers a dead item.
    if (!handled && disableIfNoHandler && !m_bEnableChanged) {
        CCmdTarget::CmdHandlerInfo info;
        Enable(target->OnCmdMsg(m_nID, CN_COMMAND, &info) ? TRUE : FALSE);
    }
    return handled;
}

const CCmdTarget::CmdMap* CCmdTarget::GetCommandMap() const {
    return GetThisCommandMap();
}

const CCmdTarget::CmdMap* CCmdTarget::GetThisCommandMap() {
    // The null call ends the entry loop and the null base ends the chain of maps.
    static const CmdEntry entries[] = {{0, 0, 0, nullptr}};
    static const CmdMap map{nullptr, entries};
    return &map;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, void* extra) {
    for (const CmdMap* map = GetCommandMap(); map != nullptr;
         map = map->base ? map->base() : nullptr) {
        for (const CmdEntry* e = map->entries; e->call != nullptr; ++e) {
            if (e->code != code || id < e->first || id > e->last)
                continue;
            // A command with extra asks only whether a handler exists.
            if (code == CN_COMMAND) {
                if (extra != nullptr) {
                    static_cast<CmdHandlerInfo*>(extra)->target = this;
                    return TRUE;
                }
                e->call(this, id, nullptr);
                return TRUE;
            }
            auto* ui = static_cast<CCmdUI*>(extra);
            // Cleared before each handler, so one that wants the search to go on must set it every
            // time.
            if (ui != nullptr)
                ui->m_bContinueRouting = FALSE;
            e->call(this, id, ui);
            if (ui != nullptr && ui->m_bContinueRouting)
                continue;
            return TRUE;
        }
    }
    return FALSE;
}
