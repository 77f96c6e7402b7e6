/*
 * Describes the six report types and builds the texts that derive from them. BuildChapters
 * assembles each type's chapter list from its TTypeShape, and ReportChapters builds all six once
 * and serves them by type; FindChapter, CatalogueDocument and TemplateDocument all read those
 * lists. ReportExpression turns the submitted fields into the expression that CatalogueDocument
 * puts in every chapter, and TemplateDocument writes a Word 2003 XML document with a heading and a
 * {#key} paragraph per chapter.
 */
#include "ReportCatalogue.h"

#include "PingBuilder.h"
#include "TextUtil.h"

#include <array>

namespace norix::server {

namespace {

// Read by position: ChapterKindName indexes it with the TChapterKind value, and ChapterKindOfName
// casts a found index back, so its order must follow the enum's.
constexpr std::array<std::string_view, 10> kKindNames{"stats",    "trend",     "rank",  "core",   "index",
                                                      "hotwords", "recommend", "cited", "newest", "list"};

// Written as the dbType of chapters that span every database; narrower chapters name their own
// subset.
constexpr const char* kAllDatabases = "CHNQK,CHNXW,CHNHY,CHNCSTAD,CHNZL,ENZL,CHNBZ,CLAW,ENQK,ENHY";

/// What differs between the report types: the key prefix and the wording of a few chapters.
struct TTypeShape {
    // First character of every chapter key of the type, so section 2.1.1 is "o2.1.1" in type 1 and
    // "g2.1.1" in type 6.
    char prefix;
    const char* title;      ///< title page
    const char* orgRanking; ///< empty: no organization ranking (its own subject)
    // Name of the 2.2.2 ranking chapter.
    const char* authorRanking;
    bool funds;       ///< fund ranking (not in fund reports)
    bool indexes;     ///< international index distribution
    bool lists;       ///< theses, conference papers, patents, standards, results, foreign lists
    bool recommended; ///< has "推荐机构及人物" chapters
};

// The type must be 1 to 6, because it indexes type - 1 unchecked; BuildChapters and the template
// files pass only those values.
const TTypeShape& Shape(int type) {
    static const TTypeShape shapes[6] = {
        {'o', "机构分析报告", "主要合作机构", "核心作者", true, true, true, true},
        {'p', "人物分析报告", "所在及合作机构", "主要合作者", true, true, true, false},
        {'k', "主题分析报告", "主要研究机构", "核心作者", true, true, true, true},
        {'f', "基金分析报告", "主要承担机构", "主要负责专家", false, false, false, false},
        {'s', "学科分析报告", "主要研究机构", "核心作者", true, true, false, true},
        {'g', "组合分析报告", "", "主要作者", true, false, false, false},
    };
    return shapes[type - 1];
}

// The order of the add calls is the chapter order in the catalogue and the template, and each
// section's chapters stay together. Example, type 6: it has no organization ranking and no index,
// list or recommended chapters, which leaves g2.1.1, g2.1.2, g2.2.2, g2.2.3, g2.2.4, g2.3.1,
// g2.4.1, g3.1.1 and g3.1.8.
std::vector<TChapterDef> BuildChapters(int type) {
    const TTypeShape& s = Shape(type);
    const std::string p(1, s.prefix);
    std::vector<TChapterDef> out;
    const auto add = [&](const char* key, const char* section, const char* name, TChapterKind kind,
                         const char* resultType, const char* dbs, const char* cluster,
                         bool recommended = false) {
        out.push_back({p + key, section, name, kind, resultType, dbs, cluster, recommended});
    };
    const char* overview = "一、产出概况";
    add("2.1.1", overview, "各数据库产出统计", TChapterKind::Stats, "@Grid", kAllDatabases, "");
    add("2.1.2", overview, "年度产出趋势", TChapterKind::Trend, "@Chart", kAllDatabases, "");
    const char* forces = "二、研究力量";
    if (*s.orgRanking)
        add("2.2.1", forces, s.orgRanking, TChapterKind::Ranking, "@Grid", kAllDatabases, "FORGC");
    add("2.2.2", forces, s.authorRanking, TChapterKind::Ranking, "@Grid", kAllDatabases, "AU");
    add("2.2.3", forces, "主要发文期刊", TChapterKind::Ranking, "@Grid", "CHNQK", "FJOUCN");
    if (s.funds) add("2.2.4", forces, "主要资助基金", TChapterKind::Ranking, "@Grid", kAllDatabases, "FUND");
    const char* quality = "三、成果质量与研究热点";
    add("2.3.1", quality, "核心期刊分布", TChapterKind::Core, "@Grid", "CHNQK", "CORE");
    if (s.indexes)
        add("2.3.2", quality, "国际检索收录", TChapterKind::Index, "@Grid", "CHNQK,ENQK,ENHY", "PUBLISHER");
    add("2.4.1", quality, "研究热点词", TChapterKind::HotWords, "@Grid", kAllDatabases, "CKEY");
    const char* works = "四、代表成果";
    add("3.1.1", works, "最新文献", TChapterKind::Newest, "@Word", kAllDatabases, "");
    if (s.lists) {
        add("3.1.2", works, "学位论文", TChapterKind::List, "@Word", "CHNXW", "");
        add("3.1.3", works, "会议论文", TChapterKind::List, "@Word", "CHNHY", "");
        add("3.1.4", works, "中外专利", TChapterKind::List, "@Word", "CHNZL,ENZL", "");
        add("3.1.5", works, "标准", TChapterKind::List, "@Word", "CHNBZ", "");
        add("3.1.7", works, "外文文献", TChapterKind::List, "@Word", "ENQK,ENHY", "");
    }
    // Fund reports get this one list chapter although lists is off for them; when the full lists
    // are present it comes after 3.1.7.
    if (s.lists || type == 4) add("3.1.6", works, "科技成果", TChapterKind::List, "@Word", "CHNCSTAD", "");
    // The client asks this key with showup=qkrn: journal articles by times cited.
    add("3.1.8", works, "高被引期刊论文", TChapterKind::Cited, "@Word", "CHNQK", "");
    // Only these chapters carry the recommended flag, which TemplateDocument uses to leave them
    // out of the shorter templates.
    if (s.recommended) {
        const char* recommend = "五、推荐机构及人物";
        add("4.1.1", recommend, "推荐机构", TChapterKind::Recommend, "@Grid", kAllDatabases, "FORGC", true);
        add("4.1.2", recommend, "推荐专家", TChapterKind::Recommend, "@Grid", kAllDatabases, "AU", true);
    }
    return out;
}

// A missing field and a blank one both give an empty string.
std::string Field(const TReportFields& f, const char* name) {
    const auto it = f.find(name);
    return it == f.end() ? std::string() : Trim(it->second);
}

/// Each term of `names` (with the user's AND/OR/NOT) as a clause on the given fields.
std::string NameClauses(const std::string& names, std::initializer_list<const char*> fields) {
    // Example with fields AU and TEA: "X AND Y" becomes (AU:"X" OR TEA:"X") AND (AU:"Y" OR
    // TEA:"Y"); a single field, as with ORG_ANYNAME, gives ORG_ANYNAME:"X" without parentheses.
    return RewriteTerms(names, [&](const std::string& term) {
        std::vector<std::string> clauses;
        for (const char* f : fields)
            clauses.push_back(std::string(f) + ":\"" + term + "\"");
        return clauses.size() == 1 ? clauses[0] : "(" + Join(clauses, " OR ") + ")";
    });
}

// Only the text is escaped; the name goes in as given, so it must be a valid tag.
std::string Element(const char* name, const std::string& text) {
    return std::string("<") + name + ">" + XmlEscape(text) + "</" + name + ">";
}

// --- templates -------------------------------------------------------------------------

constexpr const char* kTemplateHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<?mso-application progid=\"Word.Document\"?>\r\n"
    "<w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\" "
    "xmlns:wx=\"http://schemas.microsoft.com/office/word/2003/auxHint\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
    "xmlns:o=\"urn:schemas-microsoft-com:office:office\" w:macrosPresent=\"no\" w:embeddedObjPresent=\"no\" "
    "w:ocxPresent=\"no\" xml:space=\"preserve\">\r\n";

// Heading, table and caption styles; "a6" is the borderless grid the core-elements rows name.
constexpr const char* kTemplateStyles =
    "<w:fonts><w:defaultFonts w:ascii=\"Times New Roman\" w:fareast=\"宋体\" w:h-ansi=\"Times New Roman\" "
    "w:cs=\"Times New Roman\"/><w:font w:name=\"宋体\"><w:altName w:val=\"SimSun\"/><w:charset w:val=\"86\"/>"
    "<w:family w:val=\"auto\"/><w:pitch w:val=\"variable\"/></w:font><w:font w:name=\"黑体\"><w:altName "
    "w:val=\"SimHei\"/>"
    "<w:charset w:val=\"86\"/><w:family w:val=\"modern\"/><w:pitch w:val=\"fixed\"/></w:font></w:fonts>\r\n"
    "<w:styles>\r\n"
    "<w:versionOfBuiltInStylenames w:val=\"4\"/>\r\n"
    "<w:style w:type=\"paragraph\" w:default=\"on\" w:styleId=\"a\"><w:name w:val=\"Normal\"/><wx:uiName "
    "wx:val=\"正文\"/>"
    "<w:pPr><w:widowControl w:val=\"off\"/><w:spacing w:after=\"60\" w:line=\"300\" w:line-rule=\"auto\"/>"
    "<w:jc w:val=\"both\"/></w:pPr><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:fareast=\"宋体\" "
    "w:h-ansi=\"Times New Roman\"/><wx:font wx:val=\"Times New Roman\"/><w:kern w:val=\"2\"/><w:sz "
    "w:val=\"21\"/>"
    "<w:sz-cs w:val=\"21\"/><w:lang w:val=\"EN-US\" w:fareast=\"ZH-CN\" "
    "w:bidi=\"AR-SA\"/></w:rPr></w:style>\r\n"
    "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/><wx:uiName wx:val=\"标题 "
    "1\"/>"
    "<w:basedOn w:val=\"a\"/><w:next w:val=\"a\"/><w:pPr><w:pStyle w:val=\"1\"/><w:keepNext/>"
    "<w:spacing w:before=\"340\" w:after=\"200\" w:line=\"360\" w:line-rule=\"auto\"/><w:jc w:val=\"left\"/>"
    "<w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"黑体\" w:fareast=\"黑体\"/><w:b/>"
    "<w:kern w:val=\"44\"/><w:sz w:val=\"32\"/><w:sz-cs w:val=\"32\"/></w:rPr></w:style>\r\n"
    "<w:style w:type=\"paragraph\" w:styleId=\"2\"><w:name w:val=\"heading 2\"/><wx:uiName wx:val=\"标题 "
    "2\"/>"
    "<w:basedOn w:val=\"a\"/><w:next w:val=\"a\"/><w:pPr><w:pStyle w:val=\"2\"/><w:keepNext/>"
    "<w:spacing w:before=\"260\" w:after=\"120\" w:line=\"320\" w:line-rule=\"auto\"/><w:jc w:val=\"left\"/>"
    "<w:outlineLvl w:val=\"1\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"黑体\" w:fareast=\"黑体\"/><w:b/>"
    "<w:sz w:val=\"28\"/><w:sz-cs w:val=\"28\"/></w:rPr></w:style>\r\n"
    "<w:style w:type=\"paragraph\" w:styleId=\"Title\"><w:name w:val=\"Title\"/><wx:uiName wx:val=\"标题\"/>"
    "<w:basedOn w:val=\"a\"/><w:next w:val=\"a\"/><w:pPr><w:pStyle w:val=\"Title\"/>"
    "<w:spacing w:before=\"2400\" w:after=\"600\"/><w:jc w:val=\"center\"/></w:pPr><w:rPr>"
    "<w:rFonts w:eastAsia=\"黑体\" w:fareast=\"黑体\"/><w:b/><w:sz w:val=\"52\"/><w:sz-cs "
    "w:val=\"52\"/></w:rPr></w:style>\r\n"
    "<w:style w:type=\"paragraph\" w:styleId=\"NorixNote\"><w:name w:val=\"Norix Note\"/><w:basedOn "
    "w:val=\"a\"/>"
    "<w:pPr><w:pStyle w:val=\"NorixNote\"/><w:spacing w:before=\"60\" w:after=\"120\"/></w:pPr><w:rPr>"
    "<w:color w:val=\"404040\"/><w:sz w:val=\"18\"/><w:sz-cs w:val=\"18\"/></w:rPr></w:style>\r\n"
    "<w:style w:type=\"character\" w:default=\"on\" w:styleId=\"a0\"><w:name w:val=\"Default Paragraph "
    "Font\"/>"
    "<wx:uiName wx:val=\"默认段落字体\"/><w:semiHidden/></w:style>\r\n"
    "<w:style w:type=\"table\" w:default=\"on\" w:styleId=\"a1\"><w:name w:val=\"Normal Table\"/>"
    "<wx:uiName wx:val=\"普通表格\"/><w:semiHidden/><w:rPr><wx:font wx:val=\"Times New Roman\"/></w:rPr>"
    "<w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/>"
    "<w:left w:w=\"108\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" "
    "w:type=\"dxa\"/>"
    "</w:tblCellMar></w:tblPr></w:style>\r\n"
    "<w:style w:type=\"table\" w:styleId=\"a6\"><w:name w:val=\"Table Grid\"/><wx:uiName wx:val=\"网格型\"/>"
    "<w:basedOn w:val=\"a1\"/><w:pPr><w:widowControl w:val=\"off\"/><w:jc w:val=\"both\"/></w:pPr><w:rPr>"
    "<wx:font wx:val=\"Times New Roman\"/></w:rPr><w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblBorders>"
    "<w:top w:val=\"single\" w:sz=\"4\" wx:bdrwidth=\"10\" w:space=\"0\" w:color=\"auto\"/>"
    "<w:left w:val=\"single\" w:sz=\"4\" wx:bdrwidth=\"10\" w:space=\"0\" w:color=\"auto\"/>"
    "<w:bottom w:val=\"single\" w:sz=\"4\" wx:bdrwidth=\"10\" w:space=\"0\" w:color=\"auto\"/>"
    "<w:right w:val=\"single\" w:sz=\"4\" wx:bdrwidth=\"10\" w:space=\"0\" w:color=\"auto\"/>"
    "<w:insideH w:val=\"single\" w:sz=\"4\" wx:bdrwidth=\"10\" w:space=\"0\" w:color=\"auto\"/>"
    "<w:insideV w:val=\"single\" w:sz=\"4\" wx:bdrwidth=\"10\" w:space=\"0\" w:color=\"auto\"/>"
    "</w:tblBorders><w:tblCellMar><w:left w:w=\"108\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/>"
    "</w:tblCellMar></w:tblPr></w:style>\r\n"
    "<w:style w:type=\"table\" w:styleId=\"NorixTable\"><w:name w:val=\"Norix Table\"/><w:basedOn "
    "w:val=\"a6\"/>"
    "<w:rPr><w:sz w:val=\"18\"/><w:sz-cs w:val=\"18\"/></w:rPr></w:style>\r\n"
    "</w:styles>\r\n"
    "<w:docPr><w:view w:val=\"print\"/><w:zoom w:percent=\"100\"/><w:defaultTabStop w:val=\"420\"/>"
    "<w:characterSpacingControl w:val=\"CompressPunctuation\"/></w:docPr>\r\n";

// The style is an id from kTemplateStyles, such as "1" or "2" for the headings; the text is
// escaped.
std::string Paragraph(const std::string& style, const std::string& text) {
    return "<w:p><w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr><w:r><w:t>" + XmlEscape(text) +
           "</w:t></w:r></w:p>\r\n";
}

// A paragraph whose only text is {#key}; the key is not escaped, and the keys used here hold only
// letters, digits and dots.
std::string Placeholder(const std::string& key) {
    return "<w:p><w:r><w:t>{#" + key + "}</w:t></w:r></w:p>\r\n";
}

} // namespace

// No range check: kind must be one of the values that kKindNames names.
std::string_view ChapterKindName(TChapterKind kind) {
    return kKindNames[static_cast<size_t>(kind)];
}

// Exact, case-sensitive match; on false, kind is left untouched.
bool ChapterKindOfName(std::string_view name, TChapterKind& kind) {
    for (size_t i = 0; i < kKindNames.size(); ++i) {
        if (kKindNames[i] == name) {
            kind = static_cast<TChapterKind>(i);
            return true;
        }
    }
    return false;
}

// These are function-local statics, so the six lists are built once on first use and the
// references and pointers handed out stay valid for the whole run. A type outside 1 to 6 gets one
// shared empty list.
const std::vector<TChapterDef>& ReportChapters(int reportType) {
    static const std::array<std::vector<TChapterDef>, 6> all{BuildChapters(1), BuildChapters(2),
                                                             BuildChapters(3), BuildChapters(4),
                                                             BuildChapters(5), BuildChapters(6)};
    static const std::vector<TChapterDef> none;
    return reportType >= 1 && reportType <= 6 ? all[reportType - 1] : none;
}

// Searches the types in order and returns the first match; the type prefixes keep keys apart, so
// "k3.1.1" can only come from type 3.
const TChapterDef* FindChapter(std::string_view key) {
    for (int type = 1; type <= 6; ++type)
        for (const TChapterDef& c : ReportChapters(type))
            if (c.key == key) return &c;
    return nullptr;
}

// Which fields count depends on the type: RwName in types 2 and 6, JgName in 1, 2 and 6, JjName
// only in 4, the topic fields in all but 5, XkName in all but 6, and HxkField in all. The parts
// are joined as (a) AND (b); a single part is returned bare, and none gives an empty string.
std::string ReportExpression(int reportType, const TReportFields& f,
                             const std::function<std::string(const std::string&)>& english) {
    std::vector<std::string> parts;
    const std::string person = Field(f, "RwName");
    const std::string org = Field(f, "JgName");
    const std::string fund = Field(f, "JjName");
    // A person is found as author and, in theses, as supervisor.
    if (!person.empty() && (reportType == 2 || reportType == 6))
        parts.push_back(NameClauses(person, {"AU", "TEA"}));
    if (!org.empty() && (reportType == 1 || reportType == 2 || reportType == 6))
        parts.push_back(NameClauses(org, {"ORG_ANYNAME"}));
    if (!fund.empty() && reportType == 4) parts.push_back(NameClauses(fund, {"FUND_ANYNAME"}));
    TPingRequest ping;
    if (reportType != 5) {
        ping.topic = Field(f, "ZtName");
        ping.userFields = Field(f, "UserFixedField");
        ping.toEnglish = Field(f, "ToEnglish") == "1";
    }
    if (reportType != 6) ping.discipline = Field(f, "XkName");
    // A comma list such as "1,3" becomes "1 OR 3" and then CORE:"1" OR CORE:"3".
    ping.coreLists = ReplaceAll(Field(f, "HxkField"), ",", " OR ");
    const std::string rest = BuildPingExpression(ping, english);
    if (!rest.empty()) parts.push_back(rest);
    // Example, type 2 with only RwName X and JgName Y: the remaining part is empty and skipped,
    // giving ((AU:"X" OR TEA:"X")) AND (ORG_ANYNAME:"Y").
    if (parts.size() == 1) return parts[0];
    std::string out;
    for (const auto& part : parts)
        out += (out.empty() ? "(" : " AND (") + part + ")";
    return out;
}

// Codes from QkField, then HyField, are trimmed and mapped to index names. Unknown codes are
// dropped and repeats are kept, so QkField "SC, EI" with HyField "EI" gives "SCI,EI,EI".
std::string ChosenIndexes(const TReportFields& f) {
    static const std::map<std::string, std::string> names{
        {"SC", "SCI"}, {"EI", "EI"}, {"ME", "Medline"}, {"SS", "SSCI"}, {"CP", "CPCIS"}};
    std::vector<std::string> out;
    for (const char* field : {"QkField", "HyField"})
        for (const std::string& code : Split(Field(f, field), ","))
            if (const auto it = names.find(Trim(code)); it != names.end()) out.push_back(it->second);
    return Join(out, ",");
}

// Writes one Chapter element per chapter of the type, in list order, each carrying the same
// expression in parentheses; only index chapters get the chosen index names in OtherParam. An
// unknown type yields an empty NorixDir, and an empty expression still writes "()".
std::string CatalogueDocument(int reportType, const std::string& expression, const std::string& indexes) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?><NorixDir>";
    for (const TChapterDef& c : ReportChapters(reportType)) {
        out += "<Chapter>" + Element("KeyName", c.key) + Element("Name", c.name) +
               Element("dbType", c.databases) + Element("fmtType", "0") + Element("CacheState", "0") +
               Element("ResultType", c.resultType) +
               Element("DataType", std::string(ChapterKindName(c.kind))) +
               Element("PingString", "(" + expression + ")") + Element("ClusterName", c.cluster) +
               Element("OtherParam", c.kind == TChapterKind::Index ? indexes : "") +
               Element("ecFieldName", "") + "</Chapter>";
    }
    return out + "</NorixDir>";
}

// Types 1, 3 and 5 have two templates each, and the one flagged true keeps the recommended
// chapters; the other types have one template each, flagged false, and their shapes have no
// recommended chapters.
const std::vector<TTemplateFile>& TemplateFiles() {
    static const std::vector<TTemplateFile> files{
        {"htmlmodelOrg.doc", 1, true},     {"htmlmodelOrg1.doc", 1, false},
        {"htmlmodelPerson.doc", 2, false}, {"htmlmodelKey.doc", 3, true},
        {"htmlmodelKey1.doc", 3, false},   {"htmlmodelProject.doc", 4, false},
        {"htmlmodelSubject.doc", 5, true}, {"htmlmodelSubject1.doc", 5, false},
        {"htmlmodelGroup.doc", 6, false},
    };
    return files;
}

// Exact match on the file name; null when none of the nine entries matches.
const TTemplateFile* FindTemplate(std::string_view fileName) {
    for (const TTemplateFile& t : TemplateFiles())
        if (t.fileName == fileName) return &t;
    return nullptr;
}

// Front matter comes first: the type's title, placeholders 0.1 and 0.3, a heading-2 paragraph,
// placeholder 0.2 and a page break. After that, each chapter gets its heading and its placeholder.
std::string TemplateDocument(const TTemplateFile& file) {
    std::string out = std::string(kTemplateHead) + kTemplateStyles + "<w:body>\r\n";
    // Direct spacing as well: LibreOffice maps the style "Title" onto its own.
    out += "<w:p><w:pPr><w:pStyle w:val=\"Title\"/><w:spacing w:before=\"3600\" w:after=\"1200\"/>"
           "<w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:b/><w:sz w:val=\"52\"/></w:rPr><w:t>" +
           XmlEscape(Shape(file.reportType).title) + "</w:t></w:r></w:p>\r\n";
    out += Placeholder("0.1");
    out += Placeholder("0.3");
    out += Paragraph("2", "说明");
    out += Placeholder("0.2");
    out += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>\r\n";
    std::string section;
    for (const TChapterDef& c : ReportChapters(file.reportType)) {
        // The skip comes before the section check, so a section whose chapters are all skipped
        // gets no heading either.
        if (c.recommended && !file.recommended) continue;
        // A heading-1 paragraph is written only when the section text changes, which relies on
        // BuildChapters keeping each section's chapters together.
        if (c.section != section) {
            section = c.section;
            out += Paragraph("1", section);
        }
        out += Paragraph("2", c.name);
        out += Placeholder(c.key);
    }
    // Page size and margins are given in twentieths of a point, the unit WordprocessingML uses.
    out += "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" "
           "w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/>"
           "<w:cols w:space=\"425\"/></w:sectPr>\r\n</w:body>\r\n</w:wordDocument>\r\n";
    return out;
}

} // namespace norix::server
