#pragma once
// Helpers shared by the model's body serialisers.

#include <functional>
#include <string>

#include "platform/win/AsciiCase.h"
#include "platform/win/Types.h"

class CArchive;

namespace pixvane::model {

constexpr double kMaxBodyVersion = 19.0;

// The body version of the archive; a loading archive with version 0 or above
// 19 raises the bad-schema archive exception naming what was being read.
double CheckBodyVersion(CArchive& ar, const char* what);

// An int32 element count read from the body; negative counts and counts whose
// elements could not fit in what remains (minElementSize bytes each) raise the
// archive's exception, so no count from a file sizes an allocation unchecked.
int ReadElementCount(CArchive& ar, unsigned minElementSize, const char* what);

// Raises the archive exception with the given cause and reason.
[[noreturn]] void ThrowArchive(CArchive& ar, int cause, const std::string& reason);

// Case-insensitive comparison of two texts (ASCII letters fold; other bytes
// compare as they are).
using pixvane::ascii::EqualsNoCase;

// The first of the resource text's numbered names (format with one number,
// counting from first) that no name in taken has, compared without case;
// empty after 1000 tries.
std::string MakeDefaultName(unsigned textId, int first,
                            const std::function<bool(const std::string&)>& taken);

}  // namespace pixvane::model

namespace pixvane::model {

// The pseudo-random generator of the Windows C library (state * 214013 +
// 2531011, result bits 16..30), one state per thread starting as if seeded
// with 1, so random choices come out as they did there.
void SeedRandom(unsigned seed);
int NextRandom();

}  // namespace pixvane::model

class CObject;
struct CRuntimeClass;

namespace pixvane::model {

// Objects read from a body stay alive until the outermost scope on this
// thread ends: the archive hands out earlier objects again when the stream
// refers back to them, so an object must not be freed while its archive is
// still reading. Serialisers copy what they keep. A stream that refers back
// to an object where a new one belongs is refused (badIndex), so no object
// ends up with two owners. Callers that read several top-level objects
// from one archive hold one scope around all of them.
class ObjectReadScope {
public:
    ObjectReadScope();
    ~ObjectReadScope();
    ObjectReadScope(const ObjectReadScope&) = delete;
    ObjectReadScope& operator=(const ObjectReadScope&) = delete;

    // Null, or a new object of the class, owned by the scope.
    static CObject* Read(CArchive& ar, const CRuntimeClass* pClass, const char* what);
    // A reference that may name an object read before or one whose body is
    // being read now (see ReadingMark); a new object is kept by the scope.
    // *isNew (when given) tells which.
    static CObject* ReadReference(CArchive& ar, const CRuntimeClass* pClass, const char* what,
                                  bool* isNew = nullptr);
    // True while the object's own body is being read on this thread.
    static bool IsBeingRead(const CObject* object);

    // Marks an object whose body is being read, so that references back to
    // it from inside its body are known as such.
    class ReadingMark {
    public:
        explicit ReadingMark(const CObject* object);
        ~ReadingMark();
        ReadingMark(const ReadingMark&) = delete;
        ReadingMark& operator=(const ReadingMark&) = delete;
    };
};

// PXVN_READ_NEW_OBJECT(ar, CSlide, "what"): a new CSlide (or derived) or null.
#define PXVN_READ_NEW_OBJECT(ar, class_name, what) \
    static_cast<class_name*>(                      \
        ::pixvane::model::ObjectReadScope::Read(ar, RUNTIME_CLASS(class_name), what))

}  // namespace pixvane::model
