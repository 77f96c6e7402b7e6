/*
 * Parses the service's hot-word and trend answers with pugixml and derives the cumulative sums and
 * growth rates that the trend sheet and chart page show. ParseRoot loads into a document owned by
 * the caller, because the returned nodes live only as long as that document. A blank answer yields
 * a null root, so the loops over it run zero times.
 */
#include "report/FundTrend.h"

#include <pugixml.hpp>

#include <cstdio>

#include "base/ConvertError.h"
#include "base/Text.h"

namespace norix {

namespace {

/// The answer's root element; empty when the answer is blank. Throws on a broken document.
pugi::xml_node ParseRoot(pugi::xml_document& doc, std::string_view answer, bool strict) {
    const std::string text = Trim(StripBom(answer));
    if (text.empty()) return {};
    if (!doc.load_buffer(text.data(), text.size())) {
        // Trend answers are strict and throw, quoting the first 80 characters; hot-word answers
        // treat a broken document like an empty one.
        if (strict) throw TConvertError("'" + text.substr(0, 80) + "' is not a valid XML document");
        return {};
    }
    return doc.document_element();
}

long long WholeNumber(const pugi::xml_node& node) {
    const std::string text = node.child_value();
    const std::optional<long long> n = ParseInt(text);
    if (!n) throw TConvertError::NotInteger(text);
    return *n;
}

std::vector<long long> Cumulative(const std::vector<long long>& index) {
    std::vector<long long> sums;
    long long sum = 0;
    // Running sum: an index of 3, 0, 2 gives 3, 3, 5.
    for (long long i : index)
        sums.push_back(sum += i);
    return sums;
}

std::vector<std::string> Rates(const std::vector<long long>& values) {
    std::vector<std::string> rates;
    for (size_t k = 0; k < values.size(); ++k)
        rates.push_back(k == 0 ? std::string() : GrowthRate(values[k - 1], values[k]));
    return rates;
}

} // namespace

std::vector<THotWord> ReadHotWords(std::string_view answer) {
    pugi::xml_document doc;
    std::vector<THotWord> words;
    for (pugi::xml_node item : ParseRoot(doc, answer, false).children())
        if (item.type() == pugi::node_element)
            words.push_back({item.child("Key").child_value(), item.child("Value").child_value()});
    return words;
}

std::vector<TTrendWord> ReadTrendAnswer(std::string_view answer, size_t years) {
    pugi::xml_document doc;
    std::vector<TTrendWord> words;
    for (pugi::xml_node item = ParseRoot(doc, answer, true).first_child(); item; item = item.next_sibling()) {
        if (item.type() != pugi::node_element) continue;
        // The word is the item's first child and the indexes are the next `years` siblings, taken
        // by position whatever their names; any later siblings are ignored.
        pugi::xml_node field = item.first_child();
        TTrendWord word{field.child_value(), {}};
        for (size_t k = 0; k < years; ++k) {
            field = field.next_sibling();
            if (!field)
                throw TConvertError("'" + word.word + "' has no index for year " + std::to_string(k + 1));
            word.index.push_back(WholeNumber(field));
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::string GrowthRate(long long before, long long now) {
    if (before == 0) return {};
    char text[64];
    // Computed in double so the ratio is not cut to a whole number: before 3 and now 5 gives
    // 66.67.
    const double rate = static_cast<double>(now - before) / static_cast<double>(before) * 100.0;
    std::snprintf(text, sizeof text, "%.2f", rate);
    return text;
}

TTrendRows DeriveTrendRows(const std::vector<long long>& index) {
    TTrendRows rows;
    rows.index = index;
    rows.cumulative = Cumulative(index);
    rows.annualRate = Rates(rows.index);
    rows.cumulativeRate = Rates(rows.cumulative);
    return rows;
}

} // namespace norix
