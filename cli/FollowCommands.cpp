#include "FollowCommands.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "CodeLists.h"
#include "TabFields.h"

#include "analysis/Follows.h"
#include "analysis/Recommendation.h"
#include "base/BlockingRunner.h"
#include "base/MainLoop.h"
#include "base/Text.h"
#include "report/ReportForms.h"
#include "service/ModuleUrls.h"

namespace norix::cli {

namespace {

/// The terminal's boxes, with the follows' questions answered: OK with --yes, else
/// by the user on the terminal (Cancel when nobody can answer).
class TAskingNotifier : public TTerminalNotifier {
public:
    explicit TAskingNotifier(bool yes) : m_yes(yes) {}

    Answer question(const std::string& text) override {
        if (m_yes) return Answer::Ok;
        // Standard output is for results; the question is for the person at the terminal.
        std::cerr << text << "\n[y/N] " << std::flush;
        std::string line;
        if (!std::getline(std::cin, line)) return Answer::Cancel;
        line = ToLowerAscii(Trim(line));
        return line == "y" || line == "yes" ? Answer::Ok : Answer::Cancel;
    }

private:
    bool m_yes;
};

/// The user's follows, fetched and marked as the page shows them.
class TFollowSession {
public:
    TFollowSession(TCliContext& ctx, bool yes)
        : m_notifier(yes),
          m_follows(ctx.session.layer(), ctx.session.data(), ctx.session.settings(), m_notifier,
                    ctx.session.users(), m_loop, ctx.session.pool(), InlineRunner(), ctx.session.diagnostic(),
                    [&ctx] { return PageAddress(ctx); }) {}
    ~TFollowSession() { waitForRefreshes(); }

    TFollows& follows() { return m_follows; }
    TAskingNotifier& notifier() { return m_notifier; }

    void refresh() {
        m_follows.Refresh();
        waitForRefreshes();
    }
    /// Rows of the captions, in list order; false (after saying which) when one is missing.
    /// A caption may be given as it is or as `follows list` prints it.
    bool rowsOf(const std::vector<std::string>& captions, std::vector<size_t>& rows) const {
        const TFollowList& items = m_follows.items();
        for (const std::string& caption : captions) {
            const auto it = std::find_if(items.begin(), items.end(), [&](const TFollowItem& item) {
                return item.caption == caption || EscapedField(item.caption) == caption;
            });
            if (it == items.end()) {
                std::cerr << "norix-cli: no follow is called " << caption << "\n";
                return false;
            }
            rows.push_back(static_cast<size_t>(it - items.begin()));
        }
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        return true;
    }

private:
    void waitForRefreshes() {
        m_loop.runUntil([&] { return m_follows.pendingRefreshes() == 0; });
    }
    // The follows page address comes from the module list, as start-up reads it.
    static std::string PageAddress(TCliContext& ctx) {
        TModuleUrls urls;
        const TResult<std::string> answer = ctx.session.data().Get_ModuleUrlInfo();
        if (answer)
            ReadModuleUrls(answer.value(), urls);
        else
            ctx.notifier.error(answer.error().text);
        return urls.myAttention;
    }

    TAskingNotifier m_notifier;
    TQueueLoop m_loop;
    TFollows m_follows;
};

int List(TFollowSession& session) {
    session.refresh();
    for (const TFollowItem& item : session.follows().items())
        std::cout << FollowTypeOfIcon(item.icon) << '\t' << EscapedField(item.caption) << '\t'
                  << item.newsCount << '\t' << EscapedField(item.detail) << '\n';
    return ExitOk;
}

/// The fields each report tab has, as the report page reads them: organization,
/// person, keywords, discipline, fund.
constexpr bool kTabFields[6][5] = {
    {true, false, true, true, false}, {true, true, true, true, false},    {false, false, true, true, false},
    {false, false, true, true, true}, {false, false, false, true, false}, {true, true, true, false, false},
};

/// A usage message when a field is given that the tab does not have, else "".
std::string FieldNotOnTab(const TFollowOptions& o) {
    const std::pair<const char*, const std::string*> given[] = {{"--org", &o.org},
                                                                {"--person", &o.person},
                                                                {"--topic", &o.topic},
                                                                {"--discipline", &o.discipline},
                                                                {"--fund", &o.fund}};
    for (size_t i = 0; i < std::size(given); ++i)
        if (!given[i].second->empty() && !kTabFields[o.tab][i])
            return std::string(given[i].first) + " is not a field of tab " + std::to_string(o.tab);
    return {};
}

int Add(TFollowSession& session, const TFollowOptions& o) {
    if (const std::string problem = FieldNotOnTab(o); !problem.empty()) {
        std::cerr << "norix-cli: " << problem << "\n";
        return ExitUsage;
    }
    TFollowRequest request;
    request.tab = o.tab;
    request.fields = {o.org, o.person, o.topic, o.discipline, o.fund};
    request.userFixedField = o.fields;
    request.hxkField = o.core;
    if (Trim(FollowKeywords(o.tab, request.fields)).empty()) {
        std::cerr << "norix-cli: " << InputCheckMessage(o.tab) << "\n";
        return ExitUsage;
    }
    return session.follows().AddFollow(request, false) == TAddOutcome::Added ? ExitOk : ExitFailure;
}

int Remove(TFollowSession& session, const TFollowOptions& o) {
    session.refresh();
    std::vector<size_t> rows;
    if (!session.rowsOf(o.captions, rows)) return ExitFailure;
    return session.follows().RemoveFollows(rows) ? ExitOk : ExitFailure;
}

int Url(TFollowSession& session, const TFollowOptions& o) {
    session.refresh();
    std::vector<size_t> rows;
    if (!session.rowsOf({o.caption}, rows)) return ExitFailure;
    std::cout << *session.follows().OpenFollow(rows.front()) << "\n";
    return ExitOk;
}

CLI::App* FollowCommand(CLI::App& parent, const char* name, const char* help, TFollowOptions& o) {
    CLI::App* c = parent.add_subcommand(name, help);
    AddSignInOptions(*c, o.signIn);
    return c;
}

} // namespace

TFollowCommands AddFollowCommands(CLI::App& app, TFollowOptions& o) {
    TFollowCommands c;
    c.follows = app.add_subcommand("follows", "the signed-in user's follows (the page 我的关注)");
    c.follows->require_subcommand(1);
    c.list =
        FollowCommand(*c.follows, "list", "print type, caption, news count and expression of each follow", o);
    c.add =
        FollowCommand(*c.follows, "add", "add a follow as the add-follow button of the report page does", o);
    c.add
        ->add_option("--tab", o.tab,
                     "report tab: 0 organization, 1 person, 2 topic, 3 fund, 4 discipline, 5 combined")
        ->required()
        ->check(CLI::Range(0, 5));
    c.add->add_option("--org", o.org, "organization field (tabs 0, 1, 3, 5)");
    c.add->add_option("--person", o.person, "person field (tabs 1, 5)");
    c.add->add_option("--topic", o.topic, "keyword field (tabs 0 to 3, 5)");
    c.add->add_option("--discipline", o.discipline, "discipline field (tabs 0 to 4)");
    c.add->add_option("--fund", o.fund, "fund field (tab 3)");
    c.add->add_option("--fields", o.fields, "fields searched, such as TITLE,KEYWORD (default: 默认设置)");
    c.add->add_option("--core", o.core, "core journal lists, such as 1,4 (default: 默认设置)")
        ->check(CodeList(kCoreListCodes));
    c.remove = FollowCommand(*c.follows, "remove", "remove follows by caption", o);
    c.remove->add_option("CAPTION", o.captions, "captions as 'follows list' prints them")->required();
    c.url =
        FollowCommand(*c.follows, "url", "print the address that opening the follow hands to the browser", o);
    c.url->add_option("CAPTION", o.caption, "caption as 'follows list' prints it")->required();
    for (CLI::App* command : {c.add, c.remove})
        command->add_flag("--yes", o.yes, "answer the confirmation with OK instead of asking");
    return c;
}

CLI::App* AddRecommendCommand(CLI::App& app, TRecommendOptions& o) {
    CLI::App* c =
        app.add_subcommand("recommend", "print the organizations or experts recommended for a topic word");
    CLI::Option* org =
        c->add_option("--org", o.org, "topic word: recommend organizations")->type_name("WORD");
    CLI::Option* person =
        c->add_option("--person", o.person, "topic word: recommend experts")->type_name("WORD");
    org->excludes(person);
    AddSignInOptions(*c, o.signIn);
    return c;
}

int CmdFollows(TCliContext& ctx, const TFollowOptions& o, const TFollowCommands& commands) {
    const bool asks = commands.add->parsed() || commands.remove->parsed();
    if (asks && !o.yes && ::isatty(STDIN_FILENO) != 1) {
        std::cerr << "norix-cli: confirming needs a terminal, or --yes to confirm without asking\n";
        return ExitUsage;
    }
    int code = ExitOk;
    if (!SignIn(ctx, o.signIn, code)) return code;
    TFollowSession session(ctx, o.yes);
    if (commands.list->parsed()) return List(session);
    if (commands.add->parsed()) return Add(session, o);
    if (commands.remove->parsed()) return Remove(session, o);
    return Url(session, o);
}

int CmdRecommend(TCliContext& ctx, const TRecommendOptions& o) {
    if (o.org.empty() == o.person.empty()) {
        std::cerr << "norix-cli: recommend needs a topic word in --org or in --person\n";
        return ExitUsage;
    }
    int code = ExitOk;
    if (!SignIn(ctx, o.signIn, code)) return code;
    const bool organizations = !o.org.empty();
    std::string problem;
    const std::string text =
        FetchRecommendations(ctx.session.layer(), RecommendTopic(organizations ? o.org : o.person),
                             kRecommendCount, RecommendKind(organizations ? 0 : 1), &problem);
    if (!problem.empty()) {
        std::cerr << "norix-cli: the recommendation request failed: " << problem << "\n";
        return ExitFailure;
    }
    // An answer without names is no failure: the service knows nobody for that word.
    if (text.empty()) std::cerr << "norix-cli: nothing is recommended for this word\n";
    for (const std::string& row : RecommendationRows(text))
        std::cout << row << "\n";
    return ExitOk;
}

} // namespace norix::cli
