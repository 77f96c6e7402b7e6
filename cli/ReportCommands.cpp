#include "ReportCommands.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <map>

#include "app/FileUtil.h"
#include "app/MainLoop.h"
#include "dialogs/WeiXinClient.h"
#include "dialogs/WeiXinData.h"
#include "report/BatchList.h"
#include "report/CommaText.h"
#include "report/ConvertError.h"
#include "report/ReportRun.h"
#include "service/Text.h"

namespace norix::cli {

namespace {

std::atomic<bool> g_interrupted{false};

extern "C" void OnInterrupt(int) {
    g_interrupted = true;
}

int UsageError(const std::string& text) {
    std::cerr << "norix-cli: " << text << "\n";
    return ExitUsage;
}

/// Shows chapter progress per report: a bar on a terminal, plain lines otherwise,
/// and remembers which batch items had failed chapters.
class TCliProgress : public TReportProgress {
public:
    TCliProgress() : m_terminal(::isatty(STDOUT_FILENO) == 1) {}

    void rowsCleared() override {
        m_failed = false;
        m_total = 0;
    }
    void rowAdded(size_t, const TProgressRow&) override { ++m_total; }
    void rowChanged(size_t, const TProgressRow& row) override {
        if (row.Icon == 2) m_failed = true;
        ++m_done;
        if (m_terminal) return;
        std::cout << "  " << row.KeyName << " " << row.Status << " " << row.Seconds << "s\n";
    }
    void partsChanged(size_t total, size_t completed) override {
        m_done = completed;
        if (!m_terminal || total == 0 || m_total == 0) return;
        const size_t width = 30, filled = width * std::min(completed, total) / total;
        std::cout << "\r  [" << std::string(filled, '#') << std::string(width - filled, '.') << "] "
                  << completed << "/" << total << std::flush;
    }
    void reportWritten(const TBatchModal& request, const std::string& path, bool batch) override {
        if (m_terminal) std::cout << "\n";
        if (batch && m_sender) m_sender(request, path);
    }
    void reportFailed(const TBatchModal&, const std::string&, const std::string& error) override {
        if (m_terminal) std::cout << "\n";
        std::cerr << "norix-cli: " << error << "\n";
        m_writeFailed = true;
    }
    void batchRowMarked(size_t index, int mark) override {
        if (mark == bmGenerated && m_failed) m_failedItems[index] = true;
        ++m_marked;
    }

    bool failed() const { return m_failed; }
    bool writeFailed() const { return m_writeFailed; }
    bool itemFailed(size_t index) const { return m_failedItems.count(index) > 0; }
    void clearItems() { m_failedItems.clear(); }
    size_t marked() const { return m_marked; }
    void setSender(std::function<void(const TBatchModal&, const std::string&)> sender) {
        m_sender = std::move(sender);
    }
    bool terminal() const { return m_terminal; }

private:
    bool m_terminal;
    bool m_failed = false;
    bool m_writeFailed = false;
    size_t m_total = 0, m_done = 0, m_marked = 0;
    std::map<size_t, bool> m_failedItems;
    std::function<void(const TBatchModal&, const std::string&)> m_sender;
};

bool SignIn(TCliContext& ctx, std::vector<std::string>& args, int& code) {
    std::string user, password;
    bool missing = false;
    const bool hasUser = TakeOption(args, "--user", user, missing);
    TakeOption(args, "--password", password, missing);
    if (missing) {
        code = UsageError("--user and --password need a value");
        return false;
    }
    if (!ctx.signIn(hasUser ? &user : nullptr, hasUser ? &password : nullptr)) {
        code = ExitSignIn;
        return false;
    }
    return true;
}

/// Prints one line per batch item and adds its outcome to `allGood`.
void PrintItems(const std::vector<TBatchRow>& rows, const TReportRun& run, const TCliProgress& progress,
                bool& allGood) {
    for (size_t i = 0; i < rows.size(); ++i) {
        const bool generated = i < run.batchMarks().size() && run.batchMarks()[i] == bmGenerated;
        if (!generated || progress.itemFailed(i)) allGood = false;
        std::cout << (generated ? (progress.itemFailed(i) ? "generated (chapters failed)" : "generated")
                                : "nothing generated")
                  << "\t" << rows[i].kind << "\t" << rows[i].summary << "\t"
                  << (i < run.batchPaths().size() ? run.batchPaths()[i] : "") << "\n";
    }
}

/// Runs the queue loop until `done`, checking for an interrupt now and then.
/// Returns false when interrupted.
bool RunLoop(TQueueLoop& loop, const std::function<bool()>& done) {
    while (!done()) {
        if (g_interrupted) return false;
        loop.runUntilFor(done, 200);
    }
    return true;
}

} // namespace

int CmdBatch(TCliContext& ctx, std::vector<std::string> args) {
    std::string list, out;
    bool missing = false;
    const bool listGiven = TakeOption(args, "--list", list, missing);
    TakeOption(args, "--out", out, missing);
    const bool watch = TakeFlag(args, "--watch");
    int code = ExitOk;
    std::vector<std::string> signInArgs;
    for (const char* name : {"--user", "--password"}) {
        std::string value;
        if (TakeOption(args, name, value, missing)) signInArgs.insert(signInArgs.end(), {name, value});
    }
    if (missing) return UsageError("an option lacks its value");
    if (!args.empty()) return UsageError("unexpected argument: " + args[0]);
    if (out.empty()) return UsageError("batch needs --out DIR");
    if (!DirectoryExists(out)) {
        std::cerr << "norix-cli: no such folder: " << out << "\n";
        return ExitFailure;
    }
    if (out.back() != '/') out += '/';

    if (!listGiven) {
        list = ctx.appDir + "BatchList.txt";
        std::string error;
        if (!EnsureBatchList(list, &error)) {
            std::cerr << "norix-cli: " << error << "\n";
            return ExitFailure;
        }
    }
    const auto bytes = ReadFileBytes(list);
    if (!bytes) {
        std::cerr << "norix-cli: cannot read " << list << "\n";
        return ExitFailure;
    }
    const TBatchListRead read = ReadBatchList(*bytes);
    bool allGood = true;
    if (!read.error.empty()) {
        std::cerr << "norix-cli: " << list << ":" << read.errorLine << ": " << read.error << "\n";
        allGood = false;
    }
    if (read.rows.empty() && !watch) {
        std::cerr << "norix-cli: 您需要配置BatchList.txt文件! (" << list << ")\n";
        return ExitFailure;
    }
    if (!SignIn(ctx, signInArgs, code)) return code;

    TQueueLoop loop;
    TCliProgress progress;
    TReportRun run(ctx.appDir, *ctx.settings, *ctx.layer, *ctx.data, *ctx.users, *ctx.notifier, *ctx.log,
                   loop, &progress);
    if (!read.rows.empty()) {
        run.RunBatch(out, RowRequests(read.rows));
        if (!RunLoop(loop, [&] { return run.BatchState() != 1; })) {
            // Interrupted: finish the report in hand, then leave the rest.
            const size_t marked = progress.marked();
            g_interrupted = false;
            RunLoop(loop, [&] { return progress.marked() > marked || run.BatchState() != 1; });
            PrintItems(read.rows, run, progress, allGood);
            return ExitIncomplete;
        }
        PrintItems(read.rows, run, progress, allGood);
    }
    if (!watch) return progress.writeFailed() ? ExitFailure : (allGood ? ExitOk : ExitIncomplete);

    TWeiXinClient messaging(ctx.layer->baseAddress());
    progress.setSender([&](const TBatchModal& request, const std::string& path) {
        if (messaging.SendReport(path, request.SubjectName, *ctx.notifier))
            std::cout << "sent " << path << " for request " << request.SubjectName << "\n";
    });
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    auto nextPoll = std::chrono::steady_clock::now();
    while (!g_interrupted) {
        if (std::chrono::steady_clock::now() < nextPoll) {
            loop.runUntilFor([] { return g_interrupted.load(); }, 200);
            continue;
        }
        nextPoll += std::chrono::seconds(10);
        const TSoapResult got = messaging.GetWechatData("");
        if (!got.ok) {
            std::cerr << "norix-cli: " << got.error << "\n";
            continue;
        }
        std::vector<TBatchRow> rows;
        try {
            const auto records = ReadWeiXinList(got.result);
            if (!records) continue;
            rows = RowsFromWeiXin(*records);
        } catch (const TConvertError& e) {
            std::cerr << "norix-cli: " << e.what() << "\n";
            continue;
        }
        if (rows.empty()) continue;
        progress.clearItems();
        run.RunBatch(out, RowRequests(rows));
        if (!RunLoop(loop, [&] { return run.BatchState() != 1; })) {
            const size_t marked = progress.marked();
            g_interrupted = false;
            RunLoop(loop, [&] { return progress.marked() > marked || run.BatchState() != 1; });
            g_interrupted = true;
        }
        PrintItems(rows, run, progress, allGood);
    }
    return progress.writeFailed() ? ExitFailure : (allGood ? ExitOk : ExitIncomplete);
}

int CmdReport(TCliContext& ctx, std::vector<std::string> args) {
    std::map<std::string, std::string> v;
    bool missing = false;
    for (const char* name : {"--type",
                             "--org",
                             "--person",
                             "--topic",
                             "--discipline",
                             "--fund",
                             "--unit",
                             "--fields",
                             "--core",
                             "--journals",
                             "--conferences",
                             "--recommended",
                             "--exclude-ids",
                             "--exclude-orgs",
                             "--exclude-journals",
                             "--exclude-persons",
                             "--exclude-funds",
                             "--out",
                             "--user",
                             "--password"}) {
        std::string value;
        if (TakeOption(args, name, value, missing)) v[name] = value;
    }
    if (missing) return UsageError("an option lacks its value");
    if (!args.empty()) return UsageError("unexpected argument: " + args[0]);
    const auto type = ParseInt(v["--type"]);
    if (!type || *type < 1 || *type > 6) return UsageError("report needs --type 1 to 6");
    if (v["--out"].empty()) return UsageError("report needs --out FILE");
    const std::string recommended = v.count("--recommended") ? v["--recommended"] : "yes";
    if (recommended != "yes" && recommended != "no") return UsageError("--recommended takes yes or no");

    TBatchModal q;
    q.ReportType = static_cast<int>(*type);
    q.JgName = v["--org"], q.RwName = v["--person"], q.ZtName = v["--topic"], q.XkName = v["--discipline"];
    q.JjName = v["--fund"], q.JgName2 = v["--unit"];
    auto comma = [&](const char* name) { return JoinCommaText(SplitCommaText(v[name])); };
    q.UserFixedField = comma("--fields"), q.HxkField = comma("--core"), q.QkField = comma("--journals");
    q.HyField = comma("--conferences");
    q.ExcludedIds = comma("--exclude-ids"), q.ExcludedOrgs = comma("--exclude-orgs");
    q.ExcludedJournals = comma("--exclude-journals"), q.ExcludedPersons = comma("--exclude-persons");
    q.ExcludedFunds = comma("--exclude-funds");
    const std::string primary[] = {q.JgName, q.RwName, q.ZtName, q.JjName, q.XkName};
    if (q.ReportType <= 5 && primary[q.ReportType - 1].empty())
        return UsageError(
            "this report type needs its subject (--org, --person, --topic, --fund or --discipline)");
    if (q.ReportType == 6 && q.JgName.empty() && q.RwName.empty() && q.ZtName.empty())
        return UsageError("a combined report needs --org, --person or --topic");

    int code = ExitOk;
    std::vector<std::string> signInArgs;
    if (v.count("--user")) signInArgs = {"--user", v["--user"], "--password", v["--password"]};
    if (!SignIn(ctx, signInArgs, code)) return code;

    TQueueLoop loop;
    TCliProgress progress;
    TReportRun run(ctx.appDir, *ctx.settings, *ctx.layer, *ctx.data, *ctx.users, *ctx.notifier, *ctx.log,
                   loop, &progress);
    run.templates().setRecommended(recommended == "yes");
    run.RunReport(q, v["--out"]);
    if (run.RunState() != 1) {
        std::cerr << "norix-cli: nothing to generate: the catalogue is empty or the template ("
                  << run.templates().path(q.ReportType) << ") names none of its chapters\n";
        return ExitIncomplete;
    }
    RunLoop(loop, [&] { return run.RunState() != 1; });
    if (run.lastReportPath().empty()) return ExitFailure;
    std::cout << run.lastReportPath() << "\n";
    return progress.failed() ? ExitIncomplete : ExitOk;
}

} // namespace norix::cli
