/*
 * Registers and runs four statistics commands: `stats`, `records`, `facets` and `segment`.
 * AddStatsCommands binds each command's options into its own struct inside TStatsCommands and
 * keeps the App pointers, which RunStatsCommands then checks to dispatch. Each Cmd function signs
 * in first, sends its requests through `ctx.session.layer()`, and prints `key=value` lines or
 * tab-separated rows. Service problems go to standard error through Refused as ExitFailure, and
 * every check comes before the first output line. Helpers turn options into request inputs
 * (CountInputOf, SortOf, SelectedOf) and flatten fields so they fit in one column (Cell).
 */
#include "StatsCommands.h"

#include <CLI/CLI.hpp>

#include <iostream>

#include "CodeLists.h"

#include "analysis/StatsRequests.h"
#include "analysis/StatsSlots.h"
#include "base/CommaText.h"
#include "base/Text.h"

namespace norix::cli {

namespace {

// The chapter keys `--key` accepts, for `stats` as well as for `records` and `facets`.
const std::vector<std::string> kStatsKeys{"k2.1.1", "o2.1.1", "p2.1.1"};

/// One field of a tab-separated line: tabs and line breaks become blanks.
std::string Cell(const std::string& text) {
    std::string out = text;
    // Blanking rather than escaping keeps the text readable, but a blank in the output cannot be
    // told apart from a flattened tab or line break.
    for (char& c : out)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return out;
}

// Turns a comma list into an OR expression, for example "1,4" becomes "1 OR 4"; the separator is
// added only between items.
std::string OrList(const std::string& commaList) {
    std::string out;
    for (const std::string& item : SplitCommaText(commaList))
        out += (out.empty() ? "" : " OR ") + item;
    return out;
}

// The subject is trimmed and the other texts pass through as given. `--core` becomes an OR list,
// and `--key` serves both as the chapter key and as the source of the fixed field.
TCountInput CountInputOf(const TStatsOptions& o) {
    TCountInput in;
    in.expression = Trim(o.expression);
    in.secondSubject = o.second, in.topicRestriction = o.topicLimit, in.discipline = o.discipline;
    in.searchFields = o.fields, in.coreLists = OrList(o.core), in.journalCodes = o.journals;
    in.conferenceCodes = o.conferences, in.fixedField = FixedFieldOf(o.key);
    in.toEnglish = o.english ? "1" : "0", in.chapterKey = o.key;
    return in;
}

/// The sort state a --sort value stands for: "RN" as if "被引频次" was clicked last.
TSortState SortOf(const std::string& sort) {
    TSortState s;
    // "YEAR.D" gives field "YEAR" and direction ".D", with the dot kept. `--sort` is checked to
    // four dotted values, so a dot is always found.
    s.field = sort.substr(0, sort.find('.'));
    s.direction = sort.substr(sort.find('.'));
    s.lastColumn = s.field == "RN" ? 3 : 1;
    return s;
}

// Keeps only the names, in the service's order, and drops the counts.
std::vector<std::string> ValueNames(const std::vector<TFacetValue>& values) {
    std::vector<std::string> names;
    for (const TFacetValue& v : values)
        names.push_back(v.name);
    return names;
}

/// The service's reason on standard error, with nothing on standard output.
int Refused(const std::string& problem) {
    std::cerr << "norix-cli: " << problem << "\n";
    // Returns ExitFailure so that callers can return it directly or store it as their exit code.
    return ExitFailure;
}

/// The facet node --value or --other selects; nothing (after saying why) when --value is
/// malformed (`code` 2) or the values of the --other group could not be read (`code` 1).
std::optional<TSelectedNode> SelectedOf(TCliContext& ctx, const TRecordsOptions& o, int& code) {
    // With neither `--value` nor `--other` given, the default-constructed node is returned.
    TSelectedNode node;
    if (!o.value.empty()) {
        const size_t eq = o.value.find('=');
        // "2=Acme" gives eq 1, group 2 and name "Acme". A missing '=' or a prefix that is not a
        // number gives group 0.
        const int group = eq == std::string::npos ? 0 : ToIntDef(o.value.substr(0, eq), 0);
        // Also rejects a value such as "2=", whose name would be empty.
        if (!ValidGroup(group) || eq + 1 == o.value.size()) {
            std::cerr << "norix-cli: --value needs GROUP=NAME with a group 1 to 4\n";
            code = ExitUsage;
            return std::nullopt;
        }
        node.kind = TSelectedNode::Kind::Value, node.group = group, node.name = o.value.substr(eq + 1);
    } else if (o.other) {
        std::string problem;
        // The group's listed values are fetched so the node can name what the records must not
        // have. This is an extra service request made before the page request.
        const std::vector<TFacetValue> values =
            RequestFacetValues(ctx.session.layer(), o.slot, o.key, o.query, o.other, &problem);
        if (!problem.empty()) {
            code = Refused(problem);
            return std::nullopt;
        }
        // `o.other` is 1 to 4 by its check, and 0 means it was not given, which is why the branch
        // tests it as a truth value.
        node.kind = TSelectedNode::Kind::Value, node.group = o.other, node.name = std::string(kOtherValues);
        node.groupValues = ValueNames(values);
    }
    return node;
}

// Shared by `records` and `facets`. `default_val(key)` makes the struct's initial "k2.1.1" the
// option's default.
void AddCommonOptions(CLI::App& c, int& slot, std::string& query, std::string& key) {
    c.add_option("--slot", slot, "database slot: 0 期刊论文 … 8 外文会议")
        ->required()
        ->check(CLI::Range(0, 8));
    c.add_option("--query", query, "the service expression (as `stats` prints it)")->required();
    c.add_option("--key", key, "statistics chapter key")->check(CLI::IsMember(kStatsKeys))->default_val(key);
}

} // namespace

void AddStatsCommands(CLI::App& app, TStatsCommands& cmds) {
    TStatsOptions& s = cmds.stats;
    CLI::App* c = cmds.statsCommand = app.add_subcommand(
        "stats",
        "count a subject in the nine databases; prints the service expression and one line per database");
    // Unlike in `records` and `facets`, `--key` is required here.
    c->add_option("--key", s.key, "k2.1.1 topic, o2.1.1 organization, p2.1.1 person")
        ->required()
        ->check(CLI::IsMember(kStatsKeys));
    c->add_option("EXPR", s.expression, "the subject (person reports: the person)")->required();
    c->add_option("--second", s.second, "second subject (person reports: the organization)");
    c->add_option("--topic-limit", s.topicLimit, "keyword restriction (organization and person reports)");
    c->add_option("--discipline", s.discipline, "discipline code")->type_name("CODE");
    c->add_option("--fields", s.fields, "fields searched, such as TITLE,KEYWORD")->type_name("F");
    c->add_option("--core", s.core, "core journal lists, such as 1,4")
        ->type_name("LIST")
        ->check(CodeList(kCoreListCodes));
    c->add_option("--journals", s.journals, "journal indexes: SC, EI, ME, SS")
        ->type_name("LIST")
        ->check(CodeList(kJournalCodes));
    c->add_option("--conferences", s.conferences, "conference index: CP")
        ->type_name("LIST")
        ->check(CodeList(kConferenceCodes));
    c->add_flag("--english", s.english, "search the English form of the subject too");
    AddSignInOptions(*c, s.signIn);

    TRecordsOptions& r = cmds.records;
    c = cmds.recordsCommand = app.add_subcommand(
        "records", "one page of 25 records of a database; prints total=, pages= and one line per record");
    AddCommonOptions(*c, r.slot, r.query, r.key);
    // Page numbers count from 0.
    c->add_option("--page", r.page, "page, counted from 0")->default_val(0);
    c->add_option("--sort", r.sort, "YEAR.D, YEAR.A, RN.D or RN.A")
        ->check(CLI::IsMember({"YEAR.D", "YEAR.A", "RN.D", "RN.A"}))
        ->default_val(r.sort);
    CLI::Option* value =
        c->add_option("--value", r.value, "only records with this facet value")->type_name("GROUP=NAME");
    // `excludes` stops `--value` and `--other` from being given together, so SelectedOf has only
    // one of them to handle.
    c->add_option("--other", r.other, "only records with none of the group's 50 listed values")
        ->type_name("GROUP")
        ->check(CLI::Range(1, 4))
        ->excludes(value);
    AddSignInOptions(*c, r.signIn);

    TFacetsOptions& f = cmds.facets;
    c = cmds.facetsCommand = app.add_subcommand(
        "facets", "the 50 most frequent values of a facet group, then 其它; NAME<TAB>COUNT lines");
    AddCommonOptions(*c, f.slot, f.query, f.key);
    c->add_option("--group", f.group, "1 organizations, 2 journals, 3 persons, 4 funds")
        ->required()
        ->check(CLI::Range(1, 4));
    AddSignInOptions(*c, f.signIn);

    TSegmentOptions& g = cmds.segment;
    c = cmds.segmentCommand =
        app.add_subcommand("segment", "split free text into words; prints and= and or=");
    c->add_option("TEXT", g.text)->required();
    AddSignInOptions(*c, g.signIn);
}

// Returns nothing when none of the four was parsed; the caller then falls back to its usage exit.
std::optional<int> RunStatsCommands(TCliContext& ctx, const TStatsCommands& cmds) {
    if (cmds.statsCommand->parsed()) return CmdStats(ctx, cmds.stats);
    if (cmds.recordsCommand->parsed()) return CmdRecords(ctx, cmds.records);
    if (cmds.facetsCommand->parsed()) return CmdFacets(ctx, cmds.facets);
    if (cmds.segmentCommand->parsed()) return CmdSegment(ctx, cmds.segment);
    return std::nullopt;
}

int CmdStats(TCliContext& ctx, const TStatsOptions& o) {
    int code = ExitOk;
    if (!SignIn(ctx, o.signIn, code)) return code;
    std::string problem;
    // A problem can be reported while the expression is built, before any count is asked for.
    const std::string expression = BuildCountExpression(ctx.session.layer(), CountInputOf(o), &problem);
    // A part the service refused would leave counts of another question than the one asked.
    if (!problem.empty()) return Refused(problem);
    const TCounts counts = RequestCounts(ctx.session.layer(), expression, o.key);
    if (!counts.problem.empty()) return Refused(counts.problem);
    // The raw answer can itself be the failure marker while no problem is set; it is reported as a
    // refusal with that same text.
    if (counts.raw == kCountFailed) return Refused(std::string(kCountFailed));
    std::cout << "expression=" << expression << "\n";
    // One `caption=count` line for each of the `kSlotCount` slots, with `counts` indexed by slot
    // number.
    for (int slot = 0; slot < kSlotCount; ++slot)
        std::cout << SlotCaption(slot) << "=" << counts.counts[slot] << "\n";
    return ExitOk;
}

int CmdRecords(TCliContext& ctx, const TRecordsOptions& o) {
    int code = ExitOk;
    if (!SignIn(ctx, o.signIn, code)) return code;
    const std::optional<TSelectedNode> node = SelectedOf(ctx, o, code);
    // `code` has been set by SelectedOf: ExitUsage for a malformed `--value`, ExitFailure for a
    // failed facet request.
    if (!node) return code;
    std::string problem;
    const auto page = RequestRecordPage(ctx.session.layer(), o.slot, o.key, o.query, *node, SortOf(o.sort),
                                        o.page, &problem);
    // When no page comes back and no problem is given, a fixed message still explains the failure.
    if (!page) return Refused(problem.empty() ? "the service sent no record page" : problem);
    std::cout << "total=" << page->total << "\npages=" << page->pages << "\n";
    // Eight columns per record: id, year, times cited, title, organizations, journals, authors and
    // funds.
    for (const TRecordRow& row : page->rows) {
        const TListedRecord& r = row.record;
        std::cout << Cell(row.id) << "\t" << Cell(row.year) << "\t" << Cell(row.timesCited) << "\t"
                  << Cell(r.title) << "\t" << Cell(r.organizations) << "\t" << Cell(r.journals)
                  << "\t" << Cell(r.authors) << "\t" << Cell(r.funds) << "\n";
    }
    return ExitOk;
}

int CmdFacets(TCliContext& ctx, const TFacetsOptions& o) {
    int code = ExitOk;
    if (!SignIn(ctx, o.signIn, code)) return code;
    std::string problem;
    const std::vector<TFacetValue> values =
        RequestFacetValues(ctx.session.layer(), o.slot, o.key, o.query, o.group, &problem);
    if (!problem.empty()) return Refused(problem);
    // Each line is NAME then COUNT, both flattened so that each stays in its own column.
    for (const TFacetValue& v : values)
        std::cout << Cell(v.name) << "\t" << Cell(v.count) << "\n";
    return ExitOk;
}

int CmdSegment(TCliContext& ctx, const TSegmentOptions& o) {
    int code = ExitOk;
    if (!SignIn(ctx, o.signIn, code)) return code;
    // The same word answer yields both the `and=` and the `or=` line; the answer is not checked
    // for an error before printing.
    const std::string words = RequestSegments(ctx.session.layer(), Trim(o.text));
    std::cout << "and=" << AndVariant(words) << "\nor=" << OrVariant(words) << "\n";
    return ExitOk;
}

} // namespace norix::cli
