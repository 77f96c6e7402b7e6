/*
 * Implements the `batch` and `report` subcommands and the sign-in options they share. Each command
 * first validates its options and output place locally. It then checks the template folder and
 * signs in, and only after that builds a TTerminalRun, whose queue loop is pumped on this thread
 * until the run leaves state 1. Interrupts arrive through g_interrupted, which is set by the
 * signal handler that WatchMessaging installs. The report options are described once in
 * kReportFields, which drives option registration, applicability checks and request building
 * alike.
 */
#include "ReportCommands.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>

#include "CliProgress.h"
#include "CodeLists.h"
#include "base/CommaText.h"
#include "base/FileUtil.h"
#include "base/MainLoop.h"
#include "base/Text.h"
#include "messaging/WeiXinClient.h"
#include "report/BatchList.h"
#include "report/ReportNames.h"
#include "report/ReportRun.h"
#include "service/ErrorReporter.h"

namespace norix::cli {

namespace {

// The signal handler touches only this atomic flag. The loops read it between slices of queue
// work.
std::atomic<bool> g_interrupted{false};

extern "C" void OnInterrupt(int) {
    g_interrupted = true;
}

int UsageError(const std::string& text) {
    std::cerr << "norix-cli: " << text << "\n";
    return ExitUsage;
}

int Failure(const std::string& text) {
    std::cerr << "norix-cli: " << text << "\n";
    return ExitFailure;
}

// Maps each type name to its number as text. --type passes through a CheckedTransformer over this
// map, so a name, with case ignored, becomes its number, and a number already in the map is
// accepted as is.
const std::map<std::string, std::string> kTypeNames = {
    {"organization", "1"}, {"person", "2"},     {"fund", "4"},
    {"topic", "3"},        {"discipline", "5"}, {"combined", "6"},
};
// Indexed by report type 1 to 6. Slot 0 is empty so that the type number can index the array
// directly.
const char* const kTypeTitles[] = {"", "organization", "person", "topic", "fund", "discipline", "combined"};

// Sets bit t for each listed type; for example, Types({1, 2, 6}) gives 2 + 4 + 64 = 70. A type is
// tested later with mask & (1u << type).
constexpr unsigned Types(std::initializer_list<int> types) {
    unsigned mask = 0;
    for (int t : types)
        mask |= 1u << t;
    return mask;
}

/// A subject or limit option of `report`: the request field it fills and the
/// report types whose catalogue request carries it.
struct TReportField {
    const char* name;
    const char* help;
    // The request field, as a pointer to member, that the option's value is copied into.
    std::string TBatchModal::*member;
    // True when the value is a comma list: it is then split and rejoined when the request is
    // built, not copied as typed.
    bool commaList;
    // Bit mask of the report types this option applies to, built with Types.
    unsigned types;
    const std::vector<std::string>* codes = nullptr; ///< the codes a list may hold, when fixed
};

// Each row is registered once as an option of `report`, checked against the chosen type in
// OptionNotFor, and copied into the request by RequestOf. A new field therefore needs only a row
// here and its TBatchModal member.
const TReportField kReportFields[] = {
    {"--org", "organization (types 1, 2, 6)", &TBatchModal::JgName, false, Types({1, 2, 6})},
    {"--person", "person (types 2, 6)", &TBatchModal::RwName, false, Types({2, 6})},
    {"--topic", "topic expression (types 1, 2, 3, 4, 6)", &TBatchModal::ZtName, false,
     Types({1, 2, 3, 4, 6})},
    {"--fund", "fund (type 4)", &TBatchModal::JjName, false, Types({4})},
    {"--discipline", "discipline code (types 1 to 5)", &TBatchModal::XkName, false, Types({1, 2, 3, 4, 5})},
    {"--unit", "second-level unit of the person (type 2)", &TBatchModal::JgName2, false, Types({2})},
    {"--fields", "fields searched, such as TITLE,KEYWORD (types 1, 2, 3, 4, 6)", &TBatchModal::UserFixedField,
     true, Types({1, 2, 3, 4, 6})},
    {"--core", "core journal lists 1 to 5 (all types)", &TBatchModal::HxkField, true,
     Types({1, 2, 3, 4, 5, 6}), &kCoreListCodes},
    {"--journals", "journal index rows: SC, EI, ME, SS (types 1, 2, 3)", &TBatchModal::QkField, true,
     Types({1, 2, 3}), &kJournalCodes},
    {"--conferences", "conference index rows: CP (types 1, 2, 3)", &TBatchModal::HyField, true,
     Types({1, 2, 3}), &kConferenceCodes},
    {"--exclude-ids", "record ids struck out (types 1, 2, 3)", &TBatchModal::ExcludedIds, true,
     Types({1, 2, 3})},
    {"--exclude-orgs", "organizations struck out (types 1, 2, 3)", &TBatchModal::ExcludedOrgs, true,
     Types({1, 2, 3})},
    {"--exclude-journals", "journals struck out (types 1, 2, 3)", &TBatchModal::ExcludedJournals, true,
     Types({1, 2, 3})},
    {"--exclude-persons", "persons struck out (types 1, 2, 3)", &TBatchModal::ExcludedPersons, true,
     Types({1, 2, 3})},
    {"--exclude-funds", "funds struck out (types 1, 2, 3)", &TBatchModal::ExcludedFunds, true,
     Types({1, 2, 3})},
};
// Only these types have a second template without recommended organizations and persons.
constexpr unsigned kRecommendedTypes = Types({1, 3, 5});

} // namespace

// --password excludes --password-stdin at parse time, so the two never reach ObtainPassword
// together. --user alone is allowed and leaves ObtainPassword to find the password.
void AddSignInOptions(CLI::App& command, TSignInOptions& o) {
    command
        .add_option("--user", o.user,
                    "sign in as this user (default: IP sign-in, else the saved credentials)")
        ->type_name("USER");
    CLI::Option* stdinFlag =
        command.add_flag("--password-stdin", o.password.fromStdin,
                         "read the password of --user from the first line of standard input");
    command
        .add_option("--password", o.password.given,
                    "deprecated: visible to other users; use --password-stdin or NORIX_PASSWORD")
        ->type_name("PASSWORD")
        ->excludes(stdinFlag);
}

bool SignIn(TCliContext& ctx, const TSignInOptions& o, int& code) {
    std::optional<std::string> password;
    // A named user must get a password from some source. With no user, a password given anyway is
    // a usage error. Otherwise ctx.signIn receives null for both, which the --user help describes
    // as IP sign-in, else the saved credentials.
    if (o.user) {
        password = ObtainPassword(o.password, *o.user);
        if (!password) {
            code = UsageError("--user needs a password: --password-stdin, NORIX_PASSWORD or a terminal");
            return false;
        }
    } else if (o.password.fromStdin || o.password.given) {
        code = UsageError("a password needs --user");
        return false;
    }
    // Only a failure inside ctx.signIn gives ExitSignIn; the checks above it give ExitUsage.
    if (ctx.signIn(o.user ? &*o.user : nullptr, password ? &*password : nullptr)) return true;
    code = ExitSignIn;
    return false;
}

namespace {

/// Everything a report needs in the application folder before any request is made.
bool TemplatesPresent(const TCliContext& ctx) {
    // The folder name is joined straight onto appDir, as system.ini and BatchList.txt are
    // elsewhere.
    if (DirectoryExists(ctx.session.appDir() + "Template")) return true;
    std::cerr << "norix-cli: the folder Template/ with the report templates is missing in "
              << ctx.session.appDir() << "\n";
    return false;
}

/// The templates are there and the user is signed in; otherwise `code` says why not.
bool ReadyToRun(TCliContext& ctx, const TSignInOptions& o, int& code) {
    if (TemplatesPresent(ctx)) return SignIn(ctx, o, code);
    code = ExitFailure;
    return false;
}

/// A report run on the terminal: the main-thread queue, the progress lines and the run.
struct TTerminalRun {
    // Members are built in declaration order, so loop and progress exist before run, which takes
    // both by reference. Progress is attached to the run only once the run exists.
    explicit TTerminalRun(TCliContext& ctx)
        : run(ctx.session.appDir(), ctx.session.settings(), ctx.session.layer(), ctx.session.data(),
              ctx.session.users(), ctx.notifier, ctx.session.errors(), ctx.session.log(), loop,
              ctx.session.pool(), &progress) {
        progress.attach(run);
    }
    TQueueLoop loop;
    // The progress lines are told whether standard error is a terminal.
    TCliProgress progress{::isatty(STDERR_FILENO) == 1};
    TReportRun run;
};

/// Runs the queue loop until `done`, checking for an interrupt now and then.
/// Returns false when interrupted.
bool RunLoop(TQueueLoop& loop, const std::function<bool()>& done) {
    // The flag is checked before every slice, so an interrupt ends the wait within one runUntilFor
    // slice of 200.
    while (!done()) {
        if (g_interrupted) return false;
        loop.runUntilFor(done, 200);
    }
    return true;
}

/// Runs `rows` as one batch. Returns false when interrupted (the report in hand is finished first).
bool RunRows(TReportRun& run, TQueueLoop& loop, TCliProgress& progress, const std::string& out,
             const std::vector<TBatchRow>& rows) {
    progress.startBatch(rows);
    run.RunBatch(out, RowRequests(rows));
    // State 1 means the batch is still running; any other state ends the wait normally.
    if (RunLoop(loop, [&] { return run.BatchState() != 1; })) return true;
    // On an interrupt, the count of reports marked so far is noted and the flag is cleared. The
    // second wait then runs until one more report is marked or the batch stops, which finishes the
    // report in hand. A further interrupt during that wait ends it early.
    const size_t marked = progress.marked();
    g_interrupted = false;
    RunLoop(loop, [&] { return progress.marked() > marked || run.BatchState() != 1; });
    // Reports never marked are closed off before the message is printed.
    progress.finishUnmarked();
    std::cerr << "norix-cli: interrupted; the reports after " << progress.marked() << " were not run\n";
    return false;
}

// A write failure outranks everything else. Otherwise the result is ExitOk only when every report
// went well, and ExitIncomplete when any did not.
int BatchExit(const TCliProgress& progress) {
    return progress.writeFailed() ? ExitFailure : (progress.allGood() ? ExitOk : ExitIncomplete);
}

/// Polls the messaging service every 10 seconds and runs what it asks for, until interrupted.
int WatchMessaging(TCliContext& ctx, TReportRun& run, TQueueLoop& loop, TCliProgress& progress,
                   const std::string& out) {
    TWeiXinClient messaging(ctx.session.layer().baseAddress());
    // Each finished report is sent back through the messaging client under its subject name. The
    // callback captures locals of this function by reference, and it is removed again before
    // returning.
    run.watchMessaging([&](const TBatchModal& request, const std::string& path) {
        return messaging.SendReport(path, request.SubjectName, ctx.notifier);
    });
    // The handlers are installed only here, so a batch run without --watch, and the list run
    // before the watch starts, keep the default signal behaviour.
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    // The first poll is due at once.
    auto nextPoll = std::chrono::steady_clock::now();
    while (!g_interrupted) {
        if (std::chrono::steady_clock::now() < nextPoll) {
            loop.runUntilFor([] { return g_interrupted.load(); }, 200);
            continue;
        }
        // The due time advances by a fixed 10 seconds from the previous due time rather than from
        // now. After a long batch, several polls can therefore follow one another without a pause.
        nextPoll += std::chrono::seconds(10);
        const TSoapResult got = messaging.GetWechatData("");
        // A failed fetch is reported and the loop waits for the next poll; only an interrupt ends
        // the watch.
        if (!got.ok) {
            std::cerr << "norix-cli: " << got.error << "\n";
            continue;
        }
        std::string error;
        const std::optional<std::vector<TBatchRow>> rows = WeiXinRows(got.result, error);
        if (!error.empty()) std::cerr << "norix-cli: " << error << "\n";
        // Rows are still run when a read error came with them. An interrupted batch ends the watch
        // at once.
        if (rows && !rows->empty() && !RunRows(run, loop, progress, out, *rows)) break;
    }
    run.watchMessaging(nullptr);
    return BatchExit(progress);
}

} // namespace

CLI::App* AddBatchCommand(CLI::App& app, TBatchOptions& o) {
    CLI::App* c = app.add_subcommand(
        "batch",
        "run the reports of a batch list into a folder; one result line per report on standard output");
    c->add_option("--list", o.list,
                  "the batch list (default: BatchList.txt of the application folder; a sample is written "
                  "there when it is missing, and nothing is run)")
        ->type_name("FILE");
    c->add_option("--out", o.out, "folder the reports are written to")->required()->type_name("DIR");
    c->add_flag("--watch", o.watch,
                "then fetch requests from the messaging service every 10 s and deliver the "
                "reports, until interrupted");
    AddSignInOptions(*c, o.signIn);
    return c;
}

CLI::App* AddReportCommand(CLI::App& app, TReportOptions& o) {
    CLI::App* c = app.add_subcommand("report", "run one report; prints the path of the written report");
    c->add_option("--type", o.type,
                  "report type: 1 organization (机构报告), 2 person (人物报告), 3 topic (主题报告), 4 fund "
                  "(基金报告), 5 discipline (学科报告), 6 combined (组合报告); the number or the name")
        ->required()
        ->type_name("TYPE")
        ->transform(CLI::CheckedTransformer(kTypeNames, CLI::ignore_case).description(""));
    for (const TReportField& f : kReportFields) {
        CLI::Option* option =
            c->add_option(f.name, o.values[f.name], f.help)->type_name(f.commaList ? "LIST" : "TEXT");
        if (f.codes) option->check(CodeList(*f.codes));
    }
    c->add_option("--recommended", o.recommended,
                  "yes: the template with recommended organizations and persons (default); no: without them "
                  "(types 1, 3, 5; the others have one template)")
        ->type_name("yes|no")
        ->check(CLI::IsMember({"yes", "no"}).description(""));
    c->add_option(
         "--out", o.out,
         "the report file; each of ! @ # $ % ^ & * \\ [ ] < > / { } = _ + ? , ; ' : | \" in its name "
         "becomes _; when a file is there already the report gets \" (2)\", \" (3)\" … before the "
         "extension; only a regular file is ever written")
        ->required()
        ->type_name("FILE");
    c->add_flag("--force", o.force, "replace an existing report file instead of writing beside it");
    AddSignInOptions(*c, o.signIn);
    return c;
}

int CmdBatch(TCliContext& ctx, const TBatchOptions& o) {
    // The folder is checked for existence and writability before any sign-in. A trailing slash is
    // added so report names can be joined onto it.
    if (!DirectoryExists(o.out)) return Failure("no such folder: " + o.out);
    const std::string out = WithTrailingSlash(o.out);
    std::string error;
    if (!ReportFolderWritable(out, &error)) return Failure(error);

    std::string list = o.list;
    // Without --list, the application folder's BatchList.txt is used. When that file is missing, a
    // sample is written and the command stops with ExitUsage, so the list is filled in before
    // anything runs.
    if (list.empty()) {
        list = ctx.session.appDir() + "BatchList.txt";
        if (!FileExists(list)) {
            if (!EnsureBatchList(list, &error)) return Failure(error);
            std::cerr << "norix-cli: there was no batch list; a sample was written to " << list
                      << ". Put one report per line in it (the lines starting with * explain the format), "
                         "then run the batch again.\n";
            return ExitUsage;
        }
    }
    const auto bytes = ReadFileBytes(list);
    if (!bytes) return Failure("cannot read " + list);
    const TBatchListRead read = ReadBatchList(*bytes);
    // A read error is only reported here. The rows read before it still run, and the exit code is
    // lowered to ExitIncomplete at the end.
    if (!read.error.empty())
        std::cerr << "norix-cli: " << list << ":" << read.errorLine << ": " << read.error << "\n";
    // An empty list is accepted only with --watch, where requests come from the messaging service.
    if (read.rows.empty() && !o.watch) return Failure("您需要配置BatchList.txt文件! (" + list + ")");
    int code = ExitOk;
    if (!ReadyToRun(ctx, o.signIn, code)) return code;

    TTerminalRun t(ctx);
    // An interrupted list run returns at once and never starts watching.
    if (!read.rows.empty() && !RunRows(t.run, t.loop, t.progress, out, read.rows)) return ExitIncomplete;
    const int outcome = o.watch ? WatchMessaging(ctx, t.run, t.loop, t.progress, out) : BatchExit(t.progress);
    // A list line that stopped reading left reports out.
    return read.error.empty() || outcome != ExitOk ? outcome : ExitIncomplete;
}

namespace {

/// The option of `command` that does not apply to `type`, empty when all do.
std::string OptionNotFor(int type, const TReportOptions& o, const CLI::App& command) {
    // count() tells whether the option was given at all, so a field the type does not carry is
    // refused even with an empty value.
    for (const TReportField& f : kReportFields)
        if (command.count(f.name) && !(f.types & (1u << type))) return f.name;
    // "yes" is what every type does anyway; only "no" asks for a template that is not there.
    if (o.recommended == "no" && !(kRecommendedTypes & (1u << type))) return "--recommended no";
    return {};
}

// Every field is copied whether given or not. values.at finds each name because AddReportCommand
// created a map entry per field when it bound the option. List values pass through SplitCommaText
// and JoinCommaText rather than being copied as typed.
TBatchModal RequestOf(int type, const TReportOptions& o) {
    TBatchModal q;
    q.ReportType = type;
    for (const TReportField& f : kReportFields) {
        const std::string& value = o.values.at(f.name);
        q.*f.member = f.commaList ? JoinCommaText(SplitCommaText(value)) : value;
    }
    return q;
}

} // namespace

int CmdReport(TCliContext& ctx, const TReportOptions& o, const CLI::App& command) {
    const int type = ToIntDef(o.type, 0);
    if (const std::string wrong = OptionNotFor(type, o, command); !wrong.empty())
        return UsageError(wrong + " does not apply to a report of type " + std::to_string(type) + " (" +
                          kTypeTitles[type] + ")");
    const TBatchModal q = RequestOf(type, o);
    // The subject fields are listed in type order 1 to 5, so type 3 (topic) needs ZtName, which
    // --topic fills.
    const std::string primary[] = {q.JgName, q.RwName, q.ZtName, q.JjName, q.XkName};
    static const char* const subjectOption[] = {"--org", "--person", "--topic", "--fund", "--discipline"};
    if (type <= 5 && primary[type - 1].empty())
        return UsageError(std::string("a report of type ") + std::to_string(type) + " (" + kTypeTitles[type] +
                          ") needs " + subjectOption[type - 1]);
    // Type 6 accepts any one of the three subjects.
    if (type == 6 && q.JgName.empty() && q.RwName.empty() && q.ZtName.empty())
        return UsageError("a combined report needs --org, --person or --topic");

    // SingleReportPath gives the name the report would get, with the characters listed in the
    // --out help replaced. The checks below apply to that name.
    const std::string wanted = SingleReportPath(o.out);
    const std::string folder = FolderOf(wanted).empty() ? "." : FolderOf(wanted);
    std::string error;
    if (!DirectoryExists(folder)) return Failure("no such folder: " + FolderOf(wanted));
    if (!ReportFolderWritable(folder, &error)) return Failure(error);
    // A device, a pipe, a folder or a link at the name is never replaced by a report.
    std::error_code ignored;
    // symlink_status does not follow a link, so a link at the name fails the regular-file test
    // even when it points at a regular file. A name where nothing exists passes.
    const auto there = std::filesystem::symlink_status(wanted, ignored);
    if (std::filesystem::exists(there) && !std::filesystem::is_regular_file(there))
        return Failure(wanted + " is not a regular file; a report is written only as one");
    // Without --force the first free name is taken, with " (2)", " (3)" and so on as the --out
    // help describes.
    const std::string target = o.force ? wanted : FreeSingleReportPath(o.out);
    int code = ExitOk;
    if (!ReadyToRun(ctx, o.signIn, code)) return code;

    TTerminalRun t(ctx);
    TReportRun& run = t.run;
    // Only "no" selects the template without recommended organizations and persons. OptionNotFor
    // has already refused "no" for the types that lack that template.
    run.templates().setRecommended(o.recommended == "yes");
    // The error-box count taken before the run shows afterwards whether RunReport has already
    // explained a failure.
    const size_t errorsBefore = ctx.notifier.errors();
    run.RunReport(q, target);
    // State 1 means the report is under way; any other state right after RunReport means it never
    // started.
    if (run.RunState() != 1) {
        // An error box has told the service's reason already.
        if (ctx.notifier.errors() == errorsBefore)
            std::cerr << "norix-cli: nothing to generate: " << t.progress.whyNothing(q) << "\n";
        // A refused catalogue is a failed request, not a report with parts missing.
        return run.catalogue().lastError().empty() ? ExitIncomplete : ExitFailure;
    }
    // The loop pumps queued work until the run leaves state 1. An empty report path afterwards
    // means no report file was written.
    RunLoop(t.loop, [&] { return run.RunState() != 1; });
    if (run.lastReportPath().empty()) return ExitFailure;
    std::cout << run.lastReportPath() << "\n";
    // A written report with failed chapters exits ExitIncomplete.
    return t.progress.chaptersFailed() ? ExitIncomplete : ExitOk;
}

} // namespace norix::cli
