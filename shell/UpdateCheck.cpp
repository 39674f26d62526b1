/*
 * Runs the start-up check on the worker thread and asks the user at most one question about its
 * outcome. Run takes the address from the settings or a text resource, FetchNewer gets the page
 * and compares its numbers, PackNeedsNotice reads the registry, and the two results choose the
 * text. The question and the opening of the download page both go to the relay by SendMessage, so
 * they run on the thread that built the checker while Run waits. Abort can come from another
 * thread, so the pointer to the running client is shared under a mutex.
 */
#include "shell/UpdateCheck.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QString>
#include <QUrl>

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "controls/CtrlMsgBox.h"
#include "platform/http/HttpClient.h"
#include "platform/win/AsciiCase.h"
#include "platform/win/Registry.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"

namespace {

// Both messages carry a pointer to an object on Run's stack, so they must be sent, never posted:
// SendMessage keeps Run in place until the handler is done.
constexpr UINT kAsk = WM_USER + 1;
constexpr UINT kOpen = WM_USER + 2;
constexpr const char* kPackKey = "Software\\Talvex\\Pixvane\\Reelpacks";

bool IsHttps(const std::string& url) {
    return url.size() > 8 &&
           pixvane::ascii::EqualsNoCase(std::string_view(url).substr(0, 8), "https://");
}

// atoi's reading: leading blanks, a sign, digits; out-of-range values are
// held at the ends of int instead of being undefined.
unsigned ReadNumber(const std::string& text) {
    errno = 0;
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > std::numeric_limits<int>::max())
        v = std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        v = std::numeric_limits<int>::min();
    return static_cast<unsigned>(static_cast<int>(v));
}

}  // namespace

CUpdateCheckThread& CUpdateCheckThread::GetInstance() {
    // Goes with the application object, while the thread's message queue
    // and Qt still stand; a static would go after both. Without an
    // application object it stays to the end.
    static CUpdateCheckThread* instance = [] {
        auto* check = new CUpdateCheckThread;
        if (QCoreApplication::instance() != nullptr)
            qAddPostRoutine([] { delete &GetInstance(); });
        return check;
    }();
    return *instance;
}

CUpdateCheckThread::CUpdateCheckThread() : CAsyncThread(WM_ASYNC_PROGRESS) {
    // The handle is made here because a window belongs to the thread that creates it, and sent
    // messages are handled there.
    m_relay.CreateHandle();
}

CUpdateCheckThread::~CUpdateCheckThread() {
    // Cancelling first keeps the wait from lasting as long as a slow request; the worker must have
    // ended before the members it uses go.
    Abort();
    StopAndWait();
}

void CUpdateCheckThread::Abort() {
    // The base is told before the lock is taken. FetchNewer tests IsAborted under this mutex
    // before it publishes its client, so either it sees the stop or the client is found here and
    // cancelled.
    CAsyncThread::Abort();
    std::lock_guard<std::mutex> lock(m_clientMutex);
    if (m_client != nullptr)
        m_client->Cancel();
}

// Compares from the left and the first difference decides. Each number counts only with a dot
// after it: "4.1.3." is newer than 4.1.2.2434 at the third number, while "4.1.2.2435" without a
// closing dot is not.
bool CUpdateCheckThread::IsNewerVersion(const std::string& reply) {
    std::size_t at = 0;
    for (unsigned own : kOwnVersion) {
        const std::size_t dot = reply.find('.', at);
        if (dot == std::string::npos)
            return false;
        const unsigned theirs = ReadNumber(reply.substr(at, dot - at));
        if (own > theirs)
            return false;
        if (own < theirs)
            return true;
        at = dot + 1;
    }
    return false;
}

bool CUpdateCheckThread::FetchNewer(const std::string& url, bool* newer) {
    *newer = false;
    // A page fetched without TLS could be anyone's.
    if (!IsHttps(url))
        return false;
    try {
        CHttpClient client;
        client.SetUtf8(true);
        if (!m_caFile.empty())
            client.SetCaFile(m_caFile);
        client.SetMaxBodyBytes(kMaxReplyBytes);
        client.SetTimeoutSeconds(30);
        {
            std::lock_guard<std::mutex> lock(m_clientMutex);
            if (IsAborted())
                return false;
            m_client = &client;
        }
        std::unique_ptr<CHttpResponse> response;
        try {
            response = client.Get(url);
        } catch (...) {
            // The client is a local of this block, so the pointer must be cleared before an
            // exception destroys it, or Abort would call a dead object.
            std::lock_guard<std::mutex> lock(m_clientMutex);
            m_client = nullptr;
            throw;
        }
        {
            std::lock_guard<std::mutex> lock(m_clientMutex);
            m_client = nullptr;
        }
        if (response && response->GetStatusCode() >= 200 && response->GetStatusCode() <= 299) {
            std::string text;
            char chunk[4096];
            for (std::size_t n; (n = response->ReadContent(chunk, sizeof chunk - 1)) > 0;)
                text.append(chunk, n);
            *newer = IsNewerVersion(text);
        }
        // True means the request completed, not that a newer version exists. A status outside 200
        // to 299 leaves *newer false, and Run still looks at the pack.
        return true;
    } catch (const CHttpException&) {
        return false;
    }
}

bool CUpdateCheckThread::PackNeedsNotice() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kPackKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    BYTE buffer[512];
    DWORD size = sizeof buffer;
    bool notice = false;
    if (RegQueryValueExA(key, "Reelpack Volume 1", nullptr, nullptr, buffer, &size) ==
        ERROR_SUCCESS) {
        // The first query overwrote size with the length of its data, so the full buffer size is
        // set again.
        size = sizeof buffer;
        notice = RegQueryValueExA(key, "Reelpack Volume 1.Version", nullptr, nullptr, buffer,
                                  &size) != ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return notice;
}

int CUpdateCheckThread::Run() {
    const std::string title = LoadDecoratedString(0xE000, 0);
    std::string format = GetSettingString(kUrlSetting, "");
    if (format.empty())
        format = LoadDecoratedString(10523, 0);
    const std::string url = FillTextArg(format, title);
    if (url.empty())
        return 0;
    bool newer = false;
    if (!FetchNewer(url, &newer))
        return 0;
    const bool notice = PackNeedsNotice();
    // Both findings share one question: 10538 for both, 10525 for the version alone, 10537 for the
    // pack alone, and 0 ends the check without asking.
    const unsigned textId = newer && notice ? 10538 : newer ? 10525 : notice ? 10537 : 0;
    if (textId == 0 || IsAborted())
        return 0;

    const std::string text = LoadDecoratedString(textId, 0);
    // The answer starts as IDNO, so a relay that declines to ask leaves the page unopened.
    Question question{this, &text, &title, IDNO};
    ::SendMessage(m_relay.GetSafeHwnd(), kAsk, 0, reinterpret_cast<LPARAM>(&question));
    if (question.answer == IDYES) {
        const std::string page = LoadDecoratedString(10524, 0);
        OpenRequest request{&page, &m_opener};
        ::SendMessage(m_relay.GetSafeHwnd(), kOpen, 0, reinterpret_cast<LPARAM>(&request));
    }
    return 0;
}

LRESULT CUpdateCheckThread::Relay::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kAsk) {
        auto* q = reinterpret_cast<Question*>(lParam);
        // A check stopped while its question waited (the program is ending)
        // asks nothing, and without a window system nothing can be asked.
        if (q->check->IsAborted() ||
            qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
            return 0;
        q->answer = CCtrlMsgBox::MsgBox(nullptr, q->text->c_str(), q->caption->c_str(), MB_YESNO);
        return 1;
    }
    if (msg == kOpen) {
        auto* r = reinterpret_cast<OpenRequest*>(lParam);
        const std::string& url = *r->url;
        // Only a web page, never a local file or program.
        const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
        if (!parsed.isValid() || (parsed.scheme() != "https" && parsed.scheme() != "http"))
            return 0;
        // A replaced opener is reached only after the scheme test, just like the desktop's
        // browser.
        if (*r->opener)
            (*r->opener)(url);
        else
            QDesktopServices::openUrl(parsed);
        return 1;
    }
    return CMsgTarget::WindowProc(msg, wParam, lParam);
}
