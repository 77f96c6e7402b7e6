// Accounts over HTTP: sign-in, sign-up, saving, verification mails, IP sign-in with a
// one-time token, and requests that are malformed or try to inject.

#include "ServerFixture.h"

#include "Accounts.h"
#include "TextUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace norix::server::test {
namespace {

using norix::TFieldList;

// Sends a user-factory request through the shared store's layer, expects the transport to succeed
// and returns the raw answer for the caller to check.
std::string User(const TFieldList& fields) {
    const auto r = LayerFor(HandStore()).factoryRequest(norix::TFactory::User, fields);
    EXPECT_TRUE(r.ok) << r.error;
    return r.answer;
}

// Shortcut for the text of the named elements in an answer, used to read fields such as Result or
// uid.
std::string Texts(const std::string& answer, const char* name) {
    return norix::ElementTexts(answer, name);
}

// Sends a full sign-up form and returns the trimmed answer as a number: a positive uid on success,
// a code of zero or below otherwise; std::stoll throws if the answer is not numeric.
long long SignUp(const std::string& name, const std::string& password, const std::string& mail) {
    const auto r =
        LayerFor(HandStore())
            .simplePost({"UserFactory.ashx", std::nullopt, false, false}, {{"type", "src"},
                                                                           {"unitname", "测试单位"},
                                                                           {"unitadd", "北京"},
                                                                           {"unitcode", "100084"},
                                                                           {"regname", name},
                                                                           {"regpass", password},
                                                                           {"sex", "女"},
                                                                           {"mail", mail},
                                                                           {"userName", name},
                                                                           {"userPass", password},
                                                                           {"displayName", "联系人"},
                                                                           {"linkmail", mail},
                                                                           {"telcode", "010"},
                                                                           {"regip", "127.0.0.1"}});
    EXPECT_TRUE(r.ok) << r.error;
    return std::stoll(norix::server::Trim(r.answer));
}

// Relies on the shared store already holding alice with the password "correct horse".
TEST(ServerAccounts, SignInReadsTheUserButNeverItsPassword) {
    const std::string ok = User({{"type", "snew"}, {"username", "alice"}, {"userpass", "correct horse"}});
    EXPECT_EQ(Texts(ok, "Result"), "1");
    EXPECT_EQ(Texts(ok, "userName"), "alice");
    EXPECT_EQ(Texts(ok, "userPass"), "");
    const std::string uid = Texts(ok, "uid");
    ASSERT_FALSE(uid.empty());
    // A wrong or empty password, an unknown user and a name in another case are all refused the
    // same way, with -6 and no uid.
    for (const auto& [name, password] : std::vector<std::pair<std::string, std::string>>{
             {"alice", "wrong"}, {"alice", ""}, {"nobody", "correct horse"}, {"ALICE", "correct horse"}}) {
        const std::string refused = User({{"type", "snew"}, {"username", name}, {"userpass", password}});
        EXPECT_EQ(Texts(refused, "Result"), "-6") << name << "/" << password;
        EXPECT_EQ(Texts(refused, "uid"), "");
    }
    const std::string read = User({{"type", "sg"}, {"uid", uid}});
    EXPECT_EQ(Texts(read, "Result"), "1");
    EXPECT_EQ(Texts(read, "userPass"), "");
    // Reading the group by the regid from the sign-in answer gives its name but never its
    // password.
    const std::string group = User({{"type", "rg"}, {"regid", Texts(ok, "regid")}});
    EXPECT_EQ(Texts(group, "regname"), "alice");
    EXPECT_EQ(Texts(group, "regpass"), "");
    EXPECT_EQ(Texts(User({{"type", "sg"}, {"uid", "999999"}}), "Result"), "-6");
}

// Two hashes of the same password differ because each has its own salt, and checking is
// case-sensitive.
TEST(ServerAccounts, PasswordsAreStoredAsSaltedHashes) {
    const std::string a = HashPassword("same"), b = HashPassword("same");
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.starts_with("$argon2id$"));
    EXPECT_TRUE(VerifyPassword("same", b));
    EXPECT_FALSE(VerifyPassword("Same", b));
    // The stored value for alice must not contain the plain password.
    TDatabase db(HandStore().dir + "/store.db", false);
    auto st = db.prepare("SELECT passhash FROM usr WHERE userName = 'alice'");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.textAt(0).find("correct horse"), std::string::npos);
}

TEST(ServerAccounts, SignUpSaveAndTheRefusalCodes) {
    const long long uid = SignUp("bob", "pw-bob", "bob@example.com");
    ASSERT_GT(uid, 0);
    // Signing up into an existing group with the same password but another mail is expected to
    // give -4, and an empty name gives 0.
    EXPECT_EQ(SignUp("bob", "other", "x@example.com"), -3) << "the group's password is wrong";
    EXPECT_EQ(SignUp("bob", "pw-bob", "x@example.com"), -4);
    EXPECT_EQ(SignUp("", "pw", "y@example.com"), 0);

    const std::string id = std::to_string(uid);
    ASSERT_EQ(SignIn(HandStore(), "bob", "pw-bob"), uid);
    // Saves the user's details with type "su"; name and password are parameters so the test can
    // try to change them through the form.
    const auto save = [&](const std::string& pass, const std::string& display,
                          const std::string& name = "bob") {
        return norix::server::Trim(User({{"type", "su"},
                                         {"uid", id},
                                         {"regid", "0"},
                                         {"unitname", "新单位"},
                                         {"unitadd", ""},
                                         {"unitcode", ""},
                                         {"displayName", display},
                                         {"userName", name},
                                         {"userPass", pass},
                                         {"sex", ""},
                                         {"regip", ""},
                                         {"linkmail", "bob@example.com"},
                                         {"telcode", ""}}));
    };
    EXPECT_EQ(save("", "鲍勃"), "1");
    EXPECT_EQ(Texts(User({{"type", "snew"}, {"username", "bob"}, {"userpass", "pw-bob"}}), "Result"), "1")
        << "an empty userPass keeps the password";
    EXPECT_EQ(Texts(User({{"type", "sg"}, {"uid", id}}), "displayName"), "鲍勃");
    // Saving the user's details never changes the password or the name, whatever the form says.
    EXPECT_EQ(save("new-pw", "鲍勃", "mallory"), "1");
    EXPECT_EQ(Texts(User({{"type", "snew"}, {"username", "bob"}, {"userpass", "pw-bob"}}), "Result"), "1");
    EXPECT_EQ(Texts(User({{"type", "snew"}, {"username", "bob"}, {"userpass", "new-pw"}}), "Result"), "-6");
    EXPECT_EQ(Texts(User({{"type", "snew"}, {"username", "mallory"}, {"userpass", "pw-bob"}}), "Result"),
              "-6");
    EXPECT_EQ(Texts(User({{"type", "sg"}, {"uid", id}}), "userName"), "bob");

    // Opening a report log entry returns a positive id; closing it answers 1 the first time and 0
    // once it is closed.
    const std::string sid =
        norix::server::Trim(User({{"type", "slc"}, {"rid", "1"}, {"uid", id}, {"sconf", "TITLE:\"x\""}}));
    EXPECT_GT(std::stoll(sid), 0);
    EXPECT_EQ(norix::server::Trim(User({{"type", "slu"}, {"sid", sid}})), "1");
    EXPECT_EQ(norix::server::Trim(User({{"type", "slu"}, {"sid", sid}})), "0");
}

// A new account may be read by uid only from the address it signed up from, before anyone has
// signed in with it; from another address the read gets -6.
TEST(ServerAccounts, NewAccountIsReadableOnlyWhereItWasCreated) {
    const auto& s = HandStore();
    const long long uid = SignUp("erin", "pw-erin", "erin@example.com");
    ASSERT_GT(uid, 0);
    const std::string read = "type=sg&uid=" + std::to_string(uid);
    // The sign-up window reads the account back before anyone signed in with it.
    const std::string here = PostFrom(s, "127.0.0.1", "UserFactory.ashx", read).second;
    EXPECT_EQ(Texts(here, "Result"), "1");
    EXPECT_EQ(Texts(here, "linkmail"), "erin@example.com");
    EXPECT_EQ(Texts(here, "userPass"), "");
    EXPECT_EQ(Texts(PostFrom(s, "127.0.0.3", "UserFactory.ashx", read).second, "Result"), "-6");
}

// A verification request writes one mail into the outbox; invalid, multi-line, non-ASCII or
// already registered addresses are refused and write nothing.
TEST(ServerAccounts, VerificationCodesGoToTheOutbox) {
    const auto remail = [](const std::string& body) {
        const auto r =
            LayerFor(HandStore()).simplePostRaw({"UserFactory.ashx", std::nullopt, false, false}, body);
        EXPECT_TRUE(r.ok);
        return norix::server::Trim(r.answer);
    };
    const std::string outbox = HandStore().dir + "/outbox";
    // The outbox is emptied first so the count below sees only the mails this test caused.
    std::filesystem::remove_all(outbox);
    EXPECT_EQ(remail("type=remail&mail=carol%40example.com&"), "1");
    EXPECT_EQ(remail("type=remail&mail=not-an-address&"), "-2");
    // An address with an encoded line feed is refused like any other malformed address.
    EXPECT_EQ(remail("type=remail&mail=alice%0A%40example.org&"), "-2");
    SignUp("dave", "pw", "dave@example.com");
    // The test expects -1 once the address belongs to an account.
    EXPECT_EQ(remail("type=remail&mail=dave%40example.com&"), "-1");
    // The client's code page: GB18030 bytes of an address (ASCII apart from its text part).
    EXPECT_EQ(remail("type=remail&mail=%D5%C5%40example.com&"), "-2") << "non-ASCII addresses are refused";
    // Undecodable bytes in other fields get a 400 status rather than a refusal code in the body.
    EXPECT_EQ(
        RawPost(HandStore(), "UserFactory.ashx", "type=src&regname=%D5%C5&regpass=p&userName=x&userPass=p&")
            .first,
        400)
        << "other fields must be UTF-8";

    std::vector<std::filesystem::path> mails;
    for (const auto& e : std::filesystem::directory_iterator(outbox))
        mails.push_back(e.path());
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].extension(), ".eml");
    std::ifstream in(mails[0]);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("To: carol@example.com"), std::string::npos);
    // The code is the six digits in the base64 body; find it by trying the stored one.
    TDatabase db(HandStore().dir + "/store.db", false);
    auto st = db.prepare("SELECT code FROM vcode WHERE mail = 'carol@example.com'");
    ASSERT_TRUE(st.step());
    const std::string code = st.textAt(0);
    EXPECT_EQ(code.size(), 6u);
    // A wrong code is refused, the right one accepted, and an empty code is refused after that as
    // well.
    EXPECT_EQ(
        norix::server::Trim(User({{"type", "revali"}, {"mail", "carol@example.com"}, {"vali", "000000x"}})),
        "0");
    EXPECT_EQ(norix::server::Trim(User({{"type", "revali"}, {"mail", "carol@example.com"}, {"vali", code}})),
              "1");
    EXPECT_EQ(norix::server::Trim(User({{"type", "revali"}, {"mail", "carol@example.com"}, {"vali", ""}})),
              "0");

    // The mail command answers "true" for a valid address and anything else for an invalid one.
    const auto sent = LayerFor(HandStore())
                          .dataInterfaceCall("SendMail", {{"EmailAddr", "support@example.com"},
                                                          {"EmailTitle", "反馈"},
                                                          {"EmailContent", "内容"}});
    EXPECT_EQ(sent.answer, "true");
    EXPECT_NE(
        LayerFor(HandStore())
            .dataInterfaceCall("SendMail", {{"EmailAddr", "bad"}, {"EmailTitle", "t"}, {"EmailContent", "c"}})
            .answer,
        "true");
}

// Address sign-in gives nothing until an address is bound; then it returns the bound user with a
// fresh 32-character token that works once and only for that user.
TEST(ServerAccounts, IpSignInHandsOutATokenThatWorksOnce) {
    auto layer = LayerFor(HandStore());
    EXPECT_EQ(layer.ipLoginRequest().answer, "") << "no address is bound at first";
    {
        TDatabase db(HandStore().dir + "/store.db", false);
        TAccounts accounts(db);
        ASSERT_TRUE(accounts.bindAddress("127.0.0.1", "alice"));
        // Binding an address to a user that does not exist fails.
        EXPECT_FALSE(accounts.bindAddress("127.0.0.2", "nobody"));
    }
    const auto first = layer.ipLoginRequest();
    EXPECT_EQ(Texts(first.answer, "UserName"), "alice");
    const std::string token = Texts(first.answer, "UserPass");
    EXPECT_EQ(token.size(), 32u);
    EXPECT_NE(token, "correct horse");
    const auto signIn = [&](const std::string& pass) {
        return Texts(User({{"type", "snew"}, {"username", "alice"}, {"userpass", pass}}), "Result");
    };
    EXPECT_EQ(signIn(token), "1");
    EXPECT_EQ(signIn(token), "-6") << "the token works once";
    // Each address sign-in issues a new token, so the second differs from the first.
    const std::string second = Texts(layer.ipLoginRequest().answer, "UserPass");
    EXPECT_NE(second, token);
    EXPECT_EQ(Texts(User({{"type", "snew"}, {"username", "bob"}, {"userpass", second}}), "Result"), "-6")
        << "a token signs in only its own user";
    {
        // Removes the binding so later tests on the shared store start with no bound address.
        TDatabase db(HandStore().dir + "/store.db", false);
        db.exec("DELETE FROM ipbind");
    }
}

// Each malformed request must get the listed HTTP status and an Error document whose code
// attribute names the problem, and the server must keep serving afterwards.
TEST(ServerMalformed, BadRequestsGetErrorAnswersAndTheServerGoesOn) {
    const auto& s = HandStore();
    struct TCase {
        const char* path;
        std::string body;
        int status;
        const char* code;
    };
    // The body of 2 << 20 bytes, 2 MiB, is expected to be refused as too large; the 23-digit size
    // does not fit a 64-bit integer.
    const TCase cases[] = {
        {"NorixDataInterface.ashx?cmd=NoSuchCommand", "a=1", 404, "unknown-command"},
        {"NorixDataInterface.ashx", "", 404, "unknown-command"},
        {"NorixDataInterface.ashx?cmd=GetEsSearch",
         "pageNumber=abc&pagePerNo=25&indexName=ov_mds_chn_qikan&queryString=x&", 400, "bad-number"},
        {"NorixDataInterface.ashx?cmd=GetEsSearch", "pageNumber=0&pagePerNo=25&queryString=x&", 400,
         "missing-field"},
        {"NorixDataInterface.ashx?cmd=GetEsSearch", "pageNumber=0&pagePerNo=25&indexName=nope&queryString=x&",
         400, "unknown-index"},
        {"NorixDataInterface.ashx?cmd=GetEsSearch",
         "pageNumber=0&pagePerNo=25&indexName=ov_mds_chn_qikan&queryString=x&sortField=TITLE.D&", 400,
         "bad-sort"},
        {"NorixDataInterface.ashx?cmd=GetEsFacets",
         "indexName=ov_mds_chn_qikan&queryString=x&facets=TITLE&size=5&", 400, "unknown-facet"},
        {"NorixDataInterface.ashx?cmd=KeyWordAutoComplete", "query=a&size=99999999999999999999999&", 400,
         "bad-value"},
        {"NorixDataInterface.ashx?cmd=DataFactory", "DataType=S1&qstr=x&", 400, "missing-field"},
        {"NorixDataInterface.ashx?cmd=DataFactory", "DataType=Z9&qstr=x&", 400, "unsupported"},
        {"NorixDataInterface.ashx?cmd=GetEsSearch",
         "pageNumber=0&pagePerNo=25&indexName=ov_mds_chn_qikan&queryString=%FF%FE&", 400, "bad-encoding"},
        {"UserFactory.ashx", "", 400, "missing-field"},
        {"UserFactory.ashx", "type=nope", 400, "unknown-type"},
        {"UserFactory.ashx", "type=sg&uid=1x&", 400, "bad-number"},
        {"UserFactory.ashx", "&&&===&", 400, "missing-field"},
        {"DataFactory.ashx", "type=2&dbType=99&qstr=x&pagerecno=200&pageno=0&", 400, "unknown-database"},
        {"DataFactory.ashx", "type=9", 400, "unknown-type"},
        {"GuidanceFactory.ashx", "type=1&count=100&", 400, "missing-field"},
        {"NoSuch.ashx", "type=1", 404, "unknown-endpoint"},
        {"UserFactory.ashx", std::string(2 << 20, 'a'), 413, "too-large"},
    };
    for (const TCase& c : cases) {
        const auto [status, body] = RawPost(s, c.path, c.body);
        EXPECT_EQ(status, c.status) << c.path << " " << c.body.substr(0, 60);
        const auto doc = ParseXml(body);
        EXPECT_STREQ(doc.document_element().name(), "Error") << c.path;
        EXPECT_STREQ(doc.document_element().attribute("code").value(), c.code)
            << c.path << " " << c.body.substr(0, 60);
    }
    // Still serving, and with the data intact.
    EXPECT_EQ(norix::ElementTexts(LayerFor(s)
                                      .factoryRequest(norix::TFactory::User, {{"type", "snew"},
                                                                              {"username", "alice"},
                                                                              {"userpass", "correct horse"}})
                                      .answer,
                                  "Result"),
              "1");
}

// Every listed text field, in turn, gets each hostile string while the other fields keep their
// fixed values; the server must answer or refuse, and the stored data must survive.
TEST(ServerMalformed, InjectionAttemptsInEveryTextFieldChangeNothing) {
    const auto& s = HandStore();
    const std::string attacks[] = {"'; DROP TABLE usr; --",
                                   "\" OR \"\"=\"",
                                   "') OR ('1'='1",
                                   "<x>&amp;</x>]]>%",
                                   "*",
                                   "\x01\x7f",
                                   "~^~-_id:H1"};
    // Every request with text fields: "?" marks the field that carries the attack in turn.
    struct TTarget {
        // Which factory to call when cmd is empty; a non-empty cmd goes through the data interface
        // instead.
        norix::TFactory factory; // used when cmd is empty
        const char* cmd;
        std::vector<std::pair<std::string, std::string>> fields;
    };
    const TTarget targets[] = {
        {{},
         "GetEsSearch",
         {{"pageNumber", "0"},
          {"pagePerNo", "25"},
          {"indexName", "ov_mds_chn_qikan"},
          {"queryString", "?"},
          {"sortField", "YEAR.D"},
          {"fields", "?"},
          {"facets", "?"},
          {"fm", "?"}}},
        {{},
         "GetEsFacets",
         {{"indexName", "ov_mds_chn_qikan"},
          {"queryString", "?"},
          {"facets", "FORGC"},
          {"size", "10"},
          {"fm", "?"}}},
        {{},
         "GetNewPingString",
         {{"ZtName", "?"},
          {"XkName", "?"},
          {"UserFixedField", "?"},
          {"FixedField", "?"},
          {"HxkField", "?"},
          {"KeyName", "?"},
          {"SearchMain", "?"},
          {"ToChinese", "?"},
          {"ToEnglish", "?"},
          {"OtherParam", "?"}}},
        {{}, "DataFactory", {{"dbType", "?"}, {"DataType", "S1"}, {"qstr", "?"}, {"KeyName", "?"}}},
        {{}, "DataFactory", {{"DataType", "A1"}, {"KeyName", "ik"}, {"qstr", "?"}}},
        {{},
         "KeysTool",
         {{"Query", "?"}, {"ClusterName", "CKEY"}, {"Size", "10"}, {"IndexName", "ov_mds_chn_qikan"}}},
        {{}, "KeyWordPush", {{"size", "20"}, {"query", "?"}}},
        {{}, "KeyWordAutoComplete", {{"query", "?"}, {"size", "20"}}},
        {{}, "OrgAutoComplete", {{"size", "20"}, {"query", "?"}}},
        {{}, "FundAutoComplete", {{"size", "20"}, {"query", "?"}}},
        {{}, "SendMail", {{"EmailAddr", "?"}, {"EmailTitle", "?"}, {"EmailContent", "?"}}},
        {{}, "SetUserCheckNewSetUp", {{"UserID", "1"}, {"Check", "?"}}},
        {norix::TFactory::User, "", {{"type", "snew"}, {"username", "?"}, {"userpass", "?"}}},
        {norix::TFactory::User, "", {{"type", "revali"}, {"mail", "?"}, {"vali", "?"}}},
        {norix::TFactory::User, "", {{"type", "slc"}, {"rid", "1"}, {"uid", "1"}, {"sconf", "?"}}},
        {norix::TFactory::User,
         "",
         {{"type", "su"},
          {"uid", "999999"},
          {"unitname", "?"},
          {"displayName", "?"},
          {"userPass", "?"},
          {"linkmail", "?"},
          {"telcode", "?"}}},
        {norix::TFactory::User,
         "",
         {{"type", "src"},
          {"regname", "?"},
          {"regpass", "?"},
          {"userName", "?"},
          {"userPass", "?"},
          {"unitname", "?"},
          {"mail", "?"},
          {"linkmail", "?"}}},
        {norix::TFactory::Data,
         "",
         {{"type", "2"}, {"dbType", "10"}, {"qstr", "?"}, {"pagerecno", "200"}, {"pageno", "0"}}},
        {norix::TFactory::Data,
         "",
         {{"type", "2"}, {"dbType", "204"}, {"qstr", "?"}, {"pagerecno", "200"}, {"pageno", "0"}}},
        {norix::TFactory::Data, "", {{"type", "1"}, {"dbType", "19"}, {"fmtType", "2"}, {"qstr", "?"}}},
        {norix::TFactory::Data, "", {{"type", "6"}, {"qstr", "?"}, {"pagerecno", "20"}, {"showup", "?"}}},
        {norix::TFactory::Guidance, "", {{"type", "1"}, {"orgroot", "?"}, {"count", "100"}}},
        {norix::TFactory::Guidance, "", {{"type", "2"}, {"auroot", "?"}, {"count", "100"}}},
        {norix::TFactory::Guidance, "", {{"type", "3"}, {"keyroot", "?"}, {"count", "100"}}},
        {norix::TFactory::Guidance, "", {{"type", "4"}, {"funroot", "?"}, {"count", "100"}}},
    };
    auto layer = LayerFor(s);
    // No retries, so a refusal comes back at once instead of being repeated for each case.
    layer.setRetryLimit(0);
    for (const std::string& attack : attacks) {
        for (const TTarget& t : targets) {
            // Only "?" fields carry the hostile text; the other "?" fields in the same request are
            // sent empty, so each request tests one field.
            for (size_t target = 0; target < t.fields.size(); ++target) {
                if (t.fields[target].second != "?") continue;
                TFieldList list;
                for (size_t i = 0; i < t.fields.size(); ++i)
                    list.push_back(
                        {t.fields[i].first,
                         i == target ? attack : (t.fields[i].second == "?" ? "" : t.fields[i].second)});
                const std::string what = std::string(t.cmd) + " " + t.fields[target].first + " " + attack;
                // *t.cmd is non-zero only for a non-empty command name.
                const auto r =
                    *t.cmd ? layer.dataInterfaceCall(t.cmd, list) : layer.factoryRequest(t.factory, list);
                // An answer or a refusal, never a failure of the server; XML answers stay well-formed.
                EXPECT_TRUE(r.ok || r.status == 400) << what;
                if (r.ok && r.answer.starts_with("<?xml")) {
                    pugi::xml_document doc;
                    EXPECT_TRUE(doc.load_string(r.answer.c_str())) << what << "\n" << r.answer.substr(0, 200);
                }
            }
        }
    }
    TDatabase db(s.dir + "/store.db", false);
    // Each table must keep at least the listed number of rows, so no request deleted or dropped
    // data; the table names come from this fixed list, not from input.
    for (const auto& [table, least] :
         std::vector<std::pair<std::string, long long>>{{"usr", 1}, {"doc", 8}, {"org", 3}, {"val", 10}}) {
        auto st = db.prepare("SELECT count(*) FROM " + table);
        ASSERT_TRUE(st.step());
        EXPECT_GE(st.intAt(0), least) << table;
    }
    EXPECT_EQ(norix::ElementTexts(layer
                                      .factoryRequest(norix::TFactory::User, {{"type", "snew"},
                                                                              {"username", "alice"},
                                                                              {"userpass", "correct horse"}})
                                      .answer,
                                  "Result"),
              "1");
}

} // namespace
} // namespace norix::server::test
