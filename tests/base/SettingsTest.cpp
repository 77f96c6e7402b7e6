/*
 * Checks TSettings, the reader and writer of an INI-style file, against files that each test
 * writes into its own TTempDir. Reads match section and key names regardless of letter case, trim
 * values, take CR, LF or CRLF line ends and return the first of duplicate keys; typed reads fall
 * back to the caller's default. Writes replace or add one line and keep every other byte,
 * including comments, blank lines, binary lines and a missing final line end. Names and values are
 * UTF-8 to callers and GB18030 on disk, and a failed write throws SettingsWriteError.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include "TempDir.h"
#include "base/FileUtil.h"
#include "base/Settings.h"
#include "base/Text.h"

using norix::TSettings;
using norix::test::TTempDir;

namespace {

// file is the whole file content and expected is what read returns; empty text stands for anything
// not found.
struct ReadCase {
    const char* file;
    const char* section;
    const char* key;
    const char* expected;
};

class SettingsRead : public ::testing::TestWithParam<ReadCase> {};

// A fresh folder per case means the file holds only that case's bytes.
TEST_P(SettingsRead, FindsValue) {
    TTempDir dir;
    dir.write("system.ini", GetParam().file);
    TSettings s(dir.file("system.ini"));
    EXPECT_EQ(s.read(GetParam().section, GetParam().key), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsRead,
    ::testing::Values(ReadCase{"[IsShow]\r\nDebug=1\r\n", "IsShow", "Debug", "1"},
                      ReadCase{"[IsShow]\r\ndebug=1\r\n", "IsShow", "Debug", "1"}, // key without letter case
                      ReadCase{"[isshow]\r\nDebug=1\r\n", "ISSHOW", "DEBUG", "1"}, // section too
                      ReadCase{"[IsShow]\r\nDebug=  1  \r\n", "IsShow", "Debug", "1"}, // value trimmed
                      ReadCase{"[IsShow]\nDebug=1", "IsShow", "Debug", "1"},   // LF, no final line end
                      ReadCase{"[IsShow]\rDebug=1\r", "IsShow", "Debug", "1"}, // CR only
                      ReadCase{"[IsShow]\r\nDebug=1\r\nDebug=2\r\n", "IsShow", "Debug",
                               "1"}, // first of duplicates
                      ReadCase{"[A]\r\nk=a\r\n[B]\r\nk=b\r\n", "B", "k", "b"},
                      ReadCase{"[A]\r\nk=a\r\n", "B", "k", ""},       // absent section
                      ReadCase{"[A]\r\nother=a\r\n", "A", "k", ""},   // absent key
                      ReadCase{"", "A", "k", ""},                     // empty file
                      ReadCase{"k=outside\r\n[A]\r\n", "A", "k", ""}, // key before any section
                      ReadCase{"[A]\r\nk=a=b\r\n", "A", "k", "a=b"},  // equals inside the value
                      ReadCase{"[ConnectionURL]\r\ninterfaceURLStr=http://h:1/mds/\r\n", "ConnectionURL",
                               "interfaceURLStr", "http://h:1/mds/"}));

// Reading an absent file neither fails nor creates it, and each typed read returns the default it
// was given.
TEST(Settings, AbsentFileReadsEmptyAndIsNotCreated) {
    TTempDir dir;
    TSettings s(dir.file("system.ini"));
    EXPECT_EQ(s.read("IsShow", "Debug"), "");
    EXPECT_EQ(s.readInt("IsShow", "maxErrCount", 0), 0);
    EXPECT_EQ(s.readText("IsShow", "DisplayNum", "20"), "20");
    EXPECT_TRUE(s.readBool("IsShow", "TuiShongKey", true));
    EXPECT_FALSE(norix::FileExists(dir.file("system.ini")));
}

// readInt turns down "word" and returns its default, but trims " 3 " before parsing; readBool
// reads "0" as false over a true default.
TEST(Settings, TypedReadsFallBackToDefaults) {
    TTempDir dir;
    dir.write("system.ini",
              "[IsShow]\r\nDebug=word\r\nmaxErrCount= 3 \r\nTuiShongKey=0\r\nDisplayNum=abc\r\n");
    TSettings s(dir.file("system.ini"));
    EXPECT_EQ(s.readInt("IsShow", "Debug", 0), 0);
    EXPECT_EQ(s.readInt("IsShow", "maxErrCount", 0), 3);
    EXPECT_FALSE(s.readBool("IsShow", "TuiShongKey", true));
    EXPECT_EQ(s.readText("IsShow", "DisplayNum", "20"), "abc"); // passed on unchanged
}

// Writing to a file that does not exist creates it with the section header and the key, using CRLF
// line ends.
TEST(Settings, FirstWriteCreatesFileSectionAndKey) {
    TTempDir dir;
    TSettings s(dir.file("system.ini"));
    s.write("IsShow", "autoOrgExt", "1");
    EXPECT_EQ(dir.read("system.ini"), "[IsShow]\r\nautoOrgExt=1\r\n");
    EXPECT_EQ(s.readInt("IsShow", "autoOrgExt", 2), 1);
}

// Only the matched line is rewritten, as name=value with no spaces and the key spelled as the
// caller gave it, while the header keeps its old case; the comment, the blank line, the LF-only
// section and the bytes that are not UTF-8 all stay as they were.
TEST(Settings, WriteChangesOnlyItsOwnLine) {
    TTempDir dir;
    const std::string before = "; comment kept\r\n[IsShow]\r\nDebug=0\r\nautoLogin = 2 "
                               "\r\n\r\n[proxy]\nuseProxy=1\n\xFF\xFE binary\r\n";
    dir.write("system.ini", before);
    TSettings s(dir.file("system.ini"));
    s.write("isshow", "AUTOLOGIN", "1");
    EXPECT_EQ(dir.read("system.ini"),
              "; comment kept\r\n[IsShow]\r\nDebug=0\r\nAUTOLOGIN=1\r\n\r\n[proxy]\nuseProxy=1\n\xFF\xFE "
              "binary\r\n");
}

// A new key goes right after the section's last key line, before the blank line that parts the
// sections; an absent section is added at the end of the file together with its key.
TEST(Settings, NewKeyGoesAfterTheSectionsLastLine) {
    TTempDir dir;
    dir.write("system.ini", "[IsShow]\r\nDebug=0\r\n\r\n[proxy]\r\nuseProxy=0\r\n");
    TSettings s(dir.file("system.ini"));
    s.write("IsShow", "maxErrCount", "3");
    s.write("option", "bg", "title.jpg");
    EXPECT_EQ(
        dir.read("system.ini"),
        "[IsShow]\r\nDebug=0\r\nmaxErrCount=3\r\n\r\n[proxy]\r\nuseProxy=0\r\n[option]\r\nbg=title.jpg\r\n");
}

// The added line follows the file's LF ending, and the unterminated last line first gets one so
// the two lines do not merge.
TEST(Settings, FileWithoutLineEndGetsOneBeforeANewLine) {
    TTempDir dir;
    dir.write("system.ini", "[A]\nk=1");
    TSettings s(dir.file("system.ini"));
    s.write("A", "j", "2");
    EXPECT_EQ(dir.read("system.ini"), "[A]\nk=1\nj=2\n");
}

// Names and values are stored as GB18030 and read back as UTF-8, so a file written with GBK bytes
// reads as the same Chinese text.
TEST(Settings, ChineseIsGb18030OnDiskAndGbkFilesReadUnchanged) {
    TTempDir dir;
    TSettings s(dir.file("system.ini"));
    s.write("Attention", "数据挖掘 关注", "12");
    std::string bytes = dir.read("system.ini");
    EXPECT_NE(bytes.find(norix::Utf8ToGb18030("数据挖掘 关注=12")), std::string::npos);
    EXPECT_EQ(s.readInt("Attention", "数据挖掘 关注", 0), 12);

    // GBK bytes for 北京大学, written by an older program.
    dir.write("gbk.ini", "[option]\r\nunit=\xB1\xB1\xBE\xA9\xB4\xF3\xD1\xA7\r\n");
    EXPECT_EQ(TSettings(dir.file("gbk.ini")).read("option", "unit"), "北京大学");
    // A character outside GBK survives the round trip.
    s.write("option", "name", "𠀀テスト");
    EXPECT_EQ(s.read("option", "name"), "𠀀テスト");
}

// CR and LF in the key and value must not turn into line breaks: the file keeps exactly two LFs,
// one after the section header and one after the key line, and no IsShow section or Debug key
// appears.
TEST(Settings, ValuesAndNamesCannotAddLinesOrKeys) {
    TTempDir dir;
    TSettings s(dir.file("system.ini"));
    s.write("Attention", "x=1\r\n[IsShow]\r\nDebug", "5\r\n[IsShow]\r\nDebug=1");
    EXPECT_EQ(s.read("IsShow", "Debug"), "");
    std::string bytes = dir.read("system.ini");
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 2) << bytes;
}

// 2 << 20 is 2,097,152 bytes; the binary line holds NUL, '[' and '=' yet matches no section or
// key, and after the write every byte but the changed value is the same.
TEST(Settings, MegabyteLinesAndBinaryContentAreHarmless) {
    TTempDir dir;
    std::string huge(2 << 20, 'x');
    std::string binary("\0\x01\x02[\xFF\0=\0", 9);
    dir.write("system.ini", "[A]\r\nbig=" + huge + "\r\n" + binary + "\r\nk=v\r\n");
    TSettings s(dir.file("system.ini"));
    EXPECT_EQ(s.read("A", "big").size(), huge.size());
    EXPECT_EQ(s.read("A", "k"), "v");
    s.write("A", "k", "w");
    EXPECT_EQ(dir.read("system.ini"), "[A]\r\nbig=" + huge + "\r\n" + binary + "\r\nk=w\r\n");
}

// erase matches "A" to "a" regardless of case and removes that whole line with its line end.
TEST(Settings, EraseRemovesOnlyThatKey) {
    TTempDir dir;
    dir.write("system.ini", "[Attention]\r\na=1\r\nb=2\r\n");
    TSettings s(dir.file("system.ini"));
    s.erase("Attention", "A");
    EXPECT_EQ(dir.read("system.ini"), "[Attention]\r\nb=2\r\n");
}

TEST(Settings, FailedWriteNamesTheFileAndKeepsTheOldOne) {
    // Root ignores permission bits, so the chmod path would not fail for it; a missing folder
    // makes the write fail instead, and the error text must name the file.
    if (::geteuid() == 0) {
        // root writes into read-only folders; use a path whose folder is missing instead.
        TSettings s("/nonexistent-folder/system.ini");
        try {
            s.write("A", "k", "v");
            FAIL() << "no error";
        } catch (const norix::SettingsWriteError& e) {
            EXPECT_NE(std::string(e.what()).find("/nonexistent-folder/system.ini"), std::string::npos);
        }
        return;
    }
    TTempDir dir;
    dir.write("system.ini", "[A]\r\nk=old\r\n");
    ::chmod(dir.path().c_str(), 0500);
    TSettings s(dir.file("system.ini"));
    EXPECT_THROW(s.write("A", "k", "new"), norix::SettingsWriteError);
    ::chmod(dir.path().c_str(), 0700);
    // The old value proves the failed write left the file as it was.
    EXPECT_EQ(s.read("A", "k"), "old");
}

} // namespace
