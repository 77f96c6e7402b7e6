/*
 * Checks TCredentialCipher at three levels: the bare DES block functions, the key derivation from
 * key text, and Encrypt and Decrypt of whole texts written as hex. The block functions are held to
 * published vectors and to the openssl command line on random data. The text-level cases fix how
 * the cipher pads, splits and encodes text, and what Decrypt returns on hex it cannot read.
 * BlockFromHex and Hex turn 16 hex digits into an 8-byte TBlock and back, so every comparison and
 * failure message reads as uppercase hex.
 */
#include "base/CredentialCipher.h"
#include "base/Text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace norix {
namespace {

using TBlock = TCredentialCipher::TBlock;

// Callers pass exactly 16 hex digits, read two per byte in order; a pair that is not hex makes
// std::stoul throw.
TBlock BlockFromHex(const std::string& hex) {
    TBlock block{};
    for (size_t i = 0; i < 8; ++i)
        block[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    return block;
}

// Each byte becomes two uppercase digits, matching the vector tables and Encrypt's output; buf
// holds the two digits plus snprintf's terminating NUL.
std::string Hex(const TBlock& block) {
    std::string s;
    char buf[3];
    for (uint8_t b : block) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        s += buf;
    }
    return s;
}

struct TKnownAnswer {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Published DES test vectors (FIPS 81 / NBS SP 500-20 tables and the classic worked example).
const TKnownAnswer kKnownAnswers[] = {
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
    {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {"0101010101010101", "95F8A5E5DD31D900", "8000000000000000"},
    {"0101010101010101", "0000000000000000", "8CA64DE9C1B123A7"},
    {"0000000000000000", "0000000000000000", "8CA64DE9C1B123A7"}, // parity bits play no part
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "7359B2163E4EDC58"},
};

class DesKnownAnswerTest : public testing::TestWithParam<TKnownAnswer> {};

// Both directions are checked against the same published pair, so decryption is tested on its own
// and not only as the inverse of this encryption.
TEST_P(DesKnownAnswerTest, EnciphersAndDeciphersTheBlock) {
    const TKnownAnswer& v = GetParam();
    const TBlock key = BlockFromHex(v.key);
    EXPECT_EQ(Hex(TCredentialCipher::DesEncryptBlock(key, BlockFromHex(v.plain))), v.cipher);
    EXPECT_EQ(Hex(TCredentialCipher::DesDecryptBlock(key, BlockFromHex(v.cipher))), v.plain);
}

INSTANTIATE_TEST_SUITE_P(Published, DesKnownAnswerTest, testing::ValuesIn(kKnownAnswers));

// OpenSSL's DES as an independent peer: random keys and blocks must agree.
TEST(DesBlock, AgreesWithOpenSsl) {
    // std::system gives nonzero when the shell cannot run openssl, so such machines skip the test
    // instead of failing it.
    if (std::system("openssl version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openssl command line not available";
    // The process id in the folder name keeps test processes that run at once from sharing the in
    // and out files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("norix-des-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // A fixed seed gives the same keys and blocks on every run, so a failure repeats; each of the
    // 8 rounds takes a fresh key and 64 blocks (512 bytes).
    std::mt19937 random(20240611);
    for (int round = 0; round < 8; ++round) {
        TBlock key{};
        for (uint8_t& b : key)
            b = static_cast<uint8_t>(random());
        std::string plain(64 * 8, '\0');
        for (char& c : plain)
            c = static_cast<char>(random());
        std::ofstream(dir / "in", std::ios::binary) << plain;
        // ECB with -nopad enciphers each 8-byte block alone and adds no padding block, so block i
        // of the output lines up with block i of plain; -K takes the key as hex.
        const std::string command = "openssl enc -provider legacy -provider default -des-ecb -nopad -K " +
                                    Hex(key) + " -in '" + (dir / "in").string() + "' -out '" +
                                    (dir / "out").string() + "' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(dir / "out", std::ios::binary);
        const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A shorter file would mean openssl padded or stopped early, and the block loop would read
        // past expected.
        ASSERT_EQ(expected.size(), plain.size());
        for (size_t offset = 0; offset < plain.size(); offset += 8) {
            TBlock block{}, peer{};
            for (size_t k = 0; k < 8; ++k) {
                block[k] = static_cast<uint8_t>(plain[offset + k]);
                peer[k] = static_cast<uint8_t>(expected[offset + k]);
            }
            ASSERT_EQ(Hex(TCredentialCipher::DesEncryptBlock(key, block)), Hex(peer))
                << "key " << Hex(key) << " block " << Hex(block);
            ASSERT_EQ(Hex(TCredentialCipher::DesDecryptBlock(key, peer)), Hex(block));
        }
    }
    std::filesystem::remove_all(dir);
}

// The vectors show the rule: text byte i is added to key byte (i + 1) mod 8, wrapping at 256, and
// key bytes no text reaches stay zero. "KOPLU" fills bytes 1 to 5; in "ABCDEFGHI", 'H' lands on
// byte 0 (0x48) and 'I' is added to 'A' on byte 1, 0x41 + 0x49 = 0x8A.
TEST(CredentialCipherKey, AddsKeyTextBytesFromTheSecondKeyByteOn) {
    EXPECT_EQ(Hex(TCredentialCipher::DeriveKey("KOPLU")), "004B4F504C550000");
    EXPECT_EQ(Hex(TCredentialCipher::DeriveKey("")), "0000000000000000");
    EXPECT_EQ(Hex(TCredentialCipher::DeriveKey("ABCDEFGHI")), "488A424344454647");
    // 17 bytes: key byte 1 takes three of them and wraps around 256.
    EXPECT_EQ(Hex(TCredentialCipher::DeriveKey(std::string(17, 'z'))), "F46EF4F4F4F4F4F4");
}

struct TCipherCase {
    const char* name;
    std::string plain;
    std::string cipher;
};

// Lets gtest print the case name instead of a byte dump when a parameterized case fails.
void PrintTo(const TCipherCase& c, std::ostream* os) {
    *os << c.name;
}

// Cipher texts under "KOPLU" (key 004B4F504C550000) as the OpenSSL command line gives them.
const TCipherCase kCipherCases[] = {
    {"Empty", "", "9894B115591224C1"},
    {"Short", "abc", "9641BBA228D1802F"},
    {"EightBytes", "12345678", "F74F239DA930872C"},
    {"NineBytes", "123456789", "F74F239DA930872CD80C6095AA46D3E6"},
    {"ChineseAsGb18030", "中文", "AC012E6A1427FDB8"},
};

// The cases show that Encrypt pads with zero bytes to the next 8-byte boundary with no extra block
// for a full one ("12345678" is one block, "123456789" two), that empty text still yields one
// block, that blocks are enciphered apart (the nine-byte case starts with the eight-byte cipher),
// and that Chinese is enciphered as its GB18030 bytes.
class CredentialCipherTest : public testing::TestWithParam<TCipherCase> {};

TEST_P(CredentialCipherTest, EnciphersAndDeciphers) {
    const TCipherCase& c = GetParam();
    EXPECT_EQ(TCredentialCipher::Encrypt(c.plain, TCredentialCipher::kKeyText), c.cipher);
    EXPECT_EQ(TCredentialCipher::Decrypt(c.cipher, TCredentialCipher::kKeyText), c.plain);
}

// Names each instance after the case, so a failure reads as Koplu/Short and not as an index.
INSTANTIATE_TEST_SUITE_P(Koplu, CredentialCipherTest, testing::ValuesIn(kCipherCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CredentialCipher, ReadsLowerCaseHex) {
    // Decrypt takes lowercase hex even though Encrypt writes uppercase.
    EXPECT_EQ(TCredentialCipher::Decrypt("f792a73daed676c2037b9c08284fc517", "KOPLU"), "123456789");
}

TEST(CredentialCipher, RoundTripsTextOfManyBlocks) {
    const std::string plain = "用户 user@example.org 密码 p@ss~word";
    const std::string cipher = TCredentialCipher::Encrypt(plain, "KOPLU");
    // Each 8-byte block is written as 16 hex digits, so the length is a whole number of blocks.
    EXPECT_EQ(cipher.size() % 16, 0u);
    EXPECT_EQ(TCredentialCipher::Decrypt(cipher, "KOPLU"), plain);
    // A wrong key still deciphers without error, only to different bytes.
    EXPECT_NE(TCredentialCipher::Decrypt(cipher, "OTHER"), plain);
}

TEST(CredentialCipher, UnreadableCipherTextGivesEmptyText) {
    // Any non-hex character, a blank between blocks or an 0x prefix included, makes the whole text
    // unreadable, and Decrypt then gives empty text, never partial plain text.
    for (const char* cipher : {"", "F74F239DA930872G", "F74F239DA930872C D80C6095AA46D3E6", "Z", "0x12"})
        EXPECT_EQ(TCredentialCipher::Decrypt(cipher, "KOPLU"), "") << cipher;
}

TEST(CredentialCipher, OddLengthReadsLastDigitAsOneByte) {
    // "ABC" is the bytes AB 0C, not AB C0; the plain blocks are OpenSSL's
    // deciphering of AB0C000000000000 and ABC0000000000000 under "KOPLU".
    EXPECT_EQ(TCredentialCipher::Decrypt("ABC", "KOPLU"),
              Gb18030ToUtf8(std::string("\x2f\x59\xf6\xdd\x3f\x34\x6c\x17", 8)));
    // With an even count the same digits read as AB C0; the deciphered block has a zero byte after
    // its first five, so the plain text stops there.
    EXPECT_EQ(TCredentialCipher::Decrypt("ABC0", "KOPLU"),
              Gb18030ToUtf8(std::string("\x02\xb5\xbd\x2f\xcb", 5)));
}

// Decrypt cuts the plain text at its first zero byte, the same rule that drops the zero padding,
// so anything after an embedded NUL is lost.
TEST(CredentialCipher, PlainTextEndsAtZeroByte) {
    const std::string withZero("ab\0c", 4);
    EXPECT_EQ(TCredentialCipher::Decrypt(TCredentialCipher::Encrypt(withZero, "KOPLU"), "KOPLU"), "ab");
}

} // namespace
} // namespace norix
