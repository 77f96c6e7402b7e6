/*
 * Builds a fixed-size borderless dialog: a draggable coloured strip with a close button above a
 * web page without scroll bars. The address is stored at construction and loaded on every show, so
 * each opening fetches the page again.
 */
#include "app/ui/HintInfoFRM.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "uikit/FramedDialog.h"
#include "uikit/WebPage.h"

namespace norix {

THintInfoFRM::THintInfoFRM(QString address, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_address(std::move(address)) {
    setObjectName("hintInfoForm");
    setWindowTitle("广告提示");
    setFixedSize(584, 382);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* strip = new QLabel(this);
    strip->setObjectName("stripLabel");
    strip->setFixedHeight(22);
    strip->setStyleSheet("background-color: #1f4e79;");
    MakeDragArea(strip, this);
    auto* close = new QPushButton("×", strip);
    close->setObjectName("closeButton");
    close->setAccessibleName("关闭");
    close->setFlat(true);
    close->setStyleSheet("QPushButton { color: white; border: none; font-size: 16px; }");
    // The size is already fixed at 584 wide here, so the 22-pixel button sits at x 558, 4 pixels
    // from the strip's right end.
    close->setGeometry(width() - 26, 0, 22, 22);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    layout->addWidget(strip);
    m_page = new TWebPage("广告提示", this);
    m_page->setScrollBars(false);
    layout->addWidget(m_page, 1);
}

void THintInfoFRM::showEvent(QShowEvent* event) {
    // Loading starts before the base show handling runs.
    m_page->load(m_address);
    QDialog::showEvent(event);
}

} // namespace norix
