/*
 * Guards the reading of model bodies: versions and counts are checked before they are used, and
 * objects made from a stream get one temporary owner. ObjectReadScope works on per-thread state,
 * so nested serialisers share one pool of objects, which is freed when the outermost scope ends.
 * The random number and default name helpers stand apart from this.
 */
#include "core/model/ModelUtil.h"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

#include "Effects/WinRand.h"
#include "services/AppContext.h"
#include "services/DecoratedString.h"
#include "platform/mfc/Archive.h"

namespace pixvane::model {

void ThrowArchive(CArchive& ar, int cause, const std::string& reason) {
    AfxThrowArchiveException(cause, ar.GetFileName(), reason);
}

double CheckBodyVersion(CArchive& ar, const char* what) {
    double v = GetArchiveVersion(ar);
    // A storing archive is not checked; its version is returned as it is.
    if (ar.IsLoading() && (v <= 0.0 || v > kMaxBodyVersion)) {
        ThrowArchive(ar, CArchiveException::badSchema,
                     std::string(what) + ": unsupported body version " + std::to_string(v));
    }
    return v;
}

int ReadElementCount(CArchive& ar, unsigned minElementSize, const char* what) {
    int count = 0;
    ar >> count;
    if (count < 0)
        ThrowArchive(ar, CArchiveException::genericException,
                     std::string(what) + ": negative count " + std::to_string(count));
    // Widened to 64 bits before multiplying, so a huge count cannot wrap to a small need. A count
    // of 1000 at 40 bytes needs 40000 bytes to remain; a count of 0 passes.
    ULONGLONG need = static_cast<ULONGLONG>(count) * minElementSize;
    if (need > ar.GetRemaining())
        ThrowArchive(ar, CArchiveException::endOfFile,
                     std::string(what) + ": count " + std::to_string(count) +
                         " exceeds the bytes that remain");
    return count;
}

}  // namespace pixvane::model

namespace pixvane::model {

void SeedRandom(unsigned seed) {
    winrand::Seed(seed);
}

int NextRandom() {
    return winrand::Next();
}

}  // namespace pixvane::model

namespace pixvane::model {

namespace {
struct ReadState {
    int depth = 0;
    // Owns the objects; seen holds the same pointers for quick lookup, so the two are filled and
    // cleared together.
    std::vector<std::unique_ptr<CObject>> kept;
    std::unordered_set<const CObject*> seen;
    std::vector<const CObject*> inProgress;
};
thread_local ReadState g_read;
}  // namespace

ObjectReadScope::ObjectReadScope() {
    ++g_read.depth;
}

ObjectReadScope::~ObjectReadScope() {
    if (--g_read.depth == 0) {
        g_read.seen.clear();
        g_read.kept.clear();
    }
}

CObject* ObjectReadScope::Read(CArchive& ar, const CRuntimeClass* pClass, const char* what) {
    if (g_read.depth <= 0)
        ThrowArchive(ar, CArchiveException::genericException,
                     std::string(what) + ": read outside an object scope");
    // ReadObject runs the new object's Serialize before it returns, so inner objects enter seen
    // before the one that contains them.
    CObject* object = ar.ReadObject(pClass);
    if (object == nullptr)
        return nullptr;
    if (!g_read.seen.insert(object).second)
        ThrowArchive(
            ar, CArchiveException::badIndex,
            std::string(what) + ": reference to an earlier object where a new one belongs");
    g_read.kept.emplace_back(object);
    return object;
}

CObject* ObjectReadScope::ReadReference(CArchive& ar, const CRuntimeClass* pClass, const char* what,
                                        bool* isNew) {
    if (g_read.depth <= 0)
        ThrowArchive(ar, CArchiveException::genericException,
                     std::string(what) + ": read outside an object scope");
    if (isNew != nullptr)
        *isNew = false;
    CObject* object = ar.ReadObject(pClass);
    // An object still being read is not in seen yet and may have an owner outside the scope.
    // Adding it to kept here could delete it twice.
    if (object == nullptr || g_read.seen.count(object) != 0 || IsBeingRead(object))
        return object;
    g_read.seen.insert(object);
    g_read.kept.emplace_back(object);
    if (isNew != nullptr)
        *isNew = true;
    return object;
}

bool ObjectReadScope::IsBeingRead(const CObject* object) {
    return std::find(g_read.inProgress.begin(), g_read.inProgress.end(), object) !=
           g_read.inProgress.end();
}

ObjectReadScope::ReadingMark::ReadingMark(const CObject* object) {
    g_read.inProgress.push_back(object);
}

ObjectReadScope::ReadingMark::~ReadingMark() {
    // Removes the last entry without looking at it, so marks must end in the reverse order of
    // their making, as local variables do.
    g_read.inProgress.pop_back();
}

std::string MakeDefaultName(unsigned textId, int first,
                            const std::function<bool(const std::string&)>& taken) {
    std::string format = LoadDecoratedString(textId, 0);
    // With first 1 and the name for 1 taken, the second pass offers the name for 2. The callback
    // decides what counts as taken.
    for (int k = 0; k < 1000; ++k) {
        std::string candidate = FillTextArg(format, std::to_string(first + k));
        if (!taken(candidate))
            return candidate;
    }
    return std::string();
}

}  // namespace pixvane::model
