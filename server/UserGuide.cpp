/*
 * Holds the user guide as data and writes it either as a Word 2003 XML document or as one HTML
 * page. The guide is a fixed list of titled sections made of paragraph, item, example-line and
 * table-row blocks, filled by the small builders P, Item, Example and Row. WriteBlocks walks a
 * section and hands each run of like blocks to a set of writers, which wordDocument and htmlPage
 * supply for their format. Both forms therefore group alike: adjacent rows make one table whose
 * first row is its header, adjacent items make one list, and adjacent example lines make one
 * block.
 */
#include "UserGuide.h"

#include "TextUtil.h"

#include <functional>

namespace norix::server {

namespace {

using Kind = TGuideBlock::Kind;

// Each builder fills TGuideBlock's kind and texts in that order. All but Row carry a single text,
// which the writers read as texts.front().
TGuideBlock P(std::string text) {
    return {Kind::Paragraph, {std::move(text)}};
}
TGuideBlock Item(std::string text) {
    return {Kind::Item, {std::move(text)}};
}
TGuideBlock Example(std::string text) {
    return {Kind::Example, {std::move(text)}};
}
// Consecutive rows form one table whose first row is the header. Each table therefore starts with
// its header row, and two tables need another block between them or they merge.
TGuideBlock Row(std::vector<std::string> cells) {
    return {Kind::Row, std::move(cells)};
}

TGuideSection Overview() {
    return {"简介",
            {P("Norix "
               "是科技文献分析报告系统的桌面程序。它连接文献分析服务，按机构、人物、主题、基金、学科或它们的"
               "组合检索中外文科技文献，逐章取得统计数据，生成 Word 格式的分析报告。使用时不必编写检索式："
               "填写表单，预览并剔除无关文献，即可得到报告。"),
             P("程序目录中保存设置文件 system.ini、批量清单 BatchList.txt、诊断日志 log.txt 以及报告模板"
               "（Template 文件夹）和界面图片（images 文件夹）。环境变量 NORIX_HOME 可以指定另一个目录。")}};
}

TGuideSection SignIn() {
    return {"登录",
            {P("程序启动时先检查网络连接，然后显示启动画面，读取代理设置和各网页模块的地址，最后登录。"
               "只有登录成功后才会显示主窗口。"),
             Item("本机地址已绑定账号时，程序按 IP 自动登录，不显示登录窗口。"),
             Item("上次勾选了“自动登录”时，程序用保存的用户名和密码自动登录；密码错误时提示"
                  "“对不起，当前用户不存在或密码输入有误，请重新登录！”并显示登录窗口。"),
             Item("其他情况显示“用户登录”窗口：填写“用户名称”（用户名或邮箱）和“用户密码”，点击“登 录”"
                  "或在密码框中按回车键。"),
             P("登录窗口中的两个选项："), Row({"选项", "作用"}),
             Row({"自动登录", "下次启动时自动登录，不再显示登录窗口"}),
             Row({"记住密码", "下次打开登录窗口时已填好用户名和密码"}),
             P("用户名或密码错误时提示“对不起，当前用户不存在或密码输入有误！”，可以重新输入。"
               "服务器没有应答时提示“无法连接服务器，请检查网络连接或服务器地址！”，请检查网络和"
               "system.ini 中的服务地址。"),
             P("忘记密码时点击“忘记密码？”提交找回密码的请求；没有账号时点击“注册用户”。")}};
}

TGuideSection MainWindow() {
    // The paragraph before the menu table keeps it apart from the page table, so it gets its own
    // header row.
    return {"主窗口",
            {P("主窗口顶部的标题栏中有六个导航图标，点击即可切换页面；当前页面下方有一条亮线。"),
             Row({"页面", "内容"}),
             Row({"首页", "三个入口：创新报告、介绍视频、数据来源（各资源库的数据量和更新日期）"}),
             Row({"创新报告", "六种报告类型，点击图标进入报告生成页面"}),
             Row({"辅助查新", "输入查新点，查看同时涉及全部查新点的文献和各查新点的文献数"}),
             Row({"学术搜索", "按检索词检索文献，可按最新或被引最多排序"}),
             Row({"我的关注", "关注的机构、人物、主题等，有新增文献时图标上显示“新”"}),
             Row({"前沿科技", "最新收录的文献和当年热词"}),
             P("标题栏右侧的四个按钮依次是“皮肤”（更换界面配色）、“菜单”、“最小化”和“关闭”。菜单中有："),
             Row({"菜单项", "作用"}), Row({"设置", "打开“系统设置”窗口"}),
             Row({"启动批量生成报告", "打开“批量生成报告”窗口"}), Row({"我的账户", "查看和修改账户信息"}),
             Row({"问题反馈", "向服务方提交问题或建议"}), Row({"帮助文件（F1）", "打开本帮助文件"}),
             Row({"在线求助", "在浏览器中打开帮助页面"}), Row({"关于", "程序名称、版本和官方网站"}),
             P("窗口底部的状态栏显示当前版本和报告生成进度。报告生成过程中关闭窗口时，程序询问是否强制退出；"
               "选择“取消”则继续生成。")}};
}

TGuideSection Reports() {
    return {
        "生成报告",
        {P("在“创新报告”页面选择报告类型："), Row({"类型", "用途"}),
         Row({"查机构", "某一机构的科研产出、专家等情况分析报告"}),
         Row({"找专家", "领域专家的科研创新及学术影响分析"}),
         Row({"定主题", "科研主题现状及趋势分析，可用于选题、开题、发现领域专家"}),
         Row({"查基金", "某一科研专项或政府基金项目的相关科研产出"}),
         Row({"学科评价", "某一学科的科研状况分析"}), Row({"组合查", "多个条件组合的科研产出分析"}),
         P("查机构和找专家先显示推荐页面：选择“推荐机构”或“推荐人物”，按研究主题找到要分析的机构或专家。"),
         Item("在报告生成页面填写检索条件：机构名称、人物、主题词、基金名称或学科；输入时程序给出提示词。"),
         Item("可以先查看各数据库的命中文献数，剔除无关的文献、机构、期刊、人物或基金。"),
         Item("点击“生成报告”。页面切换到“进度页面”，逐章显示取数状态：等待、完成或失败；状态栏显示总进度。"),
         Item("“显示隐藏”在条件页面和进度页面之间切换，“返回”回到报告类型页面。"),
         Item("报告生成后自动用文字处理程序（如 Word 或 LibreOffice）打开。"),
         P("在报告页面点击“加关注”后，可在“我的关注”中查看该对象的新增文献；双击关注图标打开其网页，"
           "“取消关注”删除选中的关注。")}};
}

TGuideSection Batch() {
    // The blocks here come out as a paragraph, a list of three items, a paragraph, a six-row
    // table, a paragraph, one block of six example lines and a closing paragraph.
    return {"批量生成报告",
            {P("菜单“启动批量生成报告”打开“批量生成报告”窗口。窗口读取程序目录中的 BatchList.txt，"
               "每行一个报告；文件不存在时程序写入一份带说明的模板。"),
             Item("点击文件夹按钮选择报告的保存目录，再点击“开始”并确认；每行生成一份报告，行前标记显示"
                  "等待、未生成或已生成。"),
             Item("清单为空时程序提示配置 BatchList.txt 并打开该文件；批量任务进行中不能再次开始。"),
             Item("勾选“自动监控服务器生成微信报告”后，程序每 10 秒向服务器领取用户通过微信提交的报告请求，"
                  "生成后自动回传。"),
             P("BatchList.txt 的格式：GBK（GB18030）编码的文本文件，每行一个报告；以“*”开头的行是注释，"
               "空行跳过。每行的各项用逗号分隔，第一项是报告类型编号，后面的项依次为："),
             Row({"类型", "各项"}), Row({"1 机构报告", "机构名称, 主题, 学科, 检索字段, 文件名中单位名称"}),
             Row({"2 人物报告", "人物名称, 机构名称, 主题, 学科, 检索字段, 文件名中单位名称, 二级单位名称"}),
             Row({"3 主题报告", "主题, 学科, 检索字段, 文件名中单位名称"}),
             Row({"4 基金报告", "基金名称, 主题, 学科, 检索字段, 文件名中单位名称"}),
             Row({"5 学科报告", "学科, 文件名中单位名称"}),
             P("后面不需要的项可以省略。含空格、逗号或多个词的项要用双引号括起来，例如检索式"
               "\"风力发电 OR 发电\" 或检索字段 \"TITLE,KEYWORD\"。示例："),
             Example("* 注释行：以星号开头"), Example("1,清华大学,,,,信息学院"),
             Example("2,张伟,浙江大学,风力发电"), Example("3,\"数据挖掘 OR 机器学习\",,\"TITLE,KEYWORD\""),
             Example("4,国家自然科学基金,\"深度学习\""), Example("5,TP3"),
             P("类型编号不是数字的行会中止读取并报告错误；类型不在 1 到 5 之间或第一个检索项为空的行被忽略。"
               "修改清单后需重新启动程序。")}};
}

TGuideSection Settings() {
    return {"设置",
            {P("菜单“设置”打开“系统设置”窗口，点击“确定”保存，点击“取消”或右上角的关闭按钮不保存："),
             Row({"设置项", "说明"}), Row({"用户登录类型", "自动登录、每次验证或记住密码"}),
             Row({"机构扩展", "自动扩展、手动扩展或不扩展机构的别名和曾用名"}),
             Row({"每栏显示记录数", "论文题录列表每页的记录数，默认 20"}),
             Row({"查新报表模板", "手动选择、科技部查新模板或教育部查新模板（保存在服务器上）"}),
             Row({"推送关键词向导", "生成主题报告时是否显示推送关键词向导"}), P("其他窗口："),
             Item("皮肤：标题栏的“皮肤”按钮，八套配色任选，立即生效，之后打开的窗口也使用新配色。"),
             Item("数据来源：首页的“数据来源”图片，列出各资源库的数据总量、更新数据量和更新日期。"),
             Item("关于：菜单“关于”，显示当前版本和官方网站。")}};
}

TGuideSection Proxy() {
    return {"代理服务器",
            {P("需要通过代理服务器上网时，在“网络连接设置”窗口中填写："), Row({"项目", "说明"}),
             Row({"使用代理服务器连接网络", "勾选后所有服务请求经过代理"}),
             Row({"地址、端口", "代理服务器的主机名（或 IP 地址）和端口号"}),
             Row({"需要验证", "代理要求身份验证时勾选，并填写用户和密码；密码加密保存"}),
             P("点击“保存退出”保存并立即生效，“不保存退出”放弃修改。"),
             P("程序启动时会比较系统代理（Linux 上为环境变量 http_proxy 或 HTTP_PROXY）与程序的代理设置："
               "系统使用代理而程序没有启用时，询问是否启用代理并打开本窗口；系统已取消代理而程序仍在使用时，"
               "询问是否同步为直接连接。")}};
}

using TRun = std::vector<const TGuideBlock*>;

// ---------------------------------------------------------------- Word 2003 XML

constexpr int kTextWidth = 9026; // A4 minus 2.5 cm margins, in twentieths of a point

// The text is escaped and kept in one run. Bold adds only the run property <w:b/>, which table
// header cells use.
std::string WordRun(const std::string& text, bool bold = false) {
    return std::string("<w:r>") + (bold ? "<w:rPr><w:b/></w:rPr>" : "") + "<w:t>" + XmlEscape(text) +
           "</w:t></w:r>";
}

std::string WordParagraph(const std::string& style, const std::string& text) {
    // With no style the paragraph gets no pPr and so falls back to Normal, the default style in
    // kWordStyles.
    const std::string props = style.empty() ? "" : "<w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr>";
    return "<w:p>" + props + WordRun(text) + "</w:p>";
}

std::string WordParagraphs(const TRun& run, const std::string& style, const std::string& prefix) {
    std::string out;
    for (const TGuideBlock* b : run)
        out += WordParagraph(style, prefix + b->texts.front());
    return out;
}

/// A two-column table gets a narrow first column; wider tables share the width.
std::vector<int> ColumnWidths(size_t columns) {
    // Widths are in twentieths of a point out of kTextWidth 9026. Two columns give 9026*3/10 =
    // 2707 and 6319. Three give 3008 each, 2 short of the full width because of integer division.
    if (columns == 2) return {kTextWidth * 3 / 10, kTextWidth - kTextWidth * 3 / 10};
    return std::vector<int>(columns, kTextWidth / static_cast<int>(columns));
}

std::string WordTable(const TRun& rows) {
    // The first row's cell count fixes the grid, and the cell loop below also stops at the grid
    // width, so later rows lose any extra cells. front() relies on WriteBlocks never passing an
    // empty run.
    const auto widths = ColumnWidths(rows.front()->texts.size());
    std::string border;
    // Six single thin borders in one colour: the four outer edges and the lines between rows and
    // between columns.
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        border +=
            std::string("<w:") + side + " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"9FB4C8\"/>";
    std::string out = "<w:tbl><w:tblPr><w:tblW w:w=\"" + std::to_string(kTextWidth) +
                      "\" w:type=\"dxa\"/><w:tblBorders>" + border +
                      "</w:tblBorders><w:tblCellMar><w:left w:w=\"100\" w:type=\"dxa\"/>"
                      "<w:right w:w=\"100\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr><w:tblGrid>";
    for (int w : widths)
        out += "<w:gridCol w:w=\"" + std::to_string(w) + "\"/>";
    out += "</w:tblGrid>";
    for (size_t r = 0; r < rows.size(); ++r) {
        const bool head = r == 0;
        // The first row repeats at the top of each page through tblHeader, and below it is shaded
        // and bold.
        out += head ? "<w:tr><w:trPr><w:tblHeader/></w:trPr>" : "<w:tr>";
        for (size_t c = 0; c < rows[r]->texts.size() && c < widths.size(); ++c)
            out += "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(widths[c]) + "\" w:type=\"dxa\"/>" +
                   (head ? "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"DCE8F2\"/>" : "") +
                   "</w:tcPr><w:p><w:pPr><w:pStyle w:val=\"TableText\"/></w:pPr>" +
                   WordRun(rows[r]->texts[c], head) + "</w:p></w:tc>";
        out += "</w:tr>";
    }
    return out + "</w:tbl>";
}

// Style ids here must match the pStyle values the writers use: Title, Heading1, ListBullet,
// Example and TableText, with Normal as the default. Sizes are in half points, so 21 is 10.5 pt.
constexpr const char* kWordStyles =
    "<w:styles>"
    "<w:style w:type=\"paragraph\" w:default=\"on\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
    "<w:pPr><w:spacing w:after=\"120\" w:line=\"312\" w:line-rule=\"auto\"/></w:pPr>"
    "<w:rPr><w:rFonts w:ascii=\"Arial\" w:fareast=\"宋体\" w:h-ansi=\"Arial\" w:cs=\"Arial\"/>"
    "<w:sz w:val=\"21\"/><w:sz-cs w:val=\"21\"/><w:lang w:val=\"EN-US\" "
    "w:fareast=\"ZH-CN\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Title\"><w:name w:val=\"Title\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:next w:val=\"Normal\"/><w:pPr><w:jc w:val=\"center\"/><w:spacing w:before=\"240\" w:after=\"360\"/>"
    "</w:pPr><w:rPr><w:rFonts w:fareast=\"黑体\"/><w:b/><w:color w:val=\"134074\"/><w:sz w:val=\"44\"/>"
    "</w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
    "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:pPr><w:keepNext/>"
    "<w:spacing w:before=\"360\" w:after=\"120\"/><w:outlineLvl w:val=\"0\"/></w:pPr>"
    "<w:rPr><w:rFonts w:fareast=\"黑体\"/><w:b/><w:color w:val=\"134074\"/><w:sz w:val=\"30\"/></w:rPr>"
    "</w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"ListBullet\"><w:name w:val=\"List Bullet\"/>"
    "<w:basedOn w:val=\"Normal\"/><w:pPr><w:ind w:left=\"420\" w:hanging=\"300\"/></w:pPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Example\"><w:name w:val=\"Example\"/>"
    "<w:basedOn w:val=\"Normal\"/><w:pPr><w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"EEF3F8\"/>"
    "<w:spacing w:after=\"0\"/><w:ind w:left=\"240\"/></w:pPr><w:rPr><w:rFonts w:ascii=\"Courier New\" "
    "w:fareast=\"宋体\" w:h-ansi=\"Courier New\"/><w:sz w:val=\"19\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"TableText\"><w:name w:val=\"Table Text\"/>"
    "<w:basedOn w:val=\"Normal\"/><w:pPr><w:spacing w:before=\"40\" w:after=\"40\"/></w:pPr></w:style>"
    "</w:styles>";

// ---------------------------------------------------------------- HTML

std::string HtmlLines(const TRun& run, const char* open, const char* lineOpen, const char* lineClose,
                      const char* close) {
    // open and close wrap the whole run, and each line gets lineOpen and lineClose. Example lines
    // thus become one pre block with a newline after each line.
    std::string out = open;
    for (const TGuideBlock* b : run)
        out += lineOpen + XmlEscape(b->texts.front()) + lineClose;
    return out + close;
}

std::string HtmlTable(const TRun& rows) {
    std::string out = "<table>";
    for (size_t r = 0; r < rows.size(); ++r) {
        // The first row is the header, as in WordTable. Here every cell is written, since the HTML
        // table has no fixed grid.
        const char* cell = r == 0 ? "th" : "td";
        out += "<tr>";
        for (const std::string& text : rows[r]->texts)
            out += std::string("<") + cell + ">" + XmlEscape(text) + "</" + cell + ">";
        out += "</tr>";
    }
    return out + "</table>";
}

constexpr const char* kHtmlStyle =
    "body{margin:0;font-family:\"Noto Sans CJK SC\",\"WenQuanYi Zen Hei\",\"Microsoft YaHei\",sans-serif;"
    "color:#28384a;background:#f4f8fb;line-height:1.7}"
    "header{background:linear-gradient(90deg,#0c2c54,#107680);color:#fff;padding:1.4em 2em}"
    "header h1{margin:0;font-size:1.7em}header p{margin:.3em 0 0;opacity:.85}"
    "main{max-width:56em;margin:0 auto;padding:1em 2em 3em}"
    "nav{background:#fff;border:1px solid #d6e0e8;border-radius:6px;padding:.6em 1.2em;margin:1em 0}"
    "nav a{margin-right:1.2em;color:#134074;text-decoration:none}"
    "h2{color:#134074;border-bottom:2px solid #3fc1c9;padding-bottom:.2em;margin-top:1.8em}"
    "table{border-collapse:collapse;margin:.6em 0;background:#fff}"
    "th,td{border:1px solid #9fb4c8;padding:.3em .8em;text-align:left;vertical-align:top}"
    "th{background:#dce8f2}pre{background:#eef3f8;padding:.6em 1em;border-radius:4px;overflow-x:auto}";

/// Writers of a paragraph and of runs of items, example lines and table rows.
struct TBlockWriters {
    // paragraph gets one block; the other writers get a run of one or more consecutive blocks of
    // their kind.
    std::function<std::string(const TGuideBlock&)> paragraph;
    std::function<std::string(const TRun&)> items, examples, table;
};

/// Walks a section's blocks, handing consecutive blocks of one kind to their writer together,
/// so that both forms of the guide group the same blocks the same way.
std::string WriteBlocks(const std::vector<TGuideBlock>& blocks, const TBlockWriters& w) {
    std::string out;
    for (size_t i = 0; i < blocks.size();) {
        const Kind kind = blocks[i].kind;
        if (kind == Kind::Paragraph) {
            // Paragraphs are never grouped: each one is written alone and the index moves on by
            // one.
            out += w.paragraph(blocks[i++]);
            continue;
        }
        TRun run;
        // Takes the longest run of one kind, which always holds at least blocks[i], so the loop
        // always advances.
        for (; i < blocks.size() && blocks[i].kind == kind; ++i)
            run.push_back(&blocks[i]);
        // Any kind other than Item or Example, that is Row, goes to the table writer.
        out += kind == Kind::Item ? w.items(run) : kind == Kind::Example ? w.examples(run) : w.table(run);
    }
    return out;
}

} // namespace

// This order is the order of headings in the Word document and of the s1..s7 anchors in the HTML
// page.
TUserGuide::TUserGuide()
    : m_title("Norix 用户指南"), m_sections{Overview(), SignIn(),   MainWindow(), Reports(),
                                            Batch(),    Settings(), Proxy()} {}

std::string TUserGuide::wordDocument() const {
    // Example runs and tables are followed by an empty paragraph so the next text does not touch
    // them; paragraphs and item lists are not.
    const TBlockWriters writers{
        [](const TGuideBlock& b) { return WordParagraph("", b.texts.front()); },
        [](const TRun& items) { return WordParagraphs(items, "ListBullet", "• "); },
        [](const TRun& lines) { return WordParagraphs(lines, "Example", "") + "<w:p/>"; },
        [](const TRun& rows) { return WordTable(rows) + "<w:p/>"; }};
    // The guide title is the first paragraph, in the centred Title style, ahead of every section
    // heading.
    std::string body = WordParagraph("Title", m_title);
    for (const TGuideSection& section : m_sections)
        body += WordParagraph("Heading1", section.title) + WriteBlocks(section.blocks, writers);
    // The page is A4, 11906 by 16838 twentieths of a point, with margins of 1440 on each side.
    // That leaves 11906 - 2*1440 = 9026 for text, the width kTextWidth gives tables. The
    // mso-application instruction marks the XML as a Word document.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<?mso-application progid=\"Word.Document\"?>\n"
           "<w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\" "
           "xmlns:o=\"urn:schemas-microsoft-com:office:office\" xml:space=\"preserve\">"
           "<o:DocumentProperties><o:Title>" +
           XmlEscape(m_title) + "</o:Title></o:DocumentProperties>" + kWordStyles +
           "<w:docPr><w:view w:val=\"print\"/><w:zoom w:percent=\"100\"/></w:docPr><w:body>" + body +
           "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
           "w:bottom=\"1440\" w:left=\"1440\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>"
           "</w:body></w:wordDocument>";
}

std::string TUserGuide::htmlPage() const {
    // HtmlTable already has the table writer's signature and is passed as it is.
    const TBlockWriters writers{
        [](const TGuideBlock& b) { return "<p>" + XmlEscape(b.texts.front()) + "</p>"; },
        [](const TRun& items) { return HtmlLines(items, "<ul>", "<li>", "</li>", "</ul>"); },
        [](const TRun& lines) { return HtmlLines(lines, "<pre>", "", "\n", "</pre>"); }, HtmlTable};
    std::string toc, body;
    for (size_t i = 0; i < m_sections.size(); ++i) {
        // Anchor ids count from 1. The nav link and its section are built in the same pass, so
        // each link points at its own section.
        const std::string id = "s" + std::to_string(i + 1);
        toc += "<a href=\"#" + id + "\">" + XmlEscape(m_sections[i].title) + "</a>";
        body += "<section id=\"" + id + "\"><h2>" + XmlEscape(m_sections[i].title) + "</h2>" +
                WriteBlocks(m_sections[i].blocks, writers) + "</section>";
    }
    // Titles and block texts all go through XmlEscape; the styles, the header line and the link to
    // help.doc are fixed text.
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"/>"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/><title>" +
           XmlEscape(m_title) + "</title><style>" + kHtmlStyle + "</style></head><body><header><h1>" +
           XmlEscape(m_title) + "</h1><p>科技文献分析报告系统 · 在线帮助</p></header><main><nav>" + toc +
           "<a href=\"help.doc\">下载帮助文件</a></nav>" + body + "</main></body></html>";
}

} // namespace norix::server
