#pragma once
// An embedded web page that is created only when it first loads an address,
// so that start-up never waits for the web engine. Without Qt WebEngine in the
// build the page offers the address and opens it in the default browser.

#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace norix {

class TWebPage : public QWidget {
    Q_OBJECT
public:
    /// `name` is what a screen reader calls the page.
    TWebPage(const QString& name, QWidget* parent = nullptr);
    /// Loads `address` (creating the view on first use).
    void load(const QString& address);
    /// The address last loaded, empty before.
    const QString& address() const { return m_address; }
    /// Whether scroll bars show (the notice pop-up has none).
    void setScrollBars(bool on) { m_scrollBars = on; }

private:
    QVBoxLayout* m_layout;
    QWidget* m_view = nullptr;
    QLabel* m_fallback = nullptr;
    QString m_address;
    bool m_scrollBars = true;
};

/// Replaces what loading does for every page (tests record the address instead
/// of starting the web engine); an empty function restores the default.
void SetWebPageLoader(std::function<void(TWebPage& page, const QString& address)> loader);

} // namespace norix
