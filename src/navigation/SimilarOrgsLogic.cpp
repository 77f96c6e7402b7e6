/*
 * Widens organization names before a report, either by searching for similar organizations or for
 * the organizations linked to an author. Two settings, re-read at every call, decide whether every
 * candidate is taken or a TSimilarDialog lets the user pick them. ExtendOrgNames and
 * ExtendPersonOrgs both go through widen, which calls searchSimilar and then possibly choose;
 * searchAuthorOrgs serves only the person case. Each search runs its request inside the
 * TBlockingRunner and reads the result as soon as run returns. The dialog's "don't show" tick is
 * written back through writeDontShow, and a cancel sets m_cancelled, which stays set until
 * clearCancel.
 */
#include "navigation/SimilarOrgsLogic.h"

#include <algorithm>

#include "base/BlockingRunner.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "query/SearchVocabulary.h"
#include "service/Notifier.h"

namespace norix {

namespace {

// Settings section that holds both autoOrgExt and autoRwOrgExt.
constexpr const char* kSection = "IsShow";

// A separator is added only after non-empty output, so leading empty names add no " OR ", and an
// empty list gives an empty string.
std::string JoinOr(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) {
        if (!out.empty()) out += " OR ";
        out += name;
    }
    return out;
}

std::string RemoveParentheses(std::string text) {
    std::erase_if(text, [](char c) { return c == '(' || c == ')'; });
    return text;
}

// Orders names by their ASCII-lowered text, so names that differ only in case end up adjacent for
// the std::unique in MergeOrgNames.
bool LessNoCase(const std::string& a, const std::string& b) {
    return ToLowerAscii(a) < ToLowerAscii(b);
}

} // namespace

std::string SimilarOrgsQuery(const std::string& orgNames) {
    std::string text = Trim(orgNames);
    // A single name is wrapped as ("...") only when it neither starts with (" nor ends with ");
    // then every "(" gets the field prefix, e.g. abc becomes (NAME:"abc").
    if (text.find('+') == std::string::npos) {
        if (!text.starts_with("(\"") && !text.ends_with("\")")) text = "(\"" + text + "\")";
        return ReplaceAll(text, "(", "(NAME:");
    }
    // With several names, each '+'-separated part is trimmed and wrapped, and the parts are joined
    // with " OR "; the first part is preceded by one space, e.g. "a + b" gives ` (NAME:"a") OR
    // (NAME:"b")`.
    std::string query;
    for (const std::string& part : Split(ReplaceAll(text, "(", "(NAME:"), "+")) {
        query += query.empty() ? " " : " OR ";
        query += "(NAME:\"" + Trim(part) + "\")";
    }
    return query;
}

std::vector<std::string> SplitCandidates(const std::vector<std::string>& names) {
    std::vector<std::string> candidates;
    for (const std::string& name : names) {
        // "@@" is collapsed to "@" before splitting, so a doubled separator leaves no empty part;
        // e.g. "A@@B @ C" gives A, B, C.
        for (const std::string& part : Split(ReplaceAll(Trim(name), "@@", "@"), "@")) {
            std::string candidate = Trim(part);
            if (!candidate.empty()) candidates.push_back(std::move(candidate));
        }
    }
    return candidates;
}

std::string MergeOrgNames(const std::string& first, const std::string& second) {
    std::vector<std::string> parts;
    for (const std::string* text : {&first, &second}) {
        for (const std::string& part : Split(*text, "+")) {
            std::string name = Trim(part);
            if (!name.empty()) parts.push_back(std::move(name));
        }
    }
    // The stable sort plus std::unique keeps the first-seen spelling among names that differ only
    // in case; e.g. "Abc+x" and "ABC" sort to Abc, ABC, x and merge to "Abc OR x".
    std::stable_sort(parts.begin(), parts.end(), LessNoCase);
    parts.erase(std::unique(parts.begin(), parts.end(),
                            [](const std::string& a, const std::string& b) { return EqualsNoCase(a, b); }),
                parts.end());
    return JoinOr(parts);
}

TFieldList AuthorOrgsFields(const std::string& person, int uid) {
    return {{"type", "1"},   {"dbType", "19"}, {"qstr", person},    {"pagerecno", "200"},
            {"pageno", "0"}, {"fmtType", "2"}, {"showup", "false"}, {"uid", std::to_string(uid)}};
}

TSimilarOrgsLogic::TSimilarOrgsLogic(const TSettings& settings, const TRequestLayer& layer,
                                     TNotifier& notifier, TBlockingRunner& runner, TSimilarDialog* dialog)
    : m_settings(settings), m_layer(layer), m_notifier(notifier), m_runner(runner), m_dialog(dialog) {}

TSimilarSearch TSimilarOrgsLogic::searchSimilar(const std::string& orgNames) const {
    std::string searchSet;
    const std::string query = SimilarOrgsQuery(orgNames);
    // The lambda fills searchSet by reference, so the read below relies on run having executed it
    // before returning.
    m_runner.run([&] { searchSet = FetchSearchSet(m_layer, m_uid, query, "mds_org", "@-JGEXT", false); });
    TSimilarSearch found;
    found.candidates = SplitCandidates(ReadSearchSetNames(searchSet));
    // With no candidates, the typed names are kept as the default; otherwise every candidate is
    // OR-joined.
    found.defaultResult = found.candidates.empty() ? orgNames : JoinOr(found.candidates);
    return found;
}

TSimilarSearch TSimilarOrgsLogic::searchAuthorOrgs(const std::string& person) const {
    TRequestResult answer;
    // uid is whatever setUid last stored, and 0 if setUid was never called.
    const TFieldList fields = AuthorOrgsFields(person, m_uid);
    m_runner.run([&] { answer = m_layer.factoryRequest(TFactory::Data, fields); });
    // The default result is the person itself, which ExtendPersonOrgs treats as "nothing found".
    return {ReadAuthorOrganizations(answer.answer), person};
}

std::string TSimilarOrgsLogic::ExtendOrgNames(const std::string& orgNames) {
    readSettings();
    // Settings are re-read on each call, so a change made in the settings window applies to the
    // next report; mode 2 or empty input returns "" so the caller keeps its own names.
    if (orgNames.empty() || m_autoOrgExt == 2) return {};
    return widen(orgNames);
}

std::string TSimilarOrgsLogic::ExtendPersonOrgs(const std::string& person, const std::string& orgNames) {
    readSettings();
    std::string names;
    if (!orgNames.empty() && m_autoOrgExt != 2) names = widen(orgNames);
    // The author search runs only when no organization names were given and autoRwOrgExt is 1; its
    // dialog is shown whenever there are candidates, whatever autoOrgExt is and however many there
    // are.
    if (!person.empty() && orgNames.empty() && m_autoRwOrgExt == 1) {
        const TSimilarSearch found = searchAuthorOrgs(person);
        names = found.candidates.empty() ? found.defaultResult
                                         : choose(TSimilarMode::AuthorOrgs, found.candidates);
        // A search without candidates returns the person as its default; clearing it here keeps a
        // person name from being passed on as an organization.
        if (names == person) names.clear();
    }
    // The dialog may have changed the mode in between: the value in memory counts.
    if (!names.empty() && m_autoOrgExt != 2) names = MergeOrgNames(names, widen(names));
    // Parentheses are stripped from whatever is returned, dialog results included.
    return RemoveParentheses(names);
}

std::string TSimilarOrgsLogic::widen(const std::string& orgNames) {
    const TSimilarSearch found = searchSimilar(orgNames);
    // The dialog is shown only in mode 1 with at least two candidates; in mode 0, or with a single
    // candidate, the default result is taken without asking.
    if (m_autoOrgExt == 1 && found.candidates.size() > 1)
        return choose(TSimilarMode::Similar, found.candidates);
    return found.defaultResult;
}

std::string TSimilarOrgsLogic::choose(TSimilarMode mode, const std::vector<std::string>& candidates) {
    // Without a dialog, every candidate is taken, OR-joined.
    if (!m_dialog) return JoinOr(candidates);
    TSimilarOrgsChoice choice(mode, candidates, m_notifier, [this](bool ticked) { writeDontShow(ticked); });
    m_dialog->show(choice);
    // The cancel flag stays set across calls until clearCancel, and the choice's result is still
    // returned.
    if (choice.cancelled()) m_cancelled = true;
    return choice.result();
}

int ReadAutoOrgExt(const TSettings& settings) {
    const int value = settings.readInt(kSection, "autoOrgExt", 2);
    // Out-of-range values fall back to 2; e.g. a stored 5 reads as 2.
    return value == 0 || value == 1 ? value : 2;
}

void TSimilarOrgsLogic::readSettings() {
    m_autoOrgExt = ReadAutoOrgExt(m_settings);
    // Unlike autoOrgExt, this value is used as stored; only the value 1 enables the author search.
    m_autoRwOrgExt = m_settings.readInt(kSection, "autoRwOrgExt", 1);
}

void TSimilarOrgsLogic::writeDontShow(bool ticked) {
    // The in-memory mode changes even if the write fails, so the rest of this extension already
    // follows the tick; a failed write is only reported through the notifier.
    m_autoOrgExt = ticked ? 0 : 1;
    try {
        m_settings.writeInt(kSection, "autoOrgExt", m_autoOrgExt);
    } catch (const SettingsWriteError& e) {
        m_notifier.error(e.what());
    }
}

} // namespace norix
