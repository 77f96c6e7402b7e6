/*
 * Builds the WordprocessingML body of one report chapter from the literature store. RenderChapter
 * makes a TChapterWriter, whose constructor selects the chapter expression's hits once, counts
 * them per database and sums the counts of the databases in the query's mask. render then picks a
 * body by chapter kind: an explaining paragraph, then a headed table built with the local XML
 * helpers. The trend body also gets a chart picture and a caption. The writer keeps references to
 * the store and the query, so both must outlive it; RenderChapter keeps it on the stack. A chapter
 * with zero hits gets one explaining paragraph and no table.
 */
#include "ReportContent.h"

#include "Expression.h"
#include "LineChart.h"
#include "TextUtil.h"

#include <algorithm>
#include <map>

namespace norix::server {

namespace {

// Table column widths are chosen to add up to this. For example the statistics table uses 3300 +
// 2500 + 2500. Picture divides it by 20 to get 415 points of picture width.
constexpr int kTextWidth = 8300; // twips between the template's page margins
constexpr int kTrendYears = 10;
constexpr int kRecentYears = 3;
constexpr const char* kNoDisciplineCodes = "文献库中的文献没有学科分类代码，无法按学科生成分析。";

struct TColumn {
    std::string head;
    int width; ///< twips
};
using TRow = std::vector<std::string>;

// The text is XML-escaped here, so callers pass plain text. Header cells ask for bold through the
// run properties.
std::string Run(const std::string& text, bool bold = false) {
    return std::string("<w:r>") + (bold ? "<w:rPr><w:b/></w:rPr>" : "") + "<w:t>" + XmlEscape(text) +
           "</w:t></w:r>";
}

// Body paragraph with a first-line indent of 200 characters, or 420 twips for readers that ignore
// the character form.
std::string Paragraph(const std::string& text) {
    return "<w:p><w:pPr><w:ind w:first-line-chars=\"200\" w:first-line=\"420\"/></w:pPr>" + Run(text) +
           "</w:p>";
}

// Caption paragraph in the NorixNote paragraph style; the trend chapter uses it under its chart.
std::string Note(const std::string& text) {
    return "<w:p><w:pPr><w:pStyle w:val=\"NorixNote\"/></w:pPr>" + Run(text) + "</w:p>";
}

// Width is in twips (dxa). Header cells get a light fill, centred alignment and bold text. Zero
// spacing after the paragraph keeps rows compact.
std::string Cell(const std::string& text, int width, bool head) {
    std::string props = "<w:tcW w:w=\"" + std::to_string(width) + "\" w:type=\"dxa\"/>";
    if (head) props += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"DCE6F2\"/>";
    return "<w:tc><w:tcPr>" + props + "</w:tcPr><w:p><w:pPr><w:spacing w:after=\"0\"/>" +
           std::string(head ? "<w:jc w:val=\"center\"/>" : "") + "</w:pPr>" + Run(text, head) +
           "</w:p></w:tc>";
}

/// A bordered table with a repeated header row. No table alignment: LibreOffice's import
/// of it collapses every column to the width of one character.
std::string Table(const std::vector<TColumn>& columns, const std::vector<TRow>& rows) {
    // Each border element's attributes end with "/>", so every use prepends only the opening tag
    // name, for example "<w:top ".
    static const std::string border =
        "w:val=\"single\" w:sz=\"4\" wx:bdrwidth=\"10\" w:space=\"0\" w:color=\"auto\"/>";
    // An automatic table width of zero lets the grid columns below set the table's width.
    std::string out = "<w:tbl><w:tblPr><w:tblStyle w:val=\"NorixTable\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>"
                      "<w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblBorders><w:top " +
                      border + "<w:left " + border + "<w:bottom " + border + "<w:right " + border +
                      "<w:insideH " + border + "<w:insideV " + border +
                      "</w:tblBorders><w:tblLook w:val=\"01E0\"/></w:tblPr><w:tblGrid>";
    for (const TColumn& c : columns)
        out += "<w:gridCol w:w=\"" + std::to_string(c.width) + "\"/>";
    // The header row is marked tblHeader so that it repeats on every page the table spans.
    out += "</w:tblGrid><w:tr><w:trPr><w:tblHeader/></w:trPr>";
    for (const TColumn& c : columns)
        out += Cell(c.head, c.width, true);
    out += "</w:tr>";
    for (const TRow& row : rows) {
        out += "<w:tr>";
        // Rows are padded with empty cells up to the column count; entries beyond the last column
        // are not written.
        for (size_t i = 0; i < columns.size(); ++i)
            out += Cell(i < row.size() ? row[i] : std::string(), columns[i].width, false);
        out += "</w:tr>";
    }
    // An empty paragraph keeps the next table or heading from sticking to this one.
    return out + "</w:tbl><w:p/>";
}

/// A PNG embedded the Word 2003 way; `name` must be unique in the document.
std::string Picture(const std::string& png, const std::string& name, int widthPx, int heightPx) {
    // The width always fills the text width, 415 pt, and the height keeps the pixel aspect ratio.
    // An 800 × 400 px chart gets 207.5 pt.
    const double widthPt = kTextWidth / 20.0, heightPt = widthPt * heightPx / widthPx;
    const std::string src = "wordml://" + name + ".png";
    // Word applies the last width and height, in points. LibreOffice's Word 2003 import reads
    // only the first ones and sizes them correctly only without a unit (as 1/100 mm).
    char style[128];
    // Points times 2540/72 gives hundredths of a millimetre: 415 pt becomes "width:14640" before
    // the point form "width:415.0pt".
    std::snprintf(style, sizeof style, "width:%.0f;height:%.0f;width:%.1fpt;height:%.1fpt",
                  widthPt * 2540 / 72, heightPt * 2540 / 72, widthPt, heightPt);
    return "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:pict><w:binData w:name=\"" + src + "\">" +
           Base64(png) + "</w:binData><v:shape id=\"" + name + "\" type=\"#_x0000_t75\" style=\"" + style +
           "\"><v:imagedata src=\"" + src + "\" o:title=\"" + name + "\"/></v:shape></w:pict></w:r></w:p>";
}

std::string Count(uint32_t n) {
    return std::to_string(n);
}

// A zero whole gives "0.0%" rather than dividing by zero. For example 37 of 200 gives "18.5%".
std::string Percent(uint32_t part, uint32_t whole) {
    if (whole == 0) return "0.0%";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f%%", 100.0 * part / whole);
    return buf;
}

// Bit db of the mask stands for database index db. Only the counts of set bits are summed.
uint32_t InMask(const std::array<uint32_t, kDatabaseCount>& counts, uint32_t mask) {
    uint32_t n = 0;
    for (int db = 0; db < kDatabaseCount; ++db)
        if (mask & (1u << db)) n += counts[db];
    return n;
}

// A mask with all kDatabaseCount bits set gives one collective name. Any other mask lists the
// chosen captions joined by "、".
std::string DatabaseNames(uint32_t mask) {
    if (mask == (1u << kDatabaseCount) - 1) return "各数据库";
    std::vector<std::string> names;
    for (int db = 0; db < kDatabaseCount; ++db)
        if (mask & (1u << db)) names.emplace_back(kDatabases[db].caption);
    return Join(names, "、");
}

/// The hits of the latest `years` publication years among them.
std::unique_ptr<TStoreHits> Recent(const TStoreHits& hits, int years, int& fromYear) {
    // For three years with latest year Y, fromYear is Y−2; the hits from that year on are
    // returned.
    fromYear = hits.latestYear() - years + 1;
    return hits.since(fromYear);
}

// Walks the parsed tree and is true as soon as any clause in it names the field.
bool NamesField(const TExprNode& node, std::string_view field) {
    if (node.kind == TExprNode::Kind::Clause) return node.field == field;
    return std::any_of(node.children.begin(), node.children.end(),
                       [&](const auto& child) { return NamesField(*child, field); });
}

/// Whether the expression selects by discipline code (a discipline report's chapters do).
bool AsksDiscipline(const std::string& expression) {
    // Parses with IsDocField, the same field check the record search uses.
    return NamesField(*ParseExpression(expression, &IsDocField), "ZCID");
}

/// Values that stand quoted in the expression are its own subject, no news to recommend.
bool InExpression(const std::string& expression, const std::string& value) {
    // Both sides are folded and the value is wrapped in double quotes. A word that appears in the
    // expression only unquoted, or as part of a longer quoted term, does not count.
    return FoldText(expression).find("\"" + FoldText(value) + "\"") != std::string::npos;
}

// Clusters not in the table get the generic noun "项".
std::string FieldNoun(const std::string& cluster) {
    static const std::map<std::string, std::string> nouns{{"FORGC", "机构"},  {"AU", "作者"},
                                                          {"FJOUCN", "期刊"}, {"FUND", "基金"},
                                                          {"CKEY", "关键词"}, {"TEA", "导师"}};
    const auto it = nouns.find(cluster);
    return it == nouns.end() ? "项" : it->second;
}

// Splits a "%" list and skips empty parts. Only once a value beyond `max` appears is "等" appended
// to the last kept one. "A%B%C%D" with max 3 gives "A、B、C等", while "A%B%C" gives "A、B、C". For
// organizations each value is cut at its first space.
std::string Joined(const std::string& values, size_t max, bool orgNames) {
    std::vector<std::string> out;
    for (const std::string& v : Split(values, "%")) {
        if (v.empty()) continue;
        if (out.size() == max) {
            out.back() += "等";
            break;
        }
        out.push_back(orgNames ? v.substr(0, v.find(' ')) : v);
    }
    return Join(out, "、");
}

// Renders one chapter from the hits of its expression. The hits and per-database counts are
// computed once in the constructor and shared by every body method.
class TChapterWriter {
public:
    // m_total counts only the databases in q.dbMask, while m_counts holds every database's count.
    TChapterWriter(const TLiteratureStore& store, const TChapterQuery& q)
        : m_store(store), m_q(q), m_hits(store.select(q.expression)) {
        m_counts = m_hits->countByDatabase();
        m_total = InMask(m_counts, q.dbMask);
    }

    uint32_t total() const { return m_total; }

    std::string render() const {
        // The discipline message comes first, so a discipline chapter in a store without
        // discipline codes does not get the generic "no records" text.
        if (m_total == 0 && AsksDiscipline(m_q.expression) && !m_store.hasDisciplineCodes())
            return Paragraph(kNoDisciplineCodes);
        if (m_total == 0) return Paragraph("在" + DatabaseNames(m_q.dbMask) + "中没有符合条件的文献。");
        // Cited, Newest and List share one list body; records() tells them apart by kind and
        // byCitations.
        switch (m_q.kind) {
        case TChapterKind::Stats:
            return stats();
        case TChapterKind::Trend:
            return trend();
        case TChapterKind::Ranking:
            return ranking();
        case TChapterKind::Core:
            return coreLists();
        case TChapterKind::Index:
            return indexes();
        case TChapterKind::HotWords:
            return hotWords();
        case TChapterKind::Recommend:
            return recommend();
        case TChapterKind::Cited:
        case TChapterKind::Newest:
        case TChapterKind::List:
            return records();
        }
        // Reached only for a kind outside the listed enumerators.
        return {};
    }

private:
    // One row per database in the mask with its share of m_total. The final total row is always
    // written as 100.0%.
    std::string stats() const {
        std::vector<TRow> rows;
        for (int db = 0; db < kDatabaseCount; ++db)
            if (m_q.dbMask & (1u << db))
                rows.push_back({std::string(kDatabases[db].caption), Count(m_counts[db]),
                                Percent(m_counts[db], m_total)});
        rows.push_back({"合计", Count(m_total), "100.0%"});
        return Paragraph("共检索到相关文献 " + Count(m_total) + " 篇，各数据库的文献量及其占比见下表。") +
               Table({{"数据库", 3300}, {"文献量（篇）", 2500}, {"占比", 2500}}, rows);
    }

    std::string trend() const {
        // Window: the last kTrendYears years up to the latest year, but never before the earliest
        // year. Years spanning Y−3..Y give four rows; fifteen years give only the last ten.
        auto perYear = m_hits->countByYear(m_q.dbMask);
        const int last = perYear.rbegin()->first;
        const int first = std::max(perYear.begin()->first, last - kTrendYears + 1);
        std::vector<int> dbs;
        // Databases without a record inside the window get neither a table column nor a chart
        // series. This keeps the series index i aligned with dbs[i] below.
        for (int db = 0; db < kDatabaseCount; ++db) {
            uint32_t n = 0;
            for (int y = first; y <= last; ++y)
                n += perYear.count(y) ? perYear[y][db] : 0;
            if (n) dbs.push_back(db);
        }
        TLineChart chart;
        chart.title = "年度产出趋势（" + std::to_string(first) + "—" + std::to_string(last) + "）";
        for (int db : dbs)
            chart.series.push_back({std::string(kDatabases[db].caption), {}});
        std::vector<TColumn> columns{{"年份", 1100}};
        // Shares what the year and total columns leave: two databases get (8300 − 2100) / 2 = 3100
        // each. The max with 1 avoids dividing by zero when no database has records.
        const int width = (kTextWidth - 1100 - 1000) / static_cast<int>(std::max<size_t>(dbs.size(), 1));
        for (int db : dbs)
            columns.push_back({std::string(kDatabases[db].caption), width});
        columns.push_back({"合计", 1000});
        std::vector<TRow> rows;
        // Only a strictly greater sum moves the peak, so the earliest of tied years is reported.
        // If every sum is zero, the first year stays.
        int peakYear = first;
        uint32_t peak = 0;
        for (int y = first; y <= last; ++y) {
            const auto counts = perYear.count(y) ? perYear[y] : std::array<uint32_t, kDatabaseCount>{};
            TRow row{std::to_string(y)};
            uint32_t sum = 0;
            for (size_t i = 0; i < dbs.size(); ++i) {
                row.push_back(Count(counts[dbs[i]]));
                chart.series[i].values.push_back(counts[dbs[i]]);
                sum += counts[dbs[i]];
            }
            row.push_back(Count(sum));
            rows.push_back(row);
            chart.categories.push_back(std::to_string(y));
            if (sum > peak) {
                peak = sum;
                peakYear = y;
            }
        }
        // When no PNG comes back, the table and the caption are still written. The picture is
        // named by the chapter key so that names do not clash between chapters.
        const std::string png = DrawLineChart(chart);
        return Paragraph(std::to_string(first) + "年至" + std::to_string(last) +
                         "年各数据库的年度文献量见下表和下图；" + "产出最多的是" + std::to_string(peakYear) +
                         "年，共 " + Count(peak) + " 篇。") +
               Table(columns, rows) +
               (png.empty() ? std::string() : Picture(png, m_q.key, chart.width, chart.height)) +
               Note("图：" + chart.title);
    }

    // The cluster must name a key field. Shares are taken of m_total, not of the listed counts, so
    // they need not sum to 100%.
    std::string ranking() const {
        const auto field = KeyFieldOfName(m_q.cluster);
        if (!field) throw TExprError("不能排名的字段 " + m_q.cluster);
        const auto values = m_hits->facet(m_q.dbMask, *field, static_cast<size_t>(m_q.size));
        std::vector<TRow> rows;
        for (const auto& [value, count] : values)
            rows.push_back({Count(static_cast<uint32_t>(rows.size() + 1)), value, Count(count),
                            Percent(count, m_total)});
        const std::string noun = FieldNoun(m_q.cluster);
        return Paragraph("按文献量排列，" + DatabaseNames(m_q.dbMask) + "中的前 " +
                         Count(static_cast<uint32_t>(rows.size())) + " 个" + noun +
                         "如下；占比以相关文献总量 " + Count(m_total) + " 篇为基数。") +
               Table({{"序号", 800}, {noun, 4300}, {"文献量（篇）", 1600}, {"占比", 1600}}, rows);
    }

    /// Hits of the chapter's databases that also match `clause`.
    uint32_t narrowed(const std::string& clause) const {
        // The clause is parsed and applied within the existing hits, then counted only in the
        // chapter's databases.
        return InMask(m_hits->narrowed(*ParseExpression(clause, &IsDocField))->countByDatabase(), m_q.dbMask);
    }

    // CORE values "1".."5" are queried in the order of these list names. A paper can belong to
    // several lists, so the shares may add up to more than 100%.
    std::string coreLists() const {
        static const char* lists[] = {"北大中文核心期刊", "中信所科技核心期刊", "南大CSSCI来源期刊",
                                      "中科院CSCD期刊", "社科院核心期刊"};
        std::vector<TRow> rows;
        for (int i = 0; i < 5; ++i) {
            const uint32_t n = narrowed("CORE:\"" + std::to_string(i + 1) + "\"");
            rows.push_back({lists[i], Count(n), Percent(n, m_total)});
        }
        return Paragraph(
                   "在 " + Count(m_total) +
                   " 篇期刊论文中，发表于各核心期刊目录所收期刊的论文数如下（一篇论文可属多个目录）。") +
               Table({{"核心期刊目录", 3700}, {"论文数（篇）", 2300}, {"占期刊论文比例", 2300}}, rows);
    }

    std::string indexes() const {
        // ChosenIndexes arrives as a comma list. Blank entries are dropped, and an empty choice
        // falls back to the five default systems.
        std::vector<std::string> chosen = Split(m_q.otherParam, ",");
        std::erase_if(chosen, [](const std::string& s) { return Trim(s).empty(); });
        if (chosen.empty()) chosen = {"SCI", "EI", "Medline", "SSCI", "CPCIS"};
        std::vector<TRow> rows;
        for (const std::string& name : chosen) {
            // Each trimmed name becomes a quoted PUBLISHER clause counted within the hits.
            const uint32_t n = narrowed("PUBLISHER:\"" + Trim(name) + "\"");
            rows.push_back({Trim(name), Count(n), Percent(n, m_total)});
        }
        return Paragraph("在" + DatabaseNames(m_q.dbMask) + "的 " + Count(m_total) +
                         " 篇相关文献中，被各国际检索系统收录的篇数如下。") +
               Table({{"检索系统", 3700}, {"收录篇数", 2300}, {"占比", 2300}}, rows);
    }

    std::string hotWords() const {
        int fromYear = 0;
        const auto recent = Recent(*m_hits, kRecentYears, fromYear);
        std::map<std::string, uint32_t> recentCounts;
        // The large limit fetches every recent keyword, so any top word can look up its recent
        // count.
        for (const auto& [word, n] : recent->facet(m_q.dbMask, TKeyField::CKEY, 100000))
            recentCounts[word] = n;
        std::vector<TRow> rows;
        for (const auto& [word, n] :
             m_hits->facet(m_q.dbMask, TKeyField::CKEY, static_cast<size_t>(m_q.size) + 16)) {
            if (rows.size() >= static_cast<size_t>(m_q.size)) break;
            if (InExpression(m_q.expression, word)) continue;
            // The last column is the recent share of the word's own count: r = 12 of n = 40 gives
            // "30.0%".
            const uint32_t r = recentCounts.count(word) ? recentCounts[word] : 0;
            rows.push_back(
                {Count(static_cast<uint32_t>(rows.size() + 1)), word, Count(n), Count(r), Percent(r, n)});
        }
        return Paragraph("相关文献中出现最多的关键词如下（检索词本身除外）。推荐指数为含该词的文献量；"
                         "近三年（" +
                         std::to_string(fromYear) + "年起）占比高的词是正在升温的方向。") +
               Table({{"序号", 800},
                      {"热点词", 3100},
                      {"推荐指数", 1400},
                      {"近三年文献量", 1500},
                      {"近三年占比", 1500}},
                     rows);
    }

    std::string recommend() const {
        const auto field = KeyFieldOfName(m_q.cluster);
        if (!field) throw TExprError("不能推荐的字段 " + m_q.cluster);
        int fromYear = 0;
        const auto recent = Recent(*m_hits, kRecentYears, fromYear);
        std::map<std::string, uint32_t> totals;
        // All-years totals, looked up for each picked name.
        for (const auto& [name, n] : m_hits->facet(m_q.dbMask, *field, 100000))
            totals[name] = n;
        std::vector<std::pair<std::string, uint32_t>> picked;
        // Names are ranked by their recent count. Names quoted in the expression are skipped, up
        // to size picks.
        for (const auto& [name, n] : recent->facet(m_q.dbMask, *field, static_cast<size_t>(m_q.size) + 16)) {
            if (picked.size() < static_cast<size_t>(m_q.size) && !InExpression(m_q.expression, name))
                picked.emplace_back(name, n);
        }
        std::vector<TRow> rows;
        // The index is rounded to 100 × n / top, with top the first pick's count. For top 40 and n
        // 13: (1300 + 20) / 40 = 33. With no picks, top is 1 only to avoid dividing by zero.
        const uint32_t top = picked.empty() ? 1 : picked.front().second;
        for (const auto& [name, n] : picked)
            rows.push_back({Count(static_cast<uint32_t>(rows.size() + 1)), name, Count(n),
                            Count(totals[name]), Count(static_cast<uint32_t>((100.0 * n + top / 2) / top))});
        // AU gives the expert noun; every other cluster is called an institution.
        const std::string noun = m_q.cluster == "AU" ? "专家" : "机构";
        return Paragraph("近三年（" + std::to_string(fromYear) + "年起）在本领域最活跃的" + noun +
                         "，可作为合作与咨询的对象；推荐指数以最活跃者为 100。") +
               Table({{"序号", 800},
                      {noun, 3500},
                      {"近三年文献量", 1400},
                      {"文献总量", 1300},
                      {"推荐指数", 1300}},
                     rows);
    }

    std::string records() const {
        // The citation order comes from the Cited kind or from byCitations on a list chapter. Only
        // the first page is fetched, newest or most cited first, and `total` receives the count of
        // all hits in the mask.
        const bool cited = m_q.kind == TChapterKind::Cited || m_q.byCitations;
        uint32_t total = 0;
        std::vector<TRow> rows;
        for (const TDocRow& r :
             m_hits->page(m_q.dbMask, cited ? TSortKey::Cited : TSortKey::Year, true, 0, m_q.size, total)) {
            // Records without a journal name show their database caption as the source.
            const std::string source = r.journal.empty() ? std::string(kDatabases[r.db].caption) : r.journal;
            TRow row{Count(static_cast<uint32_t>(rows.size() + 1)),
                     r.title,
                     Joined(r.authors, 3, false),
                     Joined(r.orgs, 2, true),
                     source,
                     std::to_string(r.year)};
            if (cited) row.push_back(std::to_string(r.rn));
            rows.push_back(row);
        }
        std::vector<TColumn> columns{{"序号", 600},  {"题名", 2700}, {"作者", 1200},
                                     {"机构", 1500}, {"来源", 1300}, {"年份", 700}};
        // The citations column takes its 700 twips from the title column, so the table keeps its
        // total width.
        if (cited) {
            columns[1].width -= 700;
            columns.push_back({"被引", 700});
        }
        const std::string order = cited ? "按被引频次从高到低" : "按发表年份从新到旧";
        return Paragraph(DatabaseNames(m_q.dbMask) + "中共有相关文献 " + Count(total) + " 篇，" + order +
                         "列出前 " + Count(static_cast<uint32_t>(rows.size())) + " 篇。") +
               Table(columns, rows);
    }

    // References: the store and query passed to the constructor must outlive the writer.
    const TLiteratureStore& m_store;
    const TChapterQuery& m_q;
    std::unique_ptr<TStoreHits> m_hits;
    std::array<uint32_t, kDatabaseCount> m_counts{};
    uint32_t m_total = 0;
};

} // namespace

// Blank entries are skipped. One unknown code makes the whole result 0, so "CHNQK,XYZ" selects
// nothing rather than CHNQK alone. An empty list also gives 0.
uint32_t DatabaseMaskOfCodes(const std::string& codes) {
    uint32_t mask = 0;
    for (const std::string& code : Split(codes, ",")) {
        if (Trim(code).empty()) continue;
        const auto db = DatabaseOfCode(code);
        if (!db) return 0;
        mask |= 1u << *db;
    }
    return mask;
}

std::string RenderChapter(const TLiteratureStore& store, const TChapterQuery& query, uint32_t& hits) {
    // The constructor already runs the selection, so an unusable expression surfaces here before
    // `hits` is set.
    const TChapterWriter writer(store, query);
    // `hits` is set before rendering, so it holds the count even when render throws TExprError for
    // a cluster that cannot be ranked.
    hits = writer.total();
    return writer.render();
}

} // namespace norix::server
