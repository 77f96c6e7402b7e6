// The text helpers that the client and norix-server share, fed with the bad input
// that both meet: malformed UTF-8, broken GB18030, NUL bytes, nothing at all.

#include <gtest/gtest.h>

#include <string>

#include "base/Base64.h"
#include "base/CodePage.h"
#include "base/XmlText.h"

namespace norix {
namespace {

using namespace std::string_literals;

const std::string kFffd = "\xEF\xBF\xBD";        // U+FFFD in UTF-8
const std::string kGbFffd = "\x84\x31\xA4\x37";  // U+FFFD in GB18030
const std::string kZhong = "\xE4\xB8\xAD";       // 中 in UTF-8
const std::string kGbZhong = "\xD6\xD0";         // 中 in GB18030
const std::string kEmoji = "\xF0\x9F\x98\x80";   // U+1F600 in UTF-8
const std::string kGbEmoji = "\x94\x39\xFC\x36"; // U+1F600 in GB18030

// Pairs each input with its validity and with Utf8ToGb18030's output, so both functions are
// checked on the same bytes.
struct TUtf8Case {
    const char* what;
    std::string utf8;
    bool valid;
    std::string gb18030; ///< what Utf8ToGb18030 gives
};

// Bad input becomes one GB18030 U+FFFD per byte of the bad sequence, not one per sequence: the
// truncated E4 B8 gives two, the surrogate three and the value past U+10FFFF four; a NUL inside is
// valid and kept.
TEST(SharedText, Utf8InputGoodAndBad) {
    const TUtf8Case cases[] = {
        {"empty", "", true, ""},
        {"ascii", "abc", true, "abc"},
        {"nul inside", "a\0b"s, true, "a\0b"s},
        {"chinese", kZhong, true, kGbZhong},
        {"outside the BMP", kEmoji, true, kGbEmoji},
        {"stray continuation byte", "a\x80z", false, "a" + kGbFffd + "z"},
        {"truncated sequence at the end", "a\xE4\xB8", false, "a" + kGbFffd + kGbFffd},
        {"overlong slash", "\xC0\xAF", false, kGbFffd + kGbFffd},
        {"overlong NUL", "\xC0\x80", false, kGbFffd + kGbFffd},
        {"surrogate", "\xED\xA0\x80", false, kGbFffd + kGbFffd + kGbFffd},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, kGbFffd + kGbFffd + kGbFffd + kGbFffd},
        {"byte 0xFF", "\xFF" + kZhong, false, kGbFffd + kGbZhong},
        {"GB18030 bytes given as UTF-8", kGbZhong, false, kGbFffd + kGbFffd},
        // Long ASCII runs are checked several bytes at a time: a bad byte after one, or inside.
        {"stray byte after a long ASCII run", "abcdefghijklmnopq\x80", false, "abcdefghijklmnopq" + kGbFffd},
        {"bad byte in the middle of long runs", "abcdefghijkl\xFFmnopqrstuvwx", false,
         "abcdefghijkl" + kGbFffd + "mnopqrstuvwx"},
        {"truncated after a long ASCII run", "abcdefghijklmnop\xE4\xB8", false,
         "abcdefghijklmnop" + kGbFffd + kGbFffd},
        {"chinese between long ASCII runs", "abcdefghij" + kZhong + "klmnopqrst", true,
         "abcdefghij" + kGbZhong + "klmnopqrst"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.utf8), c.valid) << c.what;
        EXPECT_EQ(Utf8ToGb18030(c.utf8), c.gb18030) << c.what;
    }
}

struct TGbCase {
    const char* what;
    std::string gb18030;
    std::string utf8; ///< what Gb18030ToUtf8 gives
};

// Each byte that starts no complete character becomes one U+FFFD and decoding resumes at the next
// byte: in the cut four-byte form, 0x39 is then read as the ASCII digit 9, and a blank after a
// lone lead byte survives.
TEST(SharedText, Gb18030InputGoodAndBad) {
    const TGbCase cases[] = {
        {"empty", "", ""},
        {"ascii", "abc", "abc"},
        {"nul inside", "a\0b"s, "a\0b"s},
        {"two-byte character", kGbZhong, kZhong},
        {"four-byte character", kGbEmoji, kEmoji},
        {"lead byte at the end", "a\xD6", "a" + kFffd},
        {"four-byte form cut after three", "a\x94\x39\xFC", "a" + kFffd + "9" + kFffd},
        {"lead byte before a blank", "\xD6 x", kFffd + " x"},
        {"byte 0xFF", "\xFF" + kGbZhong, kFffd + kZhong},
        {"byte 0x80", "\x80", kFffd},
    };
    for (const auto& c : cases) {
        const std::string got = Gb18030ToUtf8(c.gb18030);
        EXPECT_EQ(got, c.utf8) << c.what;
        EXPECT_TRUE(IsValidUtf8(got)) << c.what << ": the result is always valid UTF-8";
    }
}

TEST(SharedText, ValidTextSurvivesTheRoundTrip) {
    // Valid UTF-8 with a NUL, an emoji and full-width punctuation must come back byte for byte
    // through GB18030.
    const std::string text = "风电 "s + kEmoji + " \0 ~^~ 《》、"s;
    EXPECT_EQ(Gb18030ToUtf8(Utf8ToGb18030(text)), text);
}

// E4 opens a three-byte form, but the byte after B8 is not a continuation, so pos moves one byte
// per bad byte; a good character moves it by its length, 3 for 中.
TEST(SharedText, NextCodePointStepsOverBadBytesOneAtATime) {
    const std::string text = "\xE4\xB8" + kZhong;
    size_t pos = 0;
    EXPECT_EQ(NextCodePoint(text, pos), 0xFFFDu);
    EXPECT_EQ(pos, 1u);
    EXPECT_EQ(NextCodePoint(text, pos), 0xFFFDu);
    EXPECT_EQ(pos, 2u);
    EXPECT_EQ(NextCodePoint(text, pos), 0x4E2Du);
    EXPECT_EQ(pos, 5u);
}

// max counts bytes, and the prefix is cut back to the last whole character: 2 and 3 give "a"
// because 中 takes bytes 1 to 3, and any max past the end gives the whole text.
TEST(SharedText, Utf8PrefixNeverEndsInsideACharacter) {
    const std::string text = "a" + kZhong + kEmoji; // 1 + 3 + 4 bytes
    const std::pair<size_t, std::string> cases[] = {
        {0, ""}, {1, "a"}, {2, "a"}, {3, "a"}, {4, "a" + kZhong}, {7, "a" + kZhong}, {8, text}, {100, text},
    };
    for (const auto& [max, prefix] : cases)
        EXPECT_EQ(Utf8Prefix(text, max), prefix) << max;
}

// Only the full three-byte mark at the very start is removed; a partial mark, or one later in the
// text, stays.
TEST(SharedText, StripBomDropsOnlyALeadingMark) {
    EXPECT_EQ(StripBom("\xEF\xBB\xBFx"), "x");
    EXPECT_EQ(StripBom("x\xEF\xBB\xBF"), "x\xEF\xBB\xBF");
    EXPECT_EQ(StripBom("\xEF\xBB"), "\xEF\xBB");
    EXPECT_EQ(StripBom(""), "");
}

// Escapes <, >, & and " but not the apostrophe; tab, LF and CR pass through, other control bytes
// such as NUL and bell are dropped, and each byte of invalid UTF-8 becomes U+FFFD.
TEST(SharedText, XmlEscapeAlwaysGivesWellFormedText) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c'"},
        {"tab\tline\nreturn\r", "tab\tline\nreturn\r"},
        {"nul\0bell\x07"s, "nulbell"},
        {"bad\xC0\xAF", "bad" + kFffd + kFffd},
        {kZhong, kZhong},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(XmlEscape(in), out) << in;
}

// The standard alphabet with '+' and '/', padded with '=' to a multiple of four characters.
TEST(SharedText, Base64OfKnownTexts) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\0\xFF\xFE"s, "AP/+"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Base64(in), out) << in;
}

} // namespace
} // namespace norix
