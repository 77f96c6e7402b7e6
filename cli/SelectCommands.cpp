/*
 * Registers `similar-orgs`, `person-orgs` and `suggest` on the CLI app, all three filling one
 * shared TSelectOptions, and later runs whichever was parsed. CmdSelect signs in first, then
 * either prints the hint fields for `suggest` or runs a TSimilarOrgsLogic search and prints its
 * candidates followed by a `result=` line.
 */
#include "SelectCommands.h"

#include <CLI/CLI.hpp>

#include <iostream>

#include "TabFields.h"

#include "analysis/GetHintListThread.h"
#include "analysis/Suggestions.h"
#include "base/BlockingRunner.h"
#include "navigation/SimilarOrgsLogic.h"
#include "service/ServiceError.h"

namespace norix::cli {

namespace {

// One candidate per line, then the default result; it always reports success.
int PrintSearch(const TSimilarSearch& found) {
    for (const std::string& candidate : found.candidates)
        std::cout << candidate << "\n";
    std::cout << "result=" << found.defaultResult << "\n";
    return ExitOk;
}

int Suggest(TCliContext& ctx, const TSelectOptions& o) {
    const std::string term = SuggestionTerm(o.text);
    // A text with no term to complete prints nothing and still succeeds.
    if (term.empty()) return ExitOk;
    const TResult<std::string> got = RequestHints(o.kind, term, ctx.session.layer());
    const std::string answer = got.valueOr(std::string());
    // A failed request gives its own error text; a successful one can still carry a service error
    // inside its answer, which ServiceErrorText picks out.
    const std::string error = got ? ServiceErrorText(answer).value_or(std::string()) : got.error().text;
    if (!error.empty()) {
        std::cerr << "norix-cli: " << error << "\n";
        return ExitFailure;
    }
    // The list shows word and count as one text; a script needs them apart.
    for (const std::vector<std::string>& fields : ReadHintFields(answer))
        std::cout << TabLine(fields) << "\n";
    return ExitOk;
}

} // namespace

TSelectCommands AddSelectCommands(CLI::App& app, TSelectOptions& o) {
    TSelectCommands c;
    c.similar = app.add_subcommand("similar-orgs", "print the similar organizations of names and the result");
    c.similar->add_option("NAMES", o.names, "organization names, several joined by +")->required();
    c.person = app.add_subcommand("person-orgs", "print the organizations of an author and the result");
    c.person->add_option("PERSON", o.person)->required();
    c.suggest = app.add_subcommand("suggest", "print the input suggestions for a field's text");
    c.suggest->add_option("--kind", o.kind, "0 keywords, 1 organizations, 2 funds, 3 keyword push")
        ->default_val(0)
        ->check(CLI::Range(0, 3));
    c.suggest->add_option("TEXT", o.text, "the field's text; its last word is completed")->required();
    // The three share `o.signIn`, so whichever command is given fills it.
    for (CLI::App* command : {c.similar, c.person, c.suggest})
        AddSignInOptions(*command, o.signIn);
    return c;
}

std::optional<int> CmdSelect(TCliContext& ctx, const TSelectCommands& c, const TSelectOptions& o) {
    // Returning nothing lets the caller go on to the next group of commands.
    if (!c.similar->parsed() && !c.person->parsed() && !c.suggest->parsed()) return std::nullopt;
    int code = ExitOk;
    if (!SignIn(ctx, o.signIn, code)) return code;
    if (c.suggest->parsed()) return Suggest(ctx, o);
    TSimilarOrgsLogic logic(ctx.session.settings(), ctx.session.layer(), ctx.notifier, InlineRunner(),
                            nullptr);
    // The signed-in user's uid must be set before either search runs.
    logic.setUid(ctx.session.users().user().uid);
    // `suggest` has already returned, so a command that is not `similar-orgs` here is
    // `person-orgs`.
    return PrintSearch(c.similar->parsed() ? logic.searchSimilar(o.names) : logic.searchAuthorOrgs(o.person));
}

} // namespace norix::cli
