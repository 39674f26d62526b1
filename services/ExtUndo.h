#pragma once

// Base of the document's undo store: whole-document snapshots in memory
// files, newest first.

#include <deque>
#include <memory>

class CArchive;
class CMemFile;

class CExtUndo {
public:
    // limit: when the undo list holds more than this, a new snapshot first
    // drops the oldest; growthStep: growth in bytes of each snapshot file.
    CExtUndo(int limit, int growthStep);
    virtual ~CExtUndo();

    // Writes or reads the whole document.
    virtual void Serialize(CArchive& archive) = 0;
    // Empties the document.
    virtual void DeleteContents() = 0;

    // Records the document as the newest snapshot, unless suspended; empties
    // the redo list.
    void RecordSnapshot();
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
