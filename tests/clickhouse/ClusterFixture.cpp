/*
 * Gives the ClickHouse tests a two-shard cluster and two demo data folders built on it, and can
 * kill and restart single nodes. RunCommand and Quoted run the scripts, norix-server and curl
 * through the shell. DemoPair builds the pair once, on first use, and its destructor stops the
 * cluster and removes the folder. StopNode and StartNode find each node through the pid, http_port
 * and config files in its node folder, and check it with a ping to its HTTP port.
 */
#include "ClusterFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

// Passed to posix_spawn, so a restarted server gets the test's own environment.
extern char** environ;

namespace norix::server::test {

namespace {

constexpr const char* kServer = "/usr/sbin/clickhouse-server";

std::string Cluster() {
    return std::string(NORIX_SOURCE_DIR) + "/scripts/cluster";
}

// `k` counts from 1 and names the script's per-node folder, e.g. node2 for k = 2.
std::string NodeFile(const TDemoPair& pair, int k, const char* name) {
    return pair.dir + "/cluster/node" + std::to_string(k) + "/" + name;
}

// Yields 0 when the file is missing or holds no number; StopNode's ASSERT_GT catches that.
long ReadNumber(const std::string& path) {
    std::ifstream in(path);
    long n = 0;
    in >> n;
    return n;
}

bool Answers(const TDemoPair& pair, int k) {
    int status = 0;
    const std::string out =
        RunCommand("curl -s --max-time 1 http://127.0.0.1:" +
                       std::to_string(ReadNumber(NodeFile(pair, k, "http_port"))) + "/ping",
                   status);
    // rfind at position 0 is a prefix test: curl must exit with 0 and the reply must begin with
    // "Ok.".
    return status == 0 && out.rfind("Ok.", 0) == 0;
}

// Both folders use the same record count and seed, so they hold the same demo records. `extra`
// goes into the command unquoted, so the caller quotes it.
void Init(const std::string& data, const std::string& extra) {
    int status = 0;
    RunCommand(std::string(NORIX_SERVER_EXE) + " init --data " + Quoted(data) +
                   " --demo --records 3000 --seed 7 " + extra + " 2>&1",
               status);
    if (status != 0) throw std::runtime_error("norix-server init failed for " + data);
}

} // namespace

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string RunCommand(const std::string& command, int& status) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return {};
    }
    std::string out;
    char buffer[4096];
    while (const size_t n = fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    // This is pclose's wait status, not the plain exit code, but it is 0 only on a clean exit.
    status = pclose(pipe);
    return out;
}

std::string MissingClickHouse() {
    if (!std::filesystem::exists(kServer))
        return std::string(kServer) + " is not installed (scripts/setup installs clickhouse-server)";
    return {};
}

TDemoPair::~TDemoPair() {
    embedded.reset();
    cluster.reset();
    int status = 0;
    RunCommand(Cluster() + " stop --dir " + Quoted(dir + "/cluster") + " 2>&1", status);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TDemoPair& DemoPair() {
    // A function-local static is built once, and a second call that comes while the lambda runs
    // waits for it. If the lambda throws, the next call tries again. It is destroyed at exit,
    // which stops the cluster.
    static const std::unique_ptr<TDemoPair> pair = [] {
        auto p = std::make_unique<TDemoPair>();
        char pattern[] = "/tmp/norix-clickhouse-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
        p->dir = pattern;
        int status = 0;
        const std::string line =
            RunCommand(Cluster() + " start --shards 2 --dir " + Quoted(p->dir + "/cluster"), status);
        if (status != 0 || line.rfind("shards=", 0) != 0)
            throw std::runtime_error("scripts/cluster start failed");
        // Drops "shards=" and any trailing newlines: for "shards=a,b\n" the last non-newline is at
        // 9, so substr(7, 3) gives "a,b".
        p->shards = line.substr(7, line.find_last_not_of("\n") - 6);
        Init(p->dir + "/embedded", "");
        Init(p->dir + "/clickhouse", "--clickhouse " + Quoted(p->shards));
        p->embedded = std::make_unique<TService>(p->dir + "/embedded");
        p->cluster = std::make_unique<TService>(p->dir + "/clickhouse");
        return p;
    }();
    return *pair;
}

void StopNode(const TDemoPair& pair, int k) {
    const pid_t pid = static_cast<pid_t>(ReadNumber(NodeFile(pair, k, "pid")));
    ASSERT_GT(pid, 0);
    kill(pid, SIGKILL);
    // Started by the script, the node is not our child; a restarted one is.
    waitpid(pid, nullptr, WNOHANG);
    // Waits at most 200 × 25 ms = 5 s for the process to vanish.
    for (int i = 0; i < 200 && kill(pid, 0) == 0; ++i) {
        waitpid(pid, nullptr, WNOHANG);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_FALSE(Answers(pair, k));
}

void StartNode(const TDemoPair& pair, int k) {
    const std::string config = "--config-file=" + NodeFile(pair, k, "config.xml");
    const std::string log = NodeFile(pair, k, "log") + "/restart.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Points stdout and stderr of the new server at log/restart.log, appending.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    char* argv[] = {const_cast<char*>(kServer), const_cast<char*>(config.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, kServer, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(rc, 0);
    // Rewrites the pid file so that a later StopNode kills this process, which is now our child.
    std::ofstream(NodeFile(pair, k, "pid")) << pid << "\n";
    // Polls for up to 300 × 50 ms = 15 s. A failed ASSERT only returns from this helper, not from
    // the test.
    for (int i = 0; i < 300 && !Answers(pair, k); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(Answers(pair, k));
}

} // namespace norix::server::test
