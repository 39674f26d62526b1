#pragma once
// Helpers for building and reading project bodies in tests.

#include <functional>
#include <string>
#include <vector>

#include "services/AppContext.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/Document.h"
#include "platform/mfc/MemFile.h"

namespace pixvane::test {

using Bytes = std::vector<BYTE>;

// A document that only tells the body version, for reading lone bodies.
class VersionDoc : public CDocument, public IVersionedDocument {
public:
    explicit VersionDoc(double v) : m_v(v) {}
    double GetFileVersion() const override { return m_v; }

private:
    double m_v;
};

inline Bytes Build(const std::function<void(CArchive&)>& write) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        write(ar);
        ar.Close();
    }
    return file.Detach();
}

inline Bytes Store(CObject& object) {
    return Build([&](CArchive& ar) { object.Serialize(ar); });
}

// Reads bytes with body version v (19 without a document when v is 0 here
// means "no document"); the whole input must be consumed.
inline void ReadBody(const Bytes& bytes, double v, const std::function<void(CArchive&)>& read,
                     bool expectAllRead = true) {
    CMemFile file(bytes.data(), bytes.size());
    VersionDoc doc(v);
    CArchive ar(&file, CArchive::load);
    ar.m_pDocument = &doc;
    read(ar);
    if (expectAllRead && ar.GetRemaining() != 0)
        throw std::runtime_error("body not fully read: " + std::to_string(ar.GetRemaining()) +
                                 " bytes left");
}

// The new-class tag of an object, as the archive writes it the first time.
inline void WriteNewClassTag(CArchive& ar, const std::string& name) {
    ar << static_cast<WORD>(0xFFFF) << static_cast<WORD>(0) << static_cast<WORD>(name.size());
    ar.Write(name.data(), name.size());
}

}  // namespace pixvane::test
