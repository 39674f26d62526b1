#pragma once

// The HTTP client the update check and the uploader talk through: a GET of
// an address answers a response with its status code and a reader of its
// content. Over libcurl, with TLS peers and host names always verified and
// only http and https followed. Failures (no network, a refused
// certificate, a body over its limit, a time-out) throw CHttpException.

#include <atomic>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

class CHttpException : public std::runtime_error {
public:
    explicit CHttpException(const std::string& what) : std::runtime_error(what) {}
};

class CHttpResponse {
public:
    CHttpResponse(long status, std::string body) : m_status(status), m_body(std::move(body)) {}

    long GetStatusCode() const { return m_status; }
    // Copies up to size bytes of the content from where the last read ended;
    // the count, 0 at the end.
    std::size_t ReadContent(char* buffer, std::size_t size);

private:
    long m_status;
    std::string m_body;
    std::size_t m_read = 0;
};

class CHttpClient {
public:
    CHttpClient();
    ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    // Texts are UTF-8 on this system already; kept for the callers' shape.
    void SetUtf8(bool) {}
    // Certificates to trust instead of the system's store (a private
    // authority, the tests' own server).
    void SetCaFile(const std::string& path) { m_caFile = path; }
    // A body longer than this fails the request instead of being read.
    void SetMaxBodyBytes(std::size_t bytes) { m_maxBody = bytes; }
    void SetTimeoutSeconds(long seconds) { m_timeout = seconds; }
    // Ends a request in progress from another thread; it then throws.
    void Cancel() { m_cancelled = true; }

    // Always from the server, never from a cache on the way.
    std::unique_ptr<CHttpResponse> Get(const std::string& url);

private:
    std::string m_caFile;
    std::size_t m_maxBody = 16u << 20;
    long m_timeout = 60;
    std::atomic<bool> m_cancelled{false};
};
