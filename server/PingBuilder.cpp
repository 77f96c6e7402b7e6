/*
 * Turns a ping request into one expression. RewriteTerms keeps parentheses and AND/OR/NOT and
 * hands every term between them to a callback. BuildPingExpression uses that to tie topic terms to
 * fields, discipline codes to ZCID prefix matches and core lists to CORE, then joins the non-empty
 * parts with AND.
 */
#include "PingBuilder.h"

#include "TextUtil.h"

#include <vector>

namespace norix::server {

namespace {

// Only capital operators count, and only when bounded by the start or end of the text, a blank or
// a parenthesis, so "ORACLE" and "and" contain none.
bool IsOperatorAt(const std::string& s, size_t pos, size_t& length) {
    for (const char* op : {"AND", "OR", "NOT"}) {
        const size_t n = std::char_traits<char>::length(op);
        if (s.compare(pos, n, op) != 0) continue;
        const bool before = pos == 0 || s[pos - 1] == ' ' || s[pos - 1] == '(' || s[pos - 1] == ')';
        const size_t after = pos + n;
        const bool behind = after == s.size() || s[after] == ' ' || s[after] == '(' || s[after] == ')';
        if (before && behind) {
            length = n;
            return true;
        }
    }
    return false;
}

// Blanks act as commas and quotes are dropped, so "TITLE, KEYWORD" gives TITLE and KEYWORD with
// any empty piece discarded.
std::vector<std::string> FieldList(const std::string& fields) {
    std::vector<std::string> out;
    for (std::string part : Split(ReplaceAll(fields, " ", ","), ",")) {
        part = Trim(ReplaceAll(part, "\"", ""));
        if (!part.empty()) out.push_back(part);
    }
    return out;
}

// No fields gives a bare phrase and one field gives field:"term"; with more fields, each
// field:"term" is OR'ed inside parentheses.
std::string Clause(const std::vector<std::string>& fields, const std::string& term,
                   const std::string& suffix) {
    if (fields.empty()) return "\"" + term + suffix + "\"";
    if (fields.size() == 1) return fields[0] + ":\"" + term + suffix + "\"";
    std::string out = "(";
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += " OR ";
        out += fields[i] + ":\"" + term + suffix + "\"";
    }
    return out + ")";
}

} // namespace

std::string RewriteTerms(const std::string& expression,
                         const std::function<std::string(const std::string&)>& clause) {
    std::string out;
    std::string term;
    // A term that holds more than blanks and quotes goes to clause with its surrounding blanks
    // kept outside; a blank-only run is copied as it stands.
    const auto flush = [&] {
        const std::string trimmed = Trim(ReplaceAll(term, "\"", ""));
        if (!trimmed.empty()) {
            // Blanks around the term stay where the user put them.
            const size_t lead = term.find_first_not_of(" \t\r\n");
            const size_t tail = term.find_last_not_of(" \t\r\n");
            out += term.substr(0, lead);
            out += clause(trimmed);
            out += term.substr(tail + 1);
        } else {
            out += term;
        }
        term.clear();
    };
    // Example with clause x→[x]: "a AND (b OR c)" becomes "[a] AND ([b] OR [c])".
    for (size_t pos = 0; pos < expression.size();) {
        size_t length = 0;
        const char c = expression[pos];
        if (c == '(' || c == ')') {
            flush();
            out += c;
            ++pos;
        } else if (IsOperatorAt(expression, pos, length)) {
            flush();
            out += expression.substr(pos, length);
            pos += length;
        } else {
            term += c;
            ++pos;
        }
    }
    flush();
    return out;
}

std::string BuildPingExpression(const TPingRequest& r,
                                const std::function<std::string(const std::string&)>& english) {
    std::vector<std::string> parts;
    const auto fields = FieldList(Trim(r.fixedField).empty() ? r.userFields : r.fixedField);
    if (!Trim(r.topic).empty()) {
        parts.push_back(RewriteTerms(r.topic, [&](const std::string& term) {
            const std::string en = r.toEnglish && english ? english(term) : std::string();
            // Without a distinct English form the term stays one clause; otherwise both are OR'ed,
            // e.g. (TITLE:"t" OR TITLE:"en").
            if (en.empty() || en == term) return Clause(fields, term, "");
            return "(" + Clause(fields, term, "") + " OR " + Clause(fields, en, "") + ")";
        }));
    }
    // Each code loses its inner blanks and becomes a prefix match, so "A01 OR B 02" gives
    // ZCID:A01* OR ZCID:B02*.
    if (!Trim(r.discipline).empty())
        parts.push_back(RewriteTerms(
            r.discipline, [](const std::string& code) { return "ZCID:" + ReplaceAll(code, " ", "") + "*"; }));
    if (!Trim(r.coreLists).empty())
        parts.push_back(
            RewriteTerms(r.coreLists, [](const std::string& code) { return "CORE:\"" + code + "\""; }));
    // With no parts the loop below leaves out empty; several parts are each parenthesized and
    // joined with AND.
    if (parts.size() == 1) return parts[0];
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += " AND ";
        out += "(" + part + ")";
    }
    return out;
}

} // namespace norix::server
