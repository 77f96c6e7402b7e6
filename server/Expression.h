#pragma once
// Parsed form of a service query expression: operators AND, OR, NOT (upper case, between
// blanks), parentheses, FIELD:"phrase", FIELD:bare, FIELD:prefix*, FIELD:[a TO b],
// exclusion clauses " -FIELD:v" and bare phrases sought in the default fields.
// The parser only builds this tree; evaluation binds every value as an SQL parameter.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace norix::server {

/// A syntax error with a message meant for the user.
class TExprError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TExprNode {
    enum class Kind { And, Or, Minus, All, Clause };
    enum class Value { Phrase, Prefix, Range };

    Kind kind = Kind::Clause;
    std::vector<std::unique_ptr<TExprNode>> children; ///< And/Or: two or more; Minus: {kept, removed}

    // Clause only.
    std::string field; ///< empty: the default fields
    Value value = Value::Phrase;
    std::string text;           ///< phrase or prefix text, without quotes and "*"
    long long from = 0, to = 0; ///< range bounds, inclusive
};

/// Limits that keep any input from exhausting the server.
// A report topic of some hundred OR-ed terms and several hundred struck-out records fits.
inline constexpr size_t kMaxExpressionBytes = 64 * 1024;
inline constexpr int kMaxExpressionDepth = 64;
inline constexpr int kMaxExpressionClauses = 2048;

/// Parses an expression; throws TExprError. `isField` says whether an upper-case name
/// before ":" is a field of the searched collection (others are an error).
std::unique_ptr<TExprNode> ParseExpression(const std::string& expression,
                                           bool (*isField)(const std::string&));

/// A readable rendering of the tree, for tests and the log: (AND a b), TITLE:"x", YEAR:[1 TO 2].
std::string DescribeExpression(const TExprNode& node);

} // namespace norix::server
