#include "query/PingString.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace norix {

namespace {

constexpr std::string_view kOperators[] = {" AND ", " OR ", " NOT "};

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}
bool IsParen(char c) {
    return c == '(' || c == ')';
}

// A field list in the form users and settings write it: commas or blanks
// separate names, a double-quoted name may hold either ("" is a quote in it).
std::vector<std::string> SplitFieldNames(std::string_view fields) {
    std::vector<std::string> names;
    size_t i = 0;
    while (i < fields.size()) {
        if (fields[i] == ',' || IsBlank(fields[i])) {
            ++i;
            continue;
        }
        std::string name;
        if (fields[i] == '"') {
            ++i;
            while (i < fields.size()) {
                if (fields[i] == '"') {
                    if (i + 1 < fields.size() && fields[i + 1] == '"') {
                        name += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                name += fields[i++];
            }
        } else {
            while (i < fields.size() && fields[i] != ',' && !IsBlank(fields[i]))
                name += fields[i++];
        }
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

std::string ClauseFor(std::string_view term, const std::vector<std::string>& names, std::string_view suffix,
                      int quoteMode) {
    const std::string_view q = quoteMode == 1 ? "\"" : "";
    auto qualified = [&](std::string_view field) {
        std::string s(field);
        if (!field.empty()) s += ':';
        s.append(q).append(term).append(suffix).append(q);
        return s;
    };
    if (names.empty()) return qualified("");
    if (names.size() == 1) return qualified(names.front());
    std::string clause = "(";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) clause += " OR ";
        clause += qualified(names[i]);
    }
    return clause + ")";
}

// Counts taken bytes of the expression so that a candidate match can be
// rejected in log time whatever the number of terms.
class TTakenBytes {
public:
    explicit TTakenBytes(size_t n) : m_tree(n + 1, 0), m_taken(n, 0) {}
    void take(size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            if (m_taken[i]) continue;
            m_taken[i] = 1;
            for (size_t k = i + 1; k < m_tree.size(); k += k & (~k + 1))
                ++m_tree[k];
        }
    }
    bool isFree(size_t begin, size_t end) const { return prefix(end) == prefix(begin); }
    /// Maximal runs of bytes not yet taken, as [begin, end) pairs.
    std::vector<std::pair<size_t, size_t>> freeRuns() const {
        std::vector<std::pair<size_t, size_t>> runs;
        for (size_t i = 0; i < m_taken.size();) {
            if (m_taken[i]) {
                ++i;
                continue;
            }
            const size_t begin = i;
            while (i < m_taken.size() && !m_taken[i])
                ++i;
            runs.emplace_back(begin, i);
        }
        return runs;
    }

private:
    size_t prefix(size_t n) const {
        size_t sum = 0;
        for (size_t k = n; k > 0; k -= k & (~k + 1))
            sum += m_tree[k];
        return sum;
    }
    std::vector<size_t> m_tree;
    std::vector<char> m_taken;
};

// One row of the term table. `own*` is where the term stands in the user's
// text; a term whose letters were separated by parentheses has no such place.
struct TTermRow {
    std::string name;
    size_t ownBegin = 0;
    size_t ownEnd = 0;
    bool hasOwnPlace = false;
};

struct TExtraction {
    std::vector<TTermRow> terms;       // in the order of the expression
    std::vector<size_t> operatorBytes; // positions in the expression
};

// Term extraction: parentheses dropped, operators (and the user's commas)
// split, pieces trimmed. Positions are tracked back into the expression so
// that each term is later replaced at its own place.
TExtraction ExtractTerms(std::string_view expression) {
    std::string work;
    std::vector<size_t> origin;
    work.reserve(expression.size());
    origin.reserve(expression.size());
    for (size_t i = 0; i < expression.size(); ++i) {
        if (!IsParen(expression[i])) {
            work += expression[i];
            origin.push_back(i);
        }
    }

    // Each operator is replaced over the whole text before the next one, so a
    // later operator cannot reuse a blank of an earlier one.
    std::vector<char> isOperator(work.size(), 0);
    std::vector<size_t> operatorLength(work.size(), 0); // at the first byte of each operator
    for (std::string_view op : kOperators) {
        size_t from = 0;
        for (size_t at; (at = work.find(op, from)) != std::string::npos;) {
            const auto begin = isOperator.begin() + at, end = begin + op.size();
            if (std::find(begin, end, 1) != end) {
                from = at + 1;
                continue;
            }
            std::fill(begin, end, 1);
            operatorLength[at] = op.size();
            from = at + op.size();
        }
    }

    TExtraction result;
    if (work.empty()) return result;
    auto addPiece = [&](size_t begin, size_t end) {
        while (begin < end && IsBlank(work[begin]))
            ++begin;
        while (end > begin && IsBlank(work[end - 1]))
            --end;
        TTermRow row;
        row.name = work.substr(begin, end - begin);
        if (end > begin && origin[end - 1] - origin[begin] == end - 1 - begin) {
            row.ownBegin = origin[begin];
            row.ownEnd = origin[end - 1] + 1;
            row.hasOwnPlace = true;
        }
        result.terms.push_back(std::move(row));
    };
    size_t pieceBegin = 0;
    for (size_t i = 0; i < work.size();) {
        if (operatorLength[i] > 0) {
            addPiece(pieceBegin, i);
            for (size_t k = i; k < i + operatorLength[i]; ++k)
                result.operatorBytes.push_back(origin[k]);
            i += operatorLength[i];
            pieceBegin = i;
        } else {
            if (work[i] == ',') {
                addPiece(pieceBegin, i);
                pieceBegin = i + 1;
            }
            ++i;
        }
    }
    addPiece(pieceBegin, work.size());
    return result;
}

// Operator words that the extraction did not see as operators because a
// parenthesis stands next to them ("风电 AND(光伏"): still the user's operators,
// so no other term may be matched inside them.
void TakeOperatorWords(std::string_view expression, TTakenBytes& taken) {
    auto isDelimiter = [&](size_t i) { return IsBlank(expression[i]) || IsParen(expression[i]); };
    size_t i = 0;
    while (i < expression.size()) {
        if (!(expression[i] >= 'A' && expression[i] <= 'Z')) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < expression.size() && expression[end] >= 'A' && expression[end] <= 'Z')
            ++end;
        const std::string_view word = expression.substr(i, end - i);
        const bool delimited =
            (i == 0 || isDelimiter(i - 1)) && (end == expression.size() || isDelimiter(end));
        if (delimited && (word == "AND" || word == "OR" || word == "NOT")) taken.take(i, end);
        i = end;
    }
}

struct TClaim {
    size_t begin;
    size_t end;
    size_t row; // index into the table order
};

constexpr uint64_t kHashBase = 1099511628211ULL;

// Every place outside taken bytes where a term of the table occurs, longest terms
// first and, among terms of one length, in table order, each left to right.
// Only the bytes left free by own places and operators are scanned, one
// rolling-hash pass per distinct length, so thousands of terms stay cheap.
void ClaimOccurrences(std::string_view text, const std::vector<const TTermRow*>& table, TTakenBytes& taken,
                      std::vector<TClaim>& claims) {
    const std::vector<std::pair<size_t, size_t>> runs = taken.freeRuns();
    size_t first = 0;
    while (first < table.size()) {
        const size_t length = table[first]->name.size();
        size_t last = first;
        while (last < table.size() && table[last]->name.size() == length)
            ++last;
        if (length == 0) {
            first = last;
            continue;
        }
        auto hashOf = [](std::string_view s) {
            uint64_t h = 0;
            for (unsigned char c : s)
                h = h * kHashBase + c;
            return h;
        };
        std::unordered_map<uint64_t, std::vector<size_t>> byHash;
        for (size_t r = first; r < last; ++r) {
            auto& rows = byHash[hashOf(table[r]->name)];
            const bool duplicate = std::any_of(rows.begin(), rows.end(),
                                               [&](size_t o) { return table[o]->name == table[r]->name; });
            if (!duplicate) // a repeated term's later row replaces nothing
                rows.push_back(r);
        }
        uint64_t power = 1;
        for (size_t k = 0; k + 1 < length; ++k)
            power *= kHashBase;
        std::vector<std::pair<size_t, size_t>> found; // (row, position)
        for (auto [runBegin, runEnd] : runs) {
            if (runEnd - runBegin < length) continue;
            uint64_t h = hashOf(text.substr(runBegin, length));
            for (size_t pos = runBegin;; ++pos) {
                if (auto it = byHash.find(h); it != byHash.end()) {
                    for (size_t r : it->second) {
                        if (std::memcmp(text.data() + pos, table[r]->name.data(), length) == 0)
                            found.emplace_back(r, pos);
                    }
                }
                if (pos + length >= runEnd) break;
                h = (h - static_cast<unsigned char>(text[pos]) * power) * kHashBase +
                    static_cast<unsigned char>(text[pos + length]);
            }
        }
        std::sort(found.begin(), found.end());
        for (auto [r, pos] : found) {
            // A match never begins inside a multi-byte character.
            if ((static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) continue;
            if (!taken.isFree(pos, pos + length)) continue;
            taken.take(pos, pos + length);
            claims.push_back({pos, pos + length, r});
        }
        first = last;
    }
}

std::string DropLineBreaksAndTabs(const std::string& text) {
    std::string noBreaks;
    noBreaks.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        noBreaks += text[i];
    }
    std::erase(noBreaks, '\t');
    return noBreaks;
}

} // namespace

std::string TPingString::BuildTermClause(std::string_view term, std::string_view fields,
                                         std::string_view suffix, int quoteMode) const {
    return ClauseFor(term, SplitFieldNames(fields), suffix, quoteMode);
}

std::string TPingString::BuildPingString(std::string_view expression, std::string_view fields,
                                         std::string_view suffix, int quoteMode) const {
    TExtraction extraction = ExtractTerms(expression);

    // The term table read through its descending length index; equal lengths keep the order of the
    // expression.
    std::vector<const TTermRow*> table;
    table.reserve(extraction.terms.size());
    for (const TTermRow& row : extraction.terms)
        table.push_back(&row);
    std::stable_sort(table.begin(), table.end(),
                     [](const TTermRow* a, const TTermRow* b) { return a->name.size() > b->name.size(); });

    TTakenBytes taken(expression.size());
    std::vector<TClaim> claims;
    // Own places first: they never overlap one another, and a longer term can
    // never occur inside a shorter term's own place, so the longest-first order
    // of all other matches is kept.
    for (size_t r = 0; r < table.size(); ++r) {
        if (table[r]->hasOwnPlace) {
            taken.take(table[r]->ownBegin, table[r]->ownEnd);
            claims.push_back({table[r]->ownBegin, table[r]->ownEnd, r});
        }
    }
    for (size_t pos : extraction.operatorBytes)
        taken.take(pos, pos + 1);
    TakeOperatorWords(expression, taken);
    ClaimOccurrences(expression, table, taken, claims);

    std::sort(claims.begin(), claims.end(),
              [](const TClaim& a, const TClaim& b) { return a.begin < b.begin; });
    const std::vector<std::string> names = SplitFieldNames(fields);
    std::unordered_map<std::string_view, std::string> clauses;
    std::string result;
    result.reserve(expression.size() * 2);
    size_t copied = 0;
    for (const TClaim& claim : claims) {
        result.append(expression.substr(copied, claim.begin - copied));
        const std::string_view term = table[claim.row]->name;
        auto it = clauses.find(term);
        if (it == clauses.end()) it = clauses.emplace(term, ClauseFor(term, names, suffix, quoteMode)).first;
        result += it->second;
        copied = claim.end;
    }
    result.append(expression.substr(copied));
    return DropLineBreaksAndTabs(result);
}

} // namespace norix
