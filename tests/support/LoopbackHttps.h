#pragma once

// An HTTPS server on a loopback port for the tests of network clients:
// python3's http.server in TLS, answering each GET by the test's Python
// function route(handler), which returns the body of a 200 answer, or None
// when it has answered itself (an error, a redirect). The certificate is
// self-signed, made by openssl for the run, and names 127.0.0.1 only, so
// "localhost" is a host it does not prove. port() is 0 when the server could
// not be started.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/TempDir.h"

namespace pixvane::test {

class LoopbackHttps {
public:
    explicit LoopbackHttps(const char* route) {
        const std::string make =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
            "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
            (m_dir / "key.pem").string() + "' -out '" + cert() + "' 2>/dev/null";
        if (std::system(make.c_str()) != 0)
            return;
        WriteFileBytes(m_dir / "server.py", std::string(kHead) + route + kTail);
        int out[2];
        if (::pipe(out) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Gone with the test, even when the test dies.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            const std::string file = (m_dir / "server.py").string();
            const std::string key = (m_dir / "key.pem").string();
            const std::string c = cert();
            ::execl("/usr/bin/python3", "python3", file.c_str(), c.c_str(), key.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        std::FILE* f = ::fdopen(out[0], "r");
        if (f != nullptr && std::fscanf(f, "%d", &m_port) != 1)
            m_port = 0;
        if (f != nullptr)
            std::fclose(f);
    }
    ~LoopbackHttps() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    int port() const { return m_port; }
    std::string cert() const { return (m_dir / "cert.pem").string(); }
    std::string url(const std::string& host, const std::string& path) const {
        return "https://" + host + ":" + std::to_string(m_port) + path;
    }

private:
    static constexpr const char* kHead = R"py(
import http.server, ssl, sys, urllib.parse
)py";
    static constexpr const char* kTail = R"py(
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = route(self)
        if body is None:
            return
        self.send_response(200)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)py";

    TempDir m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
};

}  // namespace pixvane::test
