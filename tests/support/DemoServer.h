#pragma once
// A real norix-server over a fresh demo store in a temporary folder, for tests
// and benchmarks that exercise the client against the real service.

#include <sys/types.h>

#include <string>

#include "TempDir.h"

namespace norix::test {

class TDemoServer {
public:
    struct TOptions {
        /// False: an empty store without users.
        bool demo = true;
        int records = 2000;
        int seed = 3;
        /// Password of the user "demo".
        std::string password = "geheim";
        /// Whether the loopback address signs in as "demo" (IP sign-in).
        bool bindIp = false;
        /// A store to serve as it is; empty: a fresh demo store is made.
        std::string store;
    };

    /// Makes the store and starts `serverPath` on a free loopback port; waits until
    /// it reports its address (at most 15 s). Check `error()` afterwards.
    explicit TDemoServer(const std::string& serverPath, const TOptions& options);
    explicit TDemoServer(const std::string& serverPath) : TDemoServer(serverPath, TOptions()) {}
    ~TDemoServer();
    TDemoServer(const TDemoServer&) = delete;
    TDemoServer& operator=(const TDemoServer&) = delete;

    /// Empty while the server runs; otherwise what went wrong, with its log.
    const std::string& error() const { return m_error; }
    /// "http://127.0.0.1:PORT/mds/".
    const std::string& base() const { return m_base; }
    int port() const { return m_port; }
    /// The store folder and the temporary folder holding it (removed with this object).
    const std::string& store() const { return m_store; }
    TTempDir& dir() { return m_dir; }
    std::string log() const { return m_dir.read("server.log"); }

private:
    TTempDir m_dir;
    std::string m_store;
    pid_t m_pid = 0;
    std::string m_base;
    int m_port = 0;
    std::string m_error;
};

} // namespace norix::test
