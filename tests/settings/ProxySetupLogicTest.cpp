/*
 * Tests TProxySetupLogic, which turns the proxy settings into dialog fields on load and writes
 * them back on save, reloading the request layer's proxy both times. On load, the proxy shows as
 * in use only with a server and a non-zero numeric port, and authentication only with a user.
 * Saving writes the texts untrimmed and stores the password sealed under the credential key. The
 * last test checks TCredentialCipher's sealed-value format directly.
 */
#include "settings/ProxySetupLogic.h"

#include "DialogsFixture.h"
#include "base/CredentialCipher.h"
#include "settings/DataSources.h"

namespace norix::test {
namespace {

class ProxySetupLogicTest : public DialogsFixture {
protected:
    // Built from the fixture's context, which supplies the settings it reads and the layer it
    // reloads.
    TProxySetupLogic logic{*ctx};
};

// shown lists useProxy, server, port, basicAuth, user and password in that order.
struct ShownCase {
    std::string ini;
    TProxyFields shown;
};

TEST_F(ProxySetupLogicTest, OpeningShowsTheLoadedSettingsByTheOpeningRule) {
    const std::string sealed = TCredentialCipher::Seal("geheim 中", "KOPLU");
    const std::string full =
        "useProxy=1\nproxyServer=gate\nproxyPort=8080\nBasicAuthention=1\nproxyUser=ann\n";
    // Empty settings show port 0. Switched on but unusable (no server, or a port of 0 or not a
    // number), both switches show off with user and password empty. Switched off, the stored
    // values still show, trimmed, and useProxy=2 counts as off.
    const ShownCase cases[] = {
        {"", {false, "", "0", false, "", ""}},
        {"[proxy]\nuseProxy=1\nproxyServer=gate\nproxyPort=8080\nBasicAuthention=1\nproxyUser="
         "ann\nproxyPassword=pw\n",
         {true, "gate", "8080", true, "ann", "pw"}},
        // switched on but not usable: user and password show empty
        {"[proxy]\nuseProxy=1\nproxyServer=gate\nproxyPort=0\nBasicAuthention=1\nproxyUser="
         "ann\nproxyPassword=pw\n",
         {false, "gate", "0", false, "", ""}},
        {"[proxy]\nuseProxy=1\nproxyServer=\nproxyPort=8080\nBasicAuthention=1\nproxyUser=ann\nproxyPassword="
         "pw\n",
         {false, "", "8080", false, "", ""}},
        {"[proxy]\nuseProxy=1\nproxyServer=gate\nproxyPort=abc\nBasicAuthention=1\nproxyUser="
         "ann\nproxyPassword=pw\n",
         {false, "gate", "0", false, "", ""}},
        // in use without authentication
        {"[proxy]\nuseProxy=1\nproxyServer=gate\nproxyPort=8080\nBasicAuthention=0\nproxyUser="
         "ann\nproxyPassword=pw\n",
         {true, "gate", "8080", false, "", ""}},
        // authentication asked for without a user: no authentication, the password still shows
        {"[proxy]\nuseProxy=1\nproxyServer=gate\nproxyPort=8080\nBasicAuthention=1\nproxyUser="
         "\nproxyPassword=pw\n",
         {true, "gate", "8080", false, "", "pw"}},
        // switched off: everything kept still shows
        {"[proxy]\nuseProxy=0\nproxyServer=gate\nproxyPort=8080\nBasicAuthention=1\nproxyUser="
         "ann\nproxyPassword=pw\n",
         {false, "gate", "8080", false, "ann", "pw"}},
        {"[proxy]\nuseProxy=2\nproxyServer= gate \nproxyPort= 3128 \nproxyUser= ann \nproxyPassword= pw \n",
         {false, "gate", "3128", false, "ann", "pw"}},
        // a password this version sealed, and one an older version kept plain
        {"[proxy]\n" + full + "proxyPassword=" + sealed + "\n",
         {true, "gate", "8080", true, "ann", "geheim 中"}},
        {"[proxy]\nuseProxy=1\nproxyServer=gate\nproxyPort=8080\nBasicAuthention=1\nproxyUser="
         "ann\nproxyPassword=7A3F\n",
         {true, "gate", "8080", true, "ann", "7A3F"}},
    };
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(c.ini);
        writeSettings(c.ini);
        // A sealed password is unsealed for display, and a plain stored one such as 7A3F shows as
        // it is.
        const TProxyFields f = logic.load();
        EXPECT_EQ(f.useProxy, c.shown.useProxy);
        EXPECT_EQ(f.server, c.shown.server);
        EXPECT_EQ(f.port, c.shown.port);
        EXPECT_EQ(f.basicAuth, c.shown.basicAuth);
        EXPECT_EQ(f.user, c.shown.user);
        EXPECT_EQ(f.password, c.shown.password);
        EXPECT_EQ(ctx->layer().proxy().useProxy, c.shown.useProxy) << "the layer was loaded";
    }
}

TEST_F(ProxySetupLogicTest, SavingWritesTheTextsUntrimmedAndReloadsTheLayer) {
    writeSettings("[proxy]\nuseProxy=1\nproxyServer=old\nproxyPort=1\n");
    // The raw field texts are written, blanks and the non-numeric port included, while the
    // reloaded layer trims them, as its server gate shows.
    ASSERT_TRUE(logic.save({true, " gate ", "abc", true, " ann ", "pw"}));
    const std::string text = settingsText();
    for (const char* line :
         {"useProxy=1", "proxyServer= gate ", "proxyPort=abc", "BasicAuthention=1", "proxyUser= ann "})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    // A port that is not a number reads as 0: the proxy is not in use.
    EXPECT_FALSE(ctx->layer().proxy().useProxy);
    EXPECT_EQ(ctx->layer().proxy().server, "gate");

    // All-off fields write 0 for both switches and an empty password, because an empty text seals
    // to empty.
    ASSERT_TRUE(logic.save({false, "", "", false, "", ""}));
    EXPECT_EQ(ctx->settings().read("proxy", "useProxy"), "0");
    EXPECT_EQ(ctx->settings().read("proxy", "BasicAuthention"), "0");
    EXPECT_EQ(ctx->settings().read("proxy", "proxyPassword"), "");
}

TEST_F(ProxySetupLogicTest, ThePasswordIsStoredSealedAndReadsBackWhole) {
    // A non-default CredentialKey shows that the seal uses the configured key rather than the
    // built-in one.
    writeSettings("[IsShow]\nCredentialKey=OTHER\n");
    const std::string password = "p@ss wort 中文";
    ASSERT_TRUE(logic.save({true, "gate", "8080", true, "ann", password}));
    const std::string stored = ctx->settings().read("proxy", "proxyPassword");
    // A sealed value is the mark {DES} followed by Encrypt's output, so substr(5) strips the
    // five-character mark.
    EXPECT_TRUE(stored.starts_with("{DES}")) << stored;
    EXPECT_EQ(settingsText().find("wort"), std::string::npos) << "never kept in clear";
    EXPECT_EQ(TCredentialCipher::Decrypt(stored.substr(5), "OTHER"), password)
        << "sealed under the credential key";
    EXPECT_EQ(ctx->layer().proxy().password, password);
    EXPECT_EQ(logic.load().password, password);
}

TEST_F(ProxySetupLogicTest, RequestsAfterSavingGoThroughTheProxyWithItsCredentials) {
    TTestService proxy;
    proxy.always(TReply::Ok("<?xml version=\"1.0\"?><Records/>"));
    // The proxy is a second test service on 127.0.0.1. The request must reach it with the real
    // service's full target URL and a Basic proxy-authorization header, while the real service
    // receives nothing.
    ASSERT_TRUE(logic.save({true, "127.0.0.1", std::to_string(proxy.port()), true, "ann", "s3cret"}));
    ASSERT_TRUE(RequestDataSources(ctx->layer()).ok);
    ASSERT_EQ(proxy.requestCount(), 1u);
    const TRecordedRequest r = proxy.requests()[0];
    EXPECT_EQ(r.target, service.baseUrl() + "UserFactory.ashx");
    EXPECT_EQ(r.header("proxy-authorization"), "Basic YW5uOnMzY3JldA==");
    EXPECT_EQ(service.requestCount(), 0u);
}

TEST(CredentialSealTest, SealedValuesCarryTheMarkAndPlainValuesPassThrough) {
    // Only the exact, case-sensitive {DES} mark counts: other text passes through unchanged, and
    // the mark alone or followed by text that does not decrypt gives empty.
    const std::pair<const char*, const char*> unsealed[] = {
        {"", ""}, {"plain", "plain"}, {"{des}abc", "{des}abc"}, {"{DES}", ""}, {"{DES}XYZ", ""},
    };
    for (const auto& [stored, plain] : unsealed)
        EXPECT_EQ(TCredentialCipher::Unseal(stored, "KOPLU"), plain) << stored;
    // Empty text seals to empty, without the mark.
    EXPECT_EQ(TCredentialCipher::Seal("", "KOPLU"), "");
    // Sealing is the mark plus Encrypt, and Unseal restores one-character, eight-character and
    // mixed text with blanks.
    for (const char* text : {"a", "12345678", "密码 with blanks"}) {
        const std::string sealed = TCredentialCipher::Seal(text, "KOPLU");
        EXPECT_EQ(sealed, "{DES}" + TCredentialCipher::Encrypt(text, "KOPLU"));
        EXPECT_EQ(TCredentialCipher::Unseal(sealed, "KOPLU"), text);
    }
}

} // namespace
} // namespace norix::test
