// The start-up loader: system proxy, the two questions, module addresses, captions.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AppFixture.h"
#include "app/LoaderLogic.h"
#include "service/ModuleUrls.h"

using namespace norix;
using namespace norix::test;

namespace {

// The http entry of a per-protocol list is taken whichever order the list has. Text without a port
// gives no server at all, while a port that is not a number keeps the server with port 0.
TEST(SystemProxy, TextsAreSplitAsTheSystemGivesThem) {
    const struct {
        const char* text;
        const char* server;
        int port;
    } cases[] = {{"proxyhost:8080", "proxyhost", 8080},
                 {"http=proxyhost:8080;https=proxyhost:8443", "proxyhost", 8080},
                 {"https=s:1;http=h:3128", "h", 3128},
                 {"proxyhost", "", 0},
                 {"proxyhost:abc", "proxyhost", 0},
                 {"", "", 0}};
    for (const auto& c : cases) {
        const TSystemProxy p = ParseSystemProxy(c.text);
        EXPECT_EQ(p.server, c.server) << c.text;
        EXPECT_EQ(p.port, c.port) << c.text;
    }
}

// HTTP_PROXY is removed first so only http_proxy is in play. The scheme, user credentials and
// trailing slash are dropped, and the variable is removed afterwards so later tests are not
// affected.
TEST(SystemProxy, TheProxyVariableStandsForTheSystemProxy) {
    const struct {
        const char* value;
        const char* text;
    } cases[] = {{"http://proxy.example:3128/", "proxy.example:3128"},
                 {"http://user:pw@proxy:8080", "proxy:8080"},
                 {"proxy:8080", "proxy:8080"},
                 {"", ""}};
    unsetenv("HTTP_PROXY");
    for (const auto& c : cases) {
        setenv("http_proxy", c.value, 1);
        EXPECT_EQ(SystemProxyText(), c.text) << c.value;
    }
    unsetenv("http_proxy");
}

// TUi records each caption, proxy window and process proxy it is asked for; save is what
// openProxyWindow returns.
struct TUi : TLoaderUi {
    std::vector<std::string> captions;
    std::vector<std::string> proxyWindows;
    std::vector<std::string> processProxies;
    bool save = true;
    void caption(const std::string& text) override { captions.push_back(text); }
    bool openProxyWindow(const std::string& server, int port) override {
        proxyWindows.push_back(server + ":" + std::to_string(port));
        return save;
    }
    void setProcessProxy(const std::string& s) override { processProxies.push_back(s); }
};

// Free resources use URL2 while the other modules use URL, and the list has no academic search
// entry.
const char* kUrls =
    "<?xml version=\"1.0\"?><UrlList><FreeResources><URL2>http://f/?id=</URL2></FreeResources>"
    "<News><URL>http://n/</URL></News><CheckNew><URL>http://c/</URL></CheckNew>"
    "<Video><URL>http://v/</URL></Video></UrlList>";

// maxErrCount 3 becomes the layer's retry limit. The single request fetches the module list, and
// the second run neither adds a caption nor sends a request.
TEST(LoaderLogic, FullSequenceFetchesTheModuleAddresses) {
    TAppFixture f;
    f.service.on("NorixDataInterface.ashx", [](const TRecordedRequest&) { return TReply::Ok(kUrls); });
    f.ctx->settings().writeInt("IsShow", "maxErrCount", 3);
    f.ctx->moduleUrls().academicSearch = "kept";
    TUi ui;
    TLoaderLogic loader(*f.ctx, ui, "");
    loader.run();
    loader.run(); // a second timer event does nothing
    EXPECT_EQ(ui.captions,
              (std::vector<std::string>{"检测网络...", "连接服务器...", "检测新版本...", "获取配置文件...",
                                        "获取相关Url资源...", "检查新版本..."}));
    EXPECT_EQ(f.ctx->layer().retryLimit(), 3);
    const TModuleUrls& urls = f.ctx->moduleUrls();
    EXPECT_EQ(urls.freeResources, "http://f/?id=");
    EXPECT_EQ(urls.news, "http://n/");
    EXPECT_EQ(urls.checkNew, "http://c/");
    EXPECT_EQ(urls.video, "http://v/");
    EXPECT_EQ(urls.academicSearch, "kept"); // a missing path leaves its address
    ASSERT_EQ(f.service.requestCount(), 1u);
    EXPECT_EQ(f.service.requests()[0].query, "cmd=Get_ModuleUrlInfo");
    EXPECT_TRUE(f.notifier.boxes().empty());
}

// With autoUpdate 0 the loader stops after the network caption, sends nothing, and records the
// program version, whose text has four dot-separated parts.
TEST(LoaderLogic, ShortSequenceRecordsTheVersionAndFetchesNothing) {
    TAppFixture f;
    f.ctx->settings().writeInt("IsShow", "autoUpdate", 0);
    TUi ui;
    TLoaderLogic(*f.ctx, ui, "").run();
    EXPECT_EQ(ui.captions, std::vector<std::string>{"检测网络..."});
    EXPECT_EQ(f.service.requestCount(), 0u);
    EXPECT_EQ(f.ctx->versionText(), ProgramVersionText());
    const std::string version = ProgramVersionText();
    EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 3);
}

// Both an unparsable document and status 500 give exactly one error box: the heading line followed
// by more detail text.
TEST(LoaderLogic, UnreadableModuleListEndsInTheErrorBox) {
    for (const TReply& reply : {TReply::Ok("not a document"), TReply::Status(500)}) {
        TAppFixture f;
        f.service.always(reply);
        TUi ui;
        TLoaderLogic(*f.ctx, ui, "").run();
        const auto errors = f.notifier.texts("error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("获取UrlList出错！\n", 0), 0u);
        EXPECT_GT(errors[0].size(), std::string("获取UrlList出错！\n").size());
        EXPECT_EQ(ui.captions.back(), "检查新版本..."); // the loader goes on
    }
}

// One proxy case: the system proxy text, whether a proxy is stored, the answer to any question,
// and the expected question, windows and stored useProxy.
struct ProxyCase {
    const char* name;
    const char* system;
    bool storedProxy;
    TNotifier::Answer answer;
    const char* question;             // "" when none is asked
    std::vector<std::string> windows; // proxy windows opened
    const char* useProxyAfter;
};

// With a system proxy and none stored, the loader asks, and OK opens the proxy window with the
// system host and port. With both present, nothing is asked and useProxy stays "1". With only a
// stored proxy, the loader asks to sync: OK sets "0" and Cancel keeps "1". A system text without a
// port is treated as no system proxy.
TEST(LoaderLogic, ProxySettingsAreReconciledWithTheSystemProxy) {
    const ProxyCase cases[] = {
        {"system proxy, none stored, OK",
         "proxyhost:8080",
         false,
         TNotifier::Answer::Ok,
         "系统检测到IE浏览器使用代理上网，是否启用代理？",
         {"proxyhost:8080"},
         ""},
        {"system proxy, none stored, Cancel",
         "proxyhost:8080",
         false,
         TNotifier::Answer::Cancel,
         "系统检测到IE浏览器使用代理上网，是否启用代理？",
         {},
         ""},
        {"system proxy, one stored", "proxyhost:8080", true, TNotifier::Answer::Ok, "", {}, "1"},
        {"no system proxy, one stored, OK",
         "",
         true,
         TNotifier::Answer::Ok,
         "检测到IE已取消代理上网方式,是否与IE上网方式同步？",
         {},
         "0"},
        {"no system proxy, one stored, Cancel",
         "",
         true,
         TNotifier::Answer::Cancel,
         "检测到IE已取消代理上网方式,是否与IE上网方式同步？",
         {},
         "1"},
        {"system proxy without port", "proxyhost", false, TNotifier::Answer::Ok, "", {}, ""},
    };
    for (const ProxyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TAppFixture f;
        f.ctx->settings().writeInt("IsShow", "autoUpdate", 0);
        if (c.storedProxy) {
            f.ctx->settings().write("proxy", "useProxy", "1");
            f.ctx->settings().write("proxy", "proxyServer", "stored");
            f.ctx->settings().write("proxy", "proxyPort", "3128");
        }
        f.notifier.answerQuestionsWith(c.answer);
        TUi ui;
        TLoaderLogic(*f.ctx, ui, c.system).run();
        const auto asked = f.notifier.texts("ask");
        if (*c.question) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0], c.question);
            EXPECT_EQ(f.notifier.boxes()[0].caption, "询问");
        } else {
            EXPECT_TRUE(asked.empty());
        }
        EXPECT_EQ(ui.proxyWindows, c.windows);
        EXPECT_EQ(f.ctx->settings().read("proxy", "useProxy"), c.useProxyAfter);
        // Only when the stored proxy stays in use next to a system proxy is the process proxy set,
        // and it uses the stored server and port.
        if (c.storedProxy && std::string(c.useProxyAfter) == "1" && *c.system) {
            EXPECT_EQ(ui.processProxies, std::vector<std::string>{"stored:3128"});
        }
        // The layer's proxy flag follows the stored useProxy value.
        EXPECT_EQ(f.ctx->layer().proxy().useProxy, std::string(c.useProxyAfter) == "1");
    }
}

} // namespace
