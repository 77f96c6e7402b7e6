/*
 * Writes the trend workbook's chart page. The same chart is rendered twice: as XML lines with
 * single-quoted attributes, and as a script holding the data as a JSON object. WriteChartPage
 * copies the supplied page files and then writes both data files into the workbook's folder. Each
 * step records the files it wrote in the result. The first failure stops the remaining steps and
 * leaves its message in the result's error.
 */
#include "report/FundChartPage.h"

#include <cstdio>

#include "base/FileUtil.h"
#include "base/Text.h"
#include "base/XmlText.h"

namespace norix {

namespace {

std::string AttributeText(const std::string& text) {
    // Words go into single-quoted attributes, so an apostrophe is written as an entity to keep it
    // from ending the attribute.
    return ReplaceAll(XmlEscape(text), "'", "&apos;");
}

/// A JSON string that is also safe inside a script element.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '<':
            out += "\\u003c";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
                out += code;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

bool CopyIfAbsent(const std::string& from, const std::string& to, TChartPageResult& result) {
    // An existing target is kept as it is and is not listed in the result's written files.
    if (FileExists(to)) return true;
    const std::optional<std::string> bytes = ReadFileBytes(from);
    if (!bytes) {
        result.error = "cannot read " + from;
        return false;
    }
    if (!WriteFileAtomic(to, *bytes, &result.error)) return false;
    result.written.push_back(to);
    return true;
}

bool WriteData(const std::string& path, const std::string& bytes, TChartPageResult& result) {
    if (!WriteFileAtomic(path, bytes, &result.error)) return false;
    result.written.push_back(path);
    return true;
}

} // namespace

std::vector<std::string> ChartDataLines(const std::vector<TTrendWord>& words, int beginYear, int endYear) {
    std::vector<std::string> lines{std::string("<chart caption='") + kFundChartCaption +
                                       "' subcaption='' baseFont='宋体' baseFontSize='14' >",
                                   "<categories>"};
    for (int year = beginYear; year <= endYear; ++year)
        lines.push_back("  <category label='" + std::to_string(year) + "' />");
    lines.push_back("</categories>");
    for (const TTrendWord& word : words) {
        lines.push_back("<dataset seriesName='" + AttributeText(word.word) + "' >");
        // One set per entry of the word's index, so the count follows the answer rather than the
        // year span.
        for (long long c : DeriveTrendRows(word.index).cumulative)
            lines.push_back("<set value='" + std::to_string(c) + "' />");
        lines.push_back("</dataset>");
    }
    lines.push_back("</chart>");
    return lines;
}

std::string ChartDataXml(const std::vector<TTrendWord>& words, int beginYear, int endYear) {
    std::string text;
    for (const std::string& line : ChartDataLines(words, beginYear, endYear))
        text += line + "\r\n";
    return Utf8ToGb18030(text);
}

std::string ChartDataScript(const std::vector<TTrendWord>& words, int beginYear, int endYear) {
    std::string categories, datasets;
    for (int year = beginYear; year <= endYear; ++year)
        categories += (year > beginYear ? "," : "") + JsonString(std::to_string(year));
    for (const TTrendWord& word : words) {
        std::string values;
        for (long long c : DeriveTrendRows(word.index).cumulative)
            values += (values.empty() ? "" : ",") + std::to_string(c);
        datasets += std::string(datasets.empty() ? "" : ",\n  ") +
                    "{\"seriesName\": " + JsonString(word.word) + ", \"values\": [" + values + "]}";
    }
    return "// The chart data of data.xml, for data.html.\nvar norixChart = {\n \"caption\": " +
           JsonString(kFundChartCaption) + ",\n \"categories\": [" + categories + "],\n \"datasets\": [\n  " +
           datasets + "\n ]\n};\n";
}

TChartPageResult WriteChartPage(const std::string& htmlFolder, const std::string& folder,
                                const std::vector<TTrendWord>& words, int beginYear, int endYear) {
    TChartPageResult result;
    for (const TChartPageCopy& copy : kChartPageCopies)
        if (!CopyIfAbsent(htmlFolder + copy.source, folder + copy.target, result)) return result;
    if (!WriteData(folder + "data.xml", ChartDataXml(words, beginYear, endYear), result)) return result;
    if (!WriteData(folder + "data.js", ChartDataScript(words, beginYear, endYear), result)) return result;
    // The page is named only after every copy and both data files have succeeded. On an earlier
    // failure it stays empty and ok stays false.
    result.page = folder + "data.html";
    result.ok = true;
    return result;
}

} // namespace norix
