#pragma once
// The one definition of the six report types: their chapters (what each shows and how the
// client fetches it), the catalogue answer of Get_NorixDir and the templates the client
// fills. Catalogue and templates are both made from the table, so they cannot drift apart.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace norix::server {

/// What a chapter shows; also the DataType sent with "@Grid"/"@Chart" chapters.
enum class TChapterKind { Stats, Trend, Ranking, Core, Index, HotWords, Recommend, Cited, Newest, List };

/// The name of a kind as it travels in DataType ("stats", "trend", ...); the reverse lookup
/// returns false for unknown names.
std::string_view ChapterKindName(TChapterKind kind);
bool ChapterKindOfName(std::string_view name, TChapterKind& kind);

struct TChapterDef {
    std::string key;     ///< KeyName and template placeholder, e.g. "k3.1.8"
    std::string section; ///< heading 1 of the template the chapter stands under
    std::string name;    ///< chapter title (Name, heading 2)
    TChapterKind kind;
    std::string resultType; ///< "@Word", "@Grid" or "@Chart"
    std::string databases;  ///< dbType: comma list of count codes (CHNQK,...)
    std::string cluster;    ///< ClusterName: the facet field of rankings (FORGC, AU, ...)
    bool recommended;       ///< only in the templates with "推荐机构及人物"
};

/// The chapters of report type 1..6 in document order; empty for other types.
const std::vector<TChapterDef>& ReportChapters(int reportType);
/// The chapter of that key in any report type, or null.
const TChapterDef* FindChapter(std::string_view key);

/// Get_NorixDir request fields, as the client sends them.
using TReportFields = std::map<std::string, std::string>;

/// The subject of a report as a service expression, from the request fields of its type;
/// empty when the request names no subject. `english` maps a Chinese term to its English
/// form (for ToEnglish=1).
std::string ReportExpression(int reportType, const TReportFields& fields,
                             const std::function<std::string(const std::string&)>& english = {});

/// The catalogue answer: one <Chapter> per chapter with the eleven elements the client reads;
/// every PingString is the parenthesized subject, so appended exclusions cut the whole of it.
/// `indexes` (ChosenIndexes) travels as OtherParam of the index chapter.
std::string CatalogueDocument(int reportType, const std::string& expression, const std::string& indexes);
/// The PUBLISHER values that QkField and HyField choose ("SC,EI" -> "SCI,EI"); empty: all.
std::string ChosenIndexes(const TReportFields& fields);

struct TTemplateFile {
    std::string fileName; ///< htmlmodelOrg.doc ...
    int reportType;
    bool recommended; ///< holds the recommendation chapters
};
/// The nine template files.
const std::vector<TTemplateFile>& TemplateFiles();
/// The template a file name stands for, or null (also for names with a path in them).
const TTemplateFile* FindTemplate(std::string_view fileName);
/// The Word 2003 XML text of a template.
std::string TemplateDocument(const TTemplateFile& file);
/// The version the built-in templates carry.
inline constexpr const char* kBuiltinTemplateVersion = "1";

} // namespace norix::server
