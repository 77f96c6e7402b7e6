#pragma once
// Keeps slow clients from holding the server: a connection must complete each request within a
// deadline that runs from the connection's start (or from its previous answer), however
// steadily it trickles bytes; and connections short of a complete request are limited in
// number, overall and per client address, the oldest being dropped first (a new connection only
// once it has had a moment for its first request). A dropped
// connection is shut down; the HTTP library then closes it as a client that went away. So is one whose client
// has ended its sending half while still short of a request: that request can never complete, and the library
// does not always notice the end while it waits for more bytes.

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace norix::server {

/// Whether the client on socket `fd` has ended its sending half with nothing of it left unread.
bool PeerEnded(int fd);

struct TConnectionLimits {
    /// From a connection's start, or its previous answer, until its request is complete.
    std::chrono::milliseconds requestDeadline{30000};
    /// Connections short of a complete request, overall and from one client address.
    size_t maxIncomplete = 256;
    size_t maxIncompletePerAddress = 32;
    /// How long a new connection may wait for its first request before it counts toward those
    /// limits: many clients behind one address that begin at once must not push each other out
    /// while the server has yet to read their requests. A kept-alive connection that awaits its
    /// next request has no such grace: a client repeats a request that such a connection lost.
    std::chrono::milliseconds grace{1000};
};

class TConnectionGuard {
public:
    /// One tracked connection; owned by the guard from opened() until closed().
    struct TTracked {
        int fd = -1;
        std::string address;
        std::chrono::steady_clock::time_point since;
        bool incomplete = false;
        bool answered = false; ///< has had an answer, and awaits its next request

        /// Since when the client's half has been seen ended with nothing left unread, at every
        /// look; empty while it has not.
        std::optional<std::chrono::steady_clock::time_point> endSeenSince;
        std::list<TTracked*>::iterator place;
    };

    explicit TConnectionGuard(TConnectionLimits limits);
    ~TConnectionGuard();
    TConnectionGuard(const TConnectionGuard&) = delete;
    TConnectionGuard& operator=(const TConnectionGuard&) = delete;

    /// A connection was accepted on socket `fd`; its first request is awaited.
    TTracked* opened(int fd, std::string address);
    /// Its request is now complete (headers and body).
    void completed(TTracked* connection);
    /// Its answer went out; the next request on it is awaited.
    void awaiting(TTracked* connection);
    /// It was closed; `connection` is freed. Must come before the socket is closed.
    void closed(TTracked* connection);
    /// Connections opened since the guard was made.
    size_t openedCount() const;

private:
    void startWaiting(TTracked* connection);
    void stopWaiting(TTracked* connection);
    void drop(TTracked* connection);
    /// Drops the oldest connections (new ones only past their grace) while there are more than
    /// the limits allow.
    void enforceLimits(std::chrono::steady_clock::time_point now);
    void watch();
    void dropEnded();

    TConnectionLimits m_limits;
    mutable std::mutex m_mutex;
    size_t m_opened = 0;
    std::list<TTracked*> m_incomplete; ///< oldest first
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_watcher;
};

} // namespace norix::server
