// The service as an attacker or a careless client meets it: requests that used to crash it,
// cost it gigabytes, pass its trust rules or guess passwords, each with the answer it gets now,
// and the store whole afterwards.

#include "ServerFixture.h"

#include "Accounts.h"
#include "StoreWriter.h"
#include "TextUtil.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace norix::server::test {
namespace {

// Builds a whole raw HTTP/1.1 request so that the test controls every header. Extra headers go
// before Content-Type and must end in CRLF. Content-Length counts bytes, so multi-byte UTF-8
// counts per byte.
std::string Post(const std::string& path, const std::string& body, const std::string& headers = {}) {
    return "POST /mds/" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Get(const std::string& path) {
    return "GET /mds/" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

// Concatenates piece the given number of times. Zero or a negative count gives an empty string.
std::string Repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Reads the code attribute of the answer's root element. A root without that attribute gives an
// empty string.
std::string ErrorCode(const std::string& answer) {
    return ParseXml(answer).document_element().attribute("code").value();
}

// Opens the store file with a connection of its own and runs SQLite's integrity check. An
// undamaged file answers the single row "ok". If no row comes back, the result is an empty string.
std::string Integrity(const TRunningServer& s) {
    TDatabase db(s.dir + "/store.db", false);
    auto st = db.prepare("PRAGMA integrity_check");
    return st.step() ? st.textAt(0) : std::string();
}

// Returns the text of the elements named name in the answer body. The status is ignored.
std::string Text(const std::pair<int, std::string>& answer, const char* name) {
    return norix::ElementTexts(answer.second, name);
}

// Each row holds what is wrong with the request, the raw request, and the status and error code it
// must get.
struct THostileRow {
    const char* fault;
    std::string request;
    int status;
    std::string code; ///< the error document's code
};

TEST(HostileRequests, EachIsRefusedWithItsOwnAnswerAndTheStoreStaysWhole) {
    const auto& s = HostileStore();
    const std::string data = "NorixDataInterface.ashx?cmd=";
    const std::string count = data + "DataFactory";
    // These are the DataFactory fields ending in an empty qstr. Each syntax row appends its own
    // query to them.
    const std::string countFields = "KeyName=x&DataType=S1&dbType=CHNQK&qstr=";
    std::string manyFacets;
    // Builds "F0,F1,...,F39,", forty distinct facet names. The facet row below expects that list
    // to be refused as bad-value.
    for (int i = 0; i < 40; ++i)
        manyFacets += "F" + std::to_string(i) + ",";
    // The order of rows matters. Years at the 64-bit limits, years just outside 32 bits, and a
    // DirType of 4294967297 (2^32 + 1, which is 1 if cut to 32 bits) are bad-value. Years that fit
    // in 32 bits but span too far are bad-span, so range checks come before the span check. Broken
    // query syntax answers 200 with code syntax. Duplicate Content-Length or Host headers are
    // bad-request. A foreign Host with this port is foreign-host. A POST with a foreign or "null"
    // Origin is foreign-origin.
    const THostileRow rows[] = {
        {"years that overflow the span",
         Post(data + "NewFundReportFactory", "UserId=1&RegId=1&StartYear=-9223372036854775808&EndYear="
                                             "9223372036854775807&ThemeKeys=a&Query=a"),
         400, "bad-value"},
        {"years inside 64 bits, outside 32",
         Post(data + "NewFundReportFactory",
              "UserId=1&RegId=1&StartYear=-2147483649&EndYear=2147483648&ThemeKeys=a&Query=a"),
         400, "bad-value"},
        {"a type that wraps to 1",
         Post(data + "Get_NorixGuanZPings", "DirType=4294967297&SearchCN=1&SearchEN=0&SearchMain=1"), 400,
         "bad-value"},
        {"a page size of twenty digits",
         Post(data + "GetEsSearch", "pageNumber=0&pagePerNo=99999999999999999999&indexName=ov_mds_chn_qikan&"
                                    "queryString=%22a%22"),
         400, "bad-value"},
        {"a user id below any", Post("UserFactory.ashx", "type=sg&uid=-99999999999999999999"), 400,
         "bad-value"},
        {"a number that is no number", Post("UserFactory.ashx", "type=sg&uid=1e3"), 400, "bad-number"},
        {"a fund span that is merely long",
         Post(data + "NewFundReportFactory",
              "UserId=1&RegId=1&StartYear=-2147483648&EndYear=2147483647&ThemeKeys=a&Query=a"),
         400, "bad-span"},
        {"a dbType list of thousands",
         Post(count, "KeyName=x&DataType=S1&qstr=a&dbType=" + Repeated("CHNQK,", 5000)), 400, "bad-value"},
        {"a facet list of many names",
         Post(data + "GetEsFacets", "indexName=ov_mds_chn_qikan&queryString=a&size=10&facets=" + manyFacets),
         400, "bad-value"},
        {"a NUL byte in the path", Get("help/index.html%00.x"), 400, "bad-character"},
        {"a NUL byte in a page path", Get("pages/se%00arch?q=a"), 400, "bad-character"},
        {"AND without its right operand in brackets", Post(count, countFields + "(%22数据%22 AND)"), 200,
         "syntax"},
        {"AND without its left operand", Post(count, countFields + "(AND %22数据%22)"), 200, "syntax"},
        {"OR at the end", Post(count, countFields + "%22数据%22 OR"), 200, "syntax"},
        {"NOT alone in brackets", Post(count, countFields + "%22数据%22 AND (NOT)"), 200, "syntax"},
        {"two Content-Length headers that disagree",
         "POST /mds/UserFactory.ashx HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: "
         "11\r\nContent-Length: 5\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\ntype=udinfo",
         400, "bad-request"},
        {"two Host headers", Post("UserFactory.ashx", "type=udinfo", "Host: evil.example\r\n"), 400,
         "bad-request"},
        {"a rebinding Host with this port",
         "POST /mds/UserFactory.ashx HTTP/1.1\r\nHost: evil.example:" + std::to_string(s.port) +
             "\r\nConnection: close\r\nContent-Length: 11\r\n\r\ntype=udinfo",
         403, "foreign-host"},
        {"a change sent by another site's page",
         Post("UserFactory.ashx", "type=src&regname=web&regpass=p&userName=web&userPass=p",
              "Origin: http://evil.example\r\n"),
         403, "foreign-origin"},
        {"a change sent by a sandboxed page",
         Post("UserFactory.ashx", "type=su&uid=1&displayName=x", "Origin: null\r\n"), 403, "foreign-origin"},
    };
    // Each request is sent raw from loopback. On a mismatch, the first 300 characters of the
    // answer are printed.
    for (const THostileRow& row : rows) {
        const auto [status, answer] = Exchange(s, "127.0.0.1", row.request);
        EXPECT_EQ(status, row.status) << row.fault;
        EXPECT_EQ(ErrorCode(answer), row.code) << row.fault << ": " << answer.substr(0, 300);
    }
    // The refused sign-up made nobody.
    EXPECT_EQ(
        Text(PostFrom(s, "127.0.0.1", "UserFactory.ashx", "type=snew&username=web&userpass=p"), "Result"),
        "-6");
    // After all the rows, the database file must still pass the integrity check.
    EXPECT_EQ(Integrity(s), "ok");
}

TEST(HostileRequests, ThisServiceOwnNamesAndPagesStillPass) {
    const auto& s = HostileStore();
    const std::string port = std::to_string(s.port);
    // The host is given in four forms: loopback IPv4 with the port, localhost with the port,
    // upper-case LOCALHOST without a port, and bracketed IPv6 loopback. Each is also sent as the
    // Origin, so both the host check and the origin check are passed.
    for (const std::string& host :
         {"127.0.0.1:" + port, "localhost:" + port, std::string("LOCALHOST"), "[::1]:" + port}) {
        const auto [status, answer] =
            Exchange(s, "127.0.0.1",
                     "POST /mds/UserFactory.ashx HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
                         "\r\nConnection: close\r\nContent-Length: 11\r\n\r\ntype=udinfo");
        EXPECT_EQ(status, 200) << host << ": " << answer;
    }
    // A page of a foreign site may still read a page (GET changes nothing).
    EXPECT_EQ(Exchange(s, "127.0.0.1",
                       "GET /mds/help/ HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://evil.example\r\n"
                       "Connection: close\r\n\r\n")
                  .first,
              200);
    // The second argument lists extra accepted names. Matching ignores case and port, as the
    // configured name in other case shows. A non-numeric port or an unclosed IPv6 bracket is
    // rejected.
    EXPECT_FALSE(IsOwnHost("evil.example", {}));
    EXPECT_TRUE(IsOwnHost("library.example:8760", {"Library.example"}));
    EXPECT_FALSE(IsOwnHost("127.0.0.1:80x", {}));
    EXPECT_FALSE(IsOwnHost("[::1", {}));
}

TEST(HostileRequests, AGarbageRequestLineIsNotHeldOpen) {
    const auto& s = HostileStore();
    // A request line of two words still gets a 400 answer.
    EXPECT_EQ(Exchange(s, "127.0.0.1", "GARBAGE LINE\r\n\r\n").first, 400);
    // A single word cannot be answered in HTTP at all: the connection is closed at once, where
    // it used to wait for the time-out (recv would then fail instead of reading the end).
    const int fd = ConnectFrom(s, "127.0.0.1");
    ASSERT_GE(fd, 0);
    const std::string garbage = "GARBAGE\r\n";
    // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE in the test process.
    ASSERT_EQ(send(fd, garbage.data(), garbage.size(), MSG_NOSIGNAL), static_cast<ssize_t>(garbage.size()));
    char buffer[256];
    ssize_t n = 0, last = 0;
    // Reads until recv returns 0 (an orderly close) or a negative value (an error, such as a
    // time-out). last keeps the size of the final chunk for the failure message.
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0)
        last = n;
    close(fd);
    EXPECT_EQ(n, 0) << "the connection was held (" << last << " bytes read before)";
}

TEST(HostileRequests, TheWorstRequestOfEachKindStaysBounded) {
    // The demo store is used because the bound checks need records that actually match.
    const auto& s = DemoStore();
    // 5000 times the same facet: one group, answered as for one.
    const auto facets = RawPost(s, "NorixDataInterface.ashx?cmd=GetEsFacets",
                                "indexName=ov_mds_chn_qikan&queryString=%22%E6%95%B0%22&size=10000&facets=" +
                                    Repeated("AU,", 5000));
    ASSERT_EQ(facets.first, 200);
    size_t groups = 0;
    // Counts the "<AU>" occurrences. ++at moves past each match so it is not found again.
    for (size_t at = 0; (at = facets.second.find("<AU>", at)) != std::string::npos; ++at)
        ++groups;
    EXPECT_EQ(groups, 1u);
    // Every facet field at the largest size, and every record field at the largest page: the
    // answers stay under their documented bounds.
    const auto all =
        RawPost(s, "NorixDataInterface.ashx?cmd=GetEsFacets",
                "indexName=ov_mds_chn_qikan,ov_mds_en_qikan&queryString=%22%E6%95%B0%22&size=10000&"
                "facets=AU,TEA,FORGC,FIRSTORG,FJOUCN,FUND,CKEY");
    ASSERT_EQ(all.first, 200);
    // The bound is 8u << 20 = 8,388,608 bytes plus 65,536 bytes of slack, so 8,454,144 bytes in
    // all.
    EXPECT_LE(all.second.size(), (8u << 20) + 64 * 1024);
    // Asks for 1000 records with ABSTRACT repeated 5000 times in fields. The answer is checked at
    // the end of this test.
    const auto fields =
        RawPost(s, "NorixDataInterface.ashx?cmd=GetEsSearch",
                "pageNumber=0&pagePerNo=1000&indexName=ov_mds_chn_qikan&queryString=%22%E6%95%B0%22&"
                "fields=" +
                    Repeated("ABSTRACT,", 5000));
    ASSERT_EQ(fields.first, 200);
    // Two thousand clauses that each match every record: refused before they cost minutes.
    std::string costly = "YEAR:[0 TO 9999]";
    for (int i = 1; i < 2000; ++i)
        costly += " OR YEAR:[" + std::to_string(i) + " TO 9999]";
    const auto count = RawPost(s, "NorixDataInterface.ashx?cmd=DataFactory",
                               "KeyName=x&DataType=S1&dbType=CHNQK&qstr=" + costly);
    // A query that is too complex is reported as a syntax error with status 200. The message must
    // contain the phrase checked on the next line.
    EXPECT_EQ(count.first, 200);
    EXPECT_EQ(ErrorCode(count.second), "syntax");
    EXPECT_NE(count.second.find("过于复杂"), std::string::npos) << count.second.substr(0, 300);
    // Each hit's Fields element may have at most one child, so the 5000 repeated names give one
    // field.
    const auto records = ParseXml(fields.second);
    for (const auto& hit : records.select_nodes("//hit"))
        EXPECT_LE(std::distance(hit.node().child("Fields").begin(), hit.node().child("Fields").end()), 1);
}

TEST(HostileRequests, ATrustedGroupNeedsItsPasswordAndKeepsItsContactsToItself) {
    const auto& s = HostileStore();
    // Joining alice's group takes its password; a wrong one makes nobody.
    EXPECT_EQ(Trim(PostFrom(s, "127.0.0.1", "UserFactory.ashx",
                            "type=src&regname=alice&regpass=guess&userName=intruder&userPass=p")
                       .second),
              "-3");
    // A wrong group password returns -3 and creates no member account, so signing in as that name
    // fails with -6.
    EXPECT_EQ(Text(PostFrom(s, "127.0.0.1", "UserFactory.ashx", "type=snew&username=intruder&userpass=p"),
                   "Result"),
              "-6");
    // The right password (%20 is a space) returns the new user's id, which must be positive.
    const std::string uid =
        Trim(PostFrom(s, "127.0.0.1", "UserFactory.ashx",
                      "type=src&regname=alice&regpass=correct%20horse&userName=member&userPass=p")
                 .second);
    ASSERT_GT(std::stoll(uid), 0);

    // A group with contacts; its own user sees them where it signed in, others do not.
    const std::string other =
        Trim(PostFrom(s, "127.0.0.1", "UserFactory.ashx",
                      "type=src&regname=lab&regpass=g&mail=lab%40example.org&telcode=123&"
                      "userName=labuser&userPass=p&linkmail=me%40example.org&displayName=Lab")
                 .second);
    ASSERT_GT(std::stoll(other), 0);
    // The sg answer for the new user carries the regid of its group, which the rg requests below
    // use.
    const auto user = PostFrom(s, "127.0.0.1", "UserFactory.ashx", "type=sg&uid=" + other);
    const std::string regid = Text(user, "regid");
    for (const char* source : {"127.0.0.1", "127.0.0.6"}) {
        const auto group = PostFrom(s, source, "UserFactory.ashx", "type=rg&regid=" + regid);
        EXPECT_EQ(Text(group, "Result"), "1");
        EXPECT_EQ(Text(group, "regname"), "lab");
        EXPECT_EQ(Text(group, "mail"), source == std::string("127.0.0.1") ? "lab@example.org" : "") << source;
        EXPECT_EQ(Text(group, "telcode"), source == std::string("127.0.0.1") ? "123" : "") << source;
    }

    // Saving only the contact address leaves the other fields as they were.
    EXPECT_EQ(Trim(PostFrom(s, "127.0.0.1", "UserFactory.ashx",
                            "type=su&uid=" + other + "&linkmail=new%40example.org")
                       .second),
              "1");
    // The su request carried only linkmail, so displayName must still hold the value given at
    // sign-up.
    const auto saved = PostFrom(s, "127.0.0.1", "UserFactory.ashx", "type=sg&uid=" + other);
    EXPECT_EQ(Text(saved, "linkmail"), "new@example.org");
    EXPECT_EQ(Text(saved, "displayName"), "Lab");
    EXPECT_EQ(Integrity(s), "ok");
}

TEST(HostileRequests, GuessingIsThrottledPerAccountAndPerAddress) {
    const auto& s = HostileStore();
    // secondsAhead is an offset shared with the service's clock. Adding 15 * 60 = 900 seconds
    // passes a lockout without waiting. It only grows across the tests that share HostileStore.
    auto& clock = HostileStandIns().secondsAhead;
    ASSERT_GT(std::stoll(Trim(PostFrom(s, "127.0.0.1", "UserFactory.ashx",
                                       "type=src&regname=bob&regpass=g&userName=bob&userPass=right&linkmail="
                                       "bob%40example.org")
                                  .second)),
              0);
    const auto signIn = [&](const char* source, const std::string& password) {
        return Text(PostFrom(s, source, "UserFactory.ashx", "type=snew&username=bob&userpass=" + password),
                    "Result");
    };
    // Wrong passwords, then the right one at once: refused, as any other guess would be.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(signIn("127.0.0.7", "wrong" + std::to_string(i)), "-6");
    EXPECT_EQ(signIn("127.0.0.1", "right"), "-6") << "the account is locked, from every address";
    // Once the lockout has passed, the right password works again.
    clock += 15 * 60;
    EXPECT_EQ(signIn("127.0.0.1", "right"), "1");

    // One address guessing at many accounts is locked out of all of them.
    for (int i = 0; i < 25; ++i)
        PostFrom(s, "127.0.0.8", "UserFactory.ashx",
                 "type=snew&username=nobody" + std::to_string(i) + "&userpass=x");
    EXPECT_EQ(signIn("127.0.0.8", "right"), "-6");
    EXPECT_EQ(signIn("127.0.0.1", "right"), "1") << "other addresses are not locked";

    // Asking which addresses and names exist is counted as guessing too; the answers while
    // throttled are the "try again later" ones.
    std::string remail, signUp;
    for (int i = 0; i < 8; ++i) {
        remail =
            Trim(PostFrom(s, "127.0.0.9", "UserFactory.ashx", "type=remail&mail=bob%40example.org").second);
        signUp = Trim(PostFrom(s, "127.0.0.9", "UserFactory.ashx",
                               "type=src&regname=x&regpass=p&userName=bob&userPass=p")
                          .second);
    }
    EXPECT_EQ(remail, "0");
    EXPECT_EQ(signUp, "0");
    clock += 15 * 60;
    EXPECT_EQ(Trim(PostFrom(s, "127.0.0.9", "UserFactory.ashx", "type=remail&mail=bob%40example.org").second),
              "-1");
}

TEST(HostileRequests, AnAccountGetsAtMostTenGuessesAMinute) {
    std::chrono::steady_clock::time_point now{};
    // The throttle reads time through the lambda, which returns the local now, so the loop sets
    // the time.
    TSignInThrottle throttle([&] { return now; });
    std::vector<int> checked; // the seconds at which a guess was let through
    // A guess a second for an hour, from addresses that change all the time.
    for (int second = 0; second < 3600; ++second, now += std::chrono::seconds(1)) {
        const std::string address =
            "10.0." + std::to_string(second / 250) + "." + std::to_string(second % 250);
        if (!throttle.allowed("carol", address)) continue;
        checked.push_back(second);
        throttle.failed("carol", address);
    }
    for (size_t i = 0; i < checked.size(); ++i) {
        // checked is sorted because seconds are pushed in increasing order, which lower_bound
        // needs. For each allowed second it finds the first one at least 60 s later. No sliding
        // 60-second window may hold more than ten.
        const auto end = std::lower_bound(checked.begin(), checked.end(), checked[i] + 60);
        EXPECT_LE(end - (checked.begin() + static_cast<long>(i)), 10)
            << "in the minute from " << checked[i] << " s";
    }
    // At most 20 guesses pass in 3600 seconds, because the wait keeps growing.
    EXPECT_LE(checked.size(), 20u) << "the delay keeps growing";
    // A right password clears the account; a wrong one from an address that failed too often is
    // refused while the address is locked.
    throttle.succeeded("carol");
    EXPECT_TRUE(throttle.allowed("carol", "10.9.9.9"));
    // The loop runs from 0 through the address limit inclusive, giving limit + 1 failures over
    // different accounts. That locks the address even for the cleared carol.
    for (int i = 0; i <= TThrottleLimits().address; ++i)
        throttle.failed("dave" + std::to_string(i), "10.9.9.9");
    EXPECT_FALSE(throttle.allowed("carol", "10.9.9.9"));
}

TEST(HostileRequests, AFullDiskLosesNoMailAndReportsNoSuccess) {
    const auto& s = HostileStore();
    const auto outbox = std::filesystem::path(s.dir) / "outbox";
    // Lists the file names in the outbox. Because the error_code overload is used, a missing
    // directory gives an empty list instead of throwing.
    const auto files = [&] {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(outbox, ec))
            names.push_back(entry.path().filename().string());
        return names;
    };
    const auto before = files();
    // With diskFull set, a remail answers "0" and SendMail answers with the error text checked
    // below, not with success.
    HostileStandIns().diskFull = true;
    EXPECT_EQ(
        Trim(PostFrom(s, "127.0.0.1", "UserFactory.ashx", "type=remail&mail=full%40example.org").second),
        "0");
    EXPECT_EQ(PostFrom(s, "127.0.0.1", "NorixDataInterface.ashx?cmd=SendMail",
                       "EmailAddr=full%40example.org&EmailTitle=t&EmailContent=c")
                  .second,
              "邮件无法写入发件箱");
    HostileStandIns().diskFull = false;
    // The outbox is unchanged after the failed writes, so no partial file was left behind.
    EXPECT_EQ(files(), before);
    EXPECT_EQ(
        Trim(PostFrom(s, "127.0.0.1", "UserFactory.ashx", "type=remail&mail=full%40example.org").second),
        "1");
    // Once writing works again, remail answers "1". No .tmp file remains and every file is
    // non-empty.
    for (const std::string& name : files()) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        EXPECT_GT(std::filesystem::file_size(outbox / name), 0u) << name;
    }
}

/// A small file system of its own, so that the disk can really run full; root only.
struct TTinyDisk {
    std::filesystem::path dir;
    bool mounted = false;
    // Mounts a tmpfs of the given size on a per-process temporary directory. mount needs
    // privilege, so on failure mounted stays false and the test skips.
    explicit TTinyDisk(const std::string& size) {
        dir = std::filesystem::temp_directory_path() / ("norix-tiny-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        mounted = mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    // MNT_DETACH unmounts even while the mount is busy. remove_all with an error_code never throws
    // from the destructor.
    ~TTinyDisk() {
        if (mounted) umount2(dir.c_str(), MNT_DETACH);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

TEST(HostileRequests, AFullStoreAnswersStorageFullAndStaysWhole) {
    TTinyDisk disk("4m");
    if (!disk.mounted) GTEST_SKIP() << "cannot mount a small file system here (needs root)";
    TRunningServer s;
    s.dir = (disk.dir / "data").string();
    std::filesystem::create_directories(s.dir);
    {
        // Writes a fresh store holding only a "built" meta entry before the service opens it.
        TStoreWriter writer(s.dir + "/store.db");
        writer.setMeta("built", NowText());
        writer.finish();
    }
    // The server is built by hand so that its data lives on the tiny disk. Binding port 0 lets the
    // system pick the port, which bind returns.
    s.service = std::make_unique<TService>(s.dir);
    s.http = std::make_unique<THttpServer>(*s.service, nullptr);
    s.port = s.http->bind("127.0.0.1", 0);
    ASSERT_GT(s.port, 0);
    ASSERT_TRUE(s.http->start());
    {
        // Fill what is left of the disk.
        std::ofstream filler(disk.dir / "filler", std::ios::binary);
        // Writes 64 KiB blocks until a write fails, leaving the tmpfs full.
        const std::string block(64 * 1024, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())))
            ;
    }
    std::string answer;
    int status = 200;
    // Sends up to 200 sign-ups, each with a 4000-character display name, and stops at the first
    // status that is not 200. That status must be 503 with code storage-full.
    for (int i = 0; i < 200 && status == 200; ++i) {
        std::tie(status, answer) =
            PostFrom(s, "127.0.0.1", "UserFactory.ashx",
                     "type=src&regname=g" + std::to_string(i) + "&regpass=p&userName=u" + std::to_string(i) +
                         "&userPass=p&displayName=" + Repeated("x", 4000));
    }
    EXPECT_EQ(status, 503) << answer;
    EXPECT_EQ(ErrorCode(answer), "storage-full");
    // The code is stored before its mail is written: no code, no mail, and no "sent".
    EXPECT_EQ(PostFrom(s, "127.0.0.1", "UserFactory.ashx", "type=remail&mail=full%40example.org").first, 503);
    std::error_code ec;
    // Any mail file in the outbox must be non-empty.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(s.dir) / "outbox", ec))
        EXPECT_GT(entry.file_size(), 0u) << entry.path();
    // The server is stopped and the service released so the store is closed before the check. The
    // filler is deleted so the check has room to run.
    s.http->stop();
    s.http.reset();
    s.service.reset();
    std::filesystem::remove(disk.dir / "filler");
    EXPECT_EQ(Integrity(s), "ok");
    s.dir.clear();
}

} // namespace
} // namespace norix::server::test
