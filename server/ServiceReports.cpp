// Reports: the chapter catalogue (Get_NorixDir), chapter data in Word form
// (DataFactory.ashx type=1) and as grids and charts (the DataFactory command), and the
// templates the client downloads (Get_ServerTemplateVer, GET docs/FILE).

#include "Expression.h"
#include "ReportCatalogue.h"
#include "ReportContent.h"
#include "Service.h"
#include "TextUtil.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace norix::server {

namespace {

constexpr long long kMaxChapterRows = 1000;

// DirType must be 1 through 6; 0, negative or larger numbers are refused with a 400 error, and the
// valid number is returned as an int.
int ReportTypeField(const std::map<std::string, std::string>& f) {
    const long long type = NumberField(f, "DirType");
    if (type < 1 || type > 6)
        throw TRequestError(400, "unknown-type", "未知的报告类型 " + std::to_string(type));
    return static_cast<int>(type);
}

// Reads a file byte for byte. When the file cannot be opened nothing is copied, and the result is
// an empty string rather than an exception.
std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A mask of zero means that no code in the list named a known database.
uint32_t MaskOrThrow(const std::string& codes) {
    const uint32_t mask = DatabaseMaskOfCodes(codes);
    if (!mask) throw TRequestError(400, "unknown-database", "未知的数据库 " + codes);
    return mask;
}

} // namespace

// Only whether DataType names a chapter kind is reported; the kind itself is discarded.
bool IsChapterRequest(const std::map<std::string, std::string>& f) {
    TChapterKind kind;
    return ChapterKindOfName(Trim(OptionalField(f, "DataType")), kind);
}

std::filesystem::path TService::publishedTemplates() const {
    return std::filesystem::path(m_dataDir) / "templates";
}

// Builds the subject expression from the report type and fields, translating Chinese terms through
// the store. An empty subject is a 400 error, and so is one that does not parse over document
// fields. Only then is the catalogue document built.
TServiceAnswer TService::reportCatalogue(const TFields& f) const {
    const int type = ReportTypeField(f);
    const std::string expression =
        ReportExpression(type, f, [this](const std::string& zh) { return m_store->english(zh); });
    if (Trim(expression).empty())
        throw TRequestError(400, "missing-field", "报告缺少主题（机构、人物、主题、基金或学科）");
    // A bad subject is reported now rather than once per chapter.
    ParseExpression(expression, IsDocField);
    TServiceAnswer answer;
    answer.body = CatalogueDocument(type, expression, ChosenIndexes(f));
    return answer;
}

TServiceAnswer TService::templateVersion(const TFields& f) const {
    ReportTypeField(f);
    // An operator publishes newer templates by putting them and a higher number here.
    const std::string published = Trim(ReadWhole(publishedTemplates() / "version"));
    long long number = 0;
    TServiceAnswer answer;
    answer.contentType = "text/plain; charset=utf-8";
    // The published text is sent as it stands only when it parses as a number above zero;
    // otherwise the built-in version is sent.
    answer.body = ParseInt(published, number) && number > 0 ? published : kBuiltinTemplateVersion;
    return answer;
}

// An unknown template name gives 404 with an error document. A known one is served from the
// published directory when that file exists, and otherwise built from its definition.
TServiceAnswer TService::templateFile(const std::string& name) const {
    TServiceAnswer answer;
    const TTemplateFile* file = FindTemplate(name);
    if (!file) {
        answer.status = 404;
        answer.body = ErrorDocument("not-found", "没有此模板 " + name);
        return answer;
    }
    const auto published = publishedTemplates() / file->fileName;
    answer.contentType = "application/msword";
    answer.body =
        std::filesystem::is_regular_file(published) ? ReadWhole(published) : TemplateDocument(*file);
    answer.label = "docs";
    return answer;
}

// Fills a chapter query straight from the request fields and renders it. pagerecno is clamped to
// 1..1000, and an unknown dbType list throws through MaskOrThrow. The hit count goes unused here.
TServiceAnswer TService::chapterData(const TFields& f) const {
    TChapterQuery q;
    ChapterKindOfName(Trim(RequiredField(f, "DataType")), q.kind);
    q.key = Trim(RequiredField(f, "KeyName"));
    q.expression = RequiredField(f, "qstr");
    q.dbMask = MaskOrThrow(RequiredField(f, "dbType"));
    q.cluster = Trim(OptionalField(f, "ClusterName"));
    q.otherParam = OptionalField(f, "OtherParam");
    q.size = std::clamp<long long>(NumberField(f, "pagerecno"), 1, kMaxChapterRows);
    uint32_t hits = 0;
    TServiceAnswer answer;
    answer.body = RenderChapter(*m_store, q, hits);
    answer.label = "chapter";
    return answer;
}

// Takes the kind and the cluster from the chapter definition named by key. An unknown key is a 400
// error.
TServiceAnswer TService::chapterWord(const TFields& f) const {
    TChapterQuery q;
    q.key = Trim(RequiredField(f, "key"));
    const TChapterDef* def = FindChapter(q.key);
    if (!def) throw TRequestError(400, "unknown-chapter", "未知的章节 " + q.key);
    q.kind = def->kind;
    q.cluster = def->cluster;
    // "~^~" stands for "+", which form decoding would have made a blank.
    q.expression = ReplaceAll(RequiredField(f, "qstr"), "~^~", "+");
    const std::string dbType = Trim(OptionalField(f, "dbType"));
    // An absent or blank dbType falls back to the databases that the chapter definition lists.
    q.dbMask = MaskOrThrow(dbType.empty() ? def->databases : dbType);
    q.size = std::clamp<long long>(NumberField(f, "pagerecno"), 1, kMaxChapterRows);
    // showup=qkrn ranks by citations; any other value, or none, leaves the query's default.
    q.byCitations = Trim(OptionalField(f, "showup")) == "qkrn";
    uint32_t hits = 0;
    const std::string body = RenderChapter(*m_store, q, hits);
    TServiceAnswer answer;
    answer.contentType = "text/plain; charset=utf-8";
    // Unlike searchSet, this DbnameCount carries the bare hit count, with no database name.
    answer.body = "<meta name=\"DbnameCount\" content=\"" + std::to_string(hits) + "\">" + body;
    return answer;
}

} // namespace norix::server
