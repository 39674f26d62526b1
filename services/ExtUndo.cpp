#include "services/ExtUndo.h"

#include "platform/mfc/Archive.h"
#include "platform/mfc/MemFile.h"

CExtUndo::CExtUndo(int limit, int growthStep) : m_growthStep(growthStep), m_limit(limit) {}

CExtUndo::~CExtUndo() = default;

void CExtUndo::RecordSnapshot() {
    if (m_suspendCount > 0)
        return;
    auto file = std::make_unique<CMemFile>(static_cast<UINT>(m_growthStep));
    {
        // No document: snapshots are written as the current body version.
        CArchive ar(file.get(), CArchive::store);
        Serialize(ar);
        ar.Close();
    }
    if (static_cast<int>(m_undo.size()) > m_limit)
        m_undo.pop_back();
    m_undo.push_front(std::move(file));
    m_redo.clear();
}
