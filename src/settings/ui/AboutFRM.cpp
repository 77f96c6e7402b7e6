/*
 * Builds the about dialog. A grid holds the logo, which spans three rows, then the name, the
 * version and a flat button styled as a link that opens the web site through the notifier. An OK
 * button below accepts the dialog.
 */
#include "settings/ui/AboutFRM.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "service/AppContext.h"
#include "service/Notifier.h"
#include "service/SiteAddresses.h"
#include "uikit/DialogParts.h"
#include "uikit/PictureButton.h"

namespace norix {

namespace {

QLabel* ProductLabel(TAppContext& ctx, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName("productLabel");
    const QPixmap logo = LoadPicture(QString::fromStdString(ctx.imagePath("norix.png")));
    // A missing picture leaves the label blank but keeps its grid cell; a picture that is found is
    // scaled into 64×64 keeping its proportions.
    if (!logo.isNull()) label->setPixmap(logo.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    label->setAccessibleDescription("Norix");
    return label;
}

} // namespace

TAboutFRM::TAboutFRM(TAppContext& context, QWidget* parent)
    : TFramedDialog("关于", QString::fromStdString(context.titlePicturePath()), parent) {
    auto* layout = new QVBoxLayout(body());
    SetBodyMargins(layout);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    grid->addWidget(ProductLabel(context, body()), 0, 0, 3, 1, Qt::AlignTop);

    auto* name = new QLabel("Norix", body());
    name->setObjectName("nameLabel");
    QFont big = name->font();
    // The name is eight points larger than the label's inherited font.
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    name->setFont(big);
    grid->addWidget(name, 0, 1, 1, 2);

    auto* version = new QLabel("当前版本： V" + QString::fromStdString(context.versionText()), body());
    version->setObjectName("versionLabel");
    // The version text is selectable so it can be copied.
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(version, 1, 1, 1, 2);

    // The address is computed once and captured by value, so the text shown and the address opened
    // are the same.
    const QString site = QString::fromStdString(WebSiteAddress(context.baseAddress()));
    auto* link = new QPushButton(site, body());
    link->setObjectName("siteLinkButton");
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setToolTip("点击浏览官方网站");
    link->setAccessibleDescription(link->toolTip());
    link->setStyleSheet("QPushButton { color: #1a5fb4; text-decoration: underline; border: none; padding: 0; "
                        "text-align: left; }");
    grid->addWidget(MakeBuddyLabel("官方网站：", "siteLabel", link, body()), 2, 1);
    grid->addWidget(link, 2, 2);
    // Column 2, the link's, takes the spare width.
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
    connect(link, &QPushButton::clicked, this,
            [&context, site] { context.notifier().openExternal(site.toStdString()); });

    QPushButton* ok = MakeButton("确定", "okButton", body());
    ok->setDefault(true);
    layout->addLayout(ButtonRow({ok}));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    FitToBody(this, 380);
}

} // namespace norix
