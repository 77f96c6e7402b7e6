/*
 * Turns the system proxy text into a server and port, squares it with the stored proxy settings by
 * asking the user, and runs the loader's start-up steps once. run reconciles the proxy, loads the
 * retry limit, then either fetches the module addresses or records the build's version, showing
 * captions through TLoaderUi as it goes. Questions and errors go to the context's notifier.
 */
#include "app/LoaderLogic.h"

#include <cstdlib>
#include <optional>

#include "base/BlockingRunner.h"
#include "base/Text.h"
#include "service/AppContext.h"
#include "service/Notifier.h"

#ifndef NORIX_VERSION_TEXT
// Used when the build supplies no version text.
#define NORIX_VERSION_TEXT "0.0.0.0"
#endif

namespace norix {

TSystemProxy ParseSystemProxy(const std::string& text) {
    std::string rest = text;
    // Only the http entry counts: "http=proxyhost:8080;https=other:443" leaves "proxyhost:8080",
    // giving server "proxyhost" and port 8080.
    if (const size_t at = rest.find("http="); at != std::string::npos) {
        rest = rest.substr(at + 5);
        if (const size_t semi = rest.find(';'); semi != std::string::npos) rest.resize(semi);
    }
    const size_t colon = rest.find(':');
    // Text without a colon means no proxy: empty server, port 0.
    if (colon == std::string::npos) return {};
    // A port that is not a number counts as 0, as the settings file's numbers do.
    return {rest.substr(0, colon), ToIntDef(rest.substr(colon + 1), 0)};
}

std::string SystemProxyText() {
    // Upper case is tried only when the lower-case variable is unset or empty.
    const char* value = std::getenv("http_proxy");
    if (!value || !*value) value = std::getenv("HTTP_PROXY");
    if (!value || !*value) return "";
    std::string text = Trim(value);
    if (const size_t scheme = text.find("://"); scheme != std::string::npos) text.erase(0, scheme + 3);
    if (const size_t slash = text.find('/'); slash != std::string::npos) text.resize(slash);
    if (const size_t at = text.rfind('@'); at != std::string::npos) text.erase(0, at + 1);
    return text;
}

std::string ProgramVersionText() {
    return NORIX_VERSION_TEXT;
}

void TLoaderLogic::run() {
    if (m_ran) return;
    m_ran = true;
    m_ui.caption("检测网络...");
    reconcileProxy();
    TSettings& settings = m_ctx.settings();
    // Automatic update is on unless the settings hold another value; the default is 1.
    const int autoUpdate = settings.readInt("IsShow", "autoUpdate", 1);
    m_ctx.layer().loadRetryLimit(settings);
    if (autoUpdate == 1) {
        for (const char* step : {"连接服务器...", "检测新版本...", "获取配置文件...", "获取相关Url资源..."})
            m_ui.caption(step);
        fetchModuleUrls();
        m_ui.caption("检查新版本...");
    } else {
        m_ctx.setVersionText(ProgramVersionText());
    }
}

void TLoaderLogic::reconcileProxy() {
    const TSystemProxy system = ParseSystemProxy(m_systemProxyText);
    TRequestLayer& layer = m_ctx.layer();
    TSettings& settings = m_ctx.settings();
    layer.loadProxySettings(settings);
    const TProxySettings stored = layer.proxy();
    // A system proxy counts only with a server and a positive port. Here a stored proxy in use
    // takes precedence, and if the user declines nothing is set.
    if (!system.server.empty() && system.port > 0) {
        if (stored.useProxy) {
            m_ui.setProcessProxy(stored.server + ":" + std::to_string(stored.port));
            return;
        }
        if (m_ctx.notifier().ask("询问", "系统检测到IE浏览器使用代理上网，是否启用代理？", false) !=
            TNotifier::Answer::Ok)
            return;
        const bool saved = m_ui.openProxyWindow(system.server, system.port);
        const TProxySettings now = layer.proxy();
        // The process uses the proxy only if the window was saved and the reloaded settings turn
        // it on; otherwise it connects directly.
        m_ui.setProcessProxy(saved && now.useProxy ? now.server + ":" + std::to_string(now.port) : "");
        return;
    }
    // No system proxy and none stored: nothing to change.
    if (!stored.useProxy) return;
    if (m_ctx.notifier().ask("询问", "检测到IE已取消代理上网方式,是否与IE上网方式同步？", false) !=
        TNotifier::Answer::Ok)
        return;
    // A failed write is reported, but the settings are still reloaded and the process still
    // connects directly.
    try {
        settings.write("proxy", "useProxy", "0");
    } catch (const SettingsWriteError& e) {
        m_ctx.notifier().error(e.what());
    }
    layer.loadProxySettings(settings);
    m_ui.setProcessProxy("");
}

void TLoaderLogic::fetchModuleUrls() {
    TRequestResult r;
    // r is captured by reference and read after run returns.
    m_ctx.runner().run([&] { r = m_ctx.data().callGetModuleUrlInfo(); });
    std::string error;
    // The error shown is either the request's own error or what ReadModuleUrls reports for an
    // answer it cannot read.
    if (!r.ok) {
        error = r.error;
    } else if (ReadModuleUrls(r.answer, m_ctx.moduleUrls(), &error)) {
        return;
    }
    m_ctx.notifier().error("获取UrlList出错！\n" + error);
}

} // namespace norix
