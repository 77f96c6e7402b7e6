/*
 * Builds the proxy dialog as a plain QDialog. A group box holds two check boxes and four labelled
 * edits, filled at construction from TProxySetupLogic::load. The opener may then call prefill to
 * override server, port and the proxy tick. "保存退出" gathers the widgets into TProxyFields and
 * accepts only when the logic's save succeeds; "不保存退出" rejects without writing.
 */
#include "settings/ui/FrmProxy.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "service/AppContext.h"
#include "uikit/DialogParts.h"
#include "uikit/QtText.h"

namespace norix {

namespace {

QCheckBox* MakeCheckBox(const QString& caption, const QString& name, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setAccessibleName(caption);
    return box;
}

} // namespace

TFrmProxy::TFrmProxy(TAppContext& context, QWidget* parent) : QDialog(parent), m_logic(context) {
    setWindowTitle("网络连接设置");
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    SetBodyMargins(layout);

    auto* group = new QGroupBox("代理服务器", this);
    group->setObjectName("proxyGroupBox");
    group->setAccessibleName(group->title());
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    m_useProxy = MakeCheckBox("使用代理服务器连接网络", "useProxyCheckBox", group);
    grid->addWidget(m_useProxy, 0, 0, 1, 4);
    // Each field takes two grid columns: server label and edit in columns 0 and 1, port in 2 and
    // 3.
    m_server = addField(grid, 1, 0, "地址(&E):", "proxyServer");
    m_port = addField(grid, 1, 2, "端口(&P):", "proxyPort");
    m_port->setFixedWidth(70);
    m_basicAuth = MakeCheckBox("需要验证", "basicAuthCheckBox", group);
    grid->addWidget(m_basicAuth, 2, 0, 1, 4);
    m_user = addField(grid, 3, 0, "用户(&U):", "proxyUser");
    m_password = addField(grid, 3, 2, "密码(&K):", "proxyPassword");
    m_password->setEchoMode(QLineEdit::Password);
    // Column 1, the server and user edits, takes the spare width.
    grid->setColumnStretch(1, 1);
    layout->addWidget(group);

    QPushButton* discard = MakeButton("不保存退出", "discardButton", this);
    QPushButton* save = MakeButton("保存退出", "saveButton", this);
    save->setDefault(true);
    layout->addLayout(ButtonRow({discard, save}));
    connect(discard, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &TFrmProxy::save);

    // Runs after every widget exists, because showFields uses them all.
    showFields(m_logic.load());
    // At least 420 wide, and fixed so the window cannot be resized.
    setFixedSize(qMax(420, sizeHint().width()), sizeHint().height());
}

QLineEdit* TFrmProxy::addField(QGridLayout* grid, int row, int column, const QString& caption,
                               const QString& name) {
    // The grid must already be installed on its widget, as it is when constructed on the group
    // box, so that the edit and label get a parent.
    QWidget* parent = grid->parentWidget();
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name + "Edit");
    grid->addWidget(MakeBuddyLabel(caption, name + "Label", edit, parent), row, column);
    grid->addWidget(edit, row, column + 1);
    return edit;
}

void TFrmProxy::prefill(const std::string& server, int port) {
    // The user has just accepted the system's proxy: saving switches it on.
    m_useProxy->setChecked(true);
    m_server->setText(Q(server));
    // The check box for authentication, the user and the password are left as load set them.
    m_port->setText(QString::number(port));
}

void TFrmProxy::showFields(const TProxyFields& f) {
    m_useProxy->setChecked(f.useProxy);
    m_server->setText(Q(f.server));
    m_port->setText(Q(f.port));
    m_basicAuth->setChecked(f.basicAuth);
    m_user->setText(Q(f.user));
    m_password->setText(Q(f.password));
}

TProxyFields TFrmProxy::fields() const {
    // Texts go out untrimmed, in the member order of TProxyFields.
    return {m_useProxy->isChecked(),  m_server->text().toStdString(), m_port->text().toStdString(),
            m_basicAuth->isChecked(), m_user->text().toStdString(),   m_password->text().toStdString()};
}

void TFrmProxy::save() {
    // A failed save keeps the dialog open with the entries as typed.
    if (m_logic.save(fields())) accept();
}

} // namespace norix
