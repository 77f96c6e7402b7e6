// The web pages of the module address list (GET /mds/pages/NAME): news, academic search,
// novelty search, the introduction, the follows page and one record. Every page is built
// from the store; every text taken from the store or the request is escaped.
// Also the pages the desktop program's menu and notice window open (GET /mds/help/…, /mds/ad/…).

#include "Accounts.h"
#include "Follows.h"
#include "FundTrends.h"
#include "PingBuilder.h"
#include "Service.h"
#include "TextUtil.h"
#include "UserGuide.h"

namespace norix::server {

namespace {

// Results per page on the search page. The novelty page also shows this many related records.
constexpr long long kPageSize = 20;
// Longer search or novelty input is not run at all; only the form is shown again.
constexpr size_t kMaxQueryBytes = 2000;
// One bit per database, all set, e.g. three databases give 0b111 = 7. Passed as the database mask
// to every page() call here.
constexpr uint32_t kAllDatabases = (1u << kDatabaseCount) - 1;

// Every store or request text put into page markup goes through this escape.
std::string E(std::string_view text) {
    return XmlEscape(text);
}

/// Percent-encodes a value for a link of these pages.
std::string UrlValue(const std::string& text) {
    // Keeps ASCII letters, digits, "-", "_" and "." and writes every other byte as %XX, so a space
    // becomes "%20" and each byte of a UTF-8 character is encoded separately.
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.')
            out += static_cast<char>(c);
        else
            out += std::string("%") + hex[c >> 4] + hex[c & 15];
    }
    return out;
}

// The title is escaped, but body is inserted as is, so callers escape its contents. The nav links
// are relative, so they stay under the directory of the requested page.
TServiceAnswer Html(int status, const std::string& title, const std::string& body) {
    TServiceAnswer a;
    a.status = status;
    a.contentType = "text/html; charset=utf-8";
    a.body =
        "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"/><title>" + E(title) +
        " - Norix</title><style>body{font-family:sans-serif;margin:1.5em;max-width:60em}"
        "nav a{margin-right:1em}table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:2px 8px}"
        ".rec{margin:.8em 0}.meta{color:#555;font-size:90%}</style></head><body><nav>"
        "<a href=\"news\">前沿科技</a><a href=\"search\">学术搜索</a><a href=\"checknew\">辅助查新</a>"
        "<a href=\"video\">入门介绍</a></nav><h1>" +
        E(title) + "</h1>" + body + "</body></html>";
    return a;
}

// A missing parameter reads as an empty string, which callers treat like an empty field.
std::string Param(const std::map<std::string, std::string>& p, const char* name) {
    const auto it = p.find(name);
    return it == p.end() ? std::string() : it->second;
}

// An unparsable or negative page becomes 0, and anything above 500 is capped, so at most 501 pages
// of kPageSize are reachable.
long long PageParam(const std::map<std::string, std::string>& p) {
    long long page = 0;
    if (!ParseInt(Param(p, "page"), page) || page < 0) page = 0;
    return std::min<long long>(page, 500);
}

// Multi-valued fields are stored joined by "%". Each "%" becomes a full-width semicolon for
// display, e.g. "A%B" shows as "A；B".
std::string Readable(const std::string& joined) {
    return ReplaceAll(joined, "%", "；");
}

// The link uses the percent-encoded ident, and the meta line is escaped as one string after
// joining.
std::string RecordItem(const TDocRow& r) {
    std::string meta = std::string(kDatabases[r.db].caption) + " · " + std::to_string(r.year);
    if (!r.authors.empty()) meta += " · " + Readable(r.authors);
    if (!r.orgs.empty()) meta += " · " + Readable(r.orgs);
    if (!r.journal.empty()) meta += " · " + r.journal;
    meta += " · 被引 " + std::to_string(r.rn);
    return "<div class=\"rec\"><a href=\"record?id=" + UrlValue(r.ident) + "\">" + E(r.title) +
           "</a><div class=\"meta\">" + E(meta) + "</div></div>";
}

// Databases with a zero count get no row. When every count is zero, no table is written at all.
std::string CountTable(const std::array<uint32_t, kDatabaseCount>& counts) {
    std::string rows;
    for (int i = 0; i < kDatabaseCount; ++i)
        if (counts[i])
            rows += "<tr><td>" + E(kDatabases[i].caption) + "</td><td>" + std::to_string(counts[i]) +
                    "</td></tr>";
    return rows.empty() ? std::string() : "<table><tr><th>数据库</th><th>篇数</th></tr>" + rows + "</table>";
}

// A select with the All node matches every record in the store.
std::unique_ptr<TStoreHits> AllRecords(const TLiteratureStore& store) {
    TExprNode all;
    all.kind = TExprNode::Kind::All;
    return store.select(all);
}

uint32_t Total(const std::array<uint32_t, kDatabaseCount>& counts) {
    uint32_t n = 0;
    for (uint32_t c : counts)
        n += c;
    return n;
}

// area chooses a multi-line textarea (novelty page) or a one-line input (search page). In both,
// the query is escaped back into the field so the user can edit it.
std::string SearchForm(const char* action, const std::string& q, const char* label, bool area) {
    const std::string field = area ? "<textarea name=\"q\" rows=\"4\" cols=\"60\">" + E(q) + "</textarea>"
                                   : "<input name=\"q\" size=\"50\" value=\"" + E(q) + "\">";
    return std::string("<form method=\"get\" action=\"") + action + "\"><label>" + label + " " + field +
           "</label> <button type=\"submit\">检索</button></form>";
}

/// The notice pop-up shows 584 × 360 pixels without scroll bars: the page fits that box, one line per news
/// item.
TServiceAnswer NoticePage() {
    // Fixed content with no store data, so it cannot fail.
    TServiceAnswer a;
    a.contentType = "text/html; charset=utf-8";
    a.body =
        "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"/><title>Norix "
        "新功能</title><style>"
        "html,body{margin:0;width:584px;height:360px;overflow:hidden}"
        "body{font-family:\"WenQuanYi Zen Hei\",\"Microsoft "
        "YaHei\",sans-serif;color:#28384a;background:#f4f8fb}"
        "header{height:86px;box-sizing:border-box;padding:18px 28px;color:#fff;"
        "background:linear-gradient(100deg,#0c2c54,#107680)}"
        "h1{margin:0;font-size:22px}header p{margin:6px 0 0;font-size:13px;opacity:.85}"
        "ul{margin:14px 28px 0;padding:0;list-style:none}li{margin:0 0 9px;padding-left:16px;font-size:14px;"
        "line-height:1.45;position:relative}li:before{content:\"\";position:absolute;left:0;top:7px;width:"
        "7px;"
        "height:7px;border-radius:50%;background:#3fc1c9}b{color:#134074}"
        "footer{position:absolute;left:28px;right:28px;bottom:14px;font-size:12px;color:#6a7c8e}"
        "a{color:#107680}</style></head><body><header><h1>Norix 新功能</h1>"
        "<p>科技文献分析报告系统 · 本版更新</p></header><ul>"
        "<li><b>全新桌面程序</b>：启动画面、登录窗口和主窗口全部重做，八套皮肤任选。</li>"
        "<li><b>报告生成不卡顿</b>：后台取数，进度页面逐章显示，状态栏显示总进度。</li>"
        "<li><b>批量生成报告</b>：按 BatchList.txt 一次生成多份报告。</li>"
        "<li><b>本地文献服务</b>：norix-server 在本机文献库上分析，离线可用。</li>"
        "<li><b>我的关注</b>：关注的机构、人物和主题有新文献时，图标显示“新”。</li></ul>"
        "<footer>使用方法见菜单“帮助文件”或<a href=\"../help/\" target=\"_blank\">在线帮助</a>。</footer>"
        "</body></html>";
    return a;
}

TServiceAnswer WordAnswer(std::string body) {
    TServiceAnswer a;
    a.contentType = "application/msword";
    a.body = std::move(body);
    return a;
}

TServiceAnswer HtmlAnswer(std::string body) {
    TServiceAnswer a;
    a.contentType = "text/html; charset=utf-8";
    a.body = std::move(body);
    return a;
}

} // namespace

TServiceAnswer TService::sitePage(const std::string& path) const {
    try {
        // A fresh guide is built for each request. Any exception while rendering it becomes a 500
        // page.
        if (path == "help/help.doc") return WordAnswer(TUserGuide().wordDocument());
        if (path == "help/" || path == "help/index.html") return HtmlAnswer(TUserGuide().htmlPage());
        if (path == "ad/index.html") return NoticePage();
        return Html(404, "未找到", "<p>没有此页面。</p>");
    } catch (const std::exception&) {
        return Html(500, "服务内部错误", "<p>页面暂时无法生成。</p>");
    }
}

TServiceAnswer TService::webPage(const std::string& name, const std::map<std::string, std::string>& params,
                                 const std::string& remoteAddr) const {
    try {
        // Any NUL byte in the parameters is rejected before dispatch, so no page handler sees one.
        if (HasNulByte(params)) return Html(400, "请求有误", "<p>地址含有 NUL 字符。</p>");
        if (name == "news") return newsPage();
        if (name == "search") return searchPage(params);
        if (name == "checknew") return noveltyPage(params);
        if (name == "video") return introPage();
        if (name == "attention") return followPage(params, remoteAddr);
        if (name == "record") return recordPage(params);
        return Html(404, "未找到", "<p>没有此页面。</p>");
    } catch (const TExprError& e) {
        return Html(400, "检索式有误",
                    "<p>" + E(e.what()) + "</p><p><a href=\"search\">返回学术搜索</a></p>");
    } catch (const std::exception&) {
        return Html(500, "服务内部错误", "<p>页面暂时无法生成。</p>");
    }
}

TServiceAnswer TService::newsPage() const {
    const auto all = AllRecords(*m_store);
    uint32_t total = 0;
    // The 30 newest records of all databases; total receives the size of the whole store.
    const auto rows = all->page(kAllDatabases, TSortKey::Year, true, 0, 30, total);
    std::string body = "<p>本地文献库共 " + std::to_string(total) + " 篇文献。以下为最新收录。</p>";
    if (!rows.empty()) {
        // Hot words of the newest year: what the literature is turning to now.
        // The first record is of the latest year: no record is newer.
        const int year = rows.front().year;
        std::string words;
        // since(year) narrows the hits to that year. The 20 most frequent CKEY words are listed
        // with their counts, each linking to a search for the word.
        for (const auto& [word, count] : all->since(year)->facet(kAllDatabases, TKeyField::CKEY, 20))
            words += "<a href=\"search?q=" + UrlValue(word) + "\">" + E(word) + "</a>（" +
                     std::to_string(count) + "） ";
        if (!words.empty()) body += "<h2>" + std::to_string(year) + " 年热词</h2><p>" + words + "</p>";
    }
    body += "<h2>最新文献</h2>";
    for (const TDocRow& r : rows)
        body += RecordItem(r);
    return Html(200, "前沿科技", body);
}

TServiceAnswer TService::searchPage(const std::map<std::string, std::string>& params) const {
    // The query is trimmed before use, so input made only of spaces shows just the form.
    const std::string q = Trim(Param(params, "q"));
    const bool cited = Param(params, "sort") == "cited";
    std::string body =
        SearchForm("search", q, "检索词", false) +
        "<p class=\"meta\">可用 AND、OR、NOT 与括号组合检索词；在题名、关键词和摘要中检索。</p>";
    if (q.empty() || q.size() > kMaxQueryBytes) return Html(200, "学术搜索", body);
    TPingRequest ping;
    ping.topic = q;
    // The query is treated as a report topic, so search uses the same expression builder as the
    // reports.
    const auto hits = m_store->select(BuildPingExpression(ping, nullptr));
    const long long page = PageParam(params);
    uint32_t total = 0;
    const auto rows =
        hits->page(kAllDatabases, cited ? TSortKey::Cited : TSortKey::Year, true, page, kPageSize, total);
    // The base link for sort and pager links. Inside the href attribute "&" must be written
    // "&amp;".
    const std::string self = "search?q=" + UrlValue(q) + "&amp;sort=" + (cited ? "cited" : "year");
    body += "<p>检索到 <b>" + std::to_string(total) + "</b> 篇文献。排序：" +
            (cited ? "<a href=\"search?q=" + UrlValue(q) + "&amp;sort=year\">最新</a> · 被引最多"
                   : "最新 · <a href=\"search?q=" + UrlValue(q) + "&amp;sort=cited\">被引最多</a>") +
            "</p>" + CountTable(hits->countByDatabase());
    for (const TDocRow& r : rows)
        body += RecordItem(r);
    std::string pager;
    if (page > 0) pager += "<a href=\"" + self + "&amp;page=" + std::to_string(page - 1) + "\">上一页</a> ";
    // A next link appears only if records remain past this page. With total 45: page 1 checks 40 <
    // 45 and shows it, page 2 checks 60 < 45 and does not.
    if ((page + 1) * kPageSize < static_cast<long long>(total))
        pager += "<a href=\"" + self + "&amp;page=" + std::to_string(page + 1) + "\">下一页</a>";
    // When all hits fit on one page, no page line is written.
    if (!pager.empty()) body += "<p>第 " + std::to_string(page + 1) + " 页 " + pager + "</p>";
    return Html(200, "学术搜索", body);
}

TServiceAnswer TService::noveltyPage(const std::map<std::string, std::string>& params) const {
    // Unlike search, the input is not trimmed; WordList yields the separate points.
    const std::string q = Param(params, "q");
    std::string body = SearchForm("checknew", q, "查新点（每个词或短语用逗号、空格或换行分开）", true);
    const auto words = q.size() > kMaxQueryBytes ? std::vector<std::string>() : WordList(q);
    // With no points or more than 20, only the form is returned, which bounds the number of store
    // queries per request.
    if (words.empty() || words.size() > 20) return Html(200, "辅助查新", body);
    std::string allOf, anyOf, perWord;
    for (const std::string& w : words) {
        // Each point is quoted as a phrase. For points a and b, allOf is "\"a\" AND \"b\"" and
        // anyOf is "\"a\" OR \"b\"".
        const std::string phrase = "\"" + w + "\"";
        allOf += (allOf.empty() ? "" : " AND ") + phrase;
        anyOf += (anyOf.empty() ? "" : " OR ") + phrase;
        // One count query per point fills the per-point table.
        perWord += "<tr><td>" + E(w) + "</td><td>" + std::to_string(m_store->count(phrase)) + "</td></tr>";
    }
    const auto all = m_store->select(allOf);
    const auto allCounts = all->countByDatabase();
    const uint32_t allCount = Total(allCounts);
    const uint32_t some = m_store->count(anyOf);
    body += "<h2>结论</h2><p>" +
            (allCount == 0
                 ? std::string("未检出同时涉及全部查新点的文献。")
                 : "检出 <b>" + std::to_string(allCount) + "</b> 篇同时涉及全部查新点的文献，请逐篇比对。") +
            " 涉及部分查新点的文献共 " + std::to_string(some) +
            " 篇。</p><h2>各查新点</h2><table><tr><th>查新点</th>"
            "<th>篇数</th></tr>" +
            perWord + "</table>";
    // The related-records list is shown only when some record covers all points: the newest
    // kPageSize of them, with no pager.
    if (allCount) {
        uint32_t total = 0;
        body += "<h2>全部相关文献（最新在前）</h2>" + CountTable(allCounts);
        for (const TDocRow& r : all->page(kAllDatabases, TSortKey::Year, true, 0, kPageSize, total))
            body += RecordItem(r);
    }
    return Html(200, "辅助查新", body);
}

TServiceAnswer TService::introPage() const {
    return Html(200, "入门介绍",
                "<p>本地服务不附带视频，以下是图文入门。</p><ol>"
                "<li>在“创新报告”页选择报告类型：查机构、找专家、定主题、查基金、学科评价或组合查。</li>"
                "<li>填写机构、人物、主题词等检索条件，生成前可在统计对话框中查看命中数并剔除无关文献。</li>"
                "<li>点击生成，报告按章节从服务取得数据，写成 Word 文档。</li>"
                "<li>在报告页点击“加关注”，之后在“我的关注”中查看新增文献。</li>"
                "<li>“学术搜索”“辅助查新”“前沿科技”三个页面检索的是同一个本地文献库（共 " +
                    std::to_string(Total(AllRecords(*m_store)->countByDatabase())) +
                    " 篇）。</li></ol><p>详细说明见<a href=\"../help/\">在线帮助</a>和"
                    "<a href=\"../help/help.doc\">帮助文件</a>。</p>");
}

TServiceAnswer TService::followPage(const std::map<std::string, std::string>& params,
                                    const std::string& remoteAddr) const {
    // keyword = type "_" caption, as the follows list shows a follow.
    const std::string keyword = Param(params, "keyword");
    long long uid = 0, type = 0;
    // keyword must be one digit, "_", then a non-empty caption, e.g. "2_清华大学" gives type 2 and
    // caption "清华大学". Any other shape answers 400.
    if (!ParseInt(Param(params, "uid"), uid) || keyword.size() < 3 || keyword[1] != '_' ||
        !ParseInt(keyword.substr(0, 1), type))
        return Html(400, "我的关注", "<p>地址不完整：缺少用户或关注。</p>");
    // The user must be signed in from the address this request comes from, so a uid in the link
    // alone does not open someone's follow.
    if (!TAccounts(m_index->connection()).signedInFrom(uid, remoteAddr))
        return Html(403, "我的关注", "<p>请先在本机登录此用户。</p>");
    const std::string caption = keyword.substr(2);
    const auto follow = TFollows(m_index->connection()).find(uid, static_cast<int>(type), caption);
    if (!follow) return Html(404, "我的关注", "<p>没有此关注：" + E(caption) + "</p>");
    // Runs the follow's stored expression against the store and shows its 30 newest records.
    const auto hits = m_store->select(follow->expression);
    uint32_t total = 0;
    const auto rows = hits->page(kAllDatabases, TSortKey::Year, true, 0, 30, total);
    std::string body = "<p>关注：<b>" + E(caption) + "</b>，共 " + std::to_string(total) +
                       " 篇文献。以下为最新文献。</p><p class=\"meta\">检索式：" + E(follow->expression) +
                       "</p>" + CountTable(hits->countByDatabase());
    for (const TDocRow& r : rows)
        body += RecordItem(r);
    return Html(200, "我的关注", body);
}

TServiceAnswer TService::recordPage(const std::map<std::string, std::string>& params) const {
    TExprNode clause;
    // The id is matched against the "_id" field. Only the first row in id order is used.
    clause.field = "_id";
    clause.text = Trim(Param(params, "id"));
    if (clause.text.empty()) return Html(404, "文献", "<p>没有此文献。</p>");
    const auto rows = m_store->select(clause)->inIdOrder(kAllDatabases, 0, 1);
    if (rows.empty()) return Html(404, "文献", "<p>没有此文献。</p>");
    const TDocRow& r = rows.front();
    std::string table;
    // Empty values get no row. Year and cited count are numbers turned into text, so their rows
    // always appear.
    const auto row = [&](const char* label, const std::string& value) {
        if (!value.empty()) table += std::string("<tr><th>") + label + "</th><td>" + E(value) + "</td></tr>";
    };
    row("题名", r.title);
    row("数据库", std::string(kDatabases[r.db].caption));
    row("年份", std::to_string(r.year));
    row("作者", Readable(r.authors));
    row("导师", Readable(r.teachers));
    row("机构", Readable(r.orgs));
    row("刊名", r.journal);
    row("基金", Readable(r.funds));
    row("关键词", Readable(r.keywords));
    row("被引次数", std::to_string(r.rn));
    row("摘要", r.abstract);
    row("编号", r.ident);
    // The record's title becomes the page title; Html escapes it.
    return Html(200, r.title, "<table>" + table + "</table>");
}

} // namespace norix::server
