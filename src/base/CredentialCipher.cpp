/*
 * Implements DES block encryption from its standard tables and uses it to turn UTF-8 text into
 * upper-case hexadecimal and back. Encrypt converts the text to GB18030 and cuts it into 8-byte
 * blocks, zero-filling the last one. It enciphers each block on its own under a key that DeriveKey
 * sums from the key text. Decrypt parses the hexadecimal, deciphers each block and cuts the result
 * at its first zero byte. Seal and Unseal wrap these with the kMark prefix, so stored values with
 * and without it can be told apart. No state is kept, and the subkeys are recomputed for every
 * block.
 */
#include "base/CredentialCipher.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/Text.h"

namespace norix {

namespace {

using TBlock = TCredentialCipher::TBlock;

// Bit positions count from 1 at the most significant bit, as FIPS 46-3 writes them.
constexpr uint8_t kInitialPermutation[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                             62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                             57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                             61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

constexpr uint8_t kFinalPermutation[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                           38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                           36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                           34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

constexpr uint8_t kExpansion[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                                    12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                                    22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

constexpr uint8_t kRoundPermutation[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                           2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

constexpr uint8_t kPermutedChoice1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                          10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                          63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                          14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr uint8_t kPermutedChoice2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                          26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                          51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr uint8_t kSBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11},
};

// Builds the output one bit per table entry, most significant bit first. Entry p selects bit p of
// an inputBits-wide input, counting from 1 at the top, hence the shift by inputBits - p. With
// inputBits 64, entry 1 reads the input's top bit. The result is as many bits wide as the table is
// long.
template <size_t N> uint64_t Permute(uint64_t input, int inputBits, const uint8_t (&table)[N]) {
    uint64_t output = 0;
    for (uint8_t position : table)
        output = (output << 1) | ((input >> (inputBits - position)) & 1);
    return output;
}

// Reads the block big-endian: block[0] becomes the top 8 bits, so DES bit 1 is the top bit of the
// first byte.
uint64_t ToWord(const TBlock& block) {
    uint64_t word = 0;
    for (uint8_t byte : block)
        word = (word << 8) | byte;
    return word;
}

// The inverse of ToWord: the lowest byte goes to block[7], so ToBlock(ToWord(b)) equals b.
TBlock ToBlock(uint64_t word) {
    TBlock block{};
    for (int i = 7; i >= 0; --i, word >>= 8)
        block[i] = static_cast<uint8_t>(word);
    return block;
}

// Derives the sixteen 48-bit round keys. The first choice reads 56 of the 64 key bits, so the
// other eight have no effect. It splits them into two 28-bit halves, and each round rotates both
// halves further left by that round's shift count. The rotations build on each other, so round r
// works from the sum of the first r + 1 shifts.
std::array<uint64_t, 16> SubKeys(const TBlock& key) {
    const uint64_t chosen = Permute(ToWord(key), 64, kPermutedChoice1);
    constexpr uint32_t kHalfMask = (1u << 28) - 1;
    uint32_t c = static_cast<uint32_t>(chosen >> 28) & kHalfMask;
    uint32_t d = static_cast<uint32_t>(chosen) & kHalfMask;
    std::array<uint64_t, 16> keys{};
    for (int round = 0; round < 16; ++round) {
        const int s = kShifts[round];
        // A 28-bit rotation: bits pushed past bit 27 come back at the bottom through the right
        // shift, and the mask clears what the left shift carried beyond bit 27.
        c = ((c << s) | (c >> (28 - s))) & kHalfMask;
        d = ((d << s) | (d >> (28 - s))) & kHalfMask;
        keys[round] = Permute((static_cast<uint64_t>(c) << 28) | d, 56, kPermutedChoice2);
    }
    return keys;
}

// The round function. It expands the 32-bit half to 48 bits and mixes in the subkey. Each 6-bit
// group then passes through its own S-box, giving 4 bits, and the 32 bits gathered that way are
// permuted.
uint32_t Feistel(uint32_t right, uint64_t subKey) {
    const uint64_t mixed = Permute(right, 32, kExpansion) ^ subKey;
    uint32_t substituted = 0;
    for (int box = 0; box < 8; ++box) {
        // Group number box lies in bits 47 - 6*box down to 42 - 6*box of the 48-bit value, so box
        // 0 takes the top six bits.
        const unsigned six = static_cast<unsigned>(mixed >> (42 - 6 * box)) & 0x3F;
        // The outer two bits of the group pick the row and the inner four bits pick the column.
        // For example, six = 0b100101 gives row 0b11 = 3 and column 0b0010 = 2, which is entry
        // 3*16 + 2 = 50 of that box.
        const unsigned row = ((six & 0x20) >> 4) | (six & 1);
        const unsigned column = (six >> 1) & 0xF;
        substituted = (substituted << 4) | kSBoxes[box][row * 16 + column];
    }
    return static_cast<uint32_t>(Permute(substituted, 32, kRoundPermutation));
}

// Deciphering runs the same rounds with the subkeys taken in reverse order, so one routine serves
// both directions.
TBlock RunRounds(const TBlock& key, const TBlock& block, bool decipher) {
    const std::array<uint64_t, 16> keys = SubKeys(key);
    const uint64_t permuted = Permute(ToWord(block), 64, kInitialPermutation);
    uint32_t left = static_cast<uint32_t>(permuted >> 32);
    uint32_t right = static_cast<uint32_t>(permuted);
    for (int round = 0; round < 16; ++round) {
        // One Feistel round: the new right half is the old left half XORed with the round function
        // of the old right half.
        const uint32_t next = left ^ Feistel(right, keys[decipher ? 15 - round : round]);
        left = right;
        right = next;
    }
    // The halves are swapped once more before the final permutation.
    return ToBlock(Permute((static_cast<uint64_t>(right) << 32) | left, 64, kFinalPermutation));
}

// Accepts upper- and lower-case digits; any other character gives nullopt.
std::optional<uint8_t> HexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    return std::nullopt;
}

// Two digits per byte; a last single digit is a byte of its own.
std::optional<std::vector<uint8_t>> ParseHex(std::string_view hex) {
    std::vector<uint8_t> bytes;
    bytes.reserve(hex.size() / 2 + 1);
    // For example, "ABC" gives 0xAB and then 0x0C. Any character that is not a hexadecimal digit
    // fails the whole parse, and Decrypt then returns empty text.
    for (size_t i = 0; i < hex.size(); i += 2) {
        uint8_t value = 0;
        for (size_t k = i; k < std::min(i + 2, hex.size()); ++k) {
            const std::optional<uint8_t> digit = HexDigit(hex[k]);
            if (!digit) return std::nullopt;
            value = static_cast<uint8_t>(value * 16 + *digit);
        }
        bytes.push_back(value);
    }
    return bytes;
}

} // namespace

// Adds the GB18030 bytes into the key cyclically, starting at key byte 1, with each key byte
// wrapping modulo 256. Text byte 0 goes to key[1], byte 7 goes to key[0], and byte 8 goes to
// key[1] again. The key text must therefore be converted exactly the same way on both sides for
// their keys to match.
TBlock TCredentialCipher::DeriveKey(std::string_view keyText) {
    TBlock key{};
    const std::string bytes = Utf8ToGb18030(keyText);
    for (size_t i = 0; i < bytes.size(); ++i)
        key[(i + 1) % 8] = static_cast<uint8_t>(key[(i + 1) % 8] + static_cast<uint8_t>(bytes[i]));
    return key;
}

TBlock TCredentialCipher::DesEncryptBlock(const TBlock& key, const TBlock& block) {
    return RunRounds(key, block, false);
}

TBlock TCredentialCipher::DesDecryptBlock(const TBlock& key, const TBlock& block) {
    return RunRounds(key, block, true);
}

// The do-while always enciphers at least one block, so an empty plain text yields one zero block,
// which is 16 digits. A 9-byte text gives two blocks: bytes 0 to 7, then byte 8 followed by seven
// zero bytes, 32 digits in all.
std::string TCredentialCipher::Encrypt(std::string_view plain, std::string_view keyText) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const TBlock key = DeriveKey(keyText);
    const std::string bytes = Utf8ToGb18030(plain);
    std::string hex;
    size_t offset = 0;
    do {
        TBlock block{};
        // The block starts zeroed, so a short last block is zero-filled; Decrypt relies on that
        // zero to find the end of the text.
        for (size_t k = 0; k < 8 && offset + k < bytes.size(); ++k)
            block[k] = static_cast<uint8_t>(bytes[offset + k]);
        for (uint8_t byte : DesEncryptBlock(key, block)) {
            hex += kDigits[byte >> 4];
            hex += kDigits[byte & 0xF];
        }
        offset += 8;
    } while (offset < bytes.size());
    return hex;
}

// A byte count that is not a multiple of 8, such as an odd digit count, still deciphers: the short
// last block is zero-filled before it is deciphered.
std::string TCredentialCipher::Decrypt(std::string_view cipher, std::string_view keyText) {
    const std::optional<std::vector<uint8_t>> bytes = ParseHex(cipher);
    if (!bytes || bytes->empty()) return {};
    const TBlock key = DeriveKey(keyText);
    std::string plain;
    for (size_t offset = 0; offset < bytes->size(); offset += 8) {
        TBlock block{};
        for (size_t k = 0; k < 8 && offset + k < bytes->size(); ++k)
            block[k] = (*bytes)[offset + k];
        for (uint8_t byte : DesDecryptBlock(key, block))
            plain += static_cast<char>(byte);
    }
    // The zero fill of the last block, and anything after a zero byte, is not text.
    plain.resize(plain.find('\0') == std::string::npos ? plain.size() : plain.find('\0'));
    // Deciphered bytes that do not form GB18030 characters become U+FFFD rather than an error.
    return Gb18030ToUtf8(plain);
}

std::string TCredentialCipher::Seal(std::string_view plain, std::string_view keyText) {
    // An empty value gets no mark, and Unseal gives the empty text back unchanged because it finds
    // no mark.
    if (plain.empty()) return {};
    return std::string(kMark) + Encrypt(plain, keyText);
}

std::string TCredentialCipher::Unseal(std::string_view stored, std::string_view keyText) {
    // A value without the mark is taken as plain text and returned byte for byte.
    if (!stored.starts_with(kMark)) return std::string(stored);
    return Decrypt(stored.substr(kMark.size()), keyText);
}

} // namespace norix
