#pragma once
// Topic recommendation: the organizations or experts the service recommends for a
// topic word, and what choosing one puts into the report forms.

#include <string>
#include <vector>

namespace norix {

class TRequestLayer;

/// Names the recommendation page asks for.
inline constexpr int kRecommendCount = 20;

/// `showup`: "true" on the organization tab (organizations are recommended), else "false".
std::string RecommendKind(int reportTab);
/// The topic word as sent: in double quotes, as typed.
std::string RecommendTopic(const std::string& typed);

/// The values of every element `name` of an XML answer as one comma-separated text:
/// per element its first child's text (trimmed), then its second and third child's.
/// Text before "<?" is ignored; "" when the answer does not load.
std::string KeyValuesText(const std::string& answer, const std::string& name);

/// Asks DataFactory.ashx (type 6) for `count` names. "0" for an empty answer, "" when
/// the request failed or the service refused (why goes to `problem` when given), else
/// the KeyValuesText of the "Key" elements.
std::string FetchRecommendations(const TRequestLayer& layer, const std::string& topic, int count,
                                 const std::string& kind, std::string* problem = nullptr);

/// The rows of a recommendation text: its comma-separated pieces, empty ones dropped.
std::vector<std::string> RecommendationRows(const std::string& text);

/// What a double-clicked recommendation fills into the report forms.
struct TRecommendFill {
    int tab = 1;              ///< the form filled: 0 organization, 1 person
    std::string organization; ///< tab 0: `JgName1`
    std::string keyword;      ///< tab 0: `ZtName1`, the topic word as typed
    std::string person;       ///< tab 1: `RwName2`
    bool expand = false;      ///< tab 0: show its optional fields (keyword, discipline)
};
TRecommendFill RecommendationFill(int reportTab, const std::string& row, const std::string& typedWord);

} // namespace norix
