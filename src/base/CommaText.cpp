/*
 * Splits comma text into items and joins items back into comma text. SplitCommaText makes one
 * left-to-right pass with a single cursor. It skips blanks, reads one item (quoted or bare), then
 * skips blanks and at most one comma before the next item. JoinCommaText quotes any item holding a
 * blank, a control character, a comma or a quote, since the splitter would otherwise cut or
 * misread it.
 */
#include "base/CommaText.h"

namespace norix {

namespace {

// Byte values 1 through 32 are blanks: the space and every control character below it. Zero is
// left out because a NUL has already ended the text. Bytes of 127 and up, including UTF-8 lead and
// continuation bytes, are ordinary item characters.
bool IsBlank(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

} // namespace

std::vector<std::string> SplitCommaText(std::string_view text) {
    // A NUL ends the text, as it does for the files this format comes from.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    std::vector<std::string> items;
    size_t p = 0;
    const size_t n = text.size();
    // Moves the shared cursor p past blanks. Because of this, leading and trailing blanks produce
    // no item, and a text of only blanks gives an empty list.
    auto skipBlanks = [&] {
        while (p < n && IsBlank(text[p]))
            ++p;
    };
    skipBlanks();
    while (p < n) {
        std::string item;
        if (text[p] == '"') {
            ++p;
            while (p < n) {
                if (text[p] == '"') {
                    if (p + 1 < n && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                // Copies the whole run up to the next quote in one append, which keeps the scan
                // linear. With no closing quote the item runs to the end of the text.
                const size_t next = text.find('"', p);
                const size_t end = next == std::string_view::npos ? n : next;
                item.append(text.substr(p, end - p));
                p = end;
            }
        } else {
            const size_t start = p;
            // A bare item ends at a blank or a comma. A quote inside it is kept as an ordinary
            // character.
            while (p < n && !IsBlank(text[p]) && text[p] != ',')
                ++p;
            item.assign(text.substr(start, p - start));
        }
        items.push_back(std::move(item));
        skipBlanks();
        // Only one comma is consumed per item, so "a,,b" gives "a", "" and "b": the second comma
        // is met at the top of the loop as a bare item of zero length.
        if (p < n && text[p] == ',') {
            // A comma that is the last byte would end the loop with nothing after it, so the empty
            // item is added here: "a," gives "a" and "". The check looks at p + 1 before blanks
            // are skipped, so "a, " gives only "a".
            if (p + 1 == n) items.emplace_back();
            ++p;
            skipBlanks();
        }
    }
    return items;
}

std::string JoinCommaText(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        const std::string& item = items[i];
        // A lone empty item written bare would be empty text, which splits into no item at all.
        bool quote = item.empty() && items.size() == 1;
        for (char c : item) {
            if (static_cast<unsigned char>(c) <= 32 || c == ',' || c == '"') {
                quote = true;
                break;
            }
        }
        if (!quote) {
            out += item;
            continue;
        }
        out += '"';
        for (char c : item) {
            // A quote is written twice, which the splitter reads back as one.
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

} // namespace norix
