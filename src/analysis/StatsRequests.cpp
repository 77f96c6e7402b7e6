/*
 * Turns the statistics dialog's choices into data-interface requests and reads their XML answers
 * with pugixml. A count runs in two stages: BuildCountExpression asks GetNewPingString for one to
 * three expression parts through Ping and joins them with JoinCountExpression, then RequestCounts
 * sends the expression to DataFactory and ReadCounts picks one count per slot. Record pages and
 * facet values go through GetEsSearch and GetEsFacets, with queries built by SlotQuery,
 * RecordPageQuery and the StatsSlots tables. No state is shared; a failed request gives an empty
 * or default result, and where `problem` is taken, Usable records only the first reason.
 */
#include "analysis/StatsRequests.h"

#include <pugixml.hpp>

#include "analysis/StatsSlots.h"
#include "base/CommaText.h"
#include "base/Text.h"
#include "query/SearchVocabulary.h"
#include "service/RequestLayer.h"
#include "service/ServiceError.h"

namespace norix {

namespace {

/// The document element of an answer; empty when the answer does not parse.
pugi::xml_node Root(pugi::xml_document& doc, const std::string& answer) {
    // load_string reads up to the first NUL. A failed parse gives a null node, whose child lookups
    // and child ranges are all empty.
    if (!doc.load_string(answer.c_str())) return {};
    return doc.document_element();
}

/// All text inside an element, as a DOM reader's node text gives it.
std::string NodeText(pugi::xml_node node) {
    std::string text;
    // Recurses into child elements and concatenates their text in document order. Comments and
    // other node kinds are skipped.
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            text += n.value();
        else if (n.type() == pugi::node_element)
            text += NodeText(n);
    }
    return text;
}

// Only element children are kept, so whitespace text between elements does not shift the positions
// ReadCounts indexes by.
std::vector<pugi::xml_node> ElementChildren(pugi::xml_node parent) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node n : parent.children())
        if (n.type() == pugi::node_element) out.push_back(n);
    return out;
}

/// The text of the first of `names` present under `fields`; nothing when none is.
std::optional<std::string> FirstPresent(pugi::xml_node fields, std::initializer_list<const char*> names) {
    // Names are tried in the given order, so the first one present wins even when its text is
    // empty.
    for (const char* name : names)
        if (pugi::xml_node n = fields.child(name)) return NodeText(n);
    return std::nullopt;
}

std::string ListField(pugi::xml_node fields, const char* name) {
    const auto text = FirstPresent(fields, {name});
    // An absent field gives "" without calling NormalizeValueList.
    return text ? NormalizeValueList(*text) : std::string();
}

/// Tells `problem`, when given and still empty, why a request gave nothing to read.
bool Usable(const TRequestResult& r, std::string* problem) {
    const std::string why = RequestProblem(r);
    // A reason already in `problem` is kept, so across several calls the first failure is the one
    // reported.
    if (!why.empty() && problem && problem->empty()) *problem = why;
    return why.empty();
}

std::string Ping(const TRequestLayer& layer, const TNewPingStringArgs& args, std::string* problem) {
    const TRequestResult r = layer.dataInterfaceCall("GetNewPingString", commands::GetNewPingString(args));
    // The service's error document is no expression: it would be sent on as one.
    return Usable(r, problem) ? r.answer : std::string();
}

/// The clause of the international journal indexes, appended after a blank; empty
/// when no code is known, so that no operator is left without its operand.
std::string JournalClause(const std::string& journalCodes) {
    // Each known code appends its term followed by " OR ", and unknown codes append nothing.
    // Example: "SC,XX,EI" gives " AND (PUBLISHER:"SCI" OR PUBLISHER:"EI" OR ". Trimming, erasing
    // the last two characters and wrapping then give " AND (PUBLISHER:"SCI" OR PUBLISHER:"EI" )".
    std::string c = " AND (";
    bool any = false;
    for (const std::string& code : SplitCommaText(journalCodes)) {
        const size_t before = c.size();
        if (code == "SC") c += "PUBLISHER:\"SCI\" OR ";
        if (code == "EI") c += "PUBLISHER:\"EI\" OR ";
        if (code == "ME") c += "PUBLISHER:\"Medline\" OR ";
        if (code == "SS") c += "PUBLISHER:\"SSCI\" OR ";
        any = any || c.size() != before;
    }
    if (!any) return {};
    c = Trim(c);
    c.erase(c.size() - 2); // the final OR
    return " " + c + ")";
}

/// The record field a facet group's values are looked for in.
const std::string* GroupRecordField(int group, const TListedRecord& record) {
    // Groups 1 to 4 map to organizations, journals, authors and funds. Any other group gives null,
    // which HasExcludedValue skips.
    switch (group) {
    case 1:
        return &record.organizations;
    case 2:
        return &record.journals;
    case 3:
        return &record.authors;
    case 4:
        return &record.funds;
    default:
        return nullptr;
    }
}

} // namespace

TNewPingStringArgs SubjectPingArgs(const TCountInput& in) {
    TNewPingStringArgs a;
    // Most fields come straight from the input. ToChinese, SearchMain and OtherParam are fixed at
    // "1", "0" and "1".
    a.ZtName = in.expression, a.XkName = in.discipline, a.UserFixedField = in.searchFields;
    a.HxkField = in.coreLists, a.FixedField = in.fixedField, a.KeyName = in.chapterKey;
    a.ToEnglish = in.toEnglish, a.ToChinese = "1", a.SearchMain = "0", a.OtherParam = "1";
    return a;
}

std::string JoinCountExpression(const std::string& q1, const std::string& q2, const std::string& q3,
                                const std::string& journalCodes, const std::string& conferenceCodes) {
    // Example: q1 "A", q2 "B", empty q3 and journal codes "SC" give "(A) AND (B) AND
    // (PUBLISHER:"SCI" )". Empty parts add nothing.
    std::string a = "(" + q1 + ")";
    if (!q2.empty()) a += " AND (" + q2 + ")";
    if (!q3.empty()) a += " AND (" + q3 + ")";
    if (!journalCodes.empty()) a += JournalClause(journalCodes);
    if (!conferenceCodes.empty()) a += " AND (PUBLISHER:\\\"CPCIS\\\")";
    return a;
}

std::string BuildCountExpression(const TRequestLayer& layer, const TCountInput& in, std::string* problem) {
    const TNewPingStringArgs subject = SubjectPingArgs(in);
    // A failed q1 is left empty, but the other parts are still requested. Each of them starts from
    // a copy of the subject fields.
    const std::string q1 = Ping(layer, subject, problem);
    std::string q2, q3;
    if (!in.topicRestriction.empty()) {
        TNewPingStringArgs a = subject;
        // The topic restriction keeps the user's search fields and drops the fixed field.
        a.ZtName = in.topicRestriction, a.FixedField.clear();
        q2 = Ping(layer, a, problem);
    }
    if (!in.secondSubject.empty()) {
        TNewPingStringArgs a = subject;
        // The second subject is searched in the organization-any-name field, also without the
        // fixed field.
        a.ZtName = in.secondSubject, a.UserFixedField = std::string(kFieldOrgAnyName), a.FixedField.clear();
        q3 = Ping(layer, a, problem);
    }
    return JoinCountExpression(q1, q2, q3, in.journalCodes, in.conferenceCodes);
}

TDataFactoryArgs CountArgs(const std::string& expression, const std::string& chapterKey) {
    TDataFactoryArgs a;
    a.dbType = std::string(kCountDatabaseCodes), a.fmtType = "11", a.pagerecno = 20, a.CacheState = 1;
    a.ResultType = "@XML", a.DataType = "S1", a.qstr = expression, a.KeyName = chapterKey;
    return a;
}

TCounts ReadCounts(const std::string& answer) {
    // Every slot starts at "0" and `raw` holds the answer. An unparsable answer, or one with too
    // few element children, replaces `raw` with kCountFailed.
    TCounts out{std::vector<std::string>(kSlotCount, "0"), answer, {}};
    pugi::xml_document doc;
    const pugi::xml_node root = Root(doc, answer);
    if (!root) {
        out.raw = std::string(kCountFailed);
        return out;
    }
    const std::vector<pugi::xml_node> children = ElementChildren(root);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // Slots map through kCountPositions, so slot 5 reads element 6 and element 5 is never
        // read. When a position is missing, the loop stops: earlier slots keep what was read and
        // the rest stay "0".
        const size_t at = static_cast<size_t>(kCountPositions[slot]);
        if (at >= children.size()) {
            out.raw = std::string(kCountFailed);
            break;
        }
        const std::string text = NodeText(children[at]);
        // Only slot 0 turns a blank text into "0". Other slots keep their text as read, untrimmed
        // and blanks included.
        out.counts[slot] = slot == 0 && Trim(text).empty() ? "0" : text;
    }
    return out;
}

TCounts RequestCounts(const TRequestLayer& layer, const std::string& expression,
                      const std::string& chapterKey) {
    const TRequestResult r =
        layer.dataInterfaceCall("DataFactory", commands::DataFactory(CountArgs(expression, chapterKey)));
    // A failed call is read as an empty answer, which marks `raw` as kCountFailed. The reason is
    // then taken from RequestProblem.
    TCounts counts = ReadCounts(r.ok ? r.answer : std::string());
    counts.problem = RequestProblem(r);
    return counts;
}

TDataFactoryArgs SegmentArgs(const std::string& text) {
    TDataFactoryArgs a;
    a.KeyName = "ik", a.DataType = "A1", a.ResultType = "@XML", a.CacheState = 1, a.pagerecno = 20;
    a.qstr = text;
    return a;
}

std::string RequestSegments(const TRequestLayer& layer, const std::string& text) {
    const TRequestResult r = layer.dataInterfaceCall("DataFactory", commands::DataFactory(SegmentArgs(text)));
    // A failure gives "", which AndVariant and OrVariant pass through unchanged.
    return r.ok ? r.answer : std::string();
}

std::string AndVariant(std::string_view segments) {
    return ReplaceAll(segments, "/", " AND ");
}

std::string OrVariant(std::string_view segments) {
    return ReplaceAll(segments, "/", " OR ");
}

std::string SlotQuery(int slot, std::string_view chapterKey, const std::string& baseQuery) {
    // The chapter key must match exactly, and every "AU:" in the query is replaced.
    if (slot == 1 && chapterKey == kPersonStatsKey) return ReplaceAll(baseQuery, "AU:", "TEA:");
    return baseQuery;
}

std::string RecordPageQuery(int slot, std::string_view chapterKey, const std::string& baseQuery,
                            const TSelectedNode& selected) {
    const std::string q = SlotQuery(slot, chapterKey, baseQuery);
    if (selected.kind != TSelectedNode::Kind::Value) return q;
    // Example: a value node "X" of group 2 gives "(q) AND F:"X"", with F the group's field. "其它"
    // instead excludes every other listed value of the group.
    if (selected.name == kOtherValues)
        return "(" + q + ")" + OtherValuesClause(selected.group, slot, selected.groupValues);
    return "(" + q + ") AND " + GroupField(selected.group, slot) + ":\"" + selected.name + "\"";
}

std::string RecordSortField(int slot, const TSortState& sort) {
    // Slots 0 to 2 use the state's field and direction, for example "RN.D". Later slots always
    // sort by the year field, or send no sort field when column 3 was clicked last.
    if (slot <= 2) return sort.field + sort.direction;
    // These databases are never sorted by times cited.
    if (sort.lastColumn == 3) return {};
    return std::string(kFieldYear) + sort.direction;
}

TEsSearchArgs RecordPageArgs(int slot, const std::string& query, const std::string& sortField,
                             long long page) {
    TEsSearchArgs a;
    a.indexName = SlotIndexNames(slot), a.queryString = query, a.sortField = sortField;
    a.fields = std::string(kRecordColumns), a.pagePerNo = kRecordPageSize, a.pageNumber = page, a.fm = "@XML";
    return a;
}

std::optional<TRecordPage> ReadRecordPage(const std::string& answer, int slot) {
    pugi::xml_document doc;
    const pugi::xml_node root = Root(doc, answer);
    if (!root) return std::nullopt;
    TRecordPage page;
    // A count that is not a whole number counts as no hits.
    page.total = std::max(0LL, ParseInt(NodeText(root.child("hitsCount"))).value_or(0));
    page.pages = (page.total + kRecordPageSize - 1) / kRecordPageSize;
    // Missing HitStatus, hits or hit elements yield no rows. Missing fields leave their texts
    // empty, except times cited, which defaults to "0".
    for (pugi::xml_node hit : root.child("HitStatus").child("hits").children("hit")) {
        const pugi::xml_node fields = hit.child("Fields");
        TRecordRow row;
        row.record.title = FirstPresent(fields, {"TI", "TITLE"}).value_or("");
        row.year = FirstPresent(fields, {"YEAR"}).value_or("");
        // The organization comes from the first of the four fields that is present and is then
        // normalized like the list fields.
        const auto orgs = FirstPresent(fields, {"FIRSTORG", "ORGC", "FORGC", "ORG"});
        row.record.organizations = orgs ? NormalizeValueList(*orgs) : std::string();
        row.timesCited = FirstPresent(fields, {"RN"}).value_or("0");
        row.id = NodeText(hit.child("id"));
        row.record.journals = ListField(fields, "FJOUCN");
        row.record.authors = ListField(fields, "AU");
        row.record.funds = ListField(fields, "FUND");
        row.record.slot = slot;
        page.rows.push_back(std::move(row));
    }
    return page;
}

std::optional<TRecordPage> RequestRecordPage(const TRequestLayer& layer, int slot,
                                             std::string_view chapterKey, const std::string& baseQuery,
                                             const TSelectedNode& selected, const TSortState& sort,
                                             long long page, std::string* problem) {
    // A group node or a slot outside 0 to 8 is refused before any request is sent. None and Root
    // nodes fetch the plain slot query.
    if (selected.kind == TSelectedNode::Kind::Group || !ValidSlot(slot)) return std::nullopt;
    const TEsSearchArgs args = RecordPageArgs(slot, RecordPageQuery(slot, chapterKey, baseQuery, selected),
                                              RecordSortField(slot, sort), page);
    const TRequestResult r = layer.dataInterfaceCall("GetEsSearch", commands::GetEsSearch(args));
    if (!Usable(r, problem)) return std::nullopt;
    return ReadRecordPage(r.answer, slot);
}

TEsFacetsArgs FacetArgs(int slot, int group, const std::string& query) {
    TEsFacetsArgs a;
    a.indexName = SlotIndexNames(slot), a.queryString = query, a.facets = GroupField(group, slot);
    a.size = kFacetRequestSize, a.fm = "@XML";
    return a;
}

std::vector<TFacetValue> ReadFacetValues(const std::string& answer, const std::string& field) {
    std::vector<TFacetValue> values;
    pugi::xml_document doc;
    // An empty field name skips parsing. The null root then yields no lists, so only the "其它"
    // entry is returned.
    const pugi::xml_node root = field.empty() ? pugi::xml_node() : Root(doc, answer);
    for (pugi::xml_node list : root.children(field.c_str()))
        for (pugi::xml_node item : list.children("Item")) {
            // The cap is checked before each item. Once 50 values are held, the first item of
            // every later list breaks out at once, so no more values are added.
            if (values.size() == kFacetValuesKept) break;
            // The name is the item's first element child and the count is the next element after
            // it, so text between them is passed over. A missing element reads as "".
            const pugi::xml_node name =
                item.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
            pugi::xml_node count = name.next_sibling();
            while (count && count.type() != pugi::node_element)
                count = count.next_sibling();
            TFacetValue v;
            v.name = NodeText(name);
            v.count = NodeText(count);
            values.push_back(std::move(v));
        }
    TFacetValue other;
    other.name = std::string(kOtherValues);
    // The catch-all entry always gets count "1"; FacetValueCaption shows it without a count.
    other.count = "1";
    values.push_back(std::move(other));
    return values;
}

std::vector<TFacetValue> RequestFacetValues(const TRequestLayer& layer, int slot, std::string_view chapterKey,
                                     const std::string& baseQuery, int group, std::string* problem) {
    // An invalid slot or group sends nothing and returns only the "其它" entry.
    if (!ValidSlot(slot) || !ValidGroup(group)) return ReadFacetValues({}, {});
    const TEsFacetsArgs args = FacetArgs(slot, group, SlotQuery(slot, chapterKey, baseQuery));
    const TRequestResult r = layer.dataInterfaceCall("GetEsFacets", commands::GetEsFacets(args));
    // The facet field name also serves as the element name of the lists. A failed call is read as
    // "", which gives only "其它".
    return ReadFacetValues(Usable(r, problem) ? r.answer : std::string(), args.facets);
}

std::string FacetValueCaption(const TFacetValue& value) {
    if (value.name == kOtherValues) return value.name;
    return value.name + "(" + value.count + ")";
}

std::string NormalizeValueList(std::string_view text) {
    std::vector<std::string> pieces;
    for (const std::string& raw : Split(text, "%")) {
        if (raw.empty()) continue;
        std::string piece = Trim(raw);
        // After trimming, each piece keeps only the text before its first blank. Example: " A x%B
        // y" gives "A" and "B", joined by JoinCommaText.
        piece = piece.substr(0, piece.find(' '));
        pieces.push_back(std::move(piece));
    }
    // The line split is used only when the "%" split gave no non-empty piece, and those lines are
    // kept untrimmed.
    if (pieces.empty())
        for (std::string& line : Split(ReplaceAll(text, "\r\n", "\n"), "\n"))
            if (!line.empty()) pieces.push_back(std::move(line));
    return JoinCommaText(pieces);
}

std::string OtherValuesClause(int group, int slot, const std::vector<std::string>& values) {
    // Example: values {"A","B","其它"} in group 2 give " -F:"A" -F:"B"", with F the group's field.
    // Group 1 opens each term with two blanks. The last value is never excluded.
    const std::string opening = std::string(group == 1 ? "  -" : " -") + GroupField(group, slot) + ":\"";
    std::string clause;
    for (size_t i = 0; i + 1 < values.size(); ++i)
        clause += opening + values[i] + "\"";
    return clause;
}

bool HasExcludedValue(const TListedRecord& record, const std::vector<TValueNode>& nodes) {
    for (const TValueNode& node : nodes) {
        // An empty name is found nowhere, as a plain substring search of an empty pattern gives.
        if (node.checked || node.name.empty()) continue;
        const std::string* field = GroupRecordField(node.group, record);
        // A substring match is enough, so a name contained in a longer value also marks the record
        // as excluded.
        if (field && field->find(node.name) != std::string::npos) return true;
    }
    return false;
}

std::string ExcludedValues(int group, const std::vector<TValueNode>& nodes) {
    std::vector<std::string> names;
    for (const TValueNode& node : nodes)
        if (node.group == group && !node.checked) names.push_back(node.name);
    return JoinCommaText(names);
}

} // namespace norix
