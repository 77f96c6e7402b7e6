#pragma once
// The proxy window's event logic: the values it shows after loading the proxy
// settings, and the save that writes section "proxy" and reloads it.

#include <string>

namespace norix {

class TAppContext;

/// The proxy window's controls; edits hold their texts as typed.
struct TProxyFields {
    bool useProxy = false;
    std::string server;
    std::string port;
    bool basicAuth = false;
    std::string user;
    std::string password;
};

class TProxySetupLogic {
public:
    explicit TProxySetupLogic(TAppContext& context) : m_ctx(context) {}

    /// Loads the proxy settings into the request layer and returns what the window shows.
    TProxyFields load() const;
    /// Writes the six keys from the fields (texts untrimmed, the password sealed with the
    /// credential cipher), then reloads the request layer's proxy settings. A write that
    /// fails is reported and stops the rest; false then.
    bool save(const TProxyFields& fields) const;

private:
    TAppContext& m_ctx;
};

} // namespace norix
