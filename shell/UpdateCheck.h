#pragma once

// The start-up check for a newer version and for the first add-on pack in
// its unversioned form. The work runs on a worker thread; its one question
// is a message box, which Qt can only show on the user-interface thread, so
// the worker hands the box to the thread that built the checker and waits
// for the answer.
//
// The version page is fetched over HTTPS only, with the peer verified, and
// its reply may be a few KiB at most: anything else ends the check silently,
// as every failure of the request does.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/win/Window.h"
#include "services/AsyncThread.h"

class CHttpClient;

class CUpdateCheckThread : public CAsyncThread {
public:
    // The running version, compared number by number.
    static constexpr unsigned kOwnVersion[4] = {4, 1, 2, 2434};
    // The longest version reply read.
    static constexpr std::size_t kMaxReplyBytes = 4096;
    // The settings key that replaces the version page's address (text 10523).
    static constexpr const char* kUrlSetting = "UpdateCheckUrl";

    // The one checker, built on first use by the calling thread, which then
    // shows its message box; destroyed with the application object.
    static CUpdateCheckThread& GetInstance();

    CUpdateCheckThread();
    ~CUpdateCheckThread() override;

    // Also ends a request in progress.
    void Abort() override;

    // Whether a reply names a newer version than the running one.
    static bool IsNewerVersion(const std::string& reply);

    // Certificates to trust instead of the system's (a private authority).
    void SetCaFile(const std::string& path) { m_caFile = path; }
    // Opens the download page; the desktop's browser unless replaced.
    using UrlOpener = std::function<void(const std::string& url)>;
    void SetUrlOpener(UrlOpener opener) { m_opener = std::move(opener); }

protected:
    int Run() override;

private:
    // Runs on the thread that built the checker.
    class Relay : public CMsgTarget {
    public:
        LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    };
    struct Question {
        const CUpdateCheckThread* check;
        const std::string* text;
        const std::string* caption;
        int answer;
    };
    struct OpenRequest {
        const std::string* url;
        const UrlOpener* opener;
    };

    bool FetchNewer(const std::string& url, bool* newer);
    static bool PackNeedsNotice();

    Relay m_relay;
    std::string m_caFile;
    UrlOpener m_opener;
    std::mutex m_clientMutex;
    CHttpClient* m_client = nullptr;  // the request in progress
};
