/*
 * Fetches one URL per call with a blocking libcurl transfer and hands back the whole reply in
 * memory. Get sets up a new handle and a Transfer on its own stack, and the two callbacks reach
 * that state through the user pointer while the transfer runs. OnBody collects the body and
 * OnProgress watches the client's cancel flag; either can end the transfer early, which Get turns
 * into an exception.
 */
#include "platform/http/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    std::string body;
    std::size_t limit = 0;
    bool overLimit = false;
    const std::atomic<bool>* cancelled = nullptr;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // Checked before appending, so the body never exceeds the limit: with a limit of 10 and 8
    // bytes held, a block of 3 is refused whole, while a block of 2 still fits.
    if (t->body.size() + n > t->limit) {
        t->overLimit = true;
        return 0;  // ends the transfer with a write error
    }
    t->body.append(data, n);
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->cancelled->load() ? 1 : 0;
}

}  // namespace

std::size_t CHttpResponse::ReadContent(char* buffer, std::size_t size) {
    // m_read never passes the body's size, so the subtraction cannot wrap. A 10-byte body read 4
    // at a time gives 4, 4, 2, then 0.
    const std::size_t n = std::min(size, m_body.size() - m_read);
    std::memcpy(buffer, m_body.data() + m_read, n);
    m_read += n;
    return n;
}

CHttpClient::CHttpClient() {
    GlobalInit();
}

CHttpClient::~CHttpClient() = default;

std::unique_ptr<CHttpResponse> CHttpClient::Get(const std::string& url) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        throw CHttpException("The HTTP library could not start.");
    Transfer t;
    t.limit = m_maxBody;
    t.cancelled = &m_cancelled;
    char error[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    // Only the web's own schemes, also after a redirect: an address from
    // outside must not reach files or other protocols.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_caFile.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, m_caFile.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, std::min(m_timeout, 20L));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, m_timeout);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // worker threads; no SIGALRM
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    // Progress callbacks are off by default; without this OnProgress would never run and Cancel
    // would have no effect.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    const CURLcode result = curl_easy_perform(c);
    // libcurl does not copy the list, so it must live until the transfer has ended.
    curl_slist_free_all(headers);
    // Tested before result, which would only report a general write error.
    if (t.overLimit)
        throw CHttpException(url + ": the reply is longer than " + std::to_string(m_maxBody) +
                             " bytes.");
    if (result != CURLE_OK)
        throw CHttpException(url + ": " + (error[0] ? error : curl_easy_strerror(result)));
    // An HTTP error such as 404 still arrives here and is returned as a status, not thrown.
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    return std::make_unique<CHttpResponse>(status, std::move(t.body));
}
