#include "loopback.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in loopbackAddress(int port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    return addr;
}

} // namespace

LoopbackServer::LoopbackServer(Serve serve) : m_serve(std::move(serve))
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Port 0 lets the system choose; getsockname reads the chosen port back into m_port.
    sockaddr_in addr = loopbackAddress(0);
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listen, 128) != 0) {
        std::perror("loopback server");
        std::exit(1);
    }
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { run(); });
}

LoopbackServer::~LoopbackServer()
{
    m_stop = true;
    // Wake the accept() with one last connection.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in addr = loopbackAddress(m_port);
    ::connect(s, reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
    ::close(s);
    m_thread.join();
    ::close(m_listen);
}

void LoopbackServer::run()
{
    while (true) {
        const int c = ::accept(m_listen, nullptr, nullptr);
        // Checked after accept returns, so the destructor's wake-up connection is closed without
        // being served.
        if (m_stop) {
            if (c >= 0)
                ::close(c);
            return;
        }
        if (c < 0)
            continue;
        m_serve(c);
        ::close(c);
    }
}

LoopbackServer::Received LoopbackServer::receive(int connection)
{
    Received r;
    char buf[8192];
    size_t need = 0;
    while (true) {
        if (r.headEnd == std::string::npos) {
            r.headEnd = r.data.find("\r\n\r\n");
            if (r.headEnd != std::string::npos) {
                const size_t at = r.data.find("Content-Length: ");
                // The head, its blank line, then the Content-Length value (16 skips
                // "Content-Length: "); a head ending at 100 with length 2 gives 106. A missing
                // header counts as 0, and only this exact spelling is found.
                need = r.headEnd + 4
                       + (at != std::string::npos && at < r.headEnd ? std::strtoul(r.data.c_str() + at + 16, nullptr, 10) : 0);
            }
        }
        if (r.headEnd != std::string::npos && r.data.size() >= need)
            return r;
        const ssize_t n = ::recv(connection, buf, sizeof buf, 0);
        // On close or error the partial data comes back, headEnd possibly still npos.
        if (n <= 0)
            return r;
        r.data.append(buf, size_t(n));
    }
}

void LoopbackServer::sendAll(int connection, const std::string &bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the rest is then dropped.
        if (n <= 0)
            return;
        sent += size_t(n);
    }
}
