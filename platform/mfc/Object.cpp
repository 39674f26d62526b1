/*
 * Implements run-time class information: a walk along base-class links answers kinship questions,
 * and a registry maps names to classes so that objects can be created by name. One mutex guards
 * the registry, and entries are added but not removed.
 */
#include "platform/mfc/Object.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/mfc/Document.h"

namespace {

// Function-local so that registration from other static initialisers finds
// the registry built, whatever order the objects were linked in.
struct Registry {
    std::mutex mutex;
    // The transparent comparison lets FromName search with a string_view without building a
    // string.
    std::map<std::string, const CRuntimeClass*, std::less<>> byName;
};

Registry& GetRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

// The null base pointer ends the walk in IsDerivedFrom.
const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF,
                                             nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const {
    return &classCObject;
}

void CObject::Serialize(CArchive&) {}

bool CObject::IsKindOf(const CRuntimeClass* pClass) const {
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}

CObject* CRuntimeClass::CreateObject() const {
    return m_pfnCreateObject != nullptr ? m_pfnCreateObject() : nullptr;
}

// Compares descriptor addresses, not names, and starts at this class, so a class counts as derived
// from itself.
bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
    if (pBaseClass == nullptr)
        return false;
    for (const CRuntimeClass* p = this; p != nullptr; p = p->m_pBaseClass) {
        if (p == pBaseClass)
            return true;
    }
    return false;
}

const CRuntimeClass* CRuntimeClass::FromName(std::string_view className) {
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.byName.find(className);
    return it != registry.byName.end() ? it->second : nullptr;
}

// FromName has released the registry lock by the time the object is created, so a constructor may
// use the registry itself.
CObject* CRuntimeClass::CreateObject(std::string_view className) {
    const CRuntimeClass* pClass = FromName(className);
    return pClass != nullptr ? pClass->CreateObject() : nullptr;
}

bool AfxRegisterClass(const CRuntimeClass* pClass) {
    if (pClass == nullptr || pClass->m_lpszClassName == nullptr)
        return false;
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    // emplace leaves an existing entry alone, so registering the same descriptor again gives true
    // and a different one under that name gives false.
    auto [it, inserted] = registry.byName.emplace(pClass->m_lpszClassName, pClass);
    return inserted || it->second == pClass;
}

std::vector<const CRuntimeClass*> AfxGetRegisteredClasses() {
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    std::vector<const CRuntimeClass*> classes;
    classes.reserve(registry.byName.size());
    for (const auto& [name, pClass] : registry.byName)
        classes.push_back(pClass);
    return classes;
}
