/*
 * Asks the data interface for a report's chapter catalogue and turns the XML answer into a list of
 * chapter records. Each GetXxList fills a Request with its directory type (1 to 6) and the fields
 * that type uses, then hands it to fetch. fetch checks the template version when not quiet, reads
 * DisplayNum from the settings, sends the request and parses the answer. Every failure ends in
 * fail, which stores the message for lastError() and shows or logs it, so callers get nullopt.
 * ForRequest picks the list call from a request's report type.
 */
#include "report/ChapterCatalogue.h"

#include <pugixml.hpp>
#include <stdexcept>

#include "base/Settings.h"
#include "base/Text.h"
#include "report/BatchModal.h"
#include "report/ReportTemplates.h"
#include "service/DataInterface.h"
#include "service/ErrorReporter.h"
#include "service/ServiceError.h"

namespace norix {

namespace {

// An empty list adds nothing. Otherwise it adds four blanks and the prefix, then the list with
// each comma turned into a blank plus the prefix. For example, "a,b" with "-AU:" appends "
// -AU:a -AU:b". Items are not trimmed, so "a, b" gives "-AU:a -AU: b".
void AppendClause(std::string& ping, const std::string& list, const std::string& prefix) {
    if (list.empty()) return;
    ping += "    ";
    ping += prefix;
    ping += ReplaceAll(list, ",", " " + prefix);
}

// A missing element throws, so one incomplete entry fails the whole catalogue; an element that is
// present but empty gives empty text.
std::string ChildText(const pugi::xml_node& entry, const char* name) {
    const pugi::xml_node child = entry.child(name);
    if (!child) throw std::runtime_error(std::string("节点") + name + "不存在");
    return child.text().get();
}

} // namespace

// The clauses always follow in this order, each only for a non-empty list.
std::string AppendExclusions(std::string pingString, const TExclusions& e) {
    AppendClause(pingString, e.ids, "-_id:");
    AppendClause(pingString, e.orgs, "-FORGC:");
    AppendClause(pingString, e.journals, "-FJOUCN:");
    AppendClause(pingString, e.persons, "-AU:");
    AppendClause(pingString, e.funds, "-FUND:");
    return pingString;
}

TDirList ParseCatalogue(const std::string& answer, const std::string& displayNum,
                        const TExclusions* exclusions) {
    TDirList list;
    pugi::xml_document doc;
    // The buffer is parsed as UTF-8 whatever its XML declaration says.
    if (!doc.load_buffer(answer.data(), answer.size(), pugi::parse_default, pugi::encoding_utf8)) {
        // A service that cannot build the catalogue may answer with its reason as plain text;
        // dropping it would leave the user with an empty report and no idea why.
        const std::string text = Trim(answer);
        // Text that starts with '<' counts as broken XML and gives an empty list, not an error; an
        // answer of only blanks also gives an empty list.
        if (!text.empty() && text.front() != '<') throw std::runtime_error(text);
        return list;
    }
    const pugi::xml_node root = doc.document_element();
    if (!root) return list;
    // An answer that parses but is the service's error document throws that message instead of
    // being read as chapters.
    if (const auto refused = ServiceErrorText(answer)) throw std::runtime_error(*refused);
    int index = 0;
    for (pugi::xml_node entry = root.first_child(); entry; entry = entry.next_sibling()) {
        // Text and comment nodes between entries are skipped; every element child counts as a
        // chapter, whatever its tag name.
        if (entry.type() != pugi::node_element) continue;
        auto d = std::make_shared<TDirModal>();
        d->KeyName = ChildText(entry, "KeyName");
        d->Name = ChildText(entry, "Name");
        d->dbType = ChildText(entry, "dbType");
        d->fmtType = ChildText(entry, "fmtType");
        d->DisplayNum = displayNum;
        d->CacheState = ChildText(entry, "CacheState");
        d->ResultType = ChildText(entry, "ResultType");
        d->DataType = ChildText(entry, "DataType");
        d->PingString = ChildText(entry, "PingString");
        // Only the organisation, person and topic lists set exclusions. An empty TExclusions, as
        // the batch variant passes, appends nothing.
        if (exclusions) d->PingString = AppendExclusions(std::move(d->PingString), *exclusions);
        d->ClusterName = ChildText(entry, "ClusterName");
        d->OtherParam = ChildText(entry, "OtherParam");
        d->ecFieldName = ChildText(entry, "ecFieldName");
        // Index counts element entries only, so chapters are numbered 0, 1, 2… in catalogue order.
        d->Index = index++;
        list.push_back(std::move(d));
    }
    return list;
}

// exclusions stays empty for the fund, discipline and combined lists, so their queries never get
// exclusion clauses.
struct TChapterCatalogue::Request {
    TNorixDirArgs args;
    std::optional<TExclusions> exclusions;
};

TChapterCatalogue::TChapterCatalogue(const TDataInterface& data, const TReportTemplates& templates,
                                     const TSettings& settings, const TErrorReporter& errors)
    : m_data(data), m_templates(templates), m_settings(settings), m_errors(errors) {}

std::optional<TDirList> TChapterCatalogue::fetch(const char* operation, const Request& request) const {
    // Cleared first, so after a successful fetch lastError() is empty.
    m_lastError.clear();
    // While a batch runs a failure goes to the log, else into a box.
    const auto fail = [&](TErrorCode code, const std::string& error,
                          const std::string& box) -> std::optional<TDirList> {
        m_lastError = error;
        m_errors.showOrLog(operation, TError{code, box, error});
        return std::nullopt;
    };
    try {
        // A batch never asks for the template version.
        if (!m_errors.quiet()) {
            // A failed version check is shown, but the catalogue is still fetched.
            const TResult<int> checked = m_templates.check(static_cast<int>(request.args.DirType));
            if (!checked) m_errors.show(checked.error());
        }
        // Falls back to "20" when unset; the same text goes into every chapter and is later sent
        // as its page size.
        const std::string displayNum = m_settings.readText("IsShow", "DisplayNum", "20");
        const TRequestResult answer = m_data.Get_NorixDir(request.args);
        // Not a fault of the expression: said without the syntax prefix (the data interface
        // has logged the network library's words).
        if (!answer.ok && answer.unreachable)
            return fail(TErrorCode::Unreachable, answer.error, answer.error);
        // Any other failed request throws into the catch below and so gets the syntax-error prefix
        // in its box.
        if (!answer.ok) throw std::runtime_error(answer.error);
        return ParseCatalogue(answer.answer, displayNum, request.exclusions ? &*request.exclusions : nullptr);
    } catch (const std::exception& e) {
        // Every exception ends here: a failed request, the service's message or a missing element.
        // The box or log gets the syntax prefix, while lastError() keeps the bare message.
        return fail(TErrorCode::Failed, e.what(), std::string("语法错误，请修改检索式！\n") + e.what());
    }
}

std::optional<TDirList>
TChapterCatalogue::GetJgList(const std::string& jgName, const std::string& ztName, const std::string& xkName,
                             const std::string& userFixedField, const std::string& hxkField,
                             const std::string& qkField, const std::string& hyField,
                             const TExclusions& exclusions, int toChinese, int toEnglish) const {
    // The list methods differ only in DirType and in which arguments they fill. Arguments a list
    // does not set keep the values Request is built with.
    Request r;
    r.args.DirType = 1;
    r.args.JgName = jgName, r.args.ZtName = ztName, r.args.XkName = xkName;
    r.args.UserFixedField = userFixedField, r.args.HxkField = hxkField;
    r.args.ToChinese = toChinese, r.args.ToEnglish = toEnglish;
    r.args.QkField = qkField, r.args.HyField = hyField;
    r.exclusions = exclusions;
    return fetch("GetJgList", r);
}

std::optional<TDirList> TChapterCatalogue::GetRwList(const std::string& rwName, const std::string& jgName,
                                                     const std::string& ztName, const std::string& xkName,
                                                     const std::string& userFixedField,
                                                     const std::string& hxkField, const std::string& qkField,
                                                     const std::string& hyField,
                                                     const TExclusions& exclusions,
                                                     const std::string& jgName2) const {
    Request r;
    r.args.DirType = 2;
    r.args.JgName = jgName, r.args.ZtName = ztName, r.args.XkName = xkName, r.args.RwName = rwName;
    r.args.UserFixedField = userFixedField, r.args.HxkField = hxkField;
    // The person list always sends -1 for both language flags, whatever the request holds; the
    // fund, discipline and combined lists do the same.
    r.args.ToChinese = -1, r.args.ToEnglish = -1;
    r.args.JgName2 = jgName2, r.args.QkField = qkField, r.args.HyField = hyField;
    r.exclusions = exclusions;
    return fetch("GetRwList", r);
}

std::optional<TDirList> TChapterCatalogue::GetZtList(const std::string& ztName, const std::string& xkName,
                                                     const std::string& userFixedField,
                                                     const std::string& hxkField, const std::string& qkField,
                                                     const std::string& hyField,
                                                     const TExclusions& exclusions, int toChinese,
                                                     int toEnglish) const {
    Request r;
    r.args.DirType = 3;
    r.args.ZtName = ztName, r.args.XkName = xkName;
    r.args.UserFixedField = userFixedField, r.args.HxkField = hxkField;
    r.args.ToChinese = toChinese, r.args.ToEnglish = toEnglish;
    r.args.QkField = qkField, r.args.HyField = hyField;
    r.exclusions = exclusions;
    return fetch("GetZtList", r);
}

std::optional<TDirList> TChapterCatalogue::GetJjList(const std::string& jjName, const std::string& ztName,
                                                     const std::string& xkName,
                                                     const std::string& userFixedField,
                                                     const std::string& hxkField) const {
    Request r;
    r.args.DirType = 4;
    r.args.ZtName = ztName, r.args.XkName = xkName, r.args.JjName = jjName;
    r.args.UserFixedField = userFixedField, r.args.HxkField = hxkField;
    r.args.ToChinese = -1, r.args.ToEnglish = -1;
    return fetch("GetJjList", r);
}

std::optional<TDirList> TChapterCatalogue::GetXkList(const std::string& xkName,
                                                     const std::string& hxkField) const {
    Request r;
    r.args.DirType = 5;
    r.args.XkName = xkName, r.args.HxkField = hxkField;
    r.args.ToChinese = -1, r.args.ToEnglish = -1;
    return fetch("GetXkList", r);
}

std::optional<TDirList> TChapterCatalogue::GetZhList(const std::string& rwName, const std::string& jgName,
                                                     const std::string& ztName,
                                                     const std::string& userFixedField,
                                                     const std::string& hxkField) const {
    Request r;
    r.args.DirType = 6;
    r.args.JgName = jgName, r.args.ZtName = ztName, r.args.RwName = rwName;
    r.args.UserFixedField = userFixedField, r.args.HxkField = hxkField;
    r.args.ToChinese = -1, r.args.ToEnglish = -1;
    return fetch("GetZhList", r);
}

std::optional<TDirList> TChapterCatalogue::ForRequest(const TBatchModal& q, bool batchVariant) const {
    const TExclusions none;
    const TExclusions given{q.ExcludedIds, q.ExcludedOrgs, q.ExcludedJournals, q.ExcludedPersons,
                            q.ExcludedFunds};
    // Outside the batch variant, only the organisation and topic lists pass the request's language
    // flags on.
    const TExclusions& ex = batchVariant ? none : given;
    const int toChinese = batchVariant ? -1 : q.ToChinese;
    const int toEnglish = batchVariant ? -1 : q.ToEnglish;
    switch (q.ReportType) {
    case rkOrganization:
        return GetJgList(q.JgName, q.ZtName, q.XkName, q.UserFixedField, q.HxkField, q.QkField, q.HyField, ex,
                         toChinese, toEnglish);
    case rkPerson:
        return GetRwList(q.RwName, q.JgName, q.ZtName, q.XkName, q.UserFixedField, q.HxkField, q.QkField,
                         q.HyField, ex, q.JgName2);
    case rkTopic:
        return GetZtList(q.ZtName, q.XkName, q.UserFixedField, q.HxkField, q.QkField, q.HyField, ex,
                         toChinese, toEnglish);
    case rkFund:
        return GetJjList(q.JjName, q.ZtName, q.XkName, q.UserFixedField, q.HxkField);
    case rkDiscipline:
        return GetXkList(q.XkName, q.HxkField);
    case rkCombined:
        // A combined request in a batch, or an unknown type, gives an empty list instead of
        // nullopt. No fetch runs, so lastError() keeps whatever the previous fetch left.
        if (batchVariant) return TDirList{};
        return GetZhList(q.RwName, q.JgName, q.ZtName, q.UserFixedField, q.HxkField);
    default:
        return TDirList{};
    }
}

} // namespace norix
