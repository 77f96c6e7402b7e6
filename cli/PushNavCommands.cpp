/*
 * Registers the `push` and `navigate` subcommands and runs whichever one the parser marked. Both
 * check that system.ini names a service address before signing in. Push builds a filtered keyword
 * push query and prints it, followed by the hot words returned. Navigate sends a guidance request
 * and prints the candidate names. The discipline kind is the exception: it is read from a local
 * resource file, with no address check and no sign-in.
 */
#include "PushNavCommands.h"

#include <CLI/CLI.hpp>

#include <iostream>

#include "CodeLists.h"

#include "analysis/KeyWordPushLogic.h"
#include "base/Text.h"
#include "navigation/NavigationLogic.h"
#include "query/SearchVocabulary.h"
#include "service/ServiceError.h"

namespace norix::cli {

namespace {

/// The two service commands need the service's address before they sign in.
bool HasAddress(const TCliContext& ctx) {
    // The address is trimmed first, so a value of only spaces counts as missing.
    if (!Trim(ctx.session.settings().read("ConnectionURL", "interfaceURLStr")).empty()) return true;
    std::cerr << "norix-cli: no service address: set interfaceURLStr in section ConnectionURL of "
              << ctx.session.appDir() << "system.ini\n";
    return false;
}

// A missing address is reported by HasAddress and becomes ExitFailure here. Otherwise the exit
// code is whatever SignIn sets.
bool Ready(TCliContext& ctx, const TSignInOptions& signIn, int& code) {
    if (HasAddress(ctx)) return SignIn(ctx, signIn, code);
    code = ExitFailure;
    return false;
}

// Prints two levels only: each category as CODE=NAME, then its direct subcategories indented by
// two spaces. Subcategories of subcategories are not printed.
void PrintTree(const std::vector<TCategory>& categories) {
    for (const TCategory& c : categories) {
        std::cout << c.code << "=" << c.name << "\n";
        for (const TCategory& sub : c.subs)
            std::cout << "  " << sub.code << "=" << sub.name << "\n";
    }
}

int PrintCategories(const TCliContext& ctx) {
    const std::string path = ctx.session.appDir() + "Resources/CategoryResource.xml";
    const std::vector<TCategory> tree = LoadCategoryFile(path);
    // An empty result from LoadCategoryFile is treated as failure and nothing is printed to
    // standard output.
    if (tree.empty()) {
        std::cerr << "norix-cli: no classification in " << path << "\n";
        return ExitFailure;
    }
    PrintTree(tree);
    return ExitOk;
}

} // namespace

TPushNavCommands AddPushNavCommands(CLI::App& app, TPushOptions& push, TNavigateOptions& navigate) {
    TPushNavCommands c{};
    c.push = app.add_subcommand("push", "hot words for a topic as the keyword push offers them: the query "
                                        "sent, then WORD<TAB>INDEX lines");
    c.push->add_option("EXPR", push.expression, "topic expression")->required();
    c.push->add_option("--fields", push.fields, "fields searched, such as TITLE,KEYWORD (default: all)");
    c.push->add_option("--discipline", push.discipline, "discipline code(s), such as TP18");
    c.push->add_option("--core", push.core, "core journal lists, such as 1,3")
        ->check(CodeList(kCoreListCodes));
    c.push->add_flag("--fund", push.fund, "only fund-supported papers (基金支持)");
    c.push->add_flag("--recent", push.recent, "only the last three years (近三年)");
    AddSignInOptions(*c.push, push.signIn);

    c.navigate = app.add_subcommand(
        "navigate",
        "names the navigation dialog lists for TEXT, one per line (TEXT itself left out, as when "
        "the dialog opens on a field holding it); kind 4 prints the discipline tree as CODE=NAME");
    c.navigate
        ->add_option("--kind", navigate.kind, "0 organization, 1 person, 2 topic words, 3 fund, 4 discipline")
        ->required()
        ->check(CLI::Range(0, 4));
    c.navigate->add_option("TEXT", navigate.text, "the text to navigate (kinds 0 to 3)");
    AddSignInOptions(*c.navigate, navigate.signIn);
    return c;
}

std::optional<int> RunPushNavCommands(TCliContext& ctx, const TPushNavCommands& commands,
                                      const TPushOptions& push, const TNavigateOptions& navigate) {
    // Returns nothing when neither subcommand was parsed, leaving the caller to try its other
    // commands.
    if (commands.push->parsed()) return CmdPush(ctx, push);
    if (commands.navigate->parsed()) return CmdNavigate(ctx, navigate);
    return std::nullopt;
}

int CmdPush(TCliContext& ctx, const TPushOptions& o) {
    int code = ExitOk;
    if (!Ready(ctx, o.signIn, code)) return code;
    const TKeywordPushForm form{o.fields, o.discipline, o.core};
    // The base query built from the expression and form is narrowed by the fund and recent-years
    // filters. The current year is passed in so the recent filter has a year to count from.
    const std::string query =
        FilteredKeywordPushQuery(KeywordPushQuery(o.expression, form), o.fund, o.recent, CurrentYear());
    const TRequestResult answer = ctx.session.data().callKeyWordPush(TKeyWordPushLogic::kPushSize, query);
    if (const std::string problem = RequestProblem(answer); !problem.empty()) {
        std::cerr << "norix-cli: KeyWordPush方法出错！ " << problem << "\n";
        return ExitFailure;
    }
    std::cout << "query=" << query << "\n";
    // An answer that cannot be read prints no rows and still exits ExitOk, after the query line.
    for (const TKeywordRow& row : ReadKeywordPushAnswer(answer.answer).value_or(std::vector<TKeywordRow>{}))
        std::cout << row.word << "\t" << row.index << "\n";
    return ExitOk;
}

int CmdNavigate(TCliContext& ctx, const TNavigateOptions& o) {
    // The discipline kind needs neither text nor the service, so it is handled before both.
    if (o.kind == nkDiscipline) return PrintCategories(ctx);
    // Trimming comes before the emptiness check, so whitespace-only text is a usage error and
    // never reaches the service.
    const std::string text = Trim(o.text);
    if (text.empty()) {
        std::cerr << "norix-cli: 请输入导航关键词！\n";
        return ExitUsage;
    }
    int code = ExitOk;
    if (!Ready(ctx, o.signIn, code)) return code;
    const TRequestResult r =
        ctx.session.layer().factoryRequest(TFactory::Guidance, NavigationFields(o.kind, text));
    if (!r.ok) {
        std::cerr << "norix-cli: request failed: " << ErrorWithDetail(r) << "\n";
        return ExitFailure;
    }
    const std::vector<std::string> names = ReadNavigationNames(r.answer);
    // The not-found message goes to standard error, and the command still exits ExitOk.
    if (names.empty()) std::cerr << "norix-cli: " << TNavigationLogic::NothingFoundText(o.kind) << "\n";
    // The candidates are filtered against the start text derived from the trimmed input, which
    // keeps TEXT itself out of the list as the command's help describes.
    for (const std::string& name : NavigationCandidates(names, NavigationStartText(text)))
        std::cout << name << "\n";
    return ExitOk;
}

} // namespace norix::cli
