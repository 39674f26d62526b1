/*
 * Keeps undo and redo as whole-document snapshots that move between two lists. A push serializes
 * the document into a new file at the undo head; a step back or forward moves one file across and
 * loads the new head into the document. The starting state must be pushed too, since an undo needs
 * a second snapshot behind the head.
 */
#include "services/ExtUndo.h"

#include "platform/mfc/Archive.h"
#include "platform/mfc/MemFile.h"

CExtUndo::CExtUndo(int limit, int growthStep) : m_growthStep(growthStep), m_limit(limit) {}

CExtUndo::~CExtUndo() = default;

void CExtUndo::PushSnapshot() {
    if (m_suspendCount > 0)
        return;
    auto file = std::make_unique<CMemFile>(static_cast<UINT>(m_growthStep));
    // Written before either list changes, so an exception from Serialize leaves both as they were.
    StoreSnapshot(*file);
    // Checked before the push: with a limit of 10, a list of 11 drops its oldest, then grows back
    // to 11, the head and ten steps behind it.
    if (static_cast<int>(m_undo.size()) > m_limit)
        m_undo.pop_back();
    m_undo.push_front(std::move(file));
    ClearRedo();
}

void CExtUndo::ClearRedo() {
    m_redo.clear();
}

void CExtUndo::ClearAll() {
    m_undo.clear();
    ClearRedo();
}

void CExtUndo::StoreSnapshot(CMemFile& file) {
    file.SeekToBegin();
    CArchive ar(&file, CArchive::store, 4096);
    Serialize(ar);
    ar.Close();
}

void CExtUndo::RestoreSnapshot(CMemFile& file) {
    DeleteContents();
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load, 4096);
    Serialize(ar);
    ar.Close();
}

bool CExtUndo::Undo() {
    if (!CanUndo())
        return false;
    m_redo.push_front(std::move(m_undo.front()));
    m_undo.pop_front();
    RestoreSnapshot(*m_undo.front());
    return true;
}

bool CExtUndo::Redo() {
    if (!CanRedo())
        return false;
    std::unique_ptr<CMemFile> file = std::move(m_redo.front());
    m_redo.pop_front();
    if (static_cast<int>(m_undo.size()) > m_limit)
        m_undo.pop_back();
    m_undo.push_front(std::move(file));
    RestoreSnapshot(*m_undo.front());
    return true;
}
