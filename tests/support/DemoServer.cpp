/*
 * Starts a real norix-server as a child process for tests. When no store is given, it first builds
 * one with the server's `init` command; with demo data, it also adds the user "demo" with the
 * password supplied on stdin and can bind the loopback address to that user. It then spawns
 * `serve` on port 0 with both output streams sent to server.log, and polls the log for the address
 * the server took. Failures are recorded in `m_error` rather than thrown, and the destructor stops
 * and reaps the child.
 */
#include "DemoServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>
#include <vector>

#include "CliRunner.h"

// The current environment is passed on unchanged to posix_spawn.
extern char** environ;

namespace norix::test {

TDemoServer::TDemoServer(const std::string& serverPath, const TOptions& o) {
    const std::string q = ShellQuote(serverPath);
    m_store = o.store.empty() ? m_dir.file("data") : o.store;
    const std::string d = ShellQuote(m_store);
    if (o.store.empty()) {
        std::string setup = q + " init --data " + d + " >/dev/null 2>&1";
        // The steps are chained with &&, so any failing step makes the whole setup fail; the
        // password reaches `user add` through a pipe from printf.
        if (o.demo)
            setup = q + " init --data " + d + " --demo --records " + std::to_string(o.records) + " --seed " +
                    std::to_string(o.seed) + " >/dev/null 2>&1 && printf '%s\\n' " + ShellQuote(o.password) +
                    " | " + q + " user add demo --data " + d + " >/dev/null";
        if (o.demo && o.bindIp)
            setup += " && " + q + " user bind-ip 127.0.0.1 demo --data " + d + " >/dev/null";
        // Returning here leaves `m_pid` at 0, so the destructor sends no signal.
        if (std::system(setup.c_str()) != 0) {
            m_error = "could not make the demo store";
            return;
        }
    }
    // Port 0 lets the server pick a free port; it prints the address it took.
    const std::string log = m_dir.file("server.log");
    std::vector<std::string> args{serverPath, "serve", "--data", m_store, "--listen", "127.0.0.1:0"};
    // `argv` points into the strings held by `args`, which must stay alive until posix_spawn has
    // run.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // stdout is opened on the log first, then duplicated onto stderr; reversing these steps would
    // leave stderr on the old descriptor.
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    // If spawning fails, the pid is reset to 0 so the polling loop is skipped and the error below
    // is set.
    if (posix_spawn(&m_pid, serverPath.c_str(), &files, nullptr, argv.data(), environ) != 0) m_pid = 0;
    posix_spawn_file_actions_destroy(&files);
    const std::regex address("http://127\\.0\\.0\\.1:([0-9]+)/mds/");
    // 300 attempts at 50 ms each give at most 15 s; the loop ends as soon as an address has been
    // found.
    for (int attempt = 0; m_pid > 0 && attempt < 300 && m_base.empty(); ++attempt) {
        std::smatch m;
        const std::string text = m_dir.read("server.log");
        if (std::regex_search(text, m, address)) {
            m_base = m.str();
            m_port = std::atoi(m[1].str().c_str());
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (m_base.empty()) m_error = "norix-server did not start: " + m_dir.read("server.log");
}

TDemoServer::~TDemoServer() {
    if (m_pid > 0) {
        // waitpid blocks until the server has exited; the members, including the temporary folder,
        // are destroyed only after this body, so the store is removed only once the server is
        // gone.
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

} // namespace norix::test
