#pragma once

// Base of the document's undo store: whole-document snapshots in memory
// files. The undo list's head is the state the document has now; the redo
// list holds what was undone, most recently undone first.

#include <deque>
#include <memory>

class CArchive;
class CMemFile;

class CExtUndo {
public:
    // limit: how many snapshots may stay behind the head; growthStep:
    // growth in bytes of each snapshot file.
    CExtUndo(int limit, int growthStep);
    virtual ~CExtUndo();

    // Writes or reads the whole document; snapshot archives have no document.
    virtual void Serialize(CArchive& archive) = 0;
    // Empties the document.
    virtual void DeleteContents() = 0;

    // Records the document as the newest snapshot, unless suspended; empties
    // the redo list.
    void PushSnapshot();
    void ClearRedo();
    void ClearAll();
    void StoreSnapshot(CMemFile& file);
    void RestoreSnapshot(CMemFile& file);

    // One step back or forward; false when there is none. An exception of
    // the restore reaches the caller with the lists as they were then.
    bool Undo();
    bool Redo();
    bool CanUndo() const { return m_undo.size() > 1; }
    bool CanRedo() const { return !m_redo.empty(); }

    void SuspendSnapshots() { ++m_suspendCount; }
    void ResumeSnapshots() {
        if (m_suspendCount > 0)
            --m_suspendCount;
    }

    size_t GetUndoCount() const { return m_undo.size(); }
    size_t GetRedoCount() const { return m_redo.size(); }
    const CMemFile* GetUndoSnapshot(size_t i) const { return m_undo.at(i).get(); }

protected:
    std::deque<std::unique_ptr<CMemFile>> m_undo;  // newest first
    std::deque<std::unique_ptr<CMemFile>> m_redo;
    int m_growthStep;
    int m_limit;
    int m_suspendCount = 0;
};
