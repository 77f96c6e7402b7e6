// scripts/cluster: nodes started again answer where they did before, so that a data folder made
// on them keeps working after a restart without being told new addresses.

#include "ClickHouseClient.h"
#include "ClusterFixture.h"
#include "service/RequestLayer.h"

#include <filesystem>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace norix::server::test {
namespace {

std::string Cluster(const std::string& command, const std::string& dir) {
    int status = 0;
    const std::string out = RunCommand(std::string(NORIX_SOURCE_DIR) + "/scripts/cluster " + command +
                                           " --dir " + Quoted(dir) + " 2>&1",
                                       status);
    EXPECT_EQ(status, 0) << command << ": " << out;
    return out;
}

/// The shard list of a `scripts/cluster start` line.
std::vector<std::string> Shards(const std::string& line) {
    EXPECT_EQ(line.rfind("shards=", 0), 0u) << line;
    return ParseShardList(line.substr(7, line.find_last_not_of('\n') - 6));
}

int PortOf(const std::string& shard) {
    return std::stoi(shard.substr(shard.rfind(':') + 1));
}

/// Listens on loopback `port` as another program would, until destroyed.
class TPortTaker {
public:
    explicit TPortTaker(int port) : m_fd(socket(AF_INET, SOCK_STREAM, 0)) {
        const int yes = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_taken = bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(m_fd, 1) == 0;
    }
    ~TPortTaker() { close(m_fd); }
    bool taken() const { return m_taken; }

private:
    int m_fd;
    bool m_taken = false;
};

TServiceRequest Count() {
    return {"NorixDataInterface.ashx", "DataFactory",
            BuildFormBody({{"dbType", "CHNQK,CHNXW,ENQK"}, {"DataType", "S1"}, {"qstr", R"("数据")"}}),
            "127.0.0.1", "127.0.0.1"};
}

TEST(ClusterScript, NodesStartedAgainKeepTheirAddressesUnlessAnotherProgramHasTakenThem) {
    const std::string missing = MissingClickHouse();
    if (!missing.empty()) GTEST_SKIP() << "ClickHouse tests skipped: " << missing;
    char pattern[] = "/tmp/norix-cluster-script-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    const std::string dir = pattern, nodes = dir + "/cluster", data = dir + "/data";
    struct TCleanup {
        std::string dir, nodes;
        ~TCleanup() {
            int status = 0;
            RunCommand(std::string(NORIX_SOURCE_DIR) + "/scripts/cluster stop --dir " + Quoted(nodes) + " 2>&1",
                       status);
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } cleanup{dir, nodes};

    const std::string first = Cluster("start --shards 2", nodes);
    const std::vector<std::string> shards = Shards(first);
    ASSERT_EQ(shards.size(), 2u);
    int status = 0;
    RunCommand(std::string(NORIX_SERVER_EXE) + " init --data " + Quoted(data) + " --demo --records 400 --clickhouse " +
                   Quoted(first.substr(7, first.find_last_not_of('\n') - 6)) + " 2>&1",
               status);
    ASSERT_EQ(status, 0);
    std::string before;
    {
        const TService service(data);
        const TServiceAnswer answer = service.handle(Count());
        ASSERT_EQ(answer.status, 200) << answer.body;
        before = answer.body;
    }

    // Stopped and started again: the same addresses, so the folder answers as before.
    Cluster("stop", nodes);
    EXPECT_EQ(Cluster("start --shards 2", nodes), first);
    {
        const TService service(data);
        const TServiceAnswer answer = service.handle(Count());
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, before);
    }

    // While another program holds the first node's port, that node gets a new one and starts.
    Cluster("stop", nodes);
    const TPortTaker taker(PortOf(shards[0]));
    ASSERT_TRUE(taker.taken());
    const std::vector<std::string> moved = Shards(Cluster("start --shards 2", nodes));
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_NE(moved[0], shards[0]);
    EXPECT_EQ(moved[1], shards[1]);
}

} // namespace
} // namespace norix::server::test
