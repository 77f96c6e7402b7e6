#pragma once
// The service side of GetNewPingString: turns what the user typed (plain terms with AND,
// OR, NOT and parentheses) into a service expression, tying every term to its fields.

#include <functional>
#include <map>
#include <string>

namespace norix::server {

struct TPingRequest {
    std::string topic;      ///< ZtName
    std::string discipline; ///< XkName: codes with AND/OR/NOT
    std::string userFields; ///< UserFixedField: comma list of TITLE, KEYWORD, ABSTRACT, ORG_ANYNAME
    std::string fixedField; ///< FixedField: overrides userFields when set
    std::string coreLists;  ///< HxkField: "1 OR 3"
    bool toEnglish = false; ///< ToEnglish = "1": also seek the English form of known terms
};

/// Rewrites `expression`: operators, blanks and parentheses stay; each term becomes
/// `clause(term)`. Quotes are removed from terms, so no term can close its own phrase.
std::string RewriteTerms(const std::string& expression,
                         const std::function<std::string(const std::string&)>& clause);

/// The whole service expression; empty when nothing was given. `english` maps a Chinese
/// term to its English form (may be empty).
std::string BuildPingExpression(const TPingRequest& request,
                                const std::function<std::string(const std::string&)>& english);

} // namespace norix::server
