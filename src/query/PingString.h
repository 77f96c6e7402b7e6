#pragma once
// Rewrites a user's boolean search expression into the service's query language:
// every term becomes a clause naming its field(s); operators, blanks and
// parentheses pass through as the user typed them.

#include <string>
#include <string_view>

namespace norix {

class TPingString {
public:
    /// Qualifies every term of `expression`. `fields` is a comma-separated list of
    /// field names (may be empty), `suffix` is appended to every term inside its
    /// quotes, quoteMode 1 quotes every term. CR LF pairs and tabs are dropped from
    /// the result. Terms are kept whole, whatever their length.
    std::string BuildPingString(std::string_view expression, std::string_view fields, std::string_view suffix,
                                int quoteMode) const;

    /// The clause for one term: `"t"`, `F:"t"` or `(F1:"t" OR F2:"t")`.
    std::string BuildTermClause(std::string_view term, std::string_view fields, std::string_view suffix,
                                int quoteMode) const;
};

} // namespace norix
