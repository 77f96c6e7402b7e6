/*
 * Shows a TSimilarOrgsChoice as a modal list dialog and keeps all state in the choice. Every user
 * action (tick, select-all, append, don't-show, confirm, cancel) is forwarded to the choice, and
 * the list is then rebuilt from its entries with signals blocked. The append edit fakes a grey
 * placeholder using real text, which an event filter switches on mouse press, key press and
 * focus-out. Confirm closes the dialog only when the choice accepts, while the close button and
 * Escape cancel the choice before closing.
 */
#include "navigation/ui/SelectSimilarForm.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "navigation/SimilarOrgsChoice.h"
#include "service/AppContext.h"
#include "uikit/DialogParts.h"
#include "uikit/PictureButton.h"
#include "uikit/QtText.h"

namespace norix {

namespace {

// The add and confirm pictures carry their captions, drawn here in the skin's blue.
QPixmap CaptionPicture(const QString& caption, QColor fill) {
    // A 76x28 rounded rectangle on a transparent background; the rectangle is shrunk by one pixel
    // at the right and bottom so the antialiased edges stay inside the picture.
    QPixmap picture(76, 28);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(picture.rect().adjusted(0, 0, -1, -1), 5, 5);
    QFont font = p.font();
    font.setPixelSize(14);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(picture.rect(), Qt::AlignCenter, caption);
    return picture;
}

TPictureButton* CaptionButton(const QString& caption, const char* objectName, QWidget* parent) {
    auto* button = new TPictureButton(caption, parent);
    button->setObjectName(objectName);
    button->setPicture(CaptionPicture(caption, QColor(0x1f, 0x4e, 0x79)));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Changes only the text colour in the palette; it is used to grey out the placeholder text.
void SetEditColour(QLineEdit* edit, Qt::GlobalColor colour) {
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, colour);
    edit->setPalette(palette);
}

} // namespace

TselectSimilarForm::TselectSimilarForm(TAppContext& context, TSimilarOrgsChoice& choice, QWidget* parent)
    : TFramedDialog("相似机构", Q(context.titlePicturePath()), parent), m_choice(choice) {
    setObjectName("selectSimilarForm");
    setWindowTitle(Q(choice.caption()));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(body());
    SetBodyMargins(layout);
    auto* top = new QHBoxLayout;
    m_list = new QListWidget(body());
    m_list->setObjectName("candidateList");
    m_list->setAccessibleName("候选机构");
    m_list->setMinimumSize(300, 260);
    top->addWidget(m_list, 1);
    top->addWidget(buildSide());
    layout->addLayout(top, 1);
    layout->addWidget(buildAppendRow());

    // Filled before itemChanged is connected; fillList also blocks signals itself, so the initial
    // ticks are not written back to the choice.
    fillList();
    connect(m_list, &QListWidget::itemChanged, this, &TselectSimilarForm::itemChanged);
    FitToBody(this, 560);
}

QWidget* TselectSimilarForm::buildSide() {
    auto* side = new QWidget(body());
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(Q(m_choice.caption()), side);
    group->setObjectName("modeGroupBox");
    group->setAccessibleName(group->title());
    auto* inGroup = new QVBoxLayout(group);
    // Read-only explanation text from the choice, fixed at 200 px wide.
    m_memo = new QPlainTextEdit(Q(m_choice.memoText()), group);
    m_memo->setObjectName("memoEdit");
    m_memo->setAccessibleName(group->title());
    m_memo->setReadOnly(true);
    m_memo->setFixedWidth(200);
    inGroup->addWidget(m_memo);
    column->addWidget(group, 1);

    m_dontShow = new QCheckBox("不再显示此对话框", side);
    m_dontShow->setObjectName("dontShowCheckBox");
    m_dontShow->setAccessibleName(m_dontShow->text());
    // Visible only when the choice offers it; each user click is forwarded at once, not at
    // confirm.
    m_dontShow->setVisible(m_choice.offersDontShow());
    connect(m_dontShow, &QCheckBox::clicked, this, [this](bool ticked) { m_choice.dontShowClicked(ticked); });
    column->addWidget(m_dontShow);

    m_selectAll = new QCheckBox("全选", side);
    m_selectAll->setObjectName("selectAllCheckBox");
    m_selectAll->setAccessibleName(m_selectAll->text());
    // clicked, unlike toggled, fires only for user clicks, so the setChecked in fillList does not
    // loop back here.
    connect(m_selectAll, &QCheckBox::clicked, this, &TselectSimilarForm::selectAllClicked);
    column->addWidget(m_selectAll);
    return side;
}

QWidget* TselectSimilarForm::buildAppendRow() {
    auto* row = new QWidget(body());
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    m_edit = new QLineEdit(row);
    m_edit->setObjectName("appendEdit");
    m_edit->setAccessibleName("追加机构名");
    // The filter replaces the grey placeholder with an empty edit on the first input and restores
    // it when the edit is left blank.
    m_edit->installEventFilter(this);
    showPlaceholder(true);
    connect(m_edit, &QLineEdit::returnPressed, this, &TselectSimilarForm::appendClicked);
    line->addWidget(m_edit, 1);
    m_add = CaptionButton("添加", "addButton", row);
    connect(m_add, &TPictureButton::clicked, this, &TselectSimilarForm::appendClicked);
    line->addWidget(m_add);
    m_confirm = CaptionButton("确定", "confirmButton", row);
    connect(m_confirm, &TPictureButton::clicked, this, &TselectSimilarForm::confirmClicked);
    line->addWidget(m_confirm);
    return row;
}

void TselectSimilarForm::fillList() {
    // Without the blocker, each setCheckState would emit itemChanged and write the rebuilt ticks
    // back into the choice during the rebuild; the blocker is released at the end of the scope.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    for (const TSimilarOrgsChoice::TEntry& entry : m_choice.entries()) {
        auto* item = new QListWidgetItem(Q(entry.name), m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(entry.ticked ? Qt::Checked : Qt::Unchecked);
    }
    m_selectAll->setChecked(m_choice.selectAll());
}

void TselectSimilarForm::itemChanged(QListWidgetItem* item) {
    // The row number equals the entry index because fillList creates one item per entry, in order.
    m_choice.setTicked(static_cast<size_t>(m_list->row(item)), item->checkState() == Qt::Checked);
}

void TselectSimilarForm::selectAllClicked(bool ticked) {
    m_choice.setSelectAll(ticked);
    // Rebuilt so that the list shows whatever ticks the choice now holds.
    fillList();
}

void TselectSimilarForm::appendClicked() {
    // While the placeholder is showing, the placeholder constant is passed instead of the edit
    // text.
    const std::string typed = m_placeholder ? std::string(kAppendPlaceholder) : m_edit->text().toStdString();
    const bool added = m_choice.append(typed) == TSimilarOrgsChoice::TAppend::Added;
    fillList();
    // Scrolls to the bottom only on Added; other outcomes just refresh the list.
    if (added) m_list->scrollToBottom();
}

void TselectSimilarForm::confirmClicked() {
    // If the choice refuses the confirm, the dialog stays open.
    if (m_choice.confirm()) accept();
}

void TselectSimilarForm::reject() {
    // The cancel is recorded before closing, so the caller sees it once exec returns.
    m_choice.cancel();
    TFramedDialog::reject();
}

void TselectSimilarForm::showEvent(QShowEvent* event) {
    TFramedDialog::showEvent(event);
    if (m_broughtToFront) return;
    // Once, without staying on top: the report form behind may come forward again.
    m_broughtToFront = true;
    raise();
    activateWindow();
}

bool TselectSimilarForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit) {
        const QEvent::Type type = event->type();
        // The filter runs before the edit gets the press or key, so the placeholder is cleared
        // before the typed text arrives and the two never mix.
        if (m_placeholder && (type == QEvent::MouseButtonPress || type == QEvent::KeyPress))
            showPlaceholder(false);
        // Text made only of blanks is discarded and the placeholder is shown again.
        if (type == QEvent::FocusOut && m_edit->text().trimmed().isEmpty()) showPlaceholder(true);
    }
    return TFramedDialog::eventFilter(watched, event);
}

void TselectSimilarForm::showPlaceholder(bool on) {
    m_placeholder = on;
    // Turning the placeholder off empties the edit; this happens only while the placeholder is
    // showing, and turning it on happens only when the edit is blank.
    m_edit->setText(on ? QString(kAppendPlaceholder) : QString());
    SetEditColour(m_edit, on ? Qt::gray : Qt::black);
}

} // namespace norix
