#pragma once

// The class library's object model: run-time classes, dynamic creation by
// name and schema, IsKindOf, and the virtual Serialize that archives call.
//
// Declaring a serialisable class takes one line in its header and one in
// its source:
//
//     class CAlbum : public CProjItem {
//         DECLARE_SERIAL(CAlbum)
//     public:
//         CAlbum();                        // dynamic creation needs a default constructor
//         void Serialize(CArchive& ar) override;
//     };
//
//     IMPLEMENT_SERIAL(CAlbum, CProjItem, 0)   // in Album.cpp: base class, schema
//
// (the source includes "platform/mfc/Archive.h", which IMPLEMENT_SERIAL needs).
//
// The DECLARE_ macros leave the access at public.
// DECLARE_DYNAMIC / IMPLEMENT_DYNAMIC give run-time class information only
// (IsKindOf, no creation), DECLARE_DYNCREATE / IMPLEMENT_DYNCREATE add
// creation without being storable by name. RUNTIME_CLASS(CAlbum) is the
// class's CRuntimeClass.
//
// Registration and static libraries. ReadObject finds a class by the name
// written in the stream, through the registry below. IMPLEMENT_SERIAL
// registers its class from a static initialiser, but the linker only pulls
// an object file out of a static library when something references it, so a
// class that is only ever created by name could silently be missing. Each
// library that defines serialisable classes therefore also has one explicit
// function, for example
//
//     // core/model/ModelClasses.h
//     void RegisterModelClasses();
//     // core/model/ModelClasses.cpp
//     void RegisterModelClasses() {
//         AfxRegisterClass(RUNTIME_CLASS(CAlbum));
//         AfxRegisterClass(RUNTIME_CLASS(CSlide));
//         ...
//     }
//
// which names every class (and so links it in). The program calls these at
// start-up before any archive is read; tests call them in their set-up.
// Registering a class twice is harmless.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/Types.h"

class CObject;
class CArchive;

struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;                // sizeof the class, 0 when not given
    UINT m_wSchema;                   // 0xFFFF: not serialisable
    CObject* (*m_pfnCreateObject)();  // null: not dynamically creatable
    const CRuntimeClass* m_pBaseClass;

    // A new object of this class, or null when the class cannot be created.
    CObject* CreateObject() const;
    bool IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
    bool IsSerializable() const { return m_wSchema != 0xFFFF; }

    // The registered class with exactly this name (case counts), or null.
    static const CRuntimeClass* FromName(std::string_view className);
    // A new object of the registered class with this name, or null.
    static CObject* CreateObject(std::string_view className);
};

// Adds a class to the registry by its name. True when the class is (now)
// registered; false when another class already holds the name, which is
// left in place.
bool AfxRegisterClass(const CRuntimeClass* pClass);
// Every registered class, sorted by name.
std::vector<const CRuntimeClass*> AfxGetRegisteredClasses();

class CObject {
public:
    static const CRuntimeClass classCObject;

    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    // Writes or reads the object's body; the base class stores nothing.
    virtual void Serialize(CArchive& ar);

    bool IsKindOf(const CRuntimeClass* pClass) const;
    bool IsSerializable() const { return GetRuntimeClass()->IsSerializable(); }

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// The object as the given class when it is one, else null.
#define DYNAMIC_DOWNCAST(class_name, object) \
    (::PxvnDowncast<class_name>(object, RUNTIME_CLASS(class_name)))

template <class T, class O>
T* PxvnDowncast(O* object, const CRuntimeClass* pClass) {
    return object != nullptr && object->IsKindOf(pClass) ? static_cast<T*>(object) : nullptr;
}

#define DECLARE_DYNAMIC(class_name)               \
public:                                           \
    static const CRuntimeClass class##class_name; \
    const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
public:                               \
    static CObject* CreateObject();

#define DECLARE_SERIAL(class_name)                                        \
    DECLARE_DYNCREATE(class_name)                                         \
public:                                                                   \
    /* reads an object that must be a class_name (or derived); null ok */ \
    friend CArchive& operator>>(CArchive& ar, class_name*& pOb);

#define PXVN_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, pfnNew) \
    const CRuntimeClass class_name::class##class_name = {                        \
        #class_name, static_cast<int>(sizeof(class_name)), schema, pfnNew,       \
        RUNTIME_CLASS(base_class_name)};                                         \
    const CRuntimeClass* class_name::GetRuntimeClass() const {                   \
        return RUNTIME_CLASS(class_name);                                        \
    }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    PXVN_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name) \
    CObject* class_name::CreateObject() {                \
        return new class_name;                           \
    }                                                    \
    PXVN_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, &class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, schema)                                   \
    CObject* class_name::CreateObject() {                                                       \
        return new class_name;                                                                  \
    }                                                                                           \
    PXVN_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, &class_name::CreateObject) \
    CArchive& operator>>(CArchive& ar, class_name*& pOb) {                                      \
        pOb = static_cast<class_name*>(ar.ReadObject(RUNTIME_CLASS(class_name)));               \
        return ar;                                                                              \
    }                                                                                           \
    [[maybe_unused]] static const bool pxvnRegistered_##class_name =                            \
        ::AfxRegisterClass(RUNTIME_CLASS(class_name));

// A serialisable class that cannot be created itself (an abstract base such
// as a media item base class): it is registered and can be requested by
// ReadObject, but a stream that names it directly is rejected.
#define DECLARE_SERIAL_ABSTRACT(class_name) \
    DECLARE_DYNAMIC(class_name)             \
public:                                     \
    friend CArchive& operator>>(CArchive& ar, class_name*& pOb);

#define IMPLEMENT_SERIAL_ABSTRACT(class_name, base_class_name, schema)            \
    PXVN_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, nullptr)     \
    CArchive& operator>>(CArchive& ar, class_name*& pOb) {                        \
        pOb = static_cast<class_name*>(ar.ReadObject(RUNTIME_CLASS(class_name))); \
        return ar;                                                                \
    }                                                                             \
    [[maybe_unused]] static const bool pxvnRegistered_##class_name =              \
        ::AfxRegisterClass(RUNTIME_CLASS(class_name));
