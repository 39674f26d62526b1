#pragma once
// Base of the project items and the two listener interfaces that carry
// change reports up the tree: album -> group -> project -> listeners.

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

protected:
    // A copy hangs nowhere until its new owner takes it.
    CProjItem(const CProjItem&) : CObject() {}
    CProjItem& operator=(const CProjItem&) { return *this; }

private:
    IProjItemListener* m_pOwner = nullptr;
};
