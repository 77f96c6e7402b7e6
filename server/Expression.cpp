/*
 * Recursive-descent parser that turns a query string into a TExprNode tree, plus a printer that
 * renders the tree back as text. ParseExpression checks the byte limit, unescapes \" and runs
 * TParser, which walks m_s with a single cursor m_pos. parseOr splits on OR; parseAnd handles AND,
 * NOT, '-' and terms side by side; parseUnary opens parentheses and leading minus signs;
 * parseClause reads an optional FIELD: and then the value. Nesting depth and clause count are
 * capped, and every error throws TExprError carrying the cursor position.
 */
#include "Expression.h"

#include "TextUtil.h"

#include <cctype>

namespace norix::server {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

class TParser {
public:
    TParser(std::string text, bool (*isField)(const std::string&))
        : m_s(std::move(text)), m_isField(isField) {}

    std::unique_ptr<TExprNode> parse() {
        skipBlanks();
        if (m_pos >= m_s.size()) throw TExprError("检索式为空");
        auto node = parseOr(0);
        skipBlanks();
        if (m_pos < m_s.size()) {
            if (m_s[m_pos] == ')') fail("多余的右括号");
            fail("无法识别的内容");
        }
        return node;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw TExprError(what + "（位置 " + std::to_string(m_pos) + "）");
    }

    void skipBlanks() {
        while (m_pos < m_s.size()) {
            if (IsBlank(m_s[m_pos])) {
                ++m_pos;
            } else if (m_s.compare(m_pos, 3, "\xE3\x80\x80") == 0) { // ideographic space
                m_pos += 3;
            } else {
                break;
            }
        }
    }

    /// The operator word at `pos`: "AND", "OR" or "NOT" followed by a blank, a parenthesis, a
    /// quote or the end; else empty. A closing parenthesis counts too, so that "(a AND)" is a
    /// dangling operator rather than the word "AND".
    std::string operatorAt(size_t pos) const {
        // Matching is case-sensitive and needs a delimiter after the word, so "ORG_ANYNAME:x" is
        // read as a clause, not as OR.
        for (const char* op : {"AND", "OR", "NOT"}) {
            const size_t n = std::char_traits<char>::length(op);
            if (m_s.compare(pos, n, op) != 0) continue;
            const size_t after = pos + n;
            if (after == m_s.size() || IsBlank(m_s[after]) || m_s[after] == '(' || m_s[after] == ')' ||
                m_s[after] == '"')
                return op;
        }
        return {};
    }

    std::string peekOperator() const { return operatorAt(m_pos); }

    std::unique_ptr<TExprNode> parseOr(int depth) {
        auto left = parseAnd(depth);
        while (true) {
            skipBlanks();
            if (peekOperator() != "OR") return left;
            // Skips the two letters of "OR"; parseAnd then skips the blanks that follow.
            m_pos += 2;
            auto right = parseAnd(depth);
            left = combine(TExprNode::Kind::Or, std::move(left), std::move(right));
        }
    }

    std::unique_ptr<TExprNode> parseAnd(int depth) {
        skipBlanks();
        std::unique_ptr<TExprNode> left;
        if (peekOperator() == "NOT") { // a leading NOT keeps everything else
            m_pos += 3;
            // A leading NOT becomes Minus{All, operand}; "NOT a" therefore matches every record
            // except those matching a.
            left = minus(all(), parseUnary(depth));
        } else {
            left = parseUnary(depth);
        }
        while (true) {
            skipBlanks();
            // The end of input and ')' close the AND chain and are left for the caller: parseUnary
            // consumes the ')', and parse() reports a stray one.
            if (m_pos >= m_s.size() || m_s[m_pos] == ')') return left;
            const std::string op = peekOperator();
            if (op == "OR") return left;
            if (op == "AND") {
                m_pos += 3;
                left = combine(TExprNode::Kind::And, std::move(left), parseUnary(depth));
            } else if (op == "NOT") {
                m_pos += 3;
                left = minus(std::move(left), parseUnary(depth));
            } else if (m_s[m_pos] == '-') {
                ++m_pos;
                left = minus(std::move(left), parseClause(true));
            } else {
                // Terms side by side must all match.
                left = combine(TExprNode::Kind::And, std::move(left), parseUnary(depth));
            }
        }
    }

    std::unique_ptr<TExprNode> parseUnary(int depth) {
        skipBlanks();
        if (m_pos >= m_s.size()) fail("运算符后缺少检索词");
        // An operator where a term belongs, as in "AND a" or "a OR OR b", is an error naming that
        // operator.
        if (!peekOperator().empty()) fail("运算符 " + peekOperator() + " 前缺少检索词");
        const char c = m_s[m_pos];
        if (c == ')') fail("右括号前缺少检索词");
        if (c == '(') {
            // Depth counts open parentheses; 64 nested levels pass and the 65th fails.
            if (depth + 1 > kMaxExpressionDepth) fail("括号嵌套过深");
            ++m_pos;
            auto inner = parseOr(depth + 1);
            skipBlanks();
            if (m_pos >= m_s.size() || m_s[m_pos] != ')') fail("缺少右括号");
            ++m_pos;
            return inner;
        }
        if (c == '-') {
            ++m_pos;
            return minus(all(), parseClause(true));
        }
        return parseClause();
    }

    /// `exclusion`: the clause of " -FIELD:v", whose bare value may hold blanks (see readValue).
    std::unique_ptr<TExprNode> parseClause(bool exclusion = false) {
        // Every clause counts, including struck-out ones; the 2049th fails.
        if (++m_clauses > kMaxExpressionClauses) fail("检索式过长");
        auto node = std::make_unique<TExprNode>();
        node->kind = TExprNode::Kind::Clause;
        // FIELD: an upper-case name (or "_id") directly followed by ":".
        size_t end = m_pos;
        while (end < m_s.size() && (std::isalnum(static_cast<unsigned char>(m_s[end])) || m_s[end] == '_'))
            ++end;
        // A field is taken only when the name is followed directly by ':'. A name with a
        // lower-case letter, such as "Title:x", stays part of a bare value searched in the default
        // fields.
        if (end > m_pos && end < m_s.size() && m_s[end] == ':') {
            std::string name = m_s.substr(m_pos, end - m_pos);
            // Digits and '_' are not lower case, so names like "AU2" or "2020" count as upper and
            // are checked by isField.
            const bool upper = name.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
            if (upper || name == "_id") {
                if (!m_isField(name)) fail("未知字段 " + name);
                node->field = std::move(name);
                m_pos = end + 1;
            }
        }
        readValue(*node, exclusion);
        return node;
    }

    void readValue(TExprNode& node, bool exclusion) {
        // A blank right after "FIELD:" is an error; for a bare clause the field is empty, so the
        // message carries no name.
        if (m_pos >= m_s.size() || IsBlank(m_s[m_pos])) fail("字段 " + node.field + " 缺少检索值");
        const char c = m_s[m_pos];
        std::string text;
        if (c == '"') {
            // Quotes have no escape: the phrase ends at the next quote. A '*' directly after the
            // closing quote turns it into a prefix.
            const size_t close = m_s.find('"', m_pos + 1);
            if (close == std::string::npos) fail("引号不成对");
            text = m_s.substr(m_pos + 1, close - m_pos - 1);
            m_pos = close + 1;
            if (m_pos < m_s.size() && m_s[m_pos] == '*') {
                text += '*';
                ++m_pos;
            }
        } else if (c == '[') {
            readRange(node);
            return;
        } else {
            const size_t start = m_pos;
            // A bare value stops at blanks, parentheses and quotes, but not at '-' or '*'. So
            // "a-b" is one value, and "ab*" becomes the prefix "ab".
            while (m_pos < m_s.size() && !IsBlank(m_s[m_pos]) && m_s[m_pos] != ')' && m_s[m_pos] != '(' &&
                   m_s[m_pos] != '"')
                ++m_pos;
            text = m_s.substr(start, m_pos - start);
            if (text.empty()) fail("缺少检索值");
            // Struck-out values are appended unquoted ("-FJOUCN:Journal of Physics"): the value
            // runs on over blanks up to the next exclusion, operator, bracket or the end.
            while (exclusion && continuesValue()) {
                // Never npos here, because continuesValue has just found a non-blank character.
                const size_t word = m_s.find_first_not_of(" \t\r\n", m_pos);
                m_pos = word;
                while (m_pos < m_s.size() && !IsBlank(m_s[m_pos]) && m_s[m_pos] != ')' && m_s[m_pos] != '(' &&
                       m_s[m_pos] != '"')
                    ++m_pos;
                // Trace of "-FJOUCN:Journal of Physics AND x": after "Journal", the words "of" and
                // "Physics" are appended, then "AND" stops the loop, leaving "Journal of Physics".
                text += " " + m_s.substr(word, m_pos - word);
            }
        }
        // A final '*' marks a prefix whether it came from inside the quotes or after them. Only
        // one is removed, so "ab*"* seeks the prefix "ab*".
        if (!text.empty() && text.back() == '*') {
            text.pop_back();
            node.value = TExprNode::Value::Prefix;
        }
        // Trimming after the '*' check means a quoted " ab " seeks "ab".
        node.text = Trim(text);
    }

    /// After a bare exclusion word: whether a further word of the same value follows.
    bool continuesValue() const {
        const size_t next = m_s.find_first_not_of(" \t\r\n", m_pos);
        // next == m_pos means no blank follows, so the value ended at a bracket or quote and
        // cannot continue.
        if (next == m_pos || next == std::string::npos) return false;
        const char c = m_s[next];
        if (c == '-' || c == ')' || c == '(' || c == '"') return false;
        return operatorAt(next).empty();
    }

    void readRange(TExprNode& node) {
        // The first ']' ends the range. Bounds are split on " TO " with its blanks, so "[2000 TO
        // 2010]" parses but "[2000TO2010]" fails.
        const size_t close = m_s.find(']', m_pos);
        if (close == std::string::npos) fail("范围缺少右方括号");
        const std::string inner = m_s.substr(m_pos + 1, close - m_pos - 1);
        const auto parts = Split(inner, " TO ");
        if (parts.size() != 2 || !ParseInt(parts[0], node.from) || !ParseInt(parts[1], node.to))
            fail("范围应写作 [起 TO 止]");
        node.value = TExprNode::Value::Range;
        m_pos = close + 1;
    }

    static std::unique_ptr<TExprNode> combine(TExprNode::Kind kind, std::unique_ptr<TExprNode> a,
                                              std::unique_ptr<TExprNode> b) {
        // For "a AND b AND c", the first combine builds And{a,b} and the second appends c, giving
        // And{a,b,c}; an Or inside an And is not merged.
        if (a->kind == kind) { // flatten chains so deep trees come only from parentheses
            a->children.push_back(std::move(b));
            return a;
        }
        auto node = std::make_unique<TExprNode>();
        node->kind = kind;
        node->children.push_back(std::move(a));
        node->children.push_back(std::move(b));
        return node;
    }

    static std::unique_ptr<TExprNode> all() {
        auto node = std::make_unique<TExprNode>();
        node->kind = TExprNode::Kind::All;
        return node;
    }

    static std::unique_ptr<TExprNode> minus(std::unique_ptr<TExprNode> kept,
                                            std::unique_ptr<TExprNode> removed) {
        auto node = std::make_unique<TExprNode>();
        node->kind = TExprNode::Kind::Minus;
        node->children.push_back(std::move(kept));
        node->children.push_back(std::move(removed));
        return node;
    }

    std::string m_s;
    bool (*m_isField)(const std::string&);
    size_t m_pos = 0;
    int m_clauses = 0;
};

} // namespace

std::unique_ptr<TExprNode> ParseExpression(const std::string& expression,
                                           bool (*isField)(const std::string&)) {
    // The limit applies to the raw text, before \" is shortened.
    if (expression.size() > kMaxExpressionBytes) throw TExprError("检索式过长");
    // The count request escapes quotes of one clause with backslashes (PUBLISHER:\"CPCIS\").
    return TParser(ReplaceAll(expression, "\\\"", "\""), isField).parse();
}

std::string DescribeExpression(const TExprNode& node) {
    switch (node.kind) {
    case TExprNode::Kind::All:
        return "*";
    case TExprNode::Kind::Clause: {
        std::string out = node.field.empty() ? std::string() : node.field + ":";
        if (node.value == TExprNode::Value::Range)
            return out + "[" + std::to_string(node.from) + " TO " + std::to_string(node.to) + "]";
        out += "\"" + node.text + "\"";
        if (node.value == TExprNode::Value::Prefix) out += "*";
        return out;
    }
    // Covers And, Or and Minus. For example, "a -AU:b" renders as (MINUS "a" AU:"b").
    default: {
        std::string out = node.kind == TExprNode::Kind::And  ? "(AND"
                          : node.kind == TExprNode::Kind::Or ? "(OR"
                                                             : "(MINUS";
        for (const auto& child : node.children)
            out += " " + DescribeExpression(*child);
        return out + ")";
    }
    }
}

} // namespace norix::server
