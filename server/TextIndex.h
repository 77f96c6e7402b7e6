#pragma once
// The records' title, keyword and abstract tokens held in memory, so that a phrase clause costs
// a pass over the records that hold all of its tokens instead of one full-text row per hit.
// Each column of each record is kept as its token sequence, every token written as a short
// self-synchronizing byte code (the UTF-8 scheme over the token's number): a phrase occurs in a
// column exactly when its code bytes occur in the column's bytes. Each token also keeps the
// records that hold it anywhere, as a sorted list or, once common, a bitset.

#include "Bitset.h"

#include "TextUtil.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace norix::server {

class TTextIndex {
public:
    /// Column masks, in the order of add()'s texts.
    static constexpr unsigned kTitle = 1, kKeyword = 2, kAbstract = 4;

    /// Room for record ids 0..docCount-1.
    explicit TTextIndex(uint32_t docCount);

    /// A copy of the finished index `base` with room for record ids 0..docCount-1: records from
    /// base's count on are then added with add(), and finish() ends the loading again.
    TTextIndex(const TTextIndex& base, uint32_t docCount);

    /// Adds one record's texts; ids must ascend. Returns false (and the index is then unusable)
    /// once the index outgrows its byte and token numbering.
    bool add(uint32_t id, std::string_view title, std::string_view keywords, std::string_view abstract);
    /// Gives records that have no abstract yet the abstract of `texts` (ascending ids, all below
    /// the ids add() still takes): stored records that an import filled in. Returns as add().
    bool fillAbstracts(const std::vector<std::pair<uint32_t, std::string>>& texts);
    /// Ends the loading: frees the slack of the growing arrays.
    void finish();

    /// Sets in `out` the records whose columns in `columns` hold the phrase (tokenized as the
    /// full-text index does), and returns how many records matched. With `prefix` the phrase's
    /// last token stands for every token that begins with it, as a full-text prefix query.
    /// Records already set in `out` count as matched without being read (the same phrase in
    /// another column group).
    uint32_t match(std::string_view phrase, unsigned columns, TBitset& out, bool prefix = false) const;

private:
    struct TPosting {
        std::vector<uint32_t> docs;   ///< while the token is rare
        std::unique_ptr<TBitset> all; ///< once common
        uint32_t count = 0;           ///< records that hold the token
        uint32_t lastDoc = UINT32_MAX;
        bool contains(uint32_t doc) const;
    };

    bool appendColumn(std::string_view text, uint32_t id, std::vector<char>& bytes);
    /// Notes that record `id` holds the token of `p`; ids may come out of order.
    void post(TPosting& p, uint32_t id);
    uint32_t number(std::string_view token);
    void closeSegmentsBefore(uint32_t doc);
    /// A phrase's tokens as they are gathered: codes, postings, and the rarest token's last byte.
    struct TPhrase {
        std::vector<char> code;
        std::vector<const TPosting*> postings;
        size_t anchor = 0;
        uint32_t rarest = 0;
        void add(uint32_t number, const TPosting& posting);
    };
    bool holds(uint32_t doc, unsigned columns, const TPhrase& phrase) const;
    /// Whether a column holds `lead` directly followed by a token of `last`.
    bool holdsBefore(uint32_t doc, unsigned columns, std::string_view lead, const TBitset& last) const;
    uint32_t matchLeadingTokens(TPhrase phrase, unsigned columns, TBitset& out) const;
    uint32_t matchPrefix(const std::vector<std::string>& tokens, unsigned columns, TBitset& out) const;
    std::string_view segment(uint32_t doc, unsigned column) const;

    uint32_t m_docCount;
    uint32_t m_denseFrom;   ///< a token held by more records than this gets a bitset
    uint32_t m_nextDoc = 0; ///< records below this have their segments' starts set
    /// Each column's codes of all records in a row, so that a search over one column of many
    /// records reads memory in order.
    struct TColumn {
        std::vector<char> bytes;
        std::vector<uint32_t> starts; ///< per record, into bytes; one more at the end
    };
    std::vector<TColumn> m_columns;
    std::unordered_map<std::string, uint32_t, TStringViewHash, std::equal_to<>> m_tokens;
    std::vector<TPosting> m_postings; ///< per token number
    /// Every token with its number, in byte order (for prefixes); set by finish().
    std::vector<std::pair<std::string_view, uint32_t>> m_sorted;
    /// While loading: the number of each 3-byte (one BMP character) token, by code point.
    std::vector<uint32_t> m_characters;
    bool m_usable = true;
};

} // namespace norix::server
