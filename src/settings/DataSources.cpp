/*
 * Parses the service's data-source answer into display rows and fetches that answer.
 * LoadDataSources posts the request through the context's runner, reports a failed request, and
 * hands the answer to ReadDataSources, which walks the Record elements, numbers the rows from 1
 * and normalises each date with DataSourceDate. The first date that fails stops the list and
 * leaves an error text beside the rows read so far. DataSourceDate parses with small cursor
 * helpers (ReadNumber, Expect, ValidTime) that share and advance one position.
 */
#include "settings/DataSources.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "base/BlockingRunner.h"
#include "base/Text.h"
#include "service/AppContext.h"
#include "service/Notifier.h"
#include "service/RequestLayer.h"

namespace norix {

namespace {

// Reads an unsigned decimal number of 1 to `maxDigits` digits at `pos`.
bool ReadNumber(const std::string& text, size_t& pos, size_t maxDigits, int& value) {
    // The end is capped at maxDigits so a longer digit run is cut: with maxDigits 2 on "123",
    // value becomes 12 and pos moves on by two.
    const size_t end = std::min(text.size(), pos + maxDigits);
    const char* first = text.data() + pos;
    const auto [ptr, ec] = std::from_chars(first, text.data() + end, value);
    // Fails when no digit stands at pos or the digits overflow int; pos is then left unchanged.
    if (ec != std::errc() || ptr == first) return false;
    pos = static_cast<size_t>(ptr - text.data());
    return true;
}

bool Expect(const std::string& text, size_t& pos, char c) {
    // The bounds check comes first so a cursor at the end never indexes past the text.
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 1900 is not leap (divisible by 100, not by 400), so February 29 of 1900 is
    // rejected. kDays is indexed by month - 1, so the caller must already have checked that month
    // is 1 to 12.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// "H:mm" or "H:mm:ss" from `pos` to the end.
bool ValidTime(const std::string& text, size_t pos) {
    int hour = 0, minute = 0, second = 0;
    if (!ReadNumber(text, pos, 2, hour) || !Expect(text, pos, ':') || !ReadNumber(text, pos, 2, minute))
        return false;
    // Anything after the minutes must be ':' and one or two digits of seconds; otherwise second
    // stays 0.
    if (pos < text.size() && (!Expect(text, pos, ':') || !ReadNumber(text, pos, 2, second))) return false;
    // Trailing characters fail the time, as do out-of-range parts such as 24 hours or 60 minutes.
    return pos == text.size() && hour < 24 && minute < 60 && second < 60;
}

std::string ChildText(const pugi::xml_node& record, const char* name) {
    return Trim(record.child(name).text().get());
}

} // namespace

std::string DataSourceDate(const std::string& raw) {
    std::string text = Trim(raw);
    // Turning '/' into '-' lets both separators go through the same '-' parsing.
    std::replace(text.begin(), text.end(), '/', '-');
    size_t pos = 0;
    int year = 0, month = 0, day = 0;
    if (!ReadNumber(text, pos, 4, year) || !Expect(text, pos, '-') || !ReadNumber(text, pos, 2, month) ||
        !Expect(text, pos, '-') || !ReadNumber(text, pos, 2, day))
        return {};
    // The month range is tested before DaysInMonth runs, because that call indexes a 12-entry
    // table.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return {};
    if (pos < text.size()) {
        // At least one space must separate date and time; a time glued to the day (time == pos) is
        // rejected. The time is only checked and is dropped from the result.
        const size_t time = text.find_first_not_of(' ', pos);
        if (time == pos || time == std::string::npos || !ValidTime(text, time)) return {};
    }
    char out[32];
    // Zero-padded output; the year has at most four digits, so the text fits the buffer.
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", year, month, day);
    return out;
}

TDataSourceList ReadDataSources(const std::string& answer) {
    TDataSourceList list;
    // Text before the XML declaration is skipped; an answer without "<?" gives an empty list with
    // no error.
    const size_t start = answer.find("<?");
    if (start == std::string::npos) return list;
    pugi::xml_document doc;
    const std::string xml = answer.substr(start);
    if (!doc.load_buffer(xml.data(), xml.size())) return list;
    // "//Record" finds the elements at any depth, in document order.
    for (const pugi::xpath_node& found : doc.select_nodes("//Record")) {
        const pugi::xml_node record = found.node();
        const std::string dateText = ChildText(record, "更新日期");
        // Row numbers are consecutive from "1" because they come from the count of rows already
        // kept.
        TDataSourceRow row{std::to_string(list.rows.size() + 1), ChildText(record, "资源库名称"),
                           ChildText(record, "当期数量"), ChildText(record, "更新数量"),
                           DataSourceDate(dateText)};
        if (row.date.empty()) {
            // The error shows the trimmed original text with '/' turned into '-', not the empty
            // converted date.
            std::string shown = dateText;
            std::replace(shown.begin(), shown.end(), '/', '-');
            list.error = "'" + shown + "' is not a valid date and time";
            // Rows before the bad date stay in the list; nothing after it is read.
            break;
        }
        list.rows.push_back(std::move(row));
    }
    return list;
}

TRequestResult RequestDataSources(const TRequestLayer& layer) {
    return layer.simplePost({"UserFactory.ashx", std::nullopt, true, true}, {{"type", "udinfo"}});
}

std::vector<TDataSourceRow> LoadDataSources(TAppContext& context) {
    TRequestResult result;
    // result is read only after run returns; the lambda fills it by reference.
    context.runner().run([&] { result = RequestDataSources(context.layer()); });
    if (!result.ok) {
        context.notifier().error(result.error);
        return {};
    }
    TDataSourceList list = ReadDataSources(result.answer);
    // A bad date is reported, but the rows before it are still returned.
    if (!list.error.empty()) context.notifier().error(list.error);
    return std::move(list.rows);
}

} // namespace norix
