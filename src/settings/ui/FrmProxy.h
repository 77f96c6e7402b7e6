#pragma once
// The proxy window "网络连接设置" (with the ordinary window border): shows the
// proxy settings as TProxySetupLogic loads them and saves them on "保存退出".
// The password is entered hidden and never shown in clear.

#include <QDialog>

#include "settings/ProxySetupLogic.h"

class QCheckBox;
class QGridLayout;
class QLineEdit;

namespace norix {

class TAppContext;

class TFrmProxy : public QDialog {
    Q_OBJECT
public:
    /// Loads the proxy settings at once. exec() answers Accepted only for "保存退出".
    explicit TFrmProxy(TAppContext& context, QWidget* parent = nullptr);

    /// Fills server and port with the system's proxy (the loader's offer) and ticks
    /// "使用代理服务器连接网络", so that "保存退出" switches the proxy on.
    void prefill(const std::string& server, int port);

private:
    QLineEdit* addField(QGridLayout* grid, int row, int column, const QString& caption, const QString& name);
    void showFields(const TProxyFields& fields);
    TProxyFields fields() const;
    void save();

    TProxySetupLogic m_logic;
    QCheckBox* m_useProxy = nullptr;
    QLineEdit* m_server = nullptr;
    QLineEdit* m_port = nullptr;
    QCheckBox* m_basicAuth = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
};

} // namespace norix
