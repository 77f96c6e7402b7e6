// Text helpers: telling UTF-8 from GB18030 bytes.
#include <gtest/gtest.h>

#include "base/Text.h"

using namespace norix;

namespace {

// The boundary cases: F4 8F BF BF, the largest code point, passes while the next value up and any
// F5 lead byte fail, and overlong forms of every length fail even though they encode a real
// character.
TEST(Utf8Validity, AcceptsWellFormedTextOnly) {
    const struct {
        const char* what;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"ASCII", "TITLE:abc", true},
        {"Chinese", "北京大学", true},
        {"four-byte character", "\xF0\x9F\x98\x80", true},
        {"largest code point", "\xF4\x8F\xBF\xBF", true},
        {"empty", "", true},
        {"stray continuation byte", "\x80", false},
        {"cut sequence", "\xE5\x8C", false},
        {"GB18030 of 梁 (shaped like an overlong pair)", Utf8ToGb18030("梁"), false},
        {"overlong two-byte form", "\xC0\xAF", false},
        {"overlong three-byte form", "\xE0\x80\xAF", false},
        {"overlong four-byte form", "\xF0\x80\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"lead byte F5", "\xF5\x80\x80\x80", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.what;
}

} // namespace
