#pragma once
// The notice pop-up: a borderless window with a close strip over a web view
// that loads the site's notice page each time it is shown.

#include <QDialog>

namespace norix {

class TWebPage;

class THintInfoFRM : public QDialog {
    Q_OBJECT
public:
    /// `address` is the notice page's address.
    explicit THintInfoFRM(QString address, QWidget* parent = nullptr);
    TWebPage* page() const { return m_page; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_address;
    TWebPage* m_page;
};

} // namespace norix
