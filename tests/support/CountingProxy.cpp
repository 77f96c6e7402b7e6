#include "CountingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace norix::test {

namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

/// Moves what is readable on `from` to `to`; false once `from` has ended or failed.
bool Pass(int from, int to) {
    char buf[16384];
    const ssize_t n = recv(from, buf, sizeof buf, 0);
    if (n <= 0) return false;
    for (ssize_t sent = 0; sent < n;) {
        const ssize_t w = send(to, buf + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
        if (w <= 0) return false;
        sent += w;
    }
    return true;
}

} // namespace

TCountingProxy::TCountingProxy(int targetPort) : m_targetPort(targetPort) {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    socklen_t length = sizeof a;
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(m_listener, 256) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        throw std::runtime_error("the relay cannot listen on loopback");
    m_port = ntohs(a.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

TCountingProxy::~TCountingProxy() {
    m_stopping = true;
    shutdown(m_listener, SHUT_RDWR);
    m_acceptor.join();
    close(m_listener);
    for (std::thread& t : m_relays)
        t.join();
}

void TCountingProxy::acceptLoop() {
    while (!m_stopping) {
        pollfd p{m_listener, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        const int client = accept(m_listener, nullptr, nullptr);
        if (client < 0) continue;
        ++m_accepted;
        std::lock_guard lock(m_mutex);
        // A connection the client has closed counts no more, even if its relay has not yet
        // noticed: the kernel has already moved our end to CLOSE_WAIT.
        int open = 1;
        for (int fd : m_clients) {
            tcp_info info{};
            socklen_t size = sizeof info;
            open += getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
                    info.tcpi_state == TCP_ESTABLISHED;
        }
        if (open > m_peak) m_peak = open;
        m_clients.insert(client);
        m_relays.emplace_back([this, client] { relay(client); });
    }
}

void TCountingProxy::relay(int client) {
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in target = Loopback(m_targetPort);
    if (server >= 0 && connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
        // Until either side ends: a half-close is passed on as the end of the whole connection,
        // which is all the HTTP clients under test need.
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        while (!m_stopping) {
            if (poll(p, 2, 100) < 0) break;
            if (p[0].revents && !Pass(client, server)) break;
            if (p[1].revents && !Pass(server, client)) break;
        }
    }
    if (server >= 0) close(server);
    std::lock_guard lock(m_mutex);
    m_clients.erase(client);
    close(client);
}

} // namespace norix::test
