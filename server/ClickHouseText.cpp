/*
 * Escapes bytes for ClickHouse SQL string literals and TabSeparated fields with one shared table,
 * and parses TabSeparated text back into rows of unescaped fields. EscapeLetter and UnescapeLetter
 * are inverses over backslash, quote, tab, newline, carriage return, NUL, backspace and form feed.
 * Every other byte passes through unchanged, so a quote or newline can never end a literal or a
 * field.
 */
#include "ClickHouseText.h"

namespace norix::server {

namespace {

/// The escape letter of a byte that the two formats write as backslash + letter, else 0.
char EscapeLetter(char c) {
    switch (c) {
    case '\\':
        return '\\';
    case '\'':
        return '\'';
    case '\t':
        return 't';
    case '\n':
        return 'n';
    case '\r':
        return 'r';
    case '\0':
        return '0';
    case '\b':
        return 'b';
    case '\f':
        return 'f';
    default:
        return 0;
    }
}

// Inverse of EscapeLetter for the letter that follows a backslash.
char UnescapeLetter(char c) {
    switch (c) {
    case 't':
        return '\t';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case '0':
        return '\0';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    default:
        return c; // \\ \' and any other escaped character stand for themselves
    }
}

void AppendEscaped(std::string& out, std::string_view value) {
    for (const char c : value) {
        if (const char letter = EscapeLetter(c)) {
            out += '\\';
            out += letter;
        } else {
            out += c;
        }
    }
}

} // namespace

std::string SqlString(std::string_view value) {
    std::string out = "'";
    // A lower bound only: each escaped byte grows the text by one more.
    out.reserve(value.size() + 2);
    AppendEscaped(out, value);
    return out + "'";
}

void AppendTsvField(std::string& out, std::string_view value) {
    AppendEscaped(out, value);
}

std::vector<std::vector<std::string>> ParseTsv(std::string_view text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash that is the last byte fails the bound check and is kept as a plain
        // backslash.
        if (c == '\\' && i + 1 < text.size()) {
            // An escaped tab or newline lands inside the field, so it never splits fields or rows:
            // "a\tb" becomes one field holding a tab.
            field += UnescapeLetter(text[++i]);
        } else if (c == '\t') {
            row.push_back(std::move(field));
            field.clear();
        } else if (c == '\n') {
            row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
        } else {
            field += c;
        }
    }
    // A last line without a newline still makes a row, and text ending in a newline adds no empty
    // row. Empty text gives no rows.
    if (!field.empty() || !row.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace norix::server
