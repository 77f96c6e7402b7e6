/*
 * Builds the WordprocessingML text of a report. Tables of core elements are spliced together from
 * fixed XML pieces around labels and CDATA values. Paragraphs are made for the notice, the date
 * and failed chapters. AssembleDocument replaces each placeholder paragraph of the form kOpen
 * "{#key}" kClose in the template with a chapter result or a fixed part. BuildReportDocument
 * prepares the three fixed parts, assembles the document, releases the template text and writes
 * the result through WriteReport.
 */
#include "report/ReportDocument.h"

#include <cstdio>
#include <deque>
#include <unordered_map>
#include <vector>

#include "base/FileUtil.h"
#include "base/Text.h"
#include "report/BatchModal.h"
#include "report/ReportNames.h"
#include "report/ReportTemplates.h"

namespace norix {

namespace {

// kOpen and kClose frame both the placeholder paragraphs that are searched for and the new
// paragraphs built here.
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kOpen = "<w:p><w:r><w:t>";
constexpr std::string_view kClose = "</w:t></w:r></w:p>";

// Table opening: lines 1 to 19, each ending with a line end.
constexpr std::string_view kTableHead =
    "<w:tbl>\r\n"
    "\t\t\t\t\t<w:tblPr>\r\n"
    "\t\t\t\t\t\t<w:tblStyle w:val=\"a6\"/>\r\n"
    "\t\t\t\t\t\t<w:tblW w:w=\"0\" w:type=\"auto\"/>\r\n"
    "\t\t\t\t\t\t<w:tblInd w:w=\"468\" w:type=\"dxa\"/>\r\n"
    "\t\t\t\t\t\t<w:tblBorders>\r\n"
    "\t\t\t\t\t\t\t<w:top w:val=\"none\" w:sz=\"0\" wx:bdrwidth=\"0\" w:space=\"0\" w:color=\"auto\"/>\r\n"
    "\t\t\t\t\t\t\t<w:left w:val=\"none\" w:sz=\"0\" wx:bdrwidth=\"0\" w:space=\"0\" w:color=\"auto\"/>\r\n"
    "\t\t\t\t\t\t\t<w:bottom w:val=\"none\" w:sz=\"0\" wx:bdrwidth=\"0\" w:space=\"0\" w:color=\"auto\"/>\r\n"
    "\t\t\t\t\t\t\t<w:right w:val=\"none\" w:sz=\"0\" wx:bdrwidth=\"0\" w:space=\"0\" w:color=\"auto\"/>\r\n"
    "\t\t\t\t\t\t\t<w:insideH w:val=\"none\" w:sz=\"0\" wx:bdrwidth=\"0\" w:space=\"0\" "
    "w:color=\"auto\"/>\r\n"
    "\t\t\t\t\t\t\t<w:insideV w:val=\"none\" w:sz=\"0\" wx:bdrwidth=\"0\" w:space=\"0\" "
    "w:color=\"auto\"/>\r\n"
    "\t\t\t\t\t\t</w:tblBorders>\r\n"
    "\t\t\t\t\t\t<w:tblLook w:val=\"01E0\"/>\r\n"
    "\t\t\t\t\t</w:tblPr>\r\n"
    "\t\t\t\t\t<w:tblGrid>\r\n"
    "\t\t\t\t\t\t<w:gridCol w:w=\"1640\"/>\r\n"
    "\t\t\t\t\t\t<w:gridCol w:w=\"6414\"/>\r\n"
    "\t\t\t\t\t</w:tblGrid>\r\n";

// Row lines 20 to 41: the row's own leading line end, then up to the label.
constexpr std::string_view kRowToLabel =
    "\r\n"
    "<w:tr>\r\n"
    "\t\t\t\t\t\t<w:tc>\r\n"
    "\t\t\t\t\t\t\t<w:tcPr>\r\n"
    "\t\t\t\t\t\t\t\t<w:tcW w:w=\"1640\" w:type=\"dxa\"/>\r\n"
    "\t\t\t\t\t\t\t</w:tcPr>\r\n"
    "\t\t\t\t\t\t\t<w:p>\r\n"
    "\t\t\t\t\t\t\t\t<w:pPr>\r\n"
    "\t\t\t\t\t\t\t\t\t<w:spacing w:line=\"240\" w:line-rule=\"auto\"/>\r\n"
    "\t\t\t\t\t\t\t\t\t<w:ind w:first-line-chars=\"1\"/>\r\n"
    "\t\t\t\t\t\t\t\t\t<w:rPr>\r\n"
    "\t\t\t\t\t\t\t\t\t\t<w:rFonts w:ascii=\"Times New Roman\" w:h-ansi=\"Times New Roman\" "
    "w:hint=\"fareast\"/>\r\n"
    "\t\t\t\t\t\t\t\t\t\t<wx:font wx:val=\"Times New Roman\"/>\r\n"
    "\t\t\t\t\t\t\t\t\t\t<w:b/>\r\n"
    "\t\t\t\t\t\t\t\t\t</w:rPr>\r\n"
    "\t\t\t\t\t\t\t\t</w:pPr>\r\n"
    "\t\t\t\t\t\t\t\t<w:r>\r\n"
    "\t\t\t\t\t\t\t\t\t<w:rPr>\r\n"
    "\t\t\t\t\t\t\t\t\t\t<w:rFonts w:ascii=\"Times New Roman\" w:h-ansi=\"Times New Roman\" "
    "w:hint=\"fareast\"/>\r\n"
    "\t\t\t\t\t\t\t\t\t\t<wx:font wx:val=\"宋体\"/>\r\n"
    "\t\t\t\t\t\t\t\t\t\t<w:b/>\r\n"
    "\t\t\t\t\t\t\t\t\t</w:rPr>\r\n";

// Lines 43 to 63: from the label's run end to the value.
constexpr std::string_view kLabelToValue =
    "\t\t\t\t\t\t\t\t</w:r>\r\n"
    "\t\t\t\t\t\t\t</w:p>\r\n"
    "\t\t\t\t\t\t</w:tc>\r\n"
    "\t\t\t\t\t\t<w:tc>\r\n"
    "\t\t\t\t\t\t\t<w:tcPr>\r\n"
    "\t\t\t\t\t\t\t\t<w:tcW w:w=\"6414\" w:type=\"dxa\"/>\r\n"
    "\t\t\t\t\t\t\t</w:tcPr>\r\n"
    "\t\t\t\t\t\t\t<w:p>\r\n"
    "\t\t\t\t\t\t\t\t<w:pPr>\r\n"
    "\t\t\t\t\t\t\t\t\t<w:spacing w:line=\"240\" w:line-rule=\"auto\"/>\r\n"
    "\t\t\t\t\t\t\t\t\t<w:ind w:first-line-chars=\"1\"/>\r\n"
    "\t\t\t\t\t\t\t\t\t<w:rPr>\r\n"
    "\t\t\t\t\t\t\t\t\t\t<w:rFonts w:ascii=\"Times New Roman\" w:h-ansi=\"Times New Roman\" "
    "w:hint=\"fareast\"/>\r\n"
    "\t\t\t\t\t\t\t\t\t\t<wx:font wx:val=\"Times New Roman\"/>\r\n"
    "\t\t\t\t\t\t\t\t\t</w:rPr>\r\n"
    "\t\t\t\t\t\t\t\t</w:pPr>\r\n"
    "\t\t\t\t\t\t\t\t<w:r>\r\n"
    "\t\t\t\t\t\t\t\t\t<w:rPr>\r\n"
    "\t\t\t\t\t\t\t\t\t\t<w:rFonts w:ascii=\"Times New Roman\" w:h-ansi=\"Times New Roman\" "
    "w:hint=\"fareast\"/>\r\n"
    "\t\t\t\t\t\t\t\t\t\t<wx:font wx:val=\"宋体\"/>\r\n"
    "\t\t\t\t\t\t\t\t\t</w:rPr>\r\n";

// Lines 65 to 68; the row's end tag keeps its blank, and no line end follows it.
constexpr std::string_view kRowEnd = "\t\t\t\t\t\t\t\t</w:r>\r\n"
                                     "\t\t\t\t\t\t\t</w:p>\r\n"
                                     "\t\t\t\t\t\t</w:tc>\r\n"
                                     "\t\t\t\t\t</w:tr >";

// Starts with a line end because kRowEnd ends without one.
constexpr std::string_view kTableEnd = "\r\n</w:tbl>";

// `labelText` already carries its colon.
void AppendRow(std::string& out, std::string_view labelText, std::string_view value) {
    // Labels go in as they are, while values are wrapped in CDATA so that markup characters in
    // user text keep the XML well-formed.
    out += kRowToLabel;
    out.append("\t\t\t\t\t\t\t\t\t<w:t>").append(labelText).append("</w:t>\r\n");
    out += kLabelToValue;
    out.append("\t\t\t\t\t\t\t\t\t<w:t>").append(CData(value)).append("</w:t>\r\n");
    out += kRowEnd;
}

// The format must take three ints in the order year, month, day. tm_year counts from 1900 and
// tm_mon from 0, so tm_mon 0 prints as month 01.
std::string FormatDate(const std::tm& t, const char* format) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return buffer;
}

// The bounds check runs first, so substr never reaches past the end of `text`.
bool StartsWithNoCase(std::string_view text, size_t at, std::string_view what) {
    return at + what.size() <= text.size() && EqualsNoCase(text.substr(at, what.size()), what);
}

} // namespace

// Traced for "a]]>b": the text up to "a]]" is copied, the section is closed and reopened, and ">b"
// follows, giving "<![CDATA[a]]]]><![CDATA[>b]]>". Empty text gives an empty section.
std::string CData(std::string_view text) {
    std::string out = "<![CDATA[";
    size_t from = 0;
    // `from` moves to just after "]]", so the '>' opens the next section and no "]]>" is ever left
    // inside one.
    for (size_t at; (at = text.find("]]>", from)) != std::string_view::npos; from = at + 2) {
        out.append(text.substr(from, at + 2 - from));
        out += "]]><![CDATA[";
    }
    out.append(text.substr(from));
    out += "]]>";
    return out;
}

// The full-width colon is added here, so callers pass the bare label.
std::string CoreElementRow(const std::string& label, const std::string& value) {
    std::string out(kTableHead);
    AppendRow(out, label + "：", value);
    out += kTableEnd;
    return out;
}

// Rows come out in the order organization, person, topic, fund, discipline, not in parameter
// order. All of them share one table head and end.
std::string CoreElementsTable(const std::string& organization, const std::string& person,
                              const std::string& topic, const std::string& discipline,
                              const std::string& fund) {
    std::string out(kTableHead);
    // "+" between names is shown as "、" for organizations and persons only.
    if (!organization.empty()) AppendRow(out, "机构名称：", ReplaceAll(organization, "+", "、"));
    if (!person.empty()) AppendRow(out, "人　　物：", ReplaceAll(person, "+", "、"));
    if (!topic.empty()) AppendRow(out, "主　　题：", topic);
    if (!fund.empty()) AppendRow(out, "基　　金：", fund);
    if (!discipline.empty()) AppendRow(out, "学　　科：", discipline);
    out += kTableEnd;
    return out;
}

// Every type except discipline gives one separate table per row. Fund and combined reports also
// get a date row and an empty "报告核心要素" row. An unknown report type gives no text.
std::string CoreElements(const TBatchModal& q, const std::tm& today) {
    const std::string day = FormatDate(today, "%04d年%02d月%02d日");
    switch (q.ReportType) {
    case rkOrganization:
        return CoreElementRow("机构名称", q.JgName) + CoreElementRow("主  题", q.ZtName) +
               CoreElementRow("学  科", q.XkName);
    case rkPerson:
        return CoreElementRow("人  物", q.RwName) + CoreElementRow("机构名称", q.JgName) +
               CoreElementRow("主  题", q.ZtName) + CoreElementRow("学  科", q.XkName);
    case rkTopic:
        return CoreElementRow("主  题", q.ZtName) + CoreElementRow("学  科", q.XkName);
    case rkFund:
        return CoreElementRow("报告生成日期", day) + CoreElementRow("报告核心要素", "") +
               CoreElementRow("主题词", q.ZtName) + CoreElementRow("基金", q.JjName);
    case rkDiscipline:
        return CoreElementsTable("", "", "", q.XkName, "");
    case rkCombined:
        return CoreElementRow("报告生成日期", day) + CoreElementRow("报告核心要素", "") +
               CoreElementRow("机构名称", q.JgName) + CoreElementRow("人物", q.RwName);
    default:
        return {};
    }
}

// CR LF pairs are removed before splitting, so only "<br>" separates paragraphs. For "a<br><br>b"
// the result is two paragraphs, " a" and "b".
std::string NoticeText(std::string_view fileText) {
    const std::string joined = ReplaceAll(fileText, "\r\n", "");
    std::string out;
    bool first = true;
    for (const std::string& piece : Split(joined, "<br>")) {
        if (piece.empty()) continue;
        out += kOpen;
        out += first ? CData(" " + piece) : CData(piece);
        out += kClose;
        out += kCrLf;
        first = false;
    }
    return out;
}

std::string FailedChapterParagraph(const std::string& reason) {
    return std::string(kOpen) + CData("本章数据未能获取：" + reason) + std::string(kClose);
}

// The date holds only digits and dashes, so it goes in without CDATA.
std::string DateParagraph(const std::tm& today) {
    return "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t>" + FormatDate(today, "%04d-%02d-%02d") +
           "</w:t></w:r></w:p>";
}

std::string AssembleDocument(std::string_view text, const TDirList& chapters, const TFixedParts& fixed,
                             const TAssemblyProgress& progress) {
    // The n-th placeholder paragraph of a key takes the n-th result of that key, chapters in
    // catalogue order first, then the fixed parts.
    std::unordered_map<std::string, std::deque<const std::string*>> byKey;
    // `room` starts at the template's size and grows by each offered replacement.
    size_t room = text.size();
    const auto offer = [&](const std::string& key, const std::string& replacement) {
        // Keys are lower-cased so that lookup ignores ASCII case. The queues hold pointers into
        // `chapters`, `fixed` and `failureNotes`, which all outlive the pass.
        byKey[ToLowerAscii(key)].push_back(&replacement);
        room += replacement.size();
    };
    const size_t total = chapters.size();
    size_t done = 0;
    // A deque keeps the notes where `offer` points at them.
    std::deque<std::string> failureNotes;
    // Progress is reported once with 0, then after every chapter, including chapters without a
    // key, so `done` reaches `total`.
    if (progress) progress(0, total);
    for (const auto& chapter : chapters) {
        if (!chapter->KeyName.empty())
            offer(chapter->KeyName,
                  chapter->ErrorText.empty()
                      ? chapter->ResultText
                      : failureNotes.emplace_back(FailedChapterParagraph(chapter->ErrorText)));
        if (progress) progress(++done, total);
    }
    // The fixed parts are queued after the chapters, so a chapter whose key is also "0.1" would
    // take the first such paragraph.
    offer("0.1", fixed.date);
    offer("0.2", fixed.notice);
    offer("0.3", fixed.core);

    // One pass copies the template while it finds the placeholders, so that each stretch is
    // copied while the scan has it in the cache. The room reserved is the template plus every
    // result: at most the placeholders' own bytes more than the document needs.
    std::string out;
    out.reserve(room);
    size_t copied = 0;
    // The search runs over the template only, never over `out`, so inserted text is never scanned
    // for placeholders.
    for (size_t at = text.find("{#"); at != std::string_view::npos; at = text.find("{#", at)) {
        // A "{#" counts only when kOpen comes right before it. The size check keeps `at -
        // kOpen.size()` from wrapping below zero.
        if (at < kOpen.size() || !StartsWithNoCase(text, at - kOpen.size(), kOpen)) {
            at += 2;
            continue;
        }
        // Stopping at '<' as well keeps a key from running into markup: "{#1.2<" is not a
        // placeholder.
        const size_t stop = text.find_first_of("}<", at + 2);
        // With no '}' or '<' left, the rest of the template is copied unchanged below.
        if (stop == std::string_view::npos) break;
        if (text[stop] == '}' && StartsWithNoCase(text, stop + 1, kClose)) {
            const auto it = byKey.find(ToLowerAscii(text.substr(at + 2, stop - at - 2)));
            // An unknown key, or one whose results are used up, leaves the placeholder paragraph
            // in the output as it is.
            if (it != byKey.end() && !it->second.empty()) {
                // The replaced span is the whole paragraph, from kOpen to the end of kClose.
                const size_t begin = at - kOpen.size(), end = stop + 1 + kClose.size();
                out.append(text.substr(copied, begin - copied));
                out.append(*it->second.front());
                it->second.pop_front();
                copied = end;
            }
        }
        // The next search resumes at the '}' or '<', after the key just examined.
        at = stop;
    }
    out.append(text.substr(copied));
    return out;
}

bool BuildReportDocument(std::string& documentText, const TDirList& chapters, const TBatchModal& request,
                         const std::string& noticeFilePath, const std::tm& today, const std::string& path,
                         std::string* error, const TAssemblyProgress& progress) {
    TFixedParts fixed;
    // A missing notice file leaves `notice` empty, and {#0.2} is then replaced by nothing.
    if (const auto notice = ReadFileBytes(noticeFilePath)) fixed.notice = NoticeText(Gb18030ToUtf8(*notice));
    fixed.date = DateParagraph(today);
    fixed.core = CoreElements(request, today);
    const std::string document = AssembleDocument(documentText, chapters, fixed, progress);
    // The template is cleared and its memory offered back before writing, so it is not held
    // alongside the document any longer.
    documentText.clear();
    documentText.shrink_to_fit();
    return WriteReport(path, document, false, error);
}

} // namespace norix
