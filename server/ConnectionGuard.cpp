#include "ConnectionGuard.h"

#include <sys/socket.h>

#include <algorithm>
#include <unordered_map>

namespace norix::server {

namespace {
/// How long a connection short of a request may show its client's end before it is let go.
constexpr auto kEndedPatience = std::chrono::seconds(1);
} // namespace

bool PeerEnded(int fd) {
    char byte;
    return fd >= 0 && ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

TConnectionGuard::TConnectionGuard(TConnectionLimits limits) : m_limits(limits) {
    m_watcher = std::thread([this] { watch(); });
}

TConnectionGuard::~TConnectionGuard() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_watcher.join();
}

TConnectionGuard::TTracked* TConnectionGuard::opened(int fd, std::string address) {
    auto* connection = new TTracked{fd, std::move(address), {}, false, false, std::nullopt, {}};
    std::lock_guard lock(m_mutex);
    ++m_opened;
    startWaiting(connection);
    return connection;
}

size_t TConnectionGuard::openedCount() const {
    std::lock_guard lock(m_mutex);
    return m_opened;
}

void TConnectionGuard::completed(TTracked* connection) {
    std::lock_guard lock(m_mutex);
    stopWaiting(connection);
}

void TConnectionGuard::awaiting(TTracked* connection) {
    std::lock_guard lock(m_mutex);
    connection->answered = true;
    stopWaiting(connection);
    startWaiting(connection);
}

void TConnectionGuard::closed(TTracked* connection) {
    {
        std::lock_guard lock(m_mutex);
        stopWaiting(connection);
    }
    delete connection;
}

void TConnectionGuard::startWaiting(TTracked* connection) {
    connection->since = std::chrono::steady_clock::now();
    connection->incomplete = true;
    connection->endSeenSince.reset();
    connection->place = m_incomplete.insert(m_incomplete.end(), connection);
    enforceLimits(connection->since);
}

void TConnectionGuard::enforceLimits(std::chrono::steady_clock::time_point now) {
    // The list runs oldest first. The newest connection always stays: it may be the one real
    // client among the slow ones.
    const size_t fewest = std::min(m_limits.maxIncomplete, m_limits.maxIncompletePerAddress);
    if (m_incomplete.size() <= fewest) return;
    std::unordered_map<std::string_view, size_t> perAddress;
    for (const TTracked* c : m_incomplete)
        ++perAddress[c->address];
    for (auto it = m_incomplete.begin(); it != m_incomplete.end() && std::next(it) != m_incomplete.end();) {
        TTracked* connection = *it++;
        if (!connection->answered && now - connection->since < m_limits.grace) continue;
        size_t& fromAddress = perAddress[connection->address];
        if (fromAddress > m_limits.maxIncompletePerAddress || m_incomplete.size() > m_limits.maxIncomplete) {
            --fromAddress;
            drop(connection);
        }
    }
}

void TConnectionGuard::stopWaiting(TTracked* connection) {
    if (!connection->incomplete) return;
    m_incomplete.erase(connection->place);
    connection->incomplete = false;
}

void TConnectionGuard::drop(TTracked* connection) {
    stopWaiting(connection);
    // The socket stays open until the library closes it (after closed()), so the number cannot
    // name another connection yet.
    ::shutdown(connection->fd, SHUT_RDWR);
}

void TConnectionGuard::watch() {
    std::unique_lock lock(m_mutex);
    const auto tick = std::clamp(m_limits.requestDeadline / 10, std::chrono::milliseconds(5),
                                 std::chrono::milliseconds(250));
    while (!m_wake.wait_for(lock, tick, [this] { return m_stopping; })) {
        const auto now = std::chrono::steady_clock::now();
        while (!m_incomplete.empty() && now - m_incomplete.front()->since >= m_limits.requestDeadline)
            drop(m_incomplete.front());
        enforceLimits(now);
        dropEnded();
    }
}

void TConnectionGuard::dropEnded() {
    // Between the library's read of a whole request and its call that completes it, the socket
    // already shows the end of a request that will be answered; on a busy machine that gap can
    // outlast a look or two. So the end must have been seen at every look for a while.
    const auto now = std::chrono::steady_clock::now();
    for (auto it = m_incomplete.begin(); it != m_incomplete.end();) {
        TTracked* connection = *it++;
        if (!PeerEnded(connection->fd))
            connection->endSeenSince.reset();
        else if (!connection->endSeenSince)
            connection->endSeenSince = now;
        else if (now - *connection->endSeenSince >= kEndedPatience)
            drop(connection);
    }
}

} // namespace norix::server
