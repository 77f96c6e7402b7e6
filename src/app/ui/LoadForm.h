#pragma once
// The start-up loader's splash window: the load picture, a progress caption,
// and the loader's work started by a 1 ms timer once the window shows.

#include <QDialog>
#include <functional>

#include "app/LoaderLogic.h"

class QLabel;

namespace norix {

class TAppContext;

class TLoadForm : public QDialog, public TLoaderUi {
    Q_OBJECT
public:
    /// `systemProxyText` as SystemProxyText() gives it.
    TLoadForm(TAppContext& context, std::string systemProxyText, QWidget* parent = nullptr);

    /// Opens the proxy window pre-filled; true when it was closed with "保存退出".
    std::function<bool(const std::string& server, int port)> proxyWindow;

    void caption(const std::string& text) override;
    bool openProxyWindow(const std::string& server, int port) override;
    void setProcessProxy(const std::string& serverAndPort) override;

    QString captionText() const;
    const TLoaderLogic& logic() const { return m_logic; }

private:
    void work();

    TLoaderLogic m_logic;
    QLabel* m_caption;
};

} // namespace norix
