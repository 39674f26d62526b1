/*
 * Builds a list of effects from the .so files of one folder and finds them by kind and name. The
 * constructor scans the folder once and wraps each object a library makes in a CEffect, which the
 * manager owns until its destructor. FindEffect can add a further set from a library already kept,
 * when a name carries a library part. m_mutex guards the lists, and the methods ending in Locked
 * expect it held. The catalog at the end connects the slide model to the application's manager.
 */
#include "core/render/EffectMgr.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/model/Slide.h"
#include "core/render/EffectConf.h"
#include "services/AppContext.h"
#include "services/Settings.h"
#include "platform/win/AsciiCase.h"

namespace fs = std::filesystem;
using pixvane::ascii::EqualsNoCase;

namespace {

bool EndsWithNoCase(const std::string& s, const std::string& end) {
    return s.size() >= end.size() &&
           EqualsNoCase(std::string_view(s).substr(s.size() - end.size()), end);
}

// The file name of a library part, which may carry a folder written either way.
std::string LibraryFileName(const std::string& part) {
    const std::size_t slash = part.find_last_of("/\\");
    return slash == std::string::npos ? part : part.substr(slash + 1);
}

// A name whose library part is reduced to its file name.
std::string Normalize(const std::string& name) {
    // Effects loaded by name keep only the bare file name as their source, so a wanted name must
    // be cut the same way to match: the part fx\Wipe.dll becomes Wipe.dll.
    const std::string part = CEffectMgr::GetFilePart(name);
    return part.empty() ? name : SetEffectFilePart(name, LibraryFileName(part));
}

bool KindMatches(int wanted, const CEffect* e) {
    return wanted < 0 || e->GetKind() == wanted;
}

// Effects made from an open library, appended to out; the number made.
int MakeEffects(const CEffect::Module& library, std::vector<CEffect*>& out) {
    auto count = reinterpret_cast<GetNumEffectsProc>(library->GetSymbol("GetNumEffects"));
    auto create = reinterpret_cast<CreateEffectProc>(library->GetSymbol("CreateEffect"));
    if (count == nullptr || create == nullptr)
        return 0;
    const int n = count();
    int made = 0;
    // A null object is skipped but still uses up its index, so each CEffect keeps the number its
    // library made it by. It also shares the library pointer, which keeps the code loaded while
    // the object exists.
    for (int i = 0; i < n; ++i) {
        if (IEffect* object = create(i)) {
            out.push_back(new CEffect(object, library, i));
            ++made;
        }
    }
    return made;
}

}  // namespace

CEffectMgr::CEffectMgr(const char* folder) {
    std::string path = folder != nullptr ? folder : "";
    if (path.empty())
        GetAppFolder(2, path);
    std::error_code ec;
    if (!path.empty()) {
        // A relative folder would follow the working folder.
        fs::path absolute = fs::absolute(path, ec);
        if (!ec)
            path = absolute.string();
        if (path.back() != '/')
            path += '/';
    }
    m_folder = path;
    Scan();
}

CEffectMgr::~CEffectMgr() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (CEffect* effect : m_effects) {
        // Clones are not in m_effects but hang on their first instance, so they go before it.
        // DeleteClone unlinks the clone, which lets the loop reach the next one.
        while (CEffect* clone = effect->GetNextClone())
            clone->DeleteClone();
        delete effect;
    }
    m_effects.clear();
    m_libraries.clear();
    m_loadedFrom.clear();
    m_scanned = false;
}

void CEffectMgr::Scan() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // One scan per manager: the flag is set before the folder is read, so a folder that cannot be
    // read gives no effects and is not tried again.
    if (m_scanned || m_folder.empty())
        return;
    m_scanned = true;
    std::vector<std::string> paths;
    std::error_code ec;
    for (fs::directory_iterator it(m_folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == "." || name == ".." || !EndsWithNoCase(name, ".so"))
            continue;
        std::error_code statError;
        if (it->is_directory(statError) || statError)
            continue;
        paths.push_back(it->path().string());
    }
    // The listing has no order of its own; the first effect of a kind is
    // every slide's fallback, so it must not change from run to run.
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        CEffect::Module library = CEffectLibrary::Open(path);
        if (library == nullptr)
            continue;
        // A library that makes no object is closed here, with the last reference.
        if (MakeEffects(library, m_effects) > 0)
            m_libraries.push_back(std::move(library));
    }
}

CEffect* CEffectMgr::GetEffect(int kind, int n) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // n goes down only when the kind has matched: n = 2 passes over two effects of the kind and
    // returns the third. A negative n gives null.
    for (CEffect* e : m_effects)
        if (e->GetKind() == kind && n-- == 0)
            return e;
    return nullptr;
}

int CEffectMgr::GetEffectCount(int kind, BOOL all) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    int count = 0;
    // Without all, effects added by LoadEffectsLocked are left out. Scanned effects come first in
    // m_effects, so GetEffect reaches them with the numbers below that count.
    for (const CEffect* e : m_effects)
        if (e->GetKind() == kind && (all || e->GetSourcePath().empty()))
            ++count;
    return count;
}

CEffect* CEffectMgr::FindLocked(int kind, const std::string& name, bool fromEnd) const {
    auto matches = [&](const CEffect* e) {
        return KindMatches(kind, e) && EqualsNoCase(e->GetName(), name);
    };
    if (fromEnd) {
        auto it = std::find_if(m_effects.rbegin(), m_effects.rend(), matches);
        return it == m_effects.rend() ? nullptr : *it;
    }
    auto it = std::find_if(m_effects.begin(), m_effects.end(), matches);
    return it == m_effects.end() ? nullptr : *it;
}

// Searches the present effects first, then makes the set of the library in the name's file part.
// For Wipe.dll:Blend that is Wipe.so, whose new effects take Wipe.dll as their source, so the
// second search can match the full name. The manager keeps ownership of the result.
CEffect* CEffectMgr::FindEffect(int kind, const std::string& name, BOOL load) {
    const std::string wanted = Normalize(name);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (CEffect* e = FindLocked(kind, wanted, false))
        return e;
    const std::string part = GetFilePart(wanted);
    if (!load || part.empty())
        return nullptr;
    // A library's effects are made for a name once: a project naming an
    // effect the library lacks would otherwise add a full set on every load.
    const std::string source = LibraryFileName(part);
    const bool tried = std::any_of(m_loadedFrom.begin(), m_loadedFrom.end(),
                                   [&](const std::string& s) { return EqualsNoCase(s, source); });
    // All kinds are kept (-1), because m_loadedFrom blocks a second load and a later search for
    // another kind must find its effect in this same set.
    if (tried || LoadEffectsLocked(part, -1) == 0)
        return nullptr;
    m_loadedFrom.push_back(source);
    return FindLocked(kind, wanted, true);
}

// FindEffect already holds the mutex and so calls LoadEffectsLocked directly; coming through here
// would lock it twice on one thread.
int CEffectMgr::LoadEffectsFromFile(const std::string& path, int kind) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return LoadEffectsLocked(path, kind);
}

// Opens no library: only those kept by Scan are searched, by file name alone, so a folder in path
// plays no part.
int CEffectMgr::LoadEffectsLocked(const std::string& path, int kind) {
    const std::string source = LibraryFileName(path);
    // Wipe.dll is searched for as Wipe.so, while source stays Wipe.dll so that the effect's full
    // name keeps the library part it was asked by.
    std::string fileName = source;
    if (EndsWithNoCase(fileName, ".dll"))
        fileName.replace(fileName.size() - 4, 4, ".so");
    auto library = std::find_if(m_libraries.begin(), m_libraries.end(), [&](const auto& lib) {
        return EqualsNoCase(lib->GetFileName(), fileName);
    });
    if (source.empty() || library == m_libraries.end())
        return 0;
    std::vector<CEffect*> made;
    MakeEffects(*library, made);
    int kept = 0;
    for (CEffect* e : made) {
        if (KindMatches(kind, e)) {
            e->SetSourcePath(source);
            m_effects.push_back(e);
            ++kept;
        } else {
            delete e;
        }
    }
    return kept;
}

std::string CEffectMgr::GetFilePart(const std::string& name) {
    return GetEffectFilePart(name);
}

BOOL CEffectMgr::SetFilePart(std::string& name, const std::string& prefix) {
    if (name.find(':') == std::string::npos)
        return FALSE;
    name = SetEffectFilePart(name, prefix);
    return TRUE;
}

void CEffectMgr::GetEnabledTransitions(std::vector<std::string>& names) {
    names.clear();
    CEffectConf* conf = CEffectConf::GetInstance();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const CEffect* e : m_effects) {
        if (e->GetKind() != 0)
            continue;
        std::string name = e->GetName();
        // Exclusion compares the full name exactly, letter case included, unlike FindLocked.
        if (!conf->IsExcluded(name))
            names.push_back(std::move(name));
    }
}

void CEffectMgr::ExcludeEffect(const std::string& name) {
    CEffectConf::GetInstance()->Exclude(name);
}

void CEffectMgr::IncludeAllEffects() {
    CEffectConf::GetInstance()->IncludeAll();
}

double CEffectMgr::GetDefaultEffectDuration(int kind) {
    return kind == 1 ? GetSettingInt("EffMultDelay", 10) : GetSettingInt("EffDelay", 2);
}

bool CEffectMgr::GetEffectDefaults(const std::string& name, int kind,
                                   std::vector<CEffectSetting>& settings) {
    settings.clear();
    // FindEffect takes the mutex itself, so it must not be held here. False means no such effect
    // was found; an effect without settings gives true and an empty list.
    CEffect* effect = FindEffect(kind, name, TRUE);
    if (effect == nullptr)
        return false;
    int count = 0;
    const CEffectSetting* records = effect->GetSettings(&count);
    for (int i = 0; i < count; ++i)
        settings.push_back(records[i]);
    return true;
}

// ---- the application's manager ----

namespace {

// The slide model asks the application's manager, which is built on first use.
class AppCatalog : public IEffectCatalog {
public:
    void GetEnabledTransitions(std::vector<std::string>& names) override {
        names.clear();
        if (CEffectMgr* mgr = GetAppContext()->GetEffectMgr())
            mgr->GetEnabledTransitions(names);
    }
    bool GetEffectDefaults(const std::string& name, int kind,
                           std::vector<CEffectSetting>& settings) override {
        CEffectMgr* mgr = GetAppContext()->GetEffectMgr();
        return mgr != nullptr && mgr->GetEffectDefaults(name, kind, settings);
    }
};

AppCatalog g_appCatalog;

CEffectMgr* MakeAppEffectMgr() {
    return new CEffectMgr(nullptr);
}

void EndAppEffectMgr(CEffectMgr* mgr) {
    // The catalog is withdrawn before the manager is deleted, and only while it is still this one,
    // so a catalog set by other code stays in place.
    if (GetEffectCatalog() == &g_appCatalog)
        SetEffectCatalog(nullptr);
    delete mgr;
}

}  // namespace

void RegisterAppEffectMgr() {
    CAppContext::RegisterEffectMgr(MakeAppEffectMgr, EndAppEffectMgr);
    SetEffectCatalog(&g_appCatalog);
}
