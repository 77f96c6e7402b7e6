#include "TextIndex.h"

#include "Tokenizer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace norix::server {

namespace {

constexpr unsigned kColumns = 3;
/// Four code bytes carry 21 bits of token number.
constexpr uint32_t kMaxTokens = 0x200000;
constexpr uint32_t kNoNumber = UINT32_MAX;

/// The token number as 1 to 4 bytes: a lead byte that is never 10xxxxxx, then 10xxxxxx bytes,
/// so that a match of whole codes can only start and end on code boundaries.
void AppendCode(std::vector<char>& out, uint32_t n) {
    const auto put = [&](uint32_t byte) { out.push_back(static_cast<char>(byte)); };
    if (n < 0x80) {
        put(n);
    } else if (n < 0x800) {
        put(0xC0 | (n >> 6));
        put(0x80 | (n & 0x3F));
    } else if (n < 0x10000) {
        put(0xE0 | (n >> 12));
        put(0x80 | ((n >> 6) & 0x3F));
        put(0x80 | (n & 0x3F));
    } else {
        put(0xF0 | (n >> 18));
        put(0x80 | ((n >> 12) & 0x3F));
        put(0x80 | ((n >> 6) & 0x3F));
        put(0x80 | (n & 0x3F));
    }
}

/// Reads the code at the start of `bytes` into `n`; returns its length, 0 when there is none.
size_t DecodeCode(std::string_view bytes, uint32_t& n) {
    if (bytes.empty()) return 0;
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])); };
    const uint32_t first = byte(0);
    const size_t length = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
    if (bytes.size() < length) return 0;
    n = length == 1 ? first : first & (0x7F >> length);
    for (size_t i = 1; i < length; ++i)
        n = n << 6 | (byte(i) & 0x3F);
    return length;
}

} // namespace

bool TTextIndex::TPosting::contains(uint32_t doc) const {
    return all ? all->test(doc) : std::binary_search(docs.begin(), docs.end(), doc);
}

TTextIndex::TTextIndex(uint32_t docCount)
    : m_docCount(docCount), m_denseFrom(std::max<uint32_t>(docCount / 32, 64)), m_columns(kColumns) {
    for (TColumn& column : m_columns)
        column.starts.assign(static_cast<size_t>(docCount) + 1, 0);
}

TTextIndex::TTextIndex(const TTextIndex& base, uint32_t docCount)
    // The same threshold as the base: a token's form (list or bitset) then still follows from its
    // count alone, which the phrase search relies on.
    : m_docCount(std::max(docCount, base.m_docCount)), m_denseFrom(base.m_denseFrom),
      m_nextDoc(base.m_nextDoc), m_columns(kColumns), m_tokens(base.m_tokens), m_usable(base.m_usable) {
    for (unsigned c = 0; c < kColumns; ++c) {
        const TColumn& from = base.m_columns[c];
        TColumn& to = m_columns[c];
        // Room for the records still to come, so that they do not move the whole column again.
        to.bytes.reserve(from.bytes.size() + from.bytes.size() / 16);
        to.bytes.assign(from.bytes.begin(), from.bytes.end());
        to.starts.reserve(static_cast<size_t>(m_docCount) + 1);
        to.starts.assign(from.starts.begin(), from.starts.end());
        to.starts.resize(static_cast<size_t>(m_docCount) + 1, 0);
    }
    m_postings.resize(base.m_postings.size());
    // The base's tokens keep their order; finish() merges the new ones in.
    std::vector<std::string_view> names(m_postings.size());
    for (const auto& [token, n] : m_tokens)
        names[n] = token;
    m_sorted.reserve(base.m_sorted.size());
    for (const auto& entry : base.m_sorted)
        m_sorted.emplace_back(names[entry.second], entry.second);
    for (size_t i = 0; i < m_postings.size(); ++i) {
        const TPosting& from = base.m_postings[i];
        TPosting& to = m_postings[i];
        to.docs = from.docs;
        to.count = from.count;
        to.lastDoc = from.lastDoc;
        if (from.all) {
            to.all = std::make_unique<TBitset>(*from.all);
            to.all->grow(m_docCount);
        }
    }
}

bool TTextIndex::fillAbstracts(const std::vector<std::pair<uint32_t, std::string>>& texts) {
    if (texts.empty()) return m_usable;
    constexpr unsigned kAbstractColumn = 2;
    TColumn& column = m_columns[kAbstractColumn];
    const std::vector<uint32_t> oldStarts(column.starts.begin(), column.starts.begin() + m_nextDoc + 1);
    std::vector<char> bytes;
    bytes.reserve(column.bytes.size());
    // Records between two filled ones keep their bytes, moved by what was inserted before them.
    int64_t shift = 0;
    uint32_t done = 0; // records below this are placed
    const auto keep = [&](uint32_t upTo) {
        bytes.insert(bytes.end(), column.bytes.begin() + oldStarts[done],
                     column.bytes.begin() + oldStarts[upTo]);
        for (uint32_t d = done; d < upTo; ++d)
            column.starts[d] = static_cast<uint32_t>(oldStarts[d] + shift);
        done = upTo;
    };
    for (const auto& [id, text] : texts) {
        if (id < done || id >= m_nextDoc || oldStarts[id] != oldStarts[id + 1]) continue;
        keep(id + 1); // the record's own segment is empty: it starts where it ends
        if (!appendColumn(text, id, bytes)) return false;
        shift = static_cast<int64_t>(bytes.size()) - oldStarts[id + 1];
    }
    keep(m_nextDoc);
    column.starts[m_nextDoc] = static_cast<uint32_t>(bytes.size());
    column.bytes = std::move(bytes);
    return m_usable;
}

void TTextIndex::closeSegmentsBefore(uint32_t doc) {
    for (; m_nextDoc < doc; ++m_nextDoc)
        for (TColumn& column : m_columns)
            column.starts[m_nextDoc] = static_cast<uint32_t>(column.bytes.size());
}

uint32_t TTextIndex::number(std::string_view token) {
    // Most tokens are one CJK character (three UTF-8 bytes): a table by code point spares them
    // the hashing, which would otherwise dominate the loading.
    uint32_t* cached = nullptr;
    if (token.size() == 3 && static_cast<unsigned char>(token[0]) >= 0xE0) {
        const auto byte = [&](size_t i) {
            return static_cast<uint32_t>(static_cast<unsigned char>(token[i]));
        };
        if (m_characters.empty()) m_characters.assign(0x10000, kNoNumber);
        cached = &m_characters[(byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F)];
        if (*cached != kNoNumber) return *cached;
    }
    auto it = m_tokens.find(token);
    if (it == m_tokens.end()) {
        if (m_tokens.size() >= kMaxTokens) return kNoNumber;
        it = m_tokens.emplace(std::string(token), static_cast<uint32_t>(m_postings.size())).first;
        m_postings.emplace_back();
    }
    if (cached) *cached = it->second;
    return it->second;
}

bool TTextIndex::appendColumn(std::string_view text, uint32_t id, std::vector<char>& bytes) {
    Tokenize(text, [&](std::string_view token, int, int) {
        if (!m_usable) return;
        const uint32_t n = number(token);
        if (n == kNoNumber) {
            m_usable = false;
            return;
        }
        AppendCode(bytes, n);
        post(m_postings[n], id);
    });
    // Segment starts are 32-bit offsets.
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) m_usable = false;
    return m_usable;
}

void TTextIndex::post(TPosting& p, uint32_t id) {
    if (p.lastDoc == id) return;
    if (p.lastDoc != UINT32_MAX && id < p.lastDoc) { // a record filled in after later ones
        if (p.contains(id)) return;
        ++p.count;
        if (p.all)
            p.all->set(id);
        else
            p.docs.insert(std::lower_bound(p.docs.begin(), p.docs.end(), id), id);
    } else {
        p.lastDoc = id;
        ++p.count;
        if (p.all) {
            p.all->set(id);
            return;
        }
        p.docs.push_back(id);
    }
    if (!p.all && p.docs.size() > m_denseFrom) { // a bitset is now the smaller form
        p.all = std::make_unique<TBitset>(m_docCount);
        for (uint32_t d : p.docs)
            p.all->set(d);
        std::vector<uint32_t>().swap(p.docs);
    }
}

bool TTextIndex::add(uint32_t id, std::string_view title, std::string_view keywords,
                     std::string_view abstract) {
    if (!m_usable || id >= m_docCount || id < m_nextDoc) return m_usable = false;
    closeSegmentsBefore(id + 1);
    const std::string_view texts[kColumns] = {title, keywords, abstract};
    for (uint32_t c = 0; c < kColumns; ++c)
        if (!appendColumn(texts[c], id, m_columns[c].bytes)) return false;
    return true;
}

void TTextIndex::finish() {
    closeSegmentsBefore(m_docCount);
    for (TColumn& column : m_columns) {
        column.starts[m_docCount] = static_cast<uint32_t>(column.bytes.size());
        // Moving a column of hundreds of megabytes costs more than a little slack.
        if (column.bytes.capacity() - column.bytes.size() > column.bytes.size() / 8)
            column.bytes.shrink_to_fit();
    }
    std::vector<uint32_t>().swap(m_characters);
    for (TPosting& p : m_postings)
        p.docs.shrink_to_fit();
    // Tokens numbered since the last finish are the ones m_sorted lacks.
    const size_t known = m_sorted.size();
    for (const auto& entry : m_tokens)
        if (entry.second >= known) m_sorted.emplace_back(entry);
    const auto merged = m_sorted.begin() + static_cast<std::ptrdiff_t>(known);
    std::sort(merged, m_sorted.end());
    std::inplace_merge(m_sorted.begin(), merged, m_sorted.end());
}

std::string_view TTextIndex::segment(uint32_t doc, unsigned column) const {
    const TColumn& c = m_columns[column];
    return {c.bytes.data() + c.starts[doc], c.starts[doc + 1] - c.starts[doc]};
}

bool TTextIndex::holds(uint32_t doc, unsigned columns, const TPhrase& phrase) const {
    const std::string_view code(phrase.code.data(), phrase.code.size());
    const size_t anchor = phrase.anchor;
    const int anchorByte = static_cast<unsigned char>(code[anchor]);
    const size_t after = code.size() - anchor; // bytes from the anchor to the phrase's end
    for (unsigned c = 0; c < kColumns; ++c) {
        if (!(columns >> c & 1)) continue;
        const std::string_view text = segment(doc, c);
        if (text.size() < code.size()) continue;
        const char* first = text.data();
        const char* from = first + anchor;
        const char* end = first + text.size() - after + 1; // the last place the anchor can stand, plus one
        while (from < end) {
            const auto* at = static_cast<const char*>(std::memchr(from, anchorByte, end - from));
            if (!at) break;
            if (std::memcmp(at - anchor, code.data(), code.size()) == 0) return true;
            from = at + 1;
        }
    }
    return false;
}

uint32_t TTextIndex::match(std::string_view phrase, unsigned columns, TBitset& out, bool prefix) const {
    std::vector<std::string> tokens;
    Tokenize(phrase, [&](std::string_view token, int, int) { tokens.emplace_back(token); });
    if (tokens.empty()) return 0;
    if (prefix) return matchPrefix(tokens, columns, out);
    TPhrase p;
    for (const auto& token : tokens) {
        const auto it = m_tokens.find(token);
        if (it == m_tokens.end()) return 0;
        p.add(it->second, m_postings[it->second]);
    }
    return matchLeadingTokens(std::move(p), columns, out);
}

void TTextIndex::TPhrase::add(uint32_t number, const TPosting& posting) {
    AppendCode(code, number);
    // The search for the phrase stops at each copy of one of its bytes: the last byte of the
    // rarest token's code. Lead bytes repeat across thousands of codes; the rarest token's
    // closing byte stops the search far less often.
    if (postings.empty() || posting.count < rarest) {
        rarest = posting.count;
        anchor = code.size() - 1;
    }
    postings.push_back(&posting);
}

uint32_t TTextIndex::matchLeadingTokens(TPhrase phrase, unsigned columns, TBitset& out) const {
    auto& postings = phrase.postings; // sorted below; the check reads only the codes and the anchor
    // Candidates hold every token somewhere; the rarest token leads.
    std::sort(postings.begin(), postings.end(), [](const TPosting* a, const TPosting* b) {
        return a->count != b->count ? a->count < b->count : a < b;
    });
    postings.erase(std::unique(postings.begin(), postings.end()), postings.end());
    uint32_t matched = 0;
    const auto verify = [&](uint32_t doc) {
        // Found already through another column group: nothing to read.
        if (out.test(doc)) {
            ++matched;
            return;
        }
        if (!holds(doc, columns, phrase)) return;
        out.set(doc);
        ++matched;
    };
    if (!postings.front()->all) {
        for (uint32_t doc : postings.front()->docs)
            if (std::all_of(postings.begin() + 1, postings.end(),
                            [&](const TPosting* p) { return p->contains(doc); }))
                verify(doc);
        return matched;
    }
    TBitset candidates = *postings.front()->all; // every posting is a bitset here
    for (size_t i = 1; i < postings.size(); ++i)
        candidates.andWith(*postings[i]->all);
    candidates.forEach(verify);
    return matched;
}

uint32_t TTextIndex::matchPrefix(const std::vector<std::string>& tokens, unsigned columns,
                                 TBitset& out) const {
    const std::string& stem = tokens.back();
    std::vector<uint32_t> last;
    for (auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), std::string_view(stem),
                                    [](const auto&entry, std::string_view key) { return entry.first < key; });
         it != m_sorted.end() && it->first.substr(0, stem.size()) == stem; ++it)
        last.push_back(it->second);
    if (last.empty()) return 0;
    TPhrase phrase;
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        const auto it = m_tokens.find(tokens[i]);
        if (it == m_tokens.end()) return 0;
        phrase.add(it->second, m_postings[it->second]);
    }
    if (last.size() == 1) { // a Chinese character, or a word that no other word extends
        phrase.add(last.front(), m_postings[last.front()]);
        return matchLeadingTokens(std::move(phrase), columns, out);
    }
    const std::vector<const TPosting*>& postings = phrase.postings;
    const std::vector<char>& code = phrase.code;
    // Candidates hold one of the last token's forms and every leading token.
    TBitset lastTokens(static_cast<uint32_t>(m_postings.size())), candidates(m_docCount);
    for (uint32_t n : last) {
        lastTokens.set(n);
        const TPosting& p = m_postings[n];
        if (p.all)
            candidates.orWith(*p.all);
        else
            for (uint32_t doc : p.docs)
                candidates.set(doc);
    }
    const std::string_view lead(code.data(), code.size());
    uint32_t matched = 0;
    candidates.forEach([&](uint32_t doc) {
        if (out.test(doc)) { // found already through another column group
            ++matched;
            return;
        }
        if (!std::all_of(postings.begin(), postings.end(),
                         [&](const TPosting* p) { return p->contains(doc); }) ||
            !holdsBefore(doc, columns, lead, lastTokens))
            return;
        out.set(doc);
        ++matched;
    });
    return matched;
}

bool TTextIndex::holdsBefore(uint32_t doc, unsigned columns, std::string_view lead,
                             const TBitset& last) const {
    for (unsigned c = 0; c < kColumns; ++c) {
        if (!(columns >> c & 1)) continue;
        const std::string_view s = segment(doc, c);
        uint32_t n = 0;
        if (lead.empty()) {
            for (size_t at = 0, length = 0; (length = DecodeCode(s.substr(at), n)) != 0; at += length)
                if (last.test(n)) return true;
            continue;
        }
        // Codes start on lead bytes only, so every find lands on a code boundary.
        for (size_t at = s.find(lead); at != std::string_view::npos; at = s.find(lead, at + 1))
            if (DecodeCode(s.substr(at + lead.size()), n) != 0 && last.test(n)) return true;
    }
    return false;
}

} // namespace norix::server
