// Follows over HTTP, sent the way the client sends them: the catalogue of a follow's
// expression, add, list, news counts, the follows page and remove.

#include "ServerFixture.h"

#include "Accounts.h"
#include "report/ChapterCatalogue.h"
#include "service/DataInterface.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cctype>
#include <cstdio>
#include <set>

namespace norix::server::test {
namespace {

using norix::TFieldList;

/// Signs alice in from this machine, as the client does before it names her uid.
long long AliceUid() {
    // Drives follows through the same requests the client sends. The Get_NorixGuanZPings catalogue
    // gives a follow's expression, AttentionFactory.ashx adds, lists and removes follows,
    // AttentionDataUpdate gives news counts, DataFactory counts hits, and the page named under
    // MyAttention in the module list links the records. A follow is keyed by user, type and
    // caption, and the list and remove requests name it as "type_caption". Each test signs alice
    // in and removes what it adds, so the next test starts with no follows of hers.
    const long long uid = SignIn(HandStore(), "alice", "correct horse");
    EXPECT_GT(uid, 0);
    return uid;
}

TSimplePost AttentionPost(bool listRequest) {
    // Add and remove share the form with a 30000 value and both flags set; only the list request
    // uses the other form.
    if (listRequest) return {"AttentionFactory.ashx", std::nullopt, false, false};
    return {"AttentionFactory.ashx", 30000, true, true};
}

std::string Add(long long uid, int type, const std::string& caption, const std::string& expression) {
    const auto r = LayerFor(HandStore())
                       .simplePost(AttentionPost(false), {{"type", "isatt"},
                                                          {"uid", std::to_string(uid)},
                                                          {"AType", std::to_string(type)},
                                                          {"AKeywords", caption},
                                                          {"ExpandStr", expression}});
    // A failed post returns a text that can equal neither "1" nor "0", and it carries the error
    // into the assertion message.
    return r.ok ? r.answer : "(failed: " + r.error + ")";
}

std::string Remove(long long uid, int type, const std::string& caption) {
    const auto r =
        LayerFor(HandStore())
            .simplePost(AttentionPost(false), {{"type", "attdel"},
                                               {"uid", std::to_string(uid)},
                                               {"AType", std::to_string(type)},
                                               {"AKeywords", std::to_string(type) + "_" + caption}});
    // The raw answer is returned even on failure: "1" when a follow was removed, "0" when none
    // matched.
    return r.answer;
}

/// The list as the client reads it: "关键词" and "检索式" paired by position.
std::vector<std::pair<std::string, std::string>> List(long long uid) {
    const auto r = LayerFor(HandStore())
                       .simplePost(AttentionPost(true), {{"type", "attkbi"}, {"uid", std::to_string(uid)}});
    EXPECT_TRUE(r.ok) << r.error;
    const auto doc = ParseXml(r.answer);
    const auto keys = doc.select_nodes("//关键词");
    const auto exprs = doc.select_nodes("//检索式");
    // Keys and expressions are gathered separately over the whole document and paired by index. A
    // count mismatch fails here, and only the shorter length is paired.
    EXPECT_EQ(keys.size(), exprs.size());
    std::vector<std::pair<std::string, std::string>> out;
    for (size_t i = 0; i < keys.size() && i < exprs.size(); ++i)
        out.emplace_back(keys[i].node().text().get(), exprs[i].node().text().get());
    return out;
}

/// News counts: caption -> Value, in answer order.
std::vector<std::pair<std::string, long long>> Counts(long long uid) {
    const auto r =
        LayerFor(HandStore()).dataInterfaceCall("AttentionDataUpdate", {{"userId", std::to_string(uid)}});
    EXPECT_TRUE(r.ok) << r.error;
    std::vector<std::pair<std::string, long long>> out;
    const auto doc1 = ParseXml(r.answer);
    for (const auto& item : doc1.document_element().children())
        out.emplace_back(item.child_value("Key"), std::stoll(item.child_value("Value")));
    return out;
}

/// Hits of an expression in all ten databases, from the count request the output statistics use.
long long CountOf(const std::string& expression) {
    const auto r =
        LayerFor(HandStore())
            .dataInterfaceCall("DataFactory",
                               {{"dbType", "CHNQK,CHNXW,CHNHY,CHNCSTAD,CHNZL,ENZL,CHNBZ,CLAW,ENQK,ENHY"},
                                {"fmtType", "11"},
                                {"pagerecno", "20"},
                                {"CacheState", "1"},
                                {"ResultType", "@XML"},
                                {"DataType", "S1"},
                                {"qstr", expression},
                                {"KeyName", "k2.1.1"},
                                {"ClusterName", ""},
                                {"ecFieldName", ""},
                                {"OtherParam", ""}});
    long long total = 0;
    const auto doc2 = ParseXml(r.answer);
    // The root holds one child per database with its hit count as text, so the sum is the total
    // over all ten.
    for (const auto& child : doc2.document_element().children())
        total += std::stoll(child.child_value());
    return total;
}

/// The expression of a follow as the add operation gets it: the first catalogue entry's PingString.
std::string FollowExpression(const TGuanZPingsArgs& args) {
    const auto r =
        LayerFor(HandStore()).dataInterfaceCall("Get_NorixGuanZPings", commands::Get_NorixGuanZPings(args));
    EXPECT_TRUE(r.ok) << r.error;
    const TDirList list = ParseCatalogue(r.answer, "20", nullptr);
    // An empty catalogue gives an empty expression, which is the result the catalogue test expects
    // when the subject of the type is missing.
    return list.empty() ? std::string() : list.front()->PingString;
}

/// The caption encoding of the client's open-follow step: lower-case hex, blank as "+".
std::string EncodeCaption(const std::string& caption) {
    static const std::string keep = "!$'()*-.@_";
    std::string out;
    char buf[4];
    // Each byte is handled alone, so a UTF-8 character becomes one "%xx" group per byte; "deep
    // learning" becomes "deep+learning".
    for (unsigned char c : caption) {
        if (std::isalnum(c) || keep.find(static_cast<char>(c)) != std::string::npos) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            // buf holds "%" and two hex digits plus the terminator.
            std::snprintf(buf, sizeof buf, "%%%02x", c);
            out += buf;
        }
    }
    return out;
}

std::pair<int, std::string> Get(const std::string& url) {
    // url is http://127.0.0.1:PORT/path...
    const size_t slash = url.find('/', 7);
    httplib::Client client(url.substr(0, slash));
    // Encoding is off, so the caption already encoded above is sent once, not encoded again.
    client.set_url_encode(false); // sent as the browser gets it from the client
    auto res = client.Get(url.substr(slash).c_str());
    // No response at all yields status 0 and an empty body.
    return res ? std::make_pair(res->status, res->body) : std::make_pair(0, std::string());
}

/// The follows page address of the module address list, read by its path as the start-up loader does.
std::string FollowsPageBase() {
    const auto r = LayerFor(HandStore()).dataInterfaceCall("Get_ModuleUrlInfo", {});
    return ParseXml(r.answer).document_element().child("MyAttention").child_value("URL");
}

/// Record ids linked from a page, in page order.
std::vector<std::string> LinkedRecords(const std::string& html) {
    std::vector<std::string> ids;
    // Each id runs from just after "record?id=" (10 characters) to the next double quote. The
    // search resumes one past the match, so every link is kept in page order, duplicates included.
    for (size_t at = html.find("record?id="); at != std::string::npos; at = html.find("record?id=", at + 1))
        ids.push_back(html.substr(at + 10, html.find('"', at) - at - 10));
    return ids;
}

struct TFollowCase {
    const char* what;
    TGuanZPingsArgs args;
    int type;
    std::string caption;
    std::set<std::string> records; // of the hand store (ServerFixture.cpp)
};

// For each case the AType sent differs from the catalogue DirType: DirType 1 (organization) is
// sent as 2, DirType 2 (person) as 1, DirType 3 (topic) as 5 and DirType 5 (discipline) as 3. Fund
// and combined keep 4 and 6.
TEST(ServerFollows, EachTabsFollowCountsAndListsItsOwnRecords) {
    const long long uid = AliceUid();
    std::vector<TFollowCase> cases = {
        {"organization",
         {1, "北京大学", "", "", "", "", "", "", 0, 0, 1},
         2,
         "北京大学",
         {"H2", "H3", "H6", "H8"}},
        {"person", {2, "", "", "", "张伟", "", "", "", 0, 0, 1}, 1, "张伟", {"H1", "H4"}},
        {"person at an organization",
         {2, "浙江大学", "", "", "张伟", "", "", "", 0, 0, 1},
         1,
         "张伟",
         {"H4"}},
        {"fund", {4, "", "", "", "", "国家自然科学基金", "", "", 0, 0, 1}, 4, "国家自然科学基金", {"H1"}},
        {"discipline", {5, "", "", "TP3", "", "", "", "", 0, 0, 1}, 3, "TP3", {"H1"}},
        {"topic with a blank",
         {3, "", "deep learning", "", "", "", "", "", 0, 0, 1},
         5,
         "deep learning",
         {"H3"}},
        {"topic in titles only",
         {3, "", "程序设计", "", "", "", "TITLE", "", 0, 0, 1},
         5,
         "程序设计",
         {"H7"}},
        {"combined",
         {6, "北京大学", "数据挖掘", "", "刘洋", "", "", "", 0, 0, 1},
         6,
         "北京大学刘洋数据挖掘",
         {"H6"}},
    };
    for (const TFollowCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string expression = FollowExpression(c.args);
        ASSERT_FALSE(expression.empty());
        EXPECT_EQ(Add(uid, c.type, c.caption, expression), "1");

        const auto list = List(uid);
        const auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) {
            // The list names a follow as "type_caption", but the news counts below are keyed by
            // the bare caption.
            return p.first == std::to_string(c.type) + "_" + c.caption;
        });
        ASSERT_NE(it, list.end());
        EXPECT_EQ(it->second, expression);

        const auto counts = Counts(uid);
        const auto count =
            std::find_if(counts.begin(), counts.end(), [&](const auto& p) { return p.first == c.caption; });
        ASSERT_NE(count, counts.end());
        EXPECT_EQ(count->second, static_cast<long long>(c.records.size()));
        // The news count must equal both the expected number of records and the hit count
        // DataFactory gives for the same expression.
        EXPECT_EQ(count->second, CountOf(expression));

        // ExpandStr is left empty, so the page must find the follow from keyword, uid and type
        // alone.
        const std::string url = FollowsPageBase() + "?keyword=" + std::to_string(c.type) + "_" +
                                EncodeCaption(c.caption) + "&uid=" + std::to_string(uid) +
                                "&type=" + std::to_string(c.type) + "&ExpandStr=";
        const auto [status, html] = Get(url);
        EXPECT_EQ(status, 200) << url;
        const auto linked = LinkedRecords(html);
        // Compared as a set; the order on the page is checked by the next test.
        EXPECT_EQ(std::set<std::string>(linked.begin(), linked.end()), c.records) << url;

        EXPECT_EQ(Remove(uid, c.type, c.caption), "1");
    }
    // Once every case has been removed, neither the list nor the counts hold anything for alice.
    EXPECT_TRUE(List(uid).empty());
    EXPECT_TRUE(Counts(uid).empty());
}

TEST(ServerFollows, FollowsPageListsTheNewestFirst) {
    const long long uid = AliceUid();
    const std::string expression = FollowExpression({1, "北京大学", "", "", "", "", "", "", 0, 0, 1});
    ASSERT_EQ(Add(uid, 2, "北京大学", expression), "1");
    const auto [status, html] = Get(FollowsPageBase() + "?keyword=2_" + EncodeCaption("北京大学") +
                                    "&uid=" + std::to_string(uid) + "&type=2&ExpandStr=");
    EXPECT_EQ(status, 200);
    // 2020 (H3), 2019 (H8), 2018 (H2), 2012 (H6).
    EXPECT_EQ(LinkedRecords(html), (std::vector<std::string>{"H3", "H8", "H2", "H6"}));
    EXPECT_EQ(Remove(uid, 2, "北京大学"), "1");
}

TEST(ServerFollows, AddingAgainReplacesTheExpressionAndRemoveNamesTheFollow) {
    const long long uid = AliceUid();
    EXPECT_EQ(Add(uid, 5, "光伏", "\"光伏发电\""), "1");
    // The same type and caption again replaces the expression instead of adding a second entry.
    EXPECT_EQ(Add(uid, 5, "光伏", "\"风力发电\""), "1");
    // The same caption under another type is a separate follow.
    EXPECT_EQ(Add(uid, 2, "光伏", "\"光伏发电\""), "1"); // same caption, other type: another follow
    EXPECT_EQ(List(uid), (std::vector<std::pair<std::string, std::string>>{{"5_光伏", "\"风力发电\""},
                                                                           {"2_光伏", "\"光伏发电\""}}));
    EXPECT_EQ(Remove(uid, 5, "光伏"), "1");
    // Removing a follow a second time answers "0".
    EXPECT_EQ(Remove(uid, 5, "光伏"), "0");
    EXPECT_EQ(List(uid), (std::vector<std::pair<std::string, std::string>>{{"2_光伏", "\"光伏发电\""}}));
    EXPECT_EQ(Remove(uid, 2, "光伏"), "1");
}

TEST(ServerFollows, RefusedAddsStoreNothing) {
    const long long uid = AliceUid();
    struct TCase {
        const char* what;
        int type;
        std::string caption, expression;
    } cases[] = {
        {"type out of range", 7, "甲", "\"数据\""},
        {"type zero", 0, "甲", "\"数据\""},
        {"empty caption", 5, "  ", "\"数据\""},
        {"empty expression", 5, "甲", ""},
        {"unbalanced quote", 5, "甲", "TITLE:\"数据"},
        {"unknown field", 5, "甲", "NOSUCH:数据"},
        {"caption too long", 5, std::string(1001, 'a'), "\"数据\""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Add(uid, c.type, c.caption, c.expression), "0") << c.what;
    // For an unknown user only "not 1" is required, since Add may return its failure text instead
    // of "0".
    EXPECT_NE(Add(uid + 1000, 5, "甲", "\"数据\""), "1") << "unknown user";
    EXPECT_TRUE(List(uid).empty());
    EXPECT_TRUE(List(uid + 1000).empty());
}

TEST(ServerFollows, FollowsBelongToTheirUser) {
    const long long uid = AliceUid();
    // bob is added directly on the store's own connection and then signed in like alice, so his
    // uid is a real one.
    TDatabase& db = HandStore().service->index().connection();
    TAccounts(db).addUser("follows-bob", "pw-of-bob");
    const long long other = SignIn(HandStore(), "follows-bob", "pw-of-bob");
    ASSERT_GT(other, 0);
    ASSERT_EQ(Add(other, 5, "数据挖掘", "\"数据挖掘\""), "1");
    EXPECT_TRUE(List(uid).empty());
    EXPECT_TRUE(Counts(uid).empty());
    EXPECT_EQ(Remove(uid, 5, "数据挖掘"), "0");
    EXPECT_EQ(List(other).size(), 1u);
    const auto [status, html] = Get(FollowsPageBase() + "?keyword=5_" + EncodeCaption("数据挖掘") +
                                    "&uid=" + std::to_string(uid) + "&type=5&ExpandStr=");
    // The page answers 404 when this uid holds no follow with that keyword and type, even though
    // another user does.
    EXPECT_EQ(status, 404) << "another user's follow is not this user's page";
    EXPECT_EQ(Remove(other, 5, "数据挖掘"), "1");
}

TEST(ServerFollows, CatalogueIsEmptyWithoutTheSubjectOfItsType) {
    // Each DirType is given only a subject that belongs to another type: an organization type with
    // only a topic, a person type with only an organization, a fund type with only a topic, the
    // combined type with only a discipline, and type 9, which no other test uses.
    for (const TGuanZPingsArgs& args :
         {TGuanZPingsArgs{1, "", "数据挖掘", "", "", "", "", "", 0, 0, 1},
          TGuanZPingsArgs{2, "北京大学", "", "", "", "", "", "", 0, 0, 1},
          TGuanZPingsArgs{4, "", "数据挖掘", "", "", "", "", "", 0, 0, 1},
          TGuanZPingsArgs{6, "", "", "TP3", "", "", "", "", 0, 0, 1},
          TGuanZPingsArgs{9, "北京大学", "数据挖掘", "", "", "", "", "", 0, 0, 1}})
        EXPECT_EQ(FollowExpression(args), "") << "DirType " << args.DirType;
}

TEST(ServerFollows, MalformedRequestsGetErrorAnswers) {
    const auto& s = HandStore();
    // Signed in here, so that the malformed fields, not the address, are what is refused.
    const std::string uid = std::to_string(AliceUid());
    struct TCase {
        std::string path, body;
        int status;
    } cases[] = {
        {"AttentionFactory.ashx", "type=isatt&uid=x&AType=5&AKeywords=a&ExpandStr=b&", 400},
        {"AttentionFactory.ashx", "type=isatt&uid=" + uid + "&AType=5&", 400},
        {"AttentionFactory.ashx", "type=nosuch&uid=" + uid + "&", 400},
        {"AttentionFactory.ashx", "uid=" + uid, 400},
        {"NorixDataInterface.ashx?cmd=AttentionDataUpdate", "userId=1%27%20OR%201%3D1", 400},
        {"NorixDataInterface.ashx?cmd=Get_NorixGuanZPings", "DirType=1&JgName=a&", 400},
    };
    for (const TCase& c : cases) {
        // RawPost sends the body as written, so each case must come back with status 400 and an
        // Error root. The faults are a non-numeric uid, missing fields, an unknown or absent type,
        // a uid carrying encoded SQL text, and a catalogue request without all its fields.
        const auto [status, body] = RawPost(s, c.path, c.body);
        EXPECT_EQ(status, c.status) << c.path << " " << c.body;
        EXPECT_STREQ(ParseXml(body).document_element().name(), "Error") << c.path;
    }
}

} // namespace
} // namespace norix::server::test
