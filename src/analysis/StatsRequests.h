#pragma once
// The requests behind the output statistics dialog and the rules that turn the
// user's choices into query clauses: the count request (expression, then counts
// in nine databases), the segmentation request, record pages and facet values.
// Every request blocks the calling thread; none raises.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/StatsValues.h"
#include "service/DataInterface.h"

namespace norix {

class TRequestLayer;

/// What one count request is run with; every field is text as the service takes it.
struct TCountInput {
    std::string expression;
    std::string topicRestriction; ///< organization and person reports: the form's keyword field
    std::string secondSubject;    ///< person reports: the person's organization
    std::string discipline;
    std::string searchFields;    ///< "TITLE,KEYWORD,…", empty for the default
    std::string coreLists;       ///< "1 OR 3", empty for the default
    std::string fixedField;      ///< FixedFieldOf(chapterKey)
    std::string toEnglish = "0"; ///< "1" or "0"
    std::string journalCodes;    ///< "SC,EI,…"
    std::string conferenceCodes; ///< "CP" or empty
    std::string chapterKey;
};

/// Nine counts in slot order and the answer they were read from (kCountFailed when unreadable).
struct TCounts {
    std::vector<std::string> counts;
    std::string raw;
    std::string problem; ///< RequestCounts: why the service gave no counts (RequestProblem), else empty
};

/// The GetNewPingString fields of the subject expression (step 1 of the count request).
TNewPingStringArgs SubjectPingArgs(const TCountInput& input);
/// "(" q1 ")" with the topic and second-subject parts and the index clauses appended.
std::string JoinCountExpression(const std::string& q1, const std::string& q2, const std::string& q3,
                                const std::string& journalCodes, const std::string& conferenceCodes);
/// Asks for the one to three expression parts and joins them; a failed part (no answer, or
/// the service's error document) is left out, and why it failed goes to `problem` when given.
std::string BuildCountExpression(const TRequestLayer& layer, const TCountInput& input,
                                 std::string* problem = nullptr);
/// The DataFactory fields that count `expression` in the ten databases.
TDataFactoryArgs CountArgs(const std::string& expression, const std::string& chapterKey);
/// Reads a count answer; see TCounts.
TCounts ReadCounts(const std::string& answer);
/// Asks for the counts of a finished expression.
TCounts RequestCounts(const TRequestLayer& layer, const std::string& expression,
                      const std::string& chapterKey);

/// The DataFactory fields of the segmentation request for trimmed `text`.
TDataFactoryArgs SegmentArgs(const std::string& text);
/// The words of `text` separated by "/"; empty when the request failed.
std::string RequestSegments(const TRequestLayer& layer, const std::string& text);
/// The segmentation answer with every "/" replaced by " AND ".
std::string AndVariant(std::string_view segments);
/// The segmentation answer with every "/" replaced by " OR ".
std::string OrVariant(std::string_view segments);

/// Sort state of the record list: field "YEAR" or "RN", direction ".D" or ".A",
/// and the list column last clicked (0 to 4).
struct TSortState {
    std::string field = "YEAR";
    std::string direction = ".D";
    int lastColumn = 0;
};

/// The facet-tree node that narrows a record page.
struct TSelectedNode {
    enum class Kind { None, Root, Group, Value };
    Kind kind = Kind::None;
    int group = 0;
    std::string name; ///< a value node's name
    /// A value node's group: the names of every value node of the group, "其它" last.
    std::vector<std::string> groupValues;
};

/// One listed record: the row's own texts and the record object it carries.
struct TRecordRow {
    std::string id;
    std::string year;
    std::string timesCited;
    TListedRecord record;
};

struct TRecordPage {
    long long total = 0;
    long long pages = 0;
    std::vector<TRecordRow> rows;
};

/// Theses of a person are found by their supervisor: "AU:" becomes "TEA:" in slot 1 of "p2.1.1".
std::string SlotQuery(int slot, std::string_view chapterKey, const std::string& baseQuery);
/// The record page's query: SlotQuery narrowed by a selected value node.
std::string RecordPageQuery(int slot, std::string_view chapterKey, const std::string& baseQuery,
                            const TSelectedNode& selected);
/// The `sortField` sent: slots 3 to 8 sort by year only, and not at all after a click on "被引频次".
std::string RecordSortField(int slot, const TSortState& sort);
/// The GetEsSearch fields of one record page.
TEsSearchArgs RecordPageArgs(int slot, const std::string& query, const std::string& sortField,
                             long long page);
/// Reads a record page; nothing when the answer has no root element.
std::optional<TRecordPage> ReadRecordPage(const std::string& answer, int slot);
/// One page (counted from 0) of a slot's records. Nothing without an answer or when the
/// service refused (why goes to `problem` when given), and nothing requested for a group node.
std::optional<TRecordPage> RequestRecordPage(const TRequestLayer& layer, int slot,
                                             std::string_view chapterKey, const std::string& baseQuery,
                                             const TSelectedNode& selected, const TSortState& sort,
                                             long long page, std::string* problem = nullptr);

/// The GetEsFacets fields of a group's values.
TEsFacetsArgs FacetArgs(int slot, int group, const std::string& query);
/// The first 50 values of facet `field`'s items, then "其它" (also when nothing was read).
std::vector<TFacetValue> ReadFacetValues(const std::string& answer, const std::string& field);
/// The most frequent values of a group among a slot's hits, then "其它". When the request
/// failed or the service refused, `problem` (when given) says why.
std::vector<TFacetValue> RequestFacetValues(const TRequestLayer& layer, int slot, std::string_view chapterKey,
                                     const std::string& baseQuery, int group, std::string* problem = nullptr);
/// How the tree shows a value: name "(" count ")", "其它" alone.
std::string FacetValueCaption(const TFacetValue& value);

/// Splits a "%"-joined multi-value field, keeps each piece up to its first blank
/// and returns the pieces as comma text.
std::string NormalizeValueList(std::string_view text);
/// Exclusion terms for every value of a group but the last ("其它"); empty with fewer than two.
std::string OtherValuesClause(int group, int slot, const std::vector<std::string>& values);

/// A value node of the facet tree with its check state.
struct TValueNode {
    int group = 0;
    std::string name;
    bool checked = true;
};
/// True when a cleared value node's name occurs in the record's field of its group.
bool HasExcludedValue(const TListedRecord& record, const std::vector<TValueNode>& nodes);
/// The names of a group's cleared value nodes, in order, as comma text.
std::string ExcludedValues(int group, const std::vector<TValueNode>& nodes);

} // namespace norix
