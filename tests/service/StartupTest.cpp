/*
 * Tests start-up helpers: building the service base address from the diagnostic mode and stored
 * value, reading system.ini, finding the application and installed data directories, copying
 * shipped files into the user's folder, and reading the credential key setting. It also tests
 * TQueueLoop, whose work posted from several threads must run on the thread that runs the loop, in
 * each poster's order. Each test makes its own temporary directory, so no state is shared between
 * tests.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "base/MainLoop.h"
#include "base/Settings.h"
#include "service/Startup.h"

using namespace norix;
using norix::test::TTempDir;

namespace {

// One row of the address table: diagnostic mode, stored value, and the address expected back.
struct AddressCase {
    int debug;
    const char* stored;
    const char* expected;
};

class BaseAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(BaseAddress, FollowsModeAndValue) {
    EXPECT_EQ(ServiceBaseAddress(GetParam().debug, GetParam().stored), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BaseAddress,
    ::testing::Values(AddressCase{0, "service.example.org", "http://service.example.org/mds/"},
                      AddressCase{0, "", "http:///mds/"}, // requests then fail, start-up goes on
                      AddressCase{1, "", ""},             // no usable address
                      AddressCase{1, "http://10.0.0.1:8080/mds/", "http://10.0.0.1:8080/mds/"},
                      AddressCase{1, "localhost:81/mds/", "localhost:81/mds/"}, // diagnostic: as stored
                      // A full address is used as it stands in every mode, with its slash.
                      AddressCase{0, "http://127.0.0.1:5000/mds/", "http://127.0.0.1:5000/mds/"},
                      AddressCase{0, "https://host/mds", "https://host/mds/"},
                      AddressCase{1, "http://host/x", "http://host/x/"}));

TEST(Startup, ReadsDiagnosticModeTrimmedWithDefault) {
    struct Case {
        const char* stored;
        int mode;
    } cases[] = {{" 1 ", 1}, {"0", 0}, {"word", 0}, {"", 0}, {"2", 2}};
    for (const auto& c : cases) {
        TTempDir dir;
        dir.write("system.ini", std::string("[IsShow]\r\nDebug=") + c.stored +
                                    "\r\n[ConnectionURL]\r\ninterfaceURLStr=h\r\n");
        TStartupValues v = ReadStartupValues(dir.path());
        EXPECT_EQ(v.diagnosticMode, c.mode) << c.stored;
        EXPECT_EQ(v.baseAddress, c.mode == 1 ? "h" : "http://h/mds/") << c.stored;
    }
}

TEST(Startup, ApplicationDirectoryEndsWithSlashOrIsEmpty) {
    TTempDir dir;
    // The result is the directory of the given path with a trailing slash, here the temp dir for
    // dir/norix, and empty when that directory does not exist.
    EXPECT_EQ(ApplicationDirectory(dir.path() + "norix"), dir.path());
    EXPECT_EQ(ApplicationDirectory(dir.path() + "missing/norix"), "");
    EXPECT_EQ(ApplicationDirectory(ExecutablePath()).back(), '/');
}

TEST(Startup, AnInstalledProgramWorksInTheUsersOwnFolder) {
    TTempDir prefix;
    std::filesystem::create_directories(prefix.file("bin"));
    std::filesystem::create_directories(prefix.file("share/norix/Template"));
    prefix.write("share/norix/Template/htmlmodelKey.doc", "shipped");
    prefix.write("share/norix/Resources.txt", "new in this version");
    // From a bin/ directory the data directory is the sibling share/norix/. A path without that
    // sibling, or share/ itself, gives empty.
    EXPECT_EQ(InstalledDataDirectory(prefix.file("bin/")), prefix.file("share/norix/"));
    EXPECT_EQ(InstalledDataDirectory(prefix.path()), "") << "a build tree has no share/norix beside it";
    EXPECT_EQ(InstalledDataDirectory(prefix.file("share/")), "");

    // First start: everything shipped; later starts add what is new and keep the user's files.
    const std::string user = prefix.file("home/.local/share/norix/");
    // The first copy creates the user folder tree and copies every shipped file into it.
    ASSERT_TRUE(CopyShippedFiles(prefix.file("share/norix/"), user));
    EXPECT_EQ(prefix.read("home/.local/share/norix/Template/htmlmodelKey.doc"), "shipped");
    // Change one copied file, add a user-only file and delete another, to see what the second copy
    // touches.
    prefix.write("home/.local/share/norix/Template/htmlmodelKey.doc", "downloaded");
    prefix.write("home/.local/share/norix/system.ini", "[IsShow]\r\n");
    std::filesystem::remove(prefix.file("home/.local/share/norix/Resources.txt"));
    // The second copy leaves existing user files as they are and only restores shipped files
    // missing from the user folder.
    ASSERT_TRUE(CopyShippedFiles(prefix.file("share/norix/"), user));
    EXPECT_EQ(prefix.read("home/.local/share/norix/Template/htmlmodelKey.doc"), "downloaded");
    EXPECT_EQ(prefix.read("home/.local/share/norix/system.ini"), "[IsShow]\r\n");
    EXPECT_EQ(prefix.read("home/.local/share/norix/Resources.txt"), "new in this version");

    std::string error;
    // A regular file stands where the target directory must go, so the copy has to fail and its
    // error text has to name the target path.
    prefix.write("file", "x");
    EXPECT_FALSE(CopyShippedFiles(prefix.file("share/norix/"), prefix.file("file/norix/"), &error));
    EXPECT_NE(error.find(prefix.file("file/norix/")), std::string::npos) << error;
}

TEST(Startup, CredentialKeyIsASettingWithTheBuiltInDefault) {
    TTempDir dir;
    TSettings s(dir.file("system.ini"));
    // With no CredentialKey written the built-in default comes back, and a written value replaces
    // it.
    EXPECT_EQ(CredentialKeyText(s), "KOPLU");
    s.write("IsShow", "CredentialKey", "OTHER");
    EXPECT_EQ(CredentialKeyText(s), "OTHER");
}

TEST(MainLoop, RunsPostedWorkInArrivalOrderOnTheOwningThread) {
    TQueueLoop loop;
    std::vector<int> seen;
    const auto owner = std::this_thread::get_id();
    std::atomic<int> wrongThread{0};
    std::vector<std::thread> workers;
    // Four workers each post 50 items, 200 in all. Each item records w*100+i, so v/100 gives back
    // the worker and v%100 its index.
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < 50; ++i)
                loop.post([&, w, i] {
                    // Counts items run off the test's own thread. seen is pushed to without a
                    // lock, which holds only while every item runs on that thread.
                    if (std::this_thread::get_id() != owner) ++wrongThread;
                    seen.push_back(w * 100 + i);
                });
        });
    // runUntilFor runs posted work on this thread until the predicate holds or the limit passes,
    // and returns whether the predicate held.
    EXPECT_TRUE(loop.runUntilFor([&] { return seen.size() == 200; }, 10000));
    // Workers are joined only after all 200 items were seen, since their posts are what the loop
    // waits for.
    for (auto& t : workers)
        t.join();
    EXPECT_EQ(wrongThread, 0);
    // Each worker's items keep their order.
    for (int w = 0; w < 4; ++w) {
        int last = -1;
        for (int v : seen)
            if (v / 100 == w) {
                // Items of one worker must appear with rising values, e.g. 102 after 101, while
                // items of different workers may interleave.
                EXPECT_GT(v, last);
                last = v;
            }
    }
    // drain is expected to return 0 once all 200 items have run.
    EXPECT_EQ(loop.drain(), 0);
}

TEST(MainLoop, RunUntilForGivesUpWhenNothingArrives) {
    TQueueLoop loop;
    // A predicate that never holds makes the call return false once the 50 limit passes.
    EXPECT_FALSE(loop.runUntilFor([] { return false; }, 50));
}

} // namespace
