/*
 * Covers TRequestLayer: form-body encoding, element-text reading, the three post kinds (factory
 * requests, data-interface calls, simple posts), downloads and proxy use, all against recording
 * TTestService instances. The fixture's SetUp points the layer at its service. Each test then
 * scripts replies with always, sequence or on, and inspects the recorded requests and the
 * TRequestResult. The cases pin down retry counts, which posts go through the proxy, how each kind
 * cleans its answer, and how stalls, cut answers and absent services fail.
 */
#include <gtest/gtest.h>

#include "TempDir.h"
#include "TestService.h"
#include "base/Settings.h"
#include "service/RequestLayer.h"

using namespace norix;
using norix::test::TRecordedRequest;
using norix::test::TReply;
using norix::test::TTestService;

namespace {

class RequestLayerTest : public ::testing::Test {
protected:
    // Each test starts with the layer aimed at its own fresh service.
    void SetUp() override { layer.setBaseAddress(service.baseUrl()); }

    TTestService service;
    TRequestLayer layer;
};

TEST(FormBody, EncodesEveryByteAsTheServiceExpects) {
    struct Case {
        TFieldList fields;
        const char* body;
    } cases[] = {
        {{{"qstr", "a b+c中"}}, "qstr=a+b%2Bc%E4%B8%AD"},
        {{{"a", "1"}, {"b", "2"}}, "a=1&b=2&"},
        {{{"type", "iplogin"}}, "type=iplogin"},
        {{{"v", "x&y=z~._-*"}}, "v=x%26y%3Dz%7E%2E%5F%2D%2A"},
        {{{"a", ""}, {"b", ""}}, "a=&b=&"},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildFormBody(c.fields), c.body);
}

TEST(ElementTextsTest, ReadsEveryElementOfTheName) {
    struct Case {
        const char* answer;
        const char* name;
        const char* expected;
    } cases[] = {
        {"<?xml version=\"1.0\"?><r><Result>1</Result><Result> 2 </Result></r>", "Result", "1%2"},
        {"garbage before <?xml version=\"1.0\"?><r><uid>7</uid></r>", "uid", "7"},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?><r><uid>7</uid></r>", "uid", "7"},
        {"<r><a></a><a>x</a><a/></r>", "a", "%x%"},
        {"<r><a><![CDATA[ 北京大学 ]]></a></r>", "a", "北京大学"},
        {"<r><单位名称>甲</单位名称></r>", "单位名称", "甲"},
        {"not xml at all", "a", ""},
        {"<?xml version=\"1.0\"?><r><a>1</a>", "a", ""}, // truncated
        {"", "a", ""},
        {"<r><a>1</a></r>", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ElementTexts(c.answer, c.name), c.expected) << c.answer;
}

TEST_F(RequestLayerTest, FactoryRequestSendsFormPostWithItsHeaders) {
    service.always(TReply::Ok("  <r><Result>1</Result></r>\r\n"));
    TRequestResult r = layer.factoryRequest(TFactory::User, {{"type", "snew"}, {"username", "张 三"}});
    ASSERT_TRUE(r.ok) << r.error;
    // Factory answers are trimmed of surrounding whitespace, including the closing CRLF.
    EXPECT_EQ(r.answer, "<r><Result>1</Result></r>"); // trimmed
    auto reqs = service.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].path, "/mds/UserFactory.ashx");
    EXPECT_EQ(reqs[0].body, "type=snew&username=%E5%BC%A0+%E4%B8%89&");
    EXPECT_EQ(reqs[0].header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(reqs[0].header("accept-encoding"), "UTF-8");
    EXPECT_NE(reqs[0].raw.find("POST /mds/UserFactory.ashx HTTP/1.1\r\n"), std::string::npos);
}

TEST_F(RequestLayerTest, FactoryEndpointsByNumber) {
    layer.factoryRequest(TFactory::Data, {{"a", "1"}});
    layer.factoryRequest(TFactory::Guidance, {{"a", "1"}});
    layer.factoryRequest(TFactory::User, {{"a", "1"}});
    auto reqs = service.requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].path, "/mds/DataFactory.ashx");
    EXPECT_EQ(reqs[1].path, "/mds/GuidanceFactory.ashx");
    EXPECT_EQ(reqs[2].path, "/mds/UserFactory.ashx");
}

// A closed connection is posted again at once: two posts for a single attempt, and the second
// answer is the one used.
TEST_F(RequestLayerTest, FactoryRepeatsAFailedPostAtOnceWithoutCountingAnAttempt) {
    service.sequence({TReply::CloseConnection(), TReply::Ok("second")});
    TRequestResult r = layer.factoryRequest(TFactory::Data, {{"a", "1"}});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.answer, "second");
    EXPECT_EQ(r.posts, 2);
    EXPECT_EQ(service.requestCount(), 2u);
}

TEST_F(RequestLayerTest, FactoryAttemptsFollowTheRetryLimit) {
    struct Case {
        int retryLimit;
        size_t posts;
    } cases[] = {{0, 2}, {2, 6}, {-1, 0}};
    service.always(TReply::Status(500, "oops"));
    for (const auto& c : cases) {
        // Requests are cleared so that each case counts only its own posts.
        service.clearRequests();
        layer.setRetryLimit(c.retryLimit);
        TRequestResult r = layer.factoryRequest(TFactory::Data, {{"a", "1"}});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.answer, "");
        EXPECT_FALSE(r.error.empty());
        EXPECT_EQ(service.requestCount(), c.posts) << "retry limit " << c.retryLimit;
    }
}

TEST_F(RequestLayerTest, AnEmptyAnswerIsFinal) {
    layer.setRetryLimit(3);
    // An OK reply with an empty body is accepted at once, even with retries allowed.
    service.always(TReply::Ok(""));
    TRequestResult r = layer.factoryRequest(TFactory::Data, {{"a", "1"}});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.answer, "");
    EXPECT_EQ(service.requestCount(), 1u);
}

TEST_F(RequestLayerTest, FactoryRemovesFontMarksInAnyCase) {
    // FONT tags are removed whether written in upper or lower case; their text stays in place.
    service.always(TReply::Ok("<r><FONT COLOR=RED>数据</FONT>挖掘 <font color=red>x</font></r>"));
    EXPECT_EQ(layer.factoryRequest(TFactory::Data, {}).answer, "<r>数据挖掘 x</r>");
}

// Data-interface calls drop only a leading byte-order mark. They do not trim, they do not remove
// FONT tags, and they send no accept-encoding header.
TEST_F(RequestLayerTest, DataInterfaceCallKeepsTheAnswerAsItCame) {
    service.always(TReply::Ok("\xEF\xBB\xBF  <FONT COLOR=RED>w</FONT> \r\n"));
    TRequestResult r = layer.dataInterfaceCall("KeyWordPush", {{"size", "10"}, {"query", "风电"}});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.answer, "  <FONT COLOR=RED>w</FONT> \r\n"); // byte-order mark dropped, nothing else
    auto reqs = service.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].path, "/mds/NorixDataInterface.ashx");
    EXPECT_EQ(reqs[0].query, "cmd=KeyWordPush");
    EXPECT_EQ(reqs[0].body, "size=10&query=%E9%A3%8E%E7%94%B5&");
    EXPECT_EQ(reqs[0].header("accept-encoding"), "");
}

TEST_F(RequestLayerTest, DataInterfaceCallMakesElevenAttempts) {
    layer.setRetryLimit(5); // the factory limit does not apply here
    service.always(TReply::CloseConnection());
    TRequestResult r = layer.dataInterfaceCall("Get_ModuleUrlInfo", {});
    EXPECT_FALSE(r.ok);
    // Eleven posts are made whatever factory retry limit is set, and an empty field list gives an
    // empty body.
    EXPECT_EQ(service.requestCount(), 11u);
    EXPECT_EQ(service.requests()[0].body, "");
}

TEST_F(RequestLayerTest, IpLoginUsesDataInterfaceRulesOnTheUserEndpoint) {
    // The first 503 is retried as a data-interface call would be, and the second post goes to the
    // user endpoint with the single field "type=iplogin".
    service.sequence({TReply::Status(503), TReply::Ok("<r><UserName>u</UserName></r>")});
    TRequestResult r = layer.ipLoginRequest();
    EXPECT_TRUE(r.ok);
    auto reqs = service.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].path, "/mds/UserFactory.ashx");
    EXPECT_EQ(reqs[1].body, "type=iplogin");
}

TEST_F(RequestLayerTest, RedirectsAreFollowedWithTheBody) {
    service.on("DataFactory.ashx",
               [&](const TRecordedRequest&) { return TReply::RedirectTo(service.baseUrl() + "moved.ashx"); });
    service.on("moved.ashx", [](const TRecordedRequest& r) { return TReply::Ok("got " + r.body); });
    TRequestResult r = layer.factoryRequest(TFactory::Data, {{"a", "1"}, {"b", "2"}});
    // The redirected post reaches the new address with the same body.
    EXPECT_EQ(r.answer, "got a=1&b=2&");
}

TEST_F(RequestLayerTest, ReadLimitCountsFromTheLastByte) {
    // Replies stall for 3000 ms against 400 ms limits, so the read times out. It counts as
    // unreachable, with the timeout message and "no data" in the detail, after two posts. A 100 ms
    // stall under 5000 ms limits then succeeds.
    layer.setReadTimeoutsMs(400, 400, 400);
    service.always(TReply::StallFor(3000, "late"));
    TRequestResult r = layer.factoryRequest(TFactory::Data, {{"a", "1"}});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.unreachable);
    EXPECT_EQ(r.error, "服务器长时间没有响应，请稍后再试。");
    EXPECT_NE(r.detail.find("no data"), std::string::npos) << r.detail;
    EXPECT_EQ(service.requestCount(), 2u);

    service.clearRequests();
    service.always(TReply::StallFor(100, "in time"));
    layer.setReadTimeoutsMs(5000, 5000, 5000);
    EXPECT_EQ(layer.factoryRequest(TFactory::Data, {{"a", "1"}}).answer, "in time");
}

TEST_F(RequestLayerTest, AnswerCutMidBodyIsAFailure) {
    TReply cut = TReply::Ok(std::string(5000, 'x'));
    // The connection closes after 100 of the 5000 body bytes; the short answer counts as a
    // failure, and the post is repeated once.
    cut.closeAfterBytes = 100;
    service.always(cut);
    TRequestResult r = layer.factoryRequest(TFactory::Data, {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(service.requestCount(), 2u);
}

TEST_F(RequestLayerTest, HugeAnswersArriveWhole) {
    // 20 << 20 is 20 MiB, which must come back whole.
    std::string big(20 << 20, 'a');
    service.always(TReply::Ok(big));
    TRequestResult r = layer.dataInterfaceCall("DataFactory", {});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.answer.size(), big.size());
}

TEST_F(RequestLayerTest, NoServiceListeningFailsQuickly) {
    TRequestLayer dead;
    {
        // The service is destroyed when the block ends, so nothing listens at its address any
        // longer.
        TTestService gone;
        dead.setBaseAddress(gone.baseUrl());
    }
    TRequestResult r = dead.factoryRequest(TFactory::User, {{"type", "snew"}});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
}

TEST_F(RequestLayerTest, SimplePostRepeatsOnlyWhenAsked) {
    service.always(TReply::CloseConnection());
    // The fourth option decides whether a failed post is repeated: false gives one request, true
    // gives two.
    TRequestResult once =
        layer.simplePost({"AttentionFactory.ashx", 30000, false, false}, {{"type", "attkbi"}});
    EXPECT_FALSE(once.ok);
    EXPECT_EQ(service.requestCount(), 1u);
    service.clearRequests();
    layer.simplePost({"AttentionFactory.ashx", 30000, false, true}, {{"type", "isatt"}});
    EXPECT_EQ(service.requestCount(), 2u);
}

TEST_F(RequestLayerTest, DownloadReplacesTheTargetOnlyOnSuccess) {
    norix::test::TTempDir dir;
    dir.write("t.doc", "old");
    service.on("docs/t.doc", [](const TRecordedRequest&) { return TReply::Ok("new template"); });
    TRequestResult r = layer.download("docs/t.doc", dir.file("t.doc"));
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(dir.read("t.doc"), "new template");
    EXPECT_EQ(service.requests().back().method, "GET");

    service.on("docs/t.doc", [](const TRecordedRequest&) { return TReply::Status(404, "missing"); });
    EXPECT_FALSE(layer.download("docs/t.doc", dir.file("t.doc")).ok);
    EXPECT_EQ(dir.read("t.doc"), "new template");
}

// The proxy is a second recording service: it sees absolute request targets.
class ProxyTest : public RequestLayerTest {
protected:
    TTestService proxyService;
    // The password contains a colon, so basic authentication must keep everything after the first
    // colon as part of the password.
    TProxySettings proxy(int port, bool auth) {
        TProxySettings p;
        p.useProxy = true;
        p.server = "127.0.0.1";
        p.port = port;
        p.basicAuth = auth;
        p.user = "puser";
        p.password = "p:ss";
        return p;
    }
};

TEST_F(ProxyTest, DataInterfaceCallsGoThroughTheProxyWithBasicAuth) {
    proxyService.always(TReply::Ok("via proxy"));
    layer.setProxy(proxy(proxyService.port(), true));
    TRequestResult r = layer.dataInterfaceCall("KeyWordPush", {{"size", "5"}});
    EXPECT_EQ(r.answer, "via proxy");
    ASSERT_EQ(proxyService.requestCount(), 1u);
    EXPECT_EQ(service.requestCount(), 0u);
    auto req = proxyService.requests()[0];
    // Through a proxy the request target is the absolute URL, made of the base address, the
    // endpoint and the cmd query.
    EXPECT_EQ(req.target, service.baseUrl() + "NorixDataInterface.ashx?cmd=KeyWordPush");
    EXPECT_EQ(req.header("proxy-authorization"), "Basic cHVzZXI6cDpzcw=="); // puser:p:ss
}

TEST_F(ProxyTest, FactoryRequestsNeverUseTheProxy) {
    layer.setProxy(proxy(proxyService.port(), true));
    // Factory requests go straight to the service even with a proxy set.
    layer.factoryRequest(TFactory::Data, {{"a", "1"}});
    EXPECT_EQ(proxyService.requestCount(), 0u);
    EXPECT_EQ(service.requestCount(), 1u);
}

TEST_F(ProxyTest, SimplePostUsesTheProxyOnlyWhenAsked) {
    layer.setProxy(proxy(proxyService.port(), false));
    // The third option sends the post through the proxy. With basicAuth off, no
    // proxy-authorization header is added.
    layer.simplePost({"AttentionFactory.ashx", 30000, true, true}, {{"type", "isatt"}});
    layer.simplePost({"AttentionFactory.ashx", std::nullopt, false, false}, {{"type", "attkbi"}});
    ASSERT_EQ(proxyService.requestCount(), 1u);
    EXPECT_EQ(proxyService.requests()[0].header("proxy-authorization"), "");
    EXPECT_EQ(service.requestCount(), 1u);
}

TEST_F(ProxyTest, LoadedFromSettingsAndIgnoredWithPortZero) {
    norix::test::TTempDir dir;
    TSettings s(dir.file("system.ini"));
    s.write("proxy", "useProxy", "1");
    s.write("proxy", "proxyServer", " 127.0.0.1 ");
    s.write("proxy", "proxyPort", std::to_string(proxyService.port()));
    s.write("proxy", "BasicAuthention", "1");
    s.write("proxy", "proxyUser", "puser");
    s.write("proxy", "proxyPassword", "p:ss");
    layer.loadProxySettings(s);
    TProxySettings p = layer.proxy();
    EXPECT_TRUE(p.useProxy);
    EXPECT_TRUE(p.basicAuth);
    // The server name is read with its surrounding spaces removed.
    EXPECT_EQ(p.server, "127.0.0.1");
    layer.dataInterfaceCall("X", {});
    EXPECT_EQ(proxyService.requestCount(), 1u);

    // A port of 0 turns the proxy off even when useProxy is 1, so the next call goes straight to
    // the service.
    s.write("proxy", "proxyPort", "0");
    layer.loadProxySettings(s);
    EXPECT_FALSE(layer.proxy().useProxy);
    layer.dataInterfaceCall("X", {});
    EXPECT_EQ(proxyService.requestCount(), 1u);
    EXPECT_EQ(service.requestCount(), 1u);

    // Not switched on: values still read for the proxy window, flags clear.
    s.write("proxy", "proxyPort", "8080");
    s.write("proxy", "useProxy", "0");
    layer.loadProxySettings(s);
    EXPECT_FALSE(layer.proxy().useProxy);
    EXPECT_EQ(layer.proxy().port, 8080);
    EXPECT_EQ(layer.proxy().user, "puser");
}

TEST_F(ProxyTest, EnvironmentProxyIsNeverUsed) {
    proxyService.always(TReply::Ok("hijacked"));
    std::string url = "http://127.0.0.1:" + std::to_string(proxyService.port());
    // The variables are removed right after the call so that later tests do not see them. The
    // "direct" answer shows the layer ignored them.
    setenv("http_proxy", url.c_str(), 1);
    setenv("HTTP_PROXY", url.c_str(), 1);
    service.always(TReply::Ok("direct"));
    TRequestResult r = layer.dataInterfaceCall("X", {});
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    EXPECT_EQ(r.answer, "direct");
    EXPECT_EQ(proxyService.requestCount(), 0u);
}

} // namespace
