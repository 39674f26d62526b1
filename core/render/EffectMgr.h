#pragma once

// The manager of the effect plug-in libraries. It loads every library of its
// plug-ins folder once (a "*.so" file, found without regard to case), keeps
// one first instance of each effect, and keeps the libraries loaded while
// their effects live.
//
// Only the libraries of that folder are ever loaded. An effect name whose
// library part names a file (from a project, the clipboard, a template pack
// or a setting) is looked up among the libraries already loaded, by file
// name without regard to case: no path from a name is ever opened.
//
// The lists are locked, so the process-wide manager may be asked from the
// slide loaders as well as from the user-interface thread.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/model/EffectSetting.h"
#include "core/render/Effect.h"
#include "platform/win/Types.h"

class CEffectMgr : public IEffectCatalog {
public:
    // folder null or empty: the program's plug-ins folder. Scans at once.
    explicit CEffectMgr(const char* folder = nullptr);
    // Deletes every effect with its clones, then lets the libraries go.
    virtual ~CEffectMgr();
    CEffectMgr(const CEffectMgr&) = delete;
    CEffectMgr& operator=(const CEffectMgr&) = delete;

    // The scanned folder, absolute and ending in '/'.
    const std::string& GetFolder() const { return m_folder; }

    // The n-th effect (from 0) of that kind in load order, or null.
    CEffect* GetEffect(int kind, int n) const;
    CEffect* GetDefaultEffect(int kind) const { return GetEffect(kind, 0); }
    // Effects of that kind; all 0: only those of the folder scan.
    int GetEffectCount(int kind, BOOL all) const;
    // The first effect of that kind (any kind when negative) whose full name
    // equals name without regard to case. A library part that is a path
    // counts by its file name only. With load, an effect named after a
    // loaded library that is not in the list yet is made from it.
    CEffect* FindEffect(int kind, const std::string& name, BOOL load);
    // Makes the effects of that kind (all for a negative kind) of the loaded
    // library whose file name is the one of path, without regard to case ("x.dll"
    // names "x.so"), with that file name as their source; the number kept.
    int LoadEffectsFromFile(const std::string& path, int kind);

    // The text before the last ':' of a full name, "" when there is none.
    static std::string GetFilePart(const std::string& name);
    // Replaces the text before the last ':'; FALSE (name unchanged) without one.
    static BOOL SetFilePart(std::string& name, const std::string& prefix);

    // The full names of all transitions less those the user excluded.
    void GetEnabledTransitions(std::vector<std::string>& names) override;
    void ExcludeEffect(const std::string& name);
    void IncludeAllEffects();
    // Seconds: "EffMultDelay" (10) for kind 1, else "EffDelay" (2).
    static double GetDefaultEffectDuration(int kind);

    // Copies of the named effect's records as its library gives them.
    bool GetEffectDefaults(const std::string& name, int kind,
                           std::vector<CEffectSetting>& settings) override;

private:
    void Scan();
    int LoadEffectsLocked(const std::string& path, int kind);
    CEffect* FindLocked(int kind, const std::string& name, bool fromEnd) const;

    mutable std::mutex m_mutex;
    std::string m_folder;
    std::vector<CEffect*> m_effects;  // first instances, owned
    std::vector<CEffect::Module> m_libraries;
    // File parts of names whose library's effects FindEffect made.
    std::vector<std::string> m_loadedFrom;
    bool m_scanned = false;
};

// Makes a manager over the program's plug-ins folder (built on first use) the
// one the application context hands out, and the slide model's effect
// catalog. Every program that renders calls it once at start, before any
// thread asks for the manager.
void RegisterAppEffectMgr();
