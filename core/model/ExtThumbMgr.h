#pragma once

// Fills a list view's thumbnails from a background thread: every entry gets
// its cached thumbnail first, then every entry is rendered (and cached) or
// gets the fallback image. Each finished image is added to the image list
// and posted to the window as WM_USER + 200 (list index, image index).

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "core/model/ExtThumbCache.h"
#include "platform/gdi/ImageList.h"
#include "platform/win/Types.h"

constexpr UINT WM_THUMBNAIL = WM_USER + 200;

class CExtThumbMgr {
public:
    // cache null: the process-wide one. Not owned.
    explicit CExtThumbMgr(CExtThumbCache* cache = nullptr);
    virtual ~CExtThumbMgr();
    CExtThumbMgr(const CExtThumbMgr&) = delete;
    CExtThumbMgr& operator=(const CExtThumbMgr&) = delete;

    // Decorates a thumbnail on the loader thread before it is added; the
    // bitmap may be replaced (the old one then deleted by the override).
    virtual void OnThumbnail(int index, HBITMAP* bitmap);

    // Starts loading; callers stop a running loader first. No thread starts
    // for a null window or image list, or an empty map.
    void StartPaths(HWND target, HIMAGELIST images, int fallback,
                    const std::map<int, std::string>& paths);
    // Asks the loader to stop and waits until it has; the loader looks at
    // the flag after every item, so the wait is at most one item long.
    void Stop(DWORD timeoutMs);
    bool IsRunning() const { return m_thread.joinable(); }

    HBITMAP GetThumbnailForPath(const char* path, BOOL cachedOnly);

private:
    void Run();

    std::thread m_thread;
    std::atomic<bool> m_stop{true};
    std::mutex m_startLock;
    std::condition_variable m_started;
    bool m_bStarted = false;
    int m_fallback = 0;
    HWND m_target = nullptr;
    std::map<int, std::string> m_paths;
    HIMAGELIST m_images = nullptr;
    CExtThumbCache* m_pCache;
};
