/*
 * Runs one loader thread that walks a copied map of list indexes and paths twice and posts image
 * indexes to a window. StartPaths ends the previous loader, sets the fields and only then starts
 * the thread; Run reads those fields without a lock, which works because they change only while no
 * loader runs. Stop raises a flag that Run checks between items, then joins.
 */
#include "core/model/ExtThumbMgr.h"

#include "platform/win/Window.h"
#include "util/FileUtil.h"

CExtThumbMgr::CExtThumbMgr(CExtThumbCache* cache)
    : m_pCache(cache != nullptr ? cache : GetExtThumbCache()) {}

CExtThumbMgr::~CExtThumbMgr() {
    // Destroying a joinable std::thread ends the process, so the loader is joined first. Derived
    // members are already gone here: an OnThumbnail override that uses them needs Stop called in
    // its own class's destructor.
    Stop(1000);
}

void CExtThumbMgr::OnThumbnail(int, HBITMAP*) {}

void CExtThumbMgr::StartPaths(HWND target, HIMAGELIST images, int fallback,
                              const std::map<int, std::string>& paths) {
    Stop(1000);  // a running loader reads the fields set below
    ++m_run;     // whatever the old run posted is stale from here on
    m_target = target;
    m_images = images;
    m_fallback = fallback;
    m_paths.clear();
    if (!target || !images)
        return;
    m_stop = false;
    if (paths.empty())
        return;
    m_paths = paths;
    {
        std::lock_guard lock(m_startLock);
        m_bStarted = false;
    }
    m_thread = std::thread([this, run = m_run] { Run(run); });
    std::unique_lock lock(m_startLock);
    // The predicate covers a loader that sets the flag and notifies before this wait begins.
    m_started.wait(lock, [this] { return m_bStarted; });
}

void CExtThumbMgr::Stop(DWORD) {
    // A loader that finished by itself is still joinable and must be joined too, since assigning
    // to a joinable std::thread ends the process.
    if (!m_thread.joinable())
        return;
    m_stop = true;
    // Never ended by force: the wait lasts at most one item's loading.
    m_thread.join();
}

HBITMAP CExtThumbMgr::GetThumbnailForPath(const char* path, BOOL cachedOnly) {
    if (!path || !*path)
        return nullptr;
    return cachedOnly ? m_pCache->GetCachedThumbnail(path) : m_pCache->GetThumbnail(path);
}

void CExtThumbMgr::Run(std::uint32_t run) {
    const auto tagged = [run](int index) {
        // The index becomes unsigned first, as a negative one would widen with its sign and
        // overwrite the tag. Run 3 with index 5 gives 0x0000000300000005.
        return (static_cast<WPARAM>(run) << 32) | static_cast<std::uint32_t>(index);
    };
    {
        std::lock_guard lock(m_startLock);
        m_bStarted = true;
    }
    m_started.notify_all();
    if (!m_target || !m_images)
        return;
    // A miss in the first, cache-only pass posts nothing; the second pass renders the file or
    // sends the fallback.
    for (int pass = 0; pass < 2; ++pass) {
        if (m_stop)
            return;
        for (const auto& [index, path] : m_paths) {
            HBITMAP bitmap = nullptr;
            if (!path.empty() && IsExtensionInList(path, kMediaExtensions))
                bitmap = GetThumbnailForPath(path.c_str(), pass == 0 ? TRUE : FALSE);
            if (bitmap)
                OnThumbnail(index, &bitmap);
            if (m_stop) {
                if (bitmap)
                    DeleteObject(bitmap);
                return;
            }
            if (bitmap) {
                const int image = ImageList_Add(m_images, bitmap, nullptr);
                DeleteObject(bitmap);
                ::PostMessage(m_target, WM_THUMBNAIL, tagged(index),
                              static_cast<LPARAM>(image >= 0 ? image : m_fallback));
            } else if (pass == 1) {
                ::PostMessage(m_target, WM_THUMBNAIL, tagged(index),
                              static_cast<LPARAM>(m_fallback));
            }
        }
    }
}
