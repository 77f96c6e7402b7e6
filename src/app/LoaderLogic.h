#pragma once
// The start-up loader's work: reconcile the proxy settings with the system's
// proxy, read the request settings, fetch the module addresses and record the
// version, each step announced by a caption.

#include <string>

namespace norix {

class TAppContext;

/// The system's proxy for web access: a server and a port, (empty, 0) when none.
struct TSystemProxy {
    std::string server;
    int port = 0;
};

/// Splits the system proxy text: "host:port", or per-protocol entries such as
/// "http=host:port;https=host:port" of which the http one counts.
TSystemProxy ParseSystemProxy(const std::string& text);

/// On Linux the proxy variable http_proxy (or HTTP_PROXY) stands for the system proxy:
/// its value reduced to "host:port" (scheme, credentials and path dropped), "" when unset.
std::string SystemProxyText();

/// What the loader shows and asks of the desktop.
class TLoaderUi {
public:
    virtual ~TLoaderUi() = default;
    /// The progress caption changed; the window repaints before the next step.
    virtual void caption(const std::string& text) = 0;
    /// The proxy window pre-filled with the system proxy; true when closed with "保存退出".
    virtual bool openProxyWindow(const std::string& server, int port) = 0;
    /// Makes the embedded web pages use "server:port" ("" for a direct connection).
    virtual void setProcessProxy(const std::string& serverAndPort) = 0;
};

/// The program's four-part version text, from the build.
std::string ProgramVersionText();

class TLoaderLogic {
public:
    TLoaderLogic(TAppContext& context, TLoaderUi& ui, std::string systemProxyText)
        : m_ctx(context), m_ui(ui), m_systemProxyText(std::move(systemProxyText)) {}
    /// Runs the work once; a second call does nothing.
    void run();
    bool ran() const { return m_ran; }

private:
    void reconcileProxy();
    void fetchModuleUrls();

    TAppContext& m_ctx;
    TLoaderUi& m_ui;
    std::string m_systemProxyText;
    bool m_ran = false;
};

} // namespace norix
