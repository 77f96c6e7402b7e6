/*
 * Shows a grid of kSkinCount picture buttons, kColumns per row, each with its skin's title picture
 * cropped to a square, or a coloured placeholder when the picture is missing. A click calls
 * choose, which stores the skin through ChooseSkin and accepts the dialog. A failed write leaves
 * the dialog open with nothing chosen.
 */
#include "settings/ui/BackgroundFRM.h"

#include <QGridLayout>
#include <QPainter>

#include "service/AppContext.h"
#include "settings/SkinChoice.h"
#include "uikit/DialogParts.h"
#include "uikit/PictureButton.h"

namespace norix {

namespace {

constexpr int kColumns = 4;

// Stands in for a title picture that is missing, so that the choice stays visible.
QPixmap Placeholder(int n, int size) {
    QPixmap p(size, size);
    // The hue advances 45 degrees per skin: skin 0 has hue 0 and skin 3 has hue 135; eight skins
    // go once round the circle.
    p.fill(QColor::fromHsv((n * 45) % 360, 90, 170));
    QPainter painter(&p);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPointSize(16);
    painter.setFont(font);
    painter.drawText(p.rect(), Qt::AlignCenter, QString("皮肤 %1").arg(n + 1));
    return p;
}

} // namespace

TBackgroundFRM::TBackgroundFRM(TAppContext& context, QWidget* parent)
    : TFramedDialog("皮肤", QString::fromStdString(context.titlePicturePath()), parent), m_ctx(context) {
    auto* grid = new QGridLayout(body());
    grid->setContentsMargins(14, 14, 14, 14);
    grid->setSpacing(10);
    for (int n = 0; n < kSkinCount; ++n) {
        auto* button = new TPictureButton(QString("皮肤 %1").arg(n + 1), body());
        button->setObjectName(QString("skin%1Button").arg(n));
        button->setPicture(preview(n));
        button->setFixedSize(kPreviewSize, kPreviewSize);
        // Skin n lands at row n / 4, column n % 4: skin 5 goes to row 1, column 1, and eight skins
        // fill two rows.
        grid->addWidget(button, n / kColumns, n % kColumns);
        // n is captured by value so each button keeps its own index.
        connect(button, &TPictureButton::clicked, this, [this, n] { choose(n); });
    }
    FitToBody(this, 0);
}

QPixmap TBackgroundFRM::preview(int n) const {
    const QPixmap title = LoadPicture(QString::fromStdString(m_ctx.imagePath(SkinPictureFile(n))));
    if (title.isNull()) return Placeholder(n, kPreviewSize);
    // The title pictures are wide strips: the preview shows their middle as a square.
    const QPixmap scaled =
        title.scaled(kPreviewSize, kPreviewSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Centre crop: a 600×200 picture expands to 459×153, so the square starts at x = (459 − 153) /
    // 2 = 153, y = 0.
    return scaled.copy((scaled.width() - kPreviewSize) / 2, (scaled.height() - kPreviewSize) / 2,
                       kPreviewSize, kPreviewSize);
}

void TBackgroundFRM::choose(int n) {
    // On failure m_chosen stays as it was and the dialog stays open.
    if (!ChooseSkin(m_ctx, n)) return;
    m_chosen = n;
    accept();
}

} // namespace norix
