// The output statistics dialog against norix-server on 1,000,000 records, timed
// as the user waits: (a) from the count timer firing to the nine counts applied,
// (b) a record page with its four facet groups loaded, after the count as in the
// dialog. Each is reported as the median and 90th percentile over a fixed list of subjects.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>

#include "RecordingFileDialogs.h"
#include "RecordingNotifier.h"
#include "TempDir.h"
#include "analysis/WordCountLogic.h"
#include "base/BlockingRunner.h"
#include "base/MainLoop.h"
#include "service/AppContext.h"

extern char** environ;

namespace {

using namespace norix;
using Clock = std::chrono::steady_clock;

// What users type into the dialog, from narrow to broad, with the report kind it is typed for.
const std::pair<const char*, const char*> kSubjects[] = {
    {"k2.1.1", "数据挖掘"},
    {"k2.1.1", "机器学习"},
    {"k2.1.1", "深度学习 AND 图像"},
    {"k2.1.1", "石墨烯"},
    {"k2.1.1", "光伏发电"},
    {"k2.1.1", "碳排放 OR 碳中和"},
    {"k2.1.1", "肺癌"},
    {"k2.1.1", "研究"},
    {"k2.1.1", "graphene"},
    {"k2.1.1", "神经网络"},
    {"k2.1.1", "风力发电"},
    {"k2.1.1", "免疫治疗"},
    {"k2.1.1", "微塑料"},
    {"k2.1.1", "储能 AND 锂电池"},
    {"k2.1.1", "data mining"},
    {"k2.1.1", "推荐系统"},
    {"o2.1.1", "清华大学"},
    {"o2.1.1", "兰州大学"},
    {"o2.1.1", "中国科学院"},
    {"o2.1.1", "浙江大学"},
    {"o2.1.1", "河海大学"},
    {"p2.1.1", "王伟"},
    {"p2.1.1", "李娜"},
    {"p2.1.1", "张敏"},
};

std::string StoreDir() {
    const char* env = std::getenv("NORIX_BENCH_STORE");
    return env ? env : "/tmp/norix-bench-1m";
}

int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

/// norix-server serving the big store for the whole run, and a desktop context aimed at it.
class TBench {
public:
    TBench() {
        const std::string store = StoreDir(), server = NORIX_SERVER_PATH;
        if (!std::filesystem::exists(store + "/store.db")) {
            std::cerr << "building the 1M store in " << store << " (once)\n";
            const std::string cmd = server + " init --data " + store + " --demo --records 1000000 >/dev/null";
            if (std::system(cmd.c_str()) != 0) std::abort();
        }
        const std::string listen = "127.0.0.1:" + std::to_string(FreePort());
        std::vector<std::string> args{server, "serve", "--data", store, "--listen", listen};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&m_pid, server.c_str(), &files, nullptr, argv.data(), environ) != 0) std::abort();
        posix_spawn_file_actions_destroy(&files);
        ctx = std::make_unique<TAppContext>(m_dir.path(), 0, "http://" + listen + "/mds/", m_notifier,
                                            m_dialogs, loop, InlineRunner());
        ctx->layer().setConnectTimeoutMs(500);
        const auto t0 = Clock::now();
        while (!ctx->layer().dataInterfaceCall("Get_ServerTemplateVer", {{"DirType", "1"}}).ok)
            usleep(100000);
        std::cerr << "norix-server ready in " << std::chrono::duration<double>(Clock::now() - t0).count()
                  << " s\n";
    }
    ~TBench() {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }

    /// A dialog logic for a subject, its timer as good as due.
    std::unique_ptr<TWordCountLogic> open(const char* key, const char* subject) {
        TStatisticsRequest r;
        r.chapterKey = key, r.subject = subject;
        auto logic = std::make_unique<TWordCountLogic>(*ctx, r, [this] { return m_now; });
        logic->onChanged = [this](unsigned what) { m_changes |= what; };
        logic->open();
        m_now += std::chrono::milliseconds(301);
        return logic;
    }
    /// Fires the count timer and returns when the counts are applied.
    void count(TWordCountLogic& logic) {
        m_changes = 0;
        logic.countTick();
        if (!loop.runUntilFor([this] { return (m_changes & TWordCountLogic::Counts) != 0; }, 60000))
            std::abort();
    }

    std::unique_ptr<TAppContext> ctx;
    TQueueLoop loop;

private:
    test::TTempDir m_dir;
    test::TRecordingNotifier m_notifier;
    test::TRecordingFileDialogs m_dialogs;
    pid_t m_pid = -1;
    Clock::time_point m_now = Clock::now();
    unsigned m_changes = 0;
};

TBench& Bench() {
    static TBench bench;
    return bench;
}

void Report(benchmark::State& state, std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
    state.counters["max_ms"] = ms.back();
}

double Since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void BM_CountTimerToCounts(benchmark::State& state) {
    TBench& b = Bench();
    std::vector<double> ms;
    size_t i = 0;
    for (auto _ : state) {
        const auto& [key, subject] = kSubjects[i++ % std::size(kSubjects)];
        state.PauseTiming();
        auto logic = b.open(key, subject);
        state.ResumeTiming();
        const auto t0 = Clock::now();
        b.count(*logic);
        ms.push_back(Since(t0));
    }
    Report(state, ms);
}

void BM_RecordPageWithFacets(benchmark::State& state) {
    TBench& b = Bench();
    std::vector<std::unique_ptr<TWordCountLogic>> dialogs;
    for (const auto& [key, subject] : kSubjects) {
        dialogs.push_back(b.open(key, subject));
        b.count(*dialogs.back());
    }
    std::vector<double> ms;
    size_t i = 0;
    for (auto _ : state) {
        TWordCountLogic& logic = *dialogs[i++ % dialogs.size()];
        const auto t0 = Clock::now();
        logic.clickCount(0);
        for (int group = 1; group <= kFacetGroupCount; ++group)
            logic.expandGroup(group);
        ms.push_back(Since(t0));
        if (!logic.group(4).loaded) state.SkipWithError("facets not loaded");
    }
    Report(state, ms);
}

} // namespace

// Each subject once: norix-server keeps the hits of recent expressions, and a count is
// always the first request of a new expression.
BENCHMARK(BM_CountTimerToCounts)->Iterations(std::size(kSubjects))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordPageWithFacets)->Iterations(3 * std::size(kSubjects))->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
