#pragma once

// Fills a list view's thumbnails from a background thread: every entry gets
// its cached thumbnail first, then every entry is rendered (and cached) or
// gets the fallback image. Each finished image is added to the image list
// and posted to the window as WM_USER + 200 (list index, image index).
//
// Every start is a new run with its own tag, carried in the high 32 bits of
// the message's wParam (the list index stays in the low 32 bits): indexes of
// an earlier run may name other items by the time its messages arrive, so
// the receiving window drops messages for which IsCurrentRun is false.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "core/model/ExtThumbCache.h"
#include "platform/gdi/ImageList.h"
#include "platform/win/Types.h"

constexpr UINT WM_THUMBNAIL = WM_USER + 200;
static_assert(sizeof(WPARAM) >= 8, "the run tag rides in wParam's high 32 bits");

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

    // For the window receiving WM_THUMBNAIL, on the thread that starts the
    // loader: whether the message comes from the latest start (messages of
    // a run stay current until the next start), and its list index.
    bool IsCurrentRun(WPARAM wParam) const {
        return static_cast<std::uint32_t>(wParam >> 32) == m_run;
    }
    static int GetThumbIndex(WPARAM wParam) {
        return static_cast<int>(static_cast<std::uint32_t>(wParam));
    }

    HBITMAP GetThumbnailForPath(const char* path, BOOL cachedOnly);

private:
    void Run(std::uint32_t run);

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
    std::uint32_t m_run = 0;  // tag of the latest start
};
