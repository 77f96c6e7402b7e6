/*
 * Connects the proxy window to the settings section "proxy" and to the request layer. load first
 * pushes the stored settings into the layer and then reads the layer's proxy back, so the window
 * shows what the layer will use. save writes the six keys and reloads the layer only when every
 * write succeeded. Both methods go through the shared context's settings and layer.
 */
#include "settings/ProxySetupLogic.h"

#include "base/CredentialCipher.h"
#include "service/AppContext.h"
#include "service/Notifier.h"

namespace norix {

TProxyFields TProxySetupLogic::load() const {
    const TSettings& settings = m_ctx.settings();
    // Must run before proxy() so that p reflects the settings as stored now.
    m_ctx.layer().loadProxySettings(settings);
    const TProxySettings p = m_ctx.layer().proxy();
    TProxyFields f;
    f.useProxy = p.useProxy;
    f.server = p.server;
    // The port is turned into text, so a port of 0 shows as "0".
    f.port = std::to_string(p.port);
    f.basicAuth = p.basicAuth;
    // With the proxy switched on, user and password count only for a proxy in use that
    // asks for authentication; a switched-off proxy still shows what was kept.
    const bool switchedOn = settings.readInt("proxy", "useProxy", 0) == 1;
    // Example: useProxy stored as 1 and BasicAuthention as 0 gives switchedOn true and authInUse
    // false, so user and password stay empty in the window.
    const bool authInUse = p.useProxy && settings.readInt("proxy", "BasicAuthention", 0) == 1;
    if (!switchedOn || authInUse) {
        f.user = p.user;
        f.password = p.password;
    }
    return f;
}

bool TProxySetupLogic::save(const TProxyFields& f) const {
    const TSettings& settings = m_ctx.settings();
    try {
        // Each write may throw SettingsWriteError; keys written before the throw stay written.
        settings.writeInt("proxy", "useProxy", f.useProxy ? 1 : 0);
        settings.write("proxy", "proxyServer", f.server);
        settings.write("proxy", "proxyPort", f.port);
        settings.writeInt("proxy", "BasicAuthention", f.basicAuth ? 1 : 0);
        settings.write("proxy", "proxyUser", f.user);
        // The password is stored sealed with the context's credential key, not as typed.
        settings.write("proxy", "proxyPassword", TCredentialCipher::Seal(f.password, m_ctx.credentialKey()));
    } catch (const SettingsWriteError& e) {
        m_ctx.notifier().error(e.what());
        return false;
    }
    // The layer takes the new values only after all six keys were written; a failed save leaves
    // the layer as it was.
    m_ctx.layer().loadProxySettings(settings);
    return true;
}

} // namespace norix
