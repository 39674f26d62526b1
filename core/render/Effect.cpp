/*
 * Wraps effect objects created by shared libraries, so that callers use one class whatever the
 * object's kind. Each CEffect asks its object for the kind and casts to the matching interface; a
 * call that does not suit the kind does nothing or gives an empty answer. The effects share
 * ownership of their CEffectLibrary, so its code stays loaded until their objects are released.
 * Clones are separate objects of the same library and index, joined in a doubly linked chain under
 * one mutex. Settings are written straight into the records the object hands out.
 */
#include "core/render/Effect.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "core/render/DllResourceString.h"
#include "core/render/EffectConf.h"

namespace {

// Clone chains are linked by the user-interface thread, the layers and the
// managers' destructors; one lock for all chains.
std::mutex g_chainMutex;

// The host's name buffers hold 260 characters; a name that fills them has no
// terminator of its own.
constexpr int kNameBuffer = 260;

}  // namespace

// ---- CEffectLibrary ----

std::shared_ptr<CEffectLibrary> CEffectLibrary::Open(const std::string& path) {
    // dlopen searches the library path for a bare name: only paths are taken.
    if (path.find('/') == std::string::npos)
        return nullptr;
    // RTLD_NOW makes a library with unresolved functions fail here and not at a later call.
    // RTLD_LOCAL keeps its symbols out of the lookups of libraries loaded later.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        ::dlerror();
        return nullptr;
    }
    return std::shared_ptr<CEffectLibrary>(new CEffectLibrary(handle, path));
}

CEffectLibrary::~CEffectLibrary() {
    ::dlclose(m_handle);
}

// The address is valid while the library stays open, so a caller must hold the library for as long
// as it uses the symbol.
void* CEffectLibrary::GetSymbol(const char* name) const {
    void* symbol = ::dlsym(m_handle, name);
    if (symbol == nullptr)
        ::dlerror();
    return symbol;
}

std::string CEffectLibrary::GetFileName() const {
    const std::size_t slash = m_path.rfind('/');
    return slash == std::string::npos ? m_path : m_path.substr(slash + 1);
}

// ---- CEffect ----

CEffect::CEffect(IEffect* object, Module module, int index)
    : m_object(object), m_module(std::move(module)), m_index(index) {}

CEffect::~CEffect() {
    // Taken out of the chain first, so that no neighbour is left pointing at a dying effect.
    Unlink();
    if (m_object != nullptr) {
        // Release is reached through the interface of each kind. static_cast checks nothing at run
        // time, so the case must match the object's real type.
        switch (m_object->GetKind()) {
            case 0:
                static_cast<IVeilshiftDLL*>(m_object)->Release();
                break;
            case 1:
                static_cast<IMosaroiDLL*>(m_object)->Release();
                break;
            case 2:
                static_cast<IGlyphraDLL*>(m_object)->Release();
                break;
            default:
                // No release slot is known: the object is left to its library.
                break;
        }
    }
    // m_module goes after the object: the library is closed last.
}

// Joins the neighbours: removing B from A-B-C leaves A-C. It takes g_chainMutex, which is not
// recursive, so it must not be called with that lock held.
void CEffect::Unlink() {
    std::lock_guard<std::mutex> lock(g_chainMutex);
    if (m_previous != nullptr)
        m_previous->m_next = m_next;
    if (m_next != nullptr)
        m_next->m_previous = m_previous;
    m_previous = m_next = nullptr;
}

int CEffect::GetKind() const {
    return m_object->GetKind();
}

CEffectSetting* CEffect::GetSettings(int* count) const {
    int n = 0;
    CEffectSetting* records = m_object->GetSettings(&n);
    // Without records the count is 0, whatever the object wrote into n.
    if (records == nullptr)
        n = 0;
    if (count != nullptr)
        *count = n;
    return records;
}

int CEffect::Render(int frame, void* dst, int dstStride) const {
    // Kind 0 gets a zeroed picture before it renders. At width 720 that is 2880 bytes a row; the
    // step is the absolute stride, so a stride of -2880 also walks upwards from dst. Bytes beyond
    // the row's pixels are left alone, and the object still receives the signed stride.
    if (GetKind() == 0 && dst != nullptr) {
        int width = 0, height = 0;
        m_object->GetSize(&width, &height);
        const std::size_t rowBytes = static_cast<std::size_t>(width > 0 ? width : 0) * 4;
        const std::size_t step = static_cast<std::size_t>(std::abs(dstStride));
        // dst is the lowest row in memory, whatever the row order.
        auto* row = static_cast<unsigned char*>(dst);
        for (int y = 0; y < height; ++y, row += step)
            std::memset(row, 0, rowBytes);
    }
    return m_object->Render(frame, dst, dstStride);
}

const EffectBitmap* CEffect::GetBitmap() const {
    return m_object->GetBitmap();
}

void CEffect::SetSize(int width, int height) const {
    m_object->SetSize(width, height);
}

void CEffect::SetFrameCount(int frames) const {
    m_object->SetFrameCount(frames);
}

void CEffect::SetSources(IVeilshiftSrc* from, IVeilshiftSrc* to) const {
    if (GetKind() == 0)
        static_cast<IVeilshift*>(m_object)->SetSources(from, to);
}

void CEffect::Begin() const {
    if (GetKind() == 0)
        static_cast<IVeilshift*>(m_object)->Begin();
}

void CEffect::GetPictureRange(int* min, int* max) const {
    // Kinds other than 1 report the range 0 to 0.
    int lo = 0, hi = 0;
    if (IMosaroi* multi = AsMulti())
        multi->GetPictureRange(&lo, &hi);
    if (min != nullptr)
        *min = lo;
    if (max != nullptr)
        *max = hi;
}

int CEffect::GetPreferredPictureCount() const {
    IMosaroi* multi = AsMulti();
    return multi != nullptr ? multi->GetPreferredPictureCount() : 0;
}

CEffectSetting* CEffect::GetKeyFrameSettings(int pictures, int* count) const {
    int n = 0;
    CEffectSetting* records = nullptr;
    if (IMosaroi* multi = AsMulti())
        records = multi->GetKeyFrameSettings(pictures, &n);
    if (records == nullptr)
        n = 0;
    if (count != nullptr)
        *count = n;
    return records;
}

std::vector<CEffectSetting> CEffect::CopyKeyFrameSettings(int pictures) const {
    static std::mutex keyMutex;
    // Held across both the query and the copy, so that another call of this method cannot make the
    // object change the records before they are copied. The mutex is static and thus shared by all
    // effects.
    std::lock_guard<std::mutex> lock(keyMutex);
    int n = 0;
    const CEffectSetting* records = GetKeyFrameSettings(pictures, &n);
    return records != nullptr ? std::vector<CEffectSetting>(records, records + n)
                              : std::vector<CEffectSetting>();
}

int CEffect::GetInsertIndex() const {
    IMosaroi* multi = AsMulti();
    return multi != nullptr ? multi->ReservedQuery() : -1;
}

IMosaroi* CEffect::AsMulti() const {
    return GetKind() == 1 ? static_cast<IMosaroi*>(m_object) : nullptr;
}

IGlyphra* CEffect::AsText() const {
    return GetKind() == 2 ? static_cast<IGlyphra*>(m_object) : nullptr;
}

void CEffect::GetName(std::string& name) const {
    // Zero-filled and one longer than the length passed on, so a name that fills all 260
    // characters is still terminated.
    char buffer[kNameBuffer + 1] = {};
    m_object->GetName(buffer, kNameBuffer);
    name = m_sourcePath.empty() ? std::string() : m_sourcePath + ":";
    name += buffer;
}

std::string CEffect::GetName() const {
    std::string name;
    GetName(name);
    return name;
}

void CEffect::GetDisplayName(std::string& name) const {
    name.clear();
    if (!m_sourcePath.empty()) {
        // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is taken.
        // Only the last extension goes: fx/Soft.Wipe.so becomes Soft.Wipe.
        std::string title = m_sourcePath.substr(m_sourcePath.rfind('/') + 1);
        const std::size_t dot = title.rfind('.');
        if (dot != std::string::npos)
            title.erase(dot);
        name = title + ":";
    }
    char buffer[kNameBuffer + 1] = {};
    m_object->GetDisplayName(buffer, kNameBuffer);
    // Just the object's own name is translated; the file title stays as it is.
    name += CDllResourceString(buffer);
}

void CEffect::SetSourcePath(const std::string& path) {
    m_sourcePath = path;
    // GetDisplayName searches for forward slashes, and GetName makes the path part of the key for
    // saved settings, so both separators must give the same text.
    for (char& c : m_sourcePath)
        if (c == '\\')
            c = '/';
}

// Makes a new object through the library's CreateEffect, or returns null if the module, the symbol
// or the object is missing. The source path is carried over, but no setting values are copied.
CEffect* CEffect::Clone() {
    auto create = reinterpret_cast<CreateEffectProc>(
        m_module != nullptr ? m_module->GetSymbol("CreateEffect") : nullptr);
    if (create == nullptr)
        return nullptr;
    IEffect* object = create(m_index);
    if (object == nullptr)
        return nullptr;
    auto* clone = new CEffect(object, m_module, m_index);
    clone->m_sourcePath = m_sourcePath;
    // Taken after the object is created, so library code does not run under the lock. The clone
    // goes to the end of the chain: cloning A in A-B gives A-B-C.
    std::lock_guard<std::mutex> lock(g_chainMutex);
    CEffect* last = this;
    while (last->m_next != nullptr)
        last = last->m_next;
    last->m_next = clone;
    clone->m_previous = last;
    return clone;
}

void CEffect::DeleteClone() {
    {
        // The inner block frees the lock before the delete, because the destructor's Unlink takes
        // the same mutex and would deadlock. An effect with no predecessor is not deleted.
        std::lock_guard<std::mutex> lock(g_chainMutex);
        if (m_previous == nullptr)
            return;
    }
    delete this;
}

CEffect* CEffect::GetNextClone() const {
    std::lock_guard<std::mutex> lock(g_chainMutex);
    return m_next;
}

CEffect* CEffect::GetPreviousClone() const {
    std::lock_guard<std::mutex> lock(g_chainMutex);
    return m_previous;
}

void CEffect::ApplySettings(const SettingList* saved) const {
    int count = 0;
    CEffectSetting* records = GetSettings(&count);
    if (records == nullptr || count <= 0)
        return;
    // Defaults go in first, so a record without a saved value does not keep one from earlier use.
    // A default that is itself not valid leaves the record unchanged.
    for (int i = 0; i < count; ++i)
        if (records[i].IsValidValue(records[i].m_nDefault))
            records[i].m_nValue = records[i].m_nDefault;
    const SettingList* list = saved;
    // A null list means the configuration is asked under the full name. If it has none either, the
    // defaults stand.
    if (list == nullptr)
        list = CEffectConf::GetInstance()->LookupSettings(GetName());
    if (list == nullptr)
        return;
    // Saved values are matched by key, so their order need not follow the records. For a repeated
    // key the last value counts.
    std::map<std::string, int> values;
    for (const auto& s : *list)
        if (s != nullptr)
            values[s->GetKey()] = s->m_nValue;
    for (int i = 0; i < count; ++i) {
        auto it = values.find(records[i].GetKey());
        // A saved value the record does not accept is passed over, which leaves the default set
        // above.
        if (it != values.end() && records[i].IsValidValue(it->second))
            records[i].m_nValue = it->second;
    }
}
