#pragma once
// A TCP relay on loopback that passes bytes unchanged between a client and a server and
// counts the connections open through it, so that a test can see how many connections a
// client holds at once against a real service.

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace norix::test {

class TCountingProxy {
public:
    /// Listens on a free loopback port and relays every connection to 127.0.0.1:`targetPort`.
    explicit TCountingProxy(int targetPort);
    ~TCountingProxy();
    TCountingProxy(const TCountingProxy&) = delete;
    TCountingProxy& operator=(const TCountingProxy&) = delete;

    int port() const { return m_port; }
    /// The most connections that were open through the relay at one time.
    int peak() const { return m_peak; }
    /// Connections accepted so far.
    int accepted() const { return m_accepted; }

private:
    void acceptLoop();
    void relay(int client);

    int m_listener = -1;
    int m_port = 0;
    int m_targetPort;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_peak{0}, m_accepted{0};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::thread> m_relays;
    std::set<int> m_clients; ///< client ends of the relayed connections, under m_mutex
};

} // namespace norix::test
