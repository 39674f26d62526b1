/*
 * Runs the HTTP client against a small TLS server on the loopback address and checks which
 * requests give an answer and which throw. The server's routes are the Python text below, and its
 * own certificate is handed to the client as the CA file when a case should trust it. Client
 * settings are made before Get, and the body is then read from the response in pieces.
 */
#include "platform/http/HttpClient.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/LoopbackHttps.h"

using pixvane::test::LoopbackHttps;

namespace {

// Serves a few fixed answers over TLS on a loopback port: a version text, a
// missing page, a long body and a redirect to a local file.
constexpr const char* kServer = R"py(
def route(self):
    if self.path == '/version':
        return b'4.1.2.2435.'
    if self.path == '/cache':
        return (self.headers.get('Cache-Control', '') + '|' + self.headers.get('Pragma', '')).encode()
    if self.path == '/long':
        return b'x' * 100000
    if self.path == '/tofile':
        self.send_response(302)
        self.send_header('Location', 'file:///etc/passwd')
        self.end_headers()
        return None
    self.send_error(404)
    return None
)py";

// Reads until a call returns 0. A piece may be shorter than the buffer, so just the n bytes
// received are appended; the 11-byte version text needs at least two reads.
std::string ReadAll(CHttpResponse& response) {
    std::string text;
    char chunk[7];  // small, so the reader is called many times
    for (std::size_t n; (n = response.ReadContent(chunk, sizeof chunk)) > 0;)
        text.append(chunk, n);
    return text;
}

}  // namespace

TEST(HttpClient, AnswersFromATrustedServerAndRefusesAnUntrustedOne) {
    LoopbackHttps server(kServer);
    ASSERT_GT(server.port(), 0) << "openssl or python3 missing";
    struct Case {
        const char* what;
        bool trust;
        const char* host;
        const char* path;
        long status;  // 0: the request throws
        const char* body;
    } cases[] = {
        {"trusted", true, "127.0.0.1", "/version", 200, "4.1.2.2435."},
        {"never from a cache", true, "127.0.0.1", "/cache", 200, "no-cache|no-cache"},
        {"missing page", true, "127.0.0.1", "/missing", 404, nullptr},
        {"not in the system store", false, "127.0.0.1", "/version", 0, nullptr},
        {"another host name", true, "localhost", "/version", 0, nullptr},
        {"redirect to a local file", true, "127.0.0.1", "/tofile", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new client per case, so a CA file set for one case cannot make the untrusted one
        // succeed.
        CHttpClient client;
        if (c.trust)
            client.SetCaFile(server.cert());
        if (c.status == 0) {
            EXPECT_THROW(client.Get(server.url(c.host, c.path)), CHttpException);
            continue;
        }
        auto response = client.Get(server.url(c.host, c.path));
        ASSERT_TRUE(response);
        // A 404 is an ordinary answer with a status, not an exception.
        EXPECT_EQ(response->GetStatusCode(), c.status);
        if (c.body != nullptr) {
            EXPECT_EQ(ReadAll(*response), c.body);
        }
    }
}

TEST(HttpClient, ABodyOverItsLimitFailsTheRequest) {
    LoopbackHttps server(kServer);
    ASSERT_GT(server.port(), 0) << "openssl or python3 missing";
    CHttpClient client;
    client.SetCaFile(server.cert());
    client.SetMaxBodyBytes(4096);
    EXPECT_THROW(client.Get(server.url("127.0.0.1", "/long")), CHttpException);
    // A body exactly as long as the limit is still accepted.
    client.SetMaxBodyBytes(100000);
    EXPECT_EQ(ReadAll(*client.Get(server.url("127.0.0.1", "/long"))).size(), 100000u);
}

TEST(HttpClient, NoServerThrows) {
    CHttpClient client;
    // Bounds the wait should the connection not be refused.
    client.SetTimeoutSeconds(5);
    // A port nothing listens on: refused at once.
    EXPECT_THROW(client.Get("https://127.0.0.1:1/version"), CHttpException);
    EXPECT_THROW(client.Get("ftp://127.0.0.1/version"), CHttpException);
}
