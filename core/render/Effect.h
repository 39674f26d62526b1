#pragma once

// The host's wrapper of one plug-in effect object: it names the effect,
// forwards the host's calls to the slots of the object's kind and ends the
// object through the release operation of that kind. Users that render work
// on clones, one object per rendering layer.

#include <memory>
#include <string>
#include <vector>

#include "Effects/IEffect.h"

// One loaded effect library. It is closed when the manager and every effect
// made from it have let it go, so a library outlives all of its objects.
class CEffectLibrary {
public:
    // dlopen with RTLD_NOW | RTLD_LOCAL; null when the file cannot be loaded.
    static std::shared_ptr<CEffectLibrary> Open(const std::string& path);
    ~CEffectLibrary();
    CEffectLibrary(const CEffectLibrary&) = delete;
    CEffectLibrary& operator=(const CEffectLibrary&) = delete;

    void* GetSymbol(const char* name) const;
    const std::string& GetPath() const { return m_path; }
    // The file name without its folder.
    std::string GetFileName() const;

private:
    CEffectLibrary(void* handle, std::string path) : m_handle(handle), m_path(std::move(path)) {}
    void* m_handle;
    std::string m_path;
};

class CEffect {
public:
    using Module = std::shared_ptr<CEffectLibrary>;
    using SettingList = std::vector<std::unique_ptr<CEffectSetting>>;

    // Takes over the object; no source path, no clones.
    CEffect(IEffect* object, Module module, int index);
    // Releases the object by its kind and leaves the clone chain.
    virtual ~CEffect();
    CEffect(const CEffect&) = delete;
    CEffect& operator=(const CEffect&) = delete;

    // 0 transition, 1 multi-picture, 2 caption.
    int GetKind() const;
    CEffectSetting* GetSettings(int* count) const;
    // A transition's output is filled with zero bytes first.
    int Render(int frame, void* dst, int dstStride) const;
    // The effect's thumbnail: 32-bit pixels, not a palette picture, so the
    // host draws it like any other bitmap with no palette to realise.
    const EffectBitmap* GetBitmap() const;
    void SetSize(int width, int height) const;
    void SetFrameCount(int frames) const;

    // Transitions only; nothing happens for another kind.
    void SetSources(IVeilshiftSrc* from, IVeilshiftSrc* to) const;
    void Begin() const;

    // Multi-picture effects only; another kind gives 0, null or -1.
    void GetPictureRange(int* min, int* max) const;
    int GetPreferredPictureCount() const;
    CEffectSetting* GetKeyFrameSettings(int pictures, int* count) const;
    // A copy of those settings, taken under a lock so that builders on
    // several threads can share one effect's cached (random) key frames.
    std::vector<CEffectSetting> CopyKeyFrameSettings(int pictures) const;
    // Where the templates put pictures the user adds: the effect's reserved
    // query (-1 appends).
    int GetInsertIndex() const;

    // The object itself when its kind is 1 (2), else null: the layers drive
    // the further slots directly.
    IMosaroi* AsMulti() const;
    IGlyphra* AsText() const;
    IEffect* GetObject() const { return m_object; }

    // The full name that identifies the effect everywhere: the source name
    // and ':' when there is one, then the internal name.
    void GetName(std::string& name) const;
    std::string GetName() const;
    // The source's file title and ':' when there is one, then the display
    // name through the plug-in string map.
    void GetDisplayName(std::string& name) const;

    // The name of the library file as the effect's name gave it, for effects
    // taken by name rather than by the folder scan; '\' becomes '/'.
    void SetSourcePath(const std::string& path);
    const std::string& GetSourcePath() const { return m_sourcePath; }
    const Module& GetModule() const { return m_module; }
    int GetIndex() const { return m_index; }

    // A fresh object of the same effect, linked at the end of the clone
    // chain; null when the library gives none.
    CEffect* Clone();
    // Unlinks and deletes a clone; the first instance is left alone.
    void DeleteClone();
    CEffect* GetNextClone() const;
    CEffect* GetPreviousClone() const;

    // Every record first takes its default when that is valid for it, then
    // the saved value of its key when that is valid. saved null: the values
    // stored for the effect's full name (CEffectConf).
    void ApplySettings(const SettingList* saved) const;

private:
    void Unlink();

    IEffect* m_object;
    Module m_module;
    int m_index;
    std::string m_sourcePath;
    CEffect* m_next = nullptr;
    CEffect* m_previous = nullptr;
};
