/*
 * Shared helpers that give the settings windows one button width, one set of body margins and a
 * right-aligned button row. Each control's accessible name is derived from its caption through
 * SpokenName. FitToBody measures the body's size hint, so it belongs after the body's layout is
 * complete.
 */
#include "uikit/DialogParts.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include "uikit/FramedDialog.h"

namespace norix {

QString SpokenName(const QString& caption) {
    // The alternatives are tried in order: a whole "(&X)" mnemonic, then a stray "&", then ASCII
    // or full-width colons and whitespace. For example "保存(&S)：" becomes "保存". The expression is
    // static, so it is compiled once.
    static const QRegularExpression mnemonic(R"(\(&.\)|&|[:：\s])");
    // remove works in place, so it is applied to a copy of the const caption.
    return QString(caption).remove(mnemonic);
}

QPushButton* MakeButton(const QString& caption, const QString& objectName, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(SpokenName(caption));
    button->setMinimumWidth(88);
    return button;
}

QLabel* MakeBuddyLabel(const QString& caption, const QString& objectName, QWidget* field, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(objectName);
    label->setBuddy(field);
    field->setAccessibleName(SpokenName(caption));
    // A drop-down list's popup is a window of its own to a screen reader: it needs the name too,
    // unless the list's maker gave it a better one.
    if (auto* list = qobject_cast<QComboBox*>(field); list && list->view()->accessibleName().isEmpty())
        list->view()->setAccessibleName(SpokenName(caption));
    return label;
}

QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    // The leading stretch pushes the buttons, in the order given, to the right edge.
    row->addStretch(1);
    for (QPushButton* b : buttons)
        row->addWidget(b);
    return row;
}

void SetBodyMargins(QBoxLayout* layout) {
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
}

void FitToBody(TFramedDialog* dialog, int minWidth) {
    const QSize content = dialog->body()->sizeHint();
    // The height adds the title strip above the body. For example, a body hint of 300 × 200 with
    // minWidth 440 gives a window of 440 × 230.
    dialog->setFixedSize(qMax(minWidth, content.width()), TFramedDialog::kStripHeight + content.height());
}

} // namespace norix
