/*
 * A page that creates its view only on the first load. A process-wide loader set through
 * SetWebPageLoader, when non-empty, takes over every load from all pages. With WebEngine the page
 * embeds a QWebEngineView. Without it, the page shows the address as a link and opens it in the
 * default browser.
 */
#include "uikit/WebPage.h"

#include <QDesktopServices>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#ifdef NORIX_HAVE_WEBENGINE
#include <QWebEngineSettings>
#include <QWebEngineView>
#endif

namespace norix {

namespace {
// A function-local static, so one loader serves all pages and exists before any page loads.
std::function<void(TWebPage&, const QString&)>& Loader() {
    static std::function<void(TWebPage&, const QString&)> loader;
    return loader;
}
} // namespace

void SetWebPageLoader(std::function<void(TWebPage&, const QString&)> loader) {
    Loader() = std::move(loader);
}

TWebPage::TWebPage(const QString& name, QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this)) {
    setAccessibleName(name);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void TWebPage::load(const QString& address) {
    // The address is recorded before the loader is consulted, so address() reports it even when a
    // loader replaces loading.
    m_address = address;
    // An empty std::function tests false, which selects the built-in path.
    if (Loader()) {
        Loader()(*this, address);
        return;
    }
#ifdef NORIX_HAVE_WEBENGINE
    if (!m_view) {
        auto* view = new QWebEngineView(this);
        view->setObjectName("webView");
        view->setAccessibleName(accessibleName());
        // The scroll-bar setting is read only when the view is created, so it must be set before
        // the first load.
        view->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, m_scrollBars);
        m_layout->addWidget(view);
        m_view = view;
    }
    // m_view is kept as a plain QWidget and cast back for loading.
    static_cast<QWebEngineView*>(m_view)->load(QUrl(address));
#else
    if (!m_fallback) {
        m_fallback = new QLabel(this);
        m_fallback->setObjectName("webFallbackLabel");
        m_fallback->setAlignment(Qt::AlignCenter);
        m_fallback->setOpenExternalLinks(true);
        m_fallback->setTextInteractionFlags(Qt::TextBrowserInteraction);
        m_layout->addWidget(m_fallback);
    }
    // The address is HTML-escaped so that characters such as quotes or "&" cannot break the link
    // markup.
    m_fallback->setText(
        QString("此页面已在浏览器中打开：<br><a href=\"%1\">%1</a>").arg(address.toHtmlEscaped()));
    // The browser is opened again on every call to load, not only the first.
    QDesktopServices::openUrl(QUrl(address));
#endif
}

} // namespace norix
