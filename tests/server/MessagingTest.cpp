// The messaging service through the client's own SOAP client: the description, queued
// requests read into batch rows, a delivered report kept as a file, and refused calls.

#include "ServerFixture.h"

#include "Messaging.h"
#include "StoreWriter.h"
#include "TextUtil.h"

#include "base/Base64.h"
#include "messaging/WeiXinClient.h"
#include "messaging/WeiXinData.h"
#include "report/BatchList.h"
#include "service/Notifier.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace norix::server::test {
namespace {

/// A server of its own over an empty store, so that each test starts with an empty queue.
struct TMessagingServer : TRunningServer {
    // Builds a fresh directory for each instance from the process id and a counter, so two servers
    // in one run, or two test processes running side by side, do not share a store. Any leftover
    // directory with the same name is removed first.
    TMessagingServer() {
        static int serial = 0;
        const auto path =
            std::filesystem::temp_directory_path() /
            ("norix-messaging-test-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        dir = path.string();
        // Writes an empty store file before the service is created over the directory, so the
        // service and its queue start with no requests.
        TStoreWriter(dir + "/store.db").finish();
        service = std::make_unique<TService>(dir);
        http = std::make_unique<THttpServer>(*service, nullptr);
        // Port 0 lets bind pick a free port. The number it returns is kept, and base() and the raw
        // Soap helper build their addresses from it.
        port = http->bind("127.0.0.1", 0);
        // listen blocks, so it runs on its own thread. The loop waits up to about one second (500
        // tries of 2 ms) for running() to turn true, and goes on without failing if it never does.
        thread = std::thread([this] { http->listen(); });
        for (int i = 0; i < 500 && !http->running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Each call wraps the service's index connection in a new TWechatQueue. Tests use it to add
    // and offer requests directly, without going through HTTP.
    TWechatQueue queue() const { return TWechatQueue(service->index().connection()); }
    // Returns a client aimed at this server's base address. The 10 s timeout covers the report
    // upload as well as the list calls.
    TWeiXinClient client() const {
        TWeiXinClient c(base());
        c.setTimeoutMs(10000);
        return c;
    }
};

// Keeps every notice, message and error text instead of showing it, answers any question with
// Cancel and refuses to open anything external. This lets SendReport run unattended, and the test
// can check afterwards that nothing was reported.
struct TQuietNotifier : TNotifier {
    std::vector<std::string> notices;
    void notice(const std::string& text) override { notices.push_back(text); }
    void message(const std::string& text) override { notices.push_back(text); }
    Answer question(const std::string&) override { return Answer::Cancel; }
    void error(const std::string& text) override { notices.push_back(text); }
    bool openExternal(const std::string&) override { return false; }
};

// Fetches the pending list with GetWechatData and parses it. A failed call or an unreadable result
// is recorded as a test failure, and the helper then returns an empty vector so the caller's size
// checks still run. Each call hands out what it returns, so an immediate second call gets only
// what was not handed out yet.
std::vector<TWeiXinData> Waiting(TWeiXinClient& client) {
    const TSoapResult got = client.GetWechatData();
    EXPECT_TRUE(got.ok) << got.error;
    const auto list = ReadWeiXinList(got.result);
    EXPECT_TRUE(list.has_value()) << got.result;
    return list.value_or(std::vector<TWeiXinData>());
}

// Posts a hand-built envelope to the endpoint with the given SOAPAction, bypassing TWeiXinClient
// so that malformed calls can be sent. Status 0 and an empty body mean that no response arrived.
std::pair<int, std::string> Soap(const TRunningServer& s, const std::string& action,
                                 const std::string& body) {
    httplib::Client client("127.0.0.1", s.port);
    httplib::Headers headers{{"SOAPAction", action}};
    auto res = client.Post("/mds/NorixWechartInterface.asmx", headers, body, "text/xml; charset=utf-8");
    return res ? std::make_pair(res->status, res->body) : std::make_pair(0, std::string());
}

TEST(ServerMessaging, DescriptionNamesThisEndpointAndItsNamespace) {
    TMessagingServer s;
    httplib::Client client("127.0.0.1", s.port);
    auto res = client.Get("/mds/NorixWechartInterface.asmx?WSDL");
    ASSERT_TRUE(res);
    const auto info = ReadWsdl(res->body);
    ASSERT_TRUE(info.has_value()) << res->body;
    // The description must give the endpoint at this server's own base address, not at a fixed
    // host.
    EXPECT_EQ(info->endpoint, s.base() + "NorixWechartInterface.asmx");
    EXPECT_EQ(info->targetNamespace, kWechatNamespace);
    const auto doc = ParseXml(res->body);
    // local-name() matches the element whatever namespace prefix the description uses.
    EXPECT_TRUE(doc.select_node("//*[local-name()='portType'][@name='NorixWechartInterfaceSoap']"));
    // The report part is declared as base64Binary, the form in which SetWechatData carries the
    // document bytes.
    EXPECT_TRUE(doc.select_node("//*[local-name()='element'][@name='report'][@type='s:base64Binary']"));
}

TEST(ServerMessaging, QueuedRequestsBecomeBatchRowsAndADeliveredReportIsKept) {
    TMessagingServer s;
    // Four requests are queued: type 2 with an organization, type 3, type 4, and type 2 without an
    // organization. Their ids are kept to check the list order and, later, which requests are
    // offered again.
    const long long person = s.queue().add("2", "张伟", std::string("清华大学"));
    const long long topic = s.queue().add("3", "数据挖掘", std::nullopt);
    const long long fund = s.queue().add("4", "国家自然科学基金", std::nullopt);
    const long long lone = s.queue().add("2", "李娜", std::nullopt);
    TWeiXinClient client = s.client();

    const auto list = Waiting(client);
    // The list comes back in insertion order, and builds is 1 on a request's first hand-out.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].id, person);
    EXPECT_EQ(list[0].stype, "2");
    EXPECT_EQ(list[0].search, "张伟");
    EXPECT_EQ(list[0].jgname, "清华大学");
    EXPECT_EQ(list[0].builds, 1);
    EXPECT_EQ(list[1].id, topic);
    EXPECT_EQ(list[2].stype, "4");
    // A request added without an organization reads back with an empty jgname.
    EXPECT_EQ(list[3].jgname, "");
    const auto rows = RowsFromWeiXin(list);
    ASSERT_EQ(rows.size(), 3u) << "a fund request is read but not generated";
    EXPECT_EQ(rows[0].request->RwName, "张伟");
    EXPECT_EQ(rows[0].request->JgName, "清华大学");
    EXPECT_EQ(rows[1].request->ZtName, "数据挖掘");
    // For the type 2 request without an organization, SubjectName holds the request id as text.
    // Below, rows[1]'s SubjectName is used as the delivery id.
    EXPECT_EQ(rows[2].request->SubjectName, std::to_string(lone));

    EXPECT_TRUE(Waiting(client).empty()) << "requests being generated are not handed out twice";

    // The report run sends the written document with the request number as its id.
    const std::string report = "<?xml version=\"1.0\"?><w:wordDocument>报告 \x01\xff bytes</w:wordDocument>";
    // The report mixes non-ASCII text with the raw bytes 0x01 and 0xff. Comparing the kept file
    // with it therefore checks that the upload is byte-exact, and binary mode keeps the written
    // file unchanged.
    const auto file = std::filesystem::path(s.dir) / "written.doc";
    std::ofstream(file, std::ios::binary) << report;
    TQuietNotifier notifier;
    // Delivers the file under the id taken from rows[1], which is the topic request. An empty
    // notices list means no error or message was raised during the send.
    EXPECT_TRUE(client.SendReport(file.string(), rows[1].request->SubjectName, notifier));
    EXPECT_TRUE(notifier.notices.empty());
    // The server keeps a delivered report as wechat/<id>.doc under the service directory.
    std::ifstream kept(std::filesystem::path(s.dir) / "wechat" / (std::to_string(topic) + ".doc"),
                       std::ios::binary);
    std::stringstream bytes;
    bytes << kept.rdbuf();
    EXPECT_EQ(bytes.str(), report);

    // After the lease the undelivered requests come back, counted; the delivered one does not.
    const auto later = s.queue().offer(std::nullopt, std::time(nullptr) + kWechatLeaseSeconds + 1);
    std::vector<long long> ids;
    for (const auto& r : later) {
        ids.push_back(r.id);
        // builds counts hand-outs: 1 from the first Waiting call, now 2.
        EXPECT_EQ(r.builds, 2);
    }
    EXPECT_EQ(ids, (std::vector<long long>{person, fund, lone}));
}

TEST(ServerMessaging, RefusedDeliveriesWriteNoFile) {
    TMessagingServer s;
    const long long id = s.queue().add("3", "数据挖掘", std::nullopt);
    TWeiXinClient client = s.client();
    // Each case breaks one condition: an id not in the queue, ids that would lead out of the
    // wechat directory, an empty id, a status other than 1, or an empty report.
    struct TCase {
        const char* what;
        std::string stauts, report, id;
    } cases[] = {
        {"unknown request", "1", "report", "999"},
        {"path as id", "1", "report", "../../outside"},
        {"id with a path", "1", "report", std::to_string(id) + "/../x"},
        {"empty id", "1", "report", ""},
        {"other status", "0", "report", std::to_string(id)},
        {"empty report", "1", "", std::to_string(id)},
    };
    for (const TCase& c : cases) {
        // The first three arguments are left empty, and only status, report and id vary between
        // the cases.
        const TSoapResult r = client.SetWechatData("", "", "", c.stauts, c.report, c.id);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_FALSE(r.error.empty()) << c.what;
    }
    // Not base64 at all, sent raw.
    const auto [status, body] =
        Soap(s, std::string(kWechatNamespace) + "SetWechatData",
             SetWechatDataEnvelope(kWechatNamespace, "", "", "", "1", "", std::to_string(id))
                 .replace(SetWechatDataEnvelope(kWechatNamespace, "", "", "", "1", "", std::to_string(id))
                                  .find("<report>") +
                              8,
                          0, "not*base64!"));
    // The raw call inserts non-base64 text right after the opening <report> tag (8 characters),
    // which the client would otherwise encode. The server must answer it with a fault and status
    // 500.
    EXPECT_EQ(status, 500);
    EXPECT_FALSE(ReadSoapResponse(body, "SetWechatData").ok);
    // The absence of any wechat directory shows that none of the refused calls wrote a file,
    // including the one with a valid id but status 0.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(s.dir) / "wechat"));
    // The id ../../outside, resolved against the wechat directory, would land in the parent of the
    // service directory; no file may appear there.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(s.dir).parent_path() / "outside.doc"));
    EXPECT_EQ(Waiting(client).size(), 1u) << "the request still waits";
}

TEST(ServerMessaging, MalformedCallsGetFaults) {
    TMessagingServer s;
    const std::string ns = kWechatNamespace;
    // A valid GetWechatData envelope with an empty id. It is reused for the mismatched-action case
    // and, renamed, for the unknown-operation case.
    const std::string get = GetWechatDataEnvelope(ns, "");
    struct TCase {
        const char* what;
        std::string action, body;
    } cases[] = {
        {"not XML", ns + "GetWechatData", "<soap:Envelope"},
        {"not an envelope", ns + "GetWechatData", "<GetWechatData xmlns=\"" + ns + "\"/>"},
        {"action of another operation", ns + "SetWechatData", get},
        {"other namespace", "", GetWechatDataEnvelope("urn:other", "")},
        {"unknown operation", "", ReplaceAll(get, "GetWechatData", "DropEverything")},
        {"empty body", ns + "GetWechatData",
         "<soap:Envelope "
         "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body/></soap:Envelope>"},
        {"id not a number", ns + "GetWechatData", GetWechatDataEnvelope(ns, "1 OR 1=1")},
        {"entity expansion", ns + "GetWechatData",
         "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><GetWechatData "
         "xmlns=\"" +
             ns + "\"><id>&b;</id></GetWechatData></soap:Body></soap:Envelope>"},
    };
    // One queued request makes it visible at the end if any faulty call had handed something out.
    s.queue().add("3", "数据挖掘", std::nullopt);
    // The cases include nested internal entity definitions in a DOCTYPE. They must be refused like
    // every other malformed call, with a fault that reads as not ok and carries a message.
    for (const TCase& c : cases) {
        const auto [status, body] = Soap(s, c.action, c.body);
        EXPECT_EQ(status, 500) << c.what;
        const TSoapResult r = ReadSoapResponse(body, "GetWechatData");
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_FALSE(r.error.empty()) << c.what;
    }
    TWeiXinClient client = s.client();
    EXPECT_EQ(Waiting(client).size(), 1u) << "refused calls hand nothing out";
}

TEST(ServerMessaging, QueueRefusesBadRequestsAndAsksForOneByNumber) {
    TMessagingServer s;
    TWechatQueue queue = s.queue();
    // add validates its input. Type 7 and an empty type are refused, while types 2, 3 and 4 are
    // accepted in the other tests.
    EXPECT_THROW(queue.add("7", "x", std::nullopt), std::invalid_argument);
    EXPECT_THROW(queue.add("", "x", std::nullopt), std::invalid_argument);
    // A search of blanks only is refused, and so is a search of 1001 characters.
    EXPECT_THROW(queue.add("3", "  ", std::nullopt), std::invalid_argument);
    EXPECT_THROW(queue.add("3", std::string(1001, 'a'), std::nullopt), std::invalid_argument);
    // An organization that is not valid UTF-8 is refused.
    EXPECT_THROW(queue.add("2", "张伟", std::string("\xff\xfe")), std::invalid_argument);
    // The refused adds leave nothing in the queue.
    EXPECT_TRUE(queue.all().empty());
    const long long a = queue.add("3", "甲", std::nullopt);
    const long long b = queue.add("3", "乙", std::nullopt);
    TWeiXinClient client = s.client();
    // Asking by number hands out only request b, although a is older. a stays unclaimed, so the
    // plain call afterwards gives a first.
    const TSoapResult one = client.GetWechatData(std::to_string(b));
    ASSERT_TRUE(one.ok) << one.error;
    const auto list = ReadWeiXinList(one.result);
    ASSERT_TRUE(list && list->size() == 1);
    EXPECT_EQ(list->front().id, b);
    EXPECT_EQ(Waiting(client).front().id, a);
}

TEST(ServerMessaging, Base64DecodesStrictly) {
    // Empty input decodes to an empty string rather than nullopt, and line breaks between groups
    // are skipped. Incomplete padding, padding in the middle, a bad character and a length that is
    // not a multiple of four are each refused.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"", std::string()},
        {"YQ==", std::string("a")},
        {"YWI=", std::string("ab")},
        {"YWJj", std::string("abc")},
        {"YWJj\r\nZA==", std::string("abcd")},
        {"YQ=", std::nullopt},
        {"YQ==YQ==", std::nullopt},
        {"Y*==", std::nullopt},
        {"YWJ", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(DecodeBase64(text), expected) << text;
    // The explicit length 5 keeps the leading NUL byte in the string. The round trip covers a NUL,
    // high bytes and 0x7f.
    const std::string bytes("\x00\x01\xfe\xff\x7f", 5);
    EXPECT_EQ(DecodeBase64(Base64(bytes)), bytes);
}

} // namespace
} // namespace norix::server::test
