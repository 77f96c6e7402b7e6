#pragma once
// A fixed-size set of record ids; the unit in which query results are combined.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace norix::server {

class TBitset {
public:
    TBitset() = default;
    /// Room for ids 0..size-1, all clear.
    explicit TBitset(uint32_t size) : m_size(size), m_words((size + 63) / 64, 0) {}

    uint32_t size() const { return m_size; }
    /// Makes room for ids up to `size`-1 (not below the current size); the new ids are clear.
    void grow(uint32_t size) {
        m_size = size;
        m_words.resize((size + 63) / 64, 0);
    }
    void set(uint32_t id) { m_words[id >> 6] |= uint64_t(1) << (id & 63); }
    bool test(uint32_t id) const { return id < m_size && (m_words[id >> 6] >> (id & 63)) & 1; }
    /// Sets ids first..size-1.
    void setFrom(uint32_t first) {
        for (uint32_t id = first; id < m_size && (id & 63); ++id)
            set(id);
        for (uint32_t w = (first + 63) / 64; w < m_words.size(); ++w)
            m_words[w] = ~uint64_t(0);
        trimTail();
    }
    void andWith(const TBitset& o) {
        for (size_t i = 0; i < m_words.size(); ++i)
            m_words[i] &= o.m_words[i];
    }
    void orWith(const TBitset& o) {
        for (size_t i = 0; i < m_words.size(); ++i)
            m_words[i] |= o.m_words[i];
    }
    void andNot(const TBitset& o) {
        for (size_t i = 0; i < m_words.size(); ++i)
            m_words[i] &= ~o.m_words[i];
    }
    /// Adds the ids set in both `a` and `b`; all three have the same size.
    void orWithBoth(const TBitset& a, const TBitset& b) {
        for (size_t i = 0; i < m_words.size(); ++i)
            m_words[i] |= a.m_words[i] & b.m_words[i];
    }
    /// Sets the ids of word `w` (ids w*64..w*64+63) whose bits are set in `bits`.
    void orWord(size_t w, uint64_t bits) { m_words[w] |= bits; }
    uint32_t count() const {
        uint32_t n = 0;
        for (uint64_t w : m_words)
            n += static_cast<uint32_t>(std::popcount(w));
        return n;
    }
    /// How many ids are set in both; `o` has the same size.
    uint32_t countAnd(const TBitset& o) const {
        uint32_t n = 0;
        for (size_t i = 0; i < m_words.size(); ++i)
            n += static_cast<uint32_t>(std::popcount(m_words[i] & o.m_words[i]));
        return n;
    }
    /// Calls f(id) for every set id in ascending order.
    template <class F> void forEach(F&& f) const {
        for (size_t i = 0; i < m_words.size(); ++i) {
            uint64_t w = m_words[i];
            while (w) {
                f(static_cast<uint32_t>(i * 64 + std::countr_zero(w)));
                w &= w - 1;
            }
        }
    }

private:
    void trimTail() {
        if (m_size & 63) m_words.back() &= (uint64_t(1) << (m_size & 63)) - 1;
    }

    uint32_t m_size = 0;
    std::vector<uint64_t> m_words;
};

} // namespace norix::server
