#pragma once
// Base of the project items and the two listener interfaces that carry
// change reports up the tree: album -> group -> project -> listeners.

#include <cstdint>

#include "platform/mfc/Object.h"

class CProjItem;

class IProjItemListener {
public:
    virtual void OnItemChanged(CProjItem* item) = 0;

protected:
    ~IProjItemListener() = default;
};

class IProjectListener {
public:
    virtual void OnProjectModified() = 0;

protected:
    ~IProjectListener() = default;
};

class CProjItem : public CObject {
    DECLARE_DYNAMIC(CProjItem)
public:
    CProjItem() = default;
    ~CProjItem() override = default;

    IProjItemListener* GetOwner() const { return m_pOwner; }
    void SetOwner(IProjItemListener* owner) { m_pOwner = owner; }
    // Reports this item to its owner, if any.
    void NotifyOwner() {
        if (m_pOwner != nullptr)
            m_pOwner->OnItemChanged(this);
    }
    // Unique among all items of the process, copies included, so an item
    // made later at the address of a deleted one is told apart from it.
    std::uint64_t GetSerial() const { return m_serial; }

protected:
    // A copy hangs nowhere until its new owner takes it.
    CProjItem(const CProjItem&) : CObject() {}
    CProjItem& operator=(const CProjItem&) { return *this; }

private:
    static std::uint64_t NextSerial();

    IProjItemListener* m_pOwner = nullptr;
    std::uint64_t m_serial = NextSerial();
};
