/*
 * Shows a drop-down suggestion panel for any number of line edits, with the work done by m_logic,
 * which is given the panel itself. attach records each field with an id, kind, hint and flag, and
 * forwards every text change to the logic as a TSuggestionField snapshot built by fieldOf.
 * fieldText and setFieldText reach fields by that id. listChanged copies the logic's entries and
 * box into the list widget and shows or hides the panel. An application-wide event filter closes
 * the panel on outside presses and, while it is visible, handles focus loss and Up, Down, Enter
 * and Escape for the attached fields.
 */
#include "analysis/ui/SuggestionList.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "service/AppContext.h"

namespace norix {

namespace {

// Converts the entries in order, one string each.
QStringList Items(const std::vector<std::string>& entries) {
    QStringList items;
    for (const std::string& entry : entries)
        items << QString::fromStdString(entry);
    return items;
}

} // namespace

TSuggestionList::TSuggestionList(TAppContext& context, QWidget* parent)
    : QFrame(parent), m_logic(*this, context.poster(), context.pool(), context.errors(), context.data()),
      m_box(new QListWidget(this)) {
    setObjectName("suggestionPanel");
    setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_box->setObjectName("suggestionList");
    m_box->setAccessibleName("输入提示");
    m_box->setFrameShape(QFrame::NoFrame);
    // The list is worked from the field (Up, Down, Enter, Esc) or by mouse: focus stays in the field.
    m_box->setFocusPolicy(Qt::NoFocus);
    QFont font;
    // The families are tried in order.
    font.setFamilies({"宋体", "SimSun", "WenQuanYi Zen Hei"});
    font.setPixelSize(16);
    m_box->setFont(font);
    layout->addWidget(m_box);
    connect(m_box, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { m_logic.listClicked(m_box->row(item)); });
    // Starts hidden; listChanged shows the panel once the logic's box has a height.
    QFrame::hide();
    // A press anywhere else closes the list; the press itself goes on to what was pressed.
    qApp->installEventFilter(this);
}

TSuggestionList::~TSuggestionList() = default;

void TSuggestionList::attach(QLineEdit* field, int kind, const QString& hint, bool hidesOnOtherKind) {
    // Ids grow with each attach, so a field attached again gets a new id. The map is keyed by the
    // field pointer.
    m_fields[field] = {m_nextId++, kind, hint, hidesOnOtherKind};
    // Each change sends a fresh snapshot, including the field's current position and size.
    connect(field, &QLineEdit::textChanged, this, [this, field] { m_logic.fieldChanged(fieldOf(field)); });
    connect(field, &QLineEdit::returnPressed, this, [this] { m_logic.hide(); });
    // A destroyed field leaves the map, so id lookups no longer find it.
    connect(field, &QObject::destroyed, this, [this, field] { m_fields.erase(field); });
    field->installEventFilter(this);
}

void TSuggestionList::detach(QLineEdit* field) {
    // Drops every connection from the field to this panel, including the destroyed handler.
    disconnect(field, nullptr, this, nullptr);
    field->removeEventFilter(this);
    m_fields.erase(field);
}

bool TSuggestionList::eventFilter(QObject* watched, QEvent* event) {
    // While the panel is hidden, the filter lets every event through unchanged.
    if (!isVisible()) return false;
    if (event->type() == QEvent::MouseButtonPress) {
        auto* pressed = qobject_cast<QWidget*>(watched);
        // Presses on the panel, on its list or on an attached field keep it open; a press anywhere
        // else hides it.
        if (pressed && pressed != this && !isAncestorOf(pressed) &&
            !m_fields.count(qobject_cast<QLineEdit*>(pressed)))
            hideList();
        return false;
    }
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (!field || !m_fields.count(field)) return false;
    if (event->type() == QEvent::FocusOut) {
        // Focus leaving for a popup, such as a context menu, leaves the list open.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) hideList();
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    const int row = m_box->currentRow();
    switch (key) {
    case Qt::Key_Down:
        // Down stops at the last row; from no row (-1) it goes to row 0.
        m_box->setCurrentRow(std::min(row + 1, m_box->count() - 1));
        return true;
    case Qt::Key_Up:
        // Up stops at row 0, so once a row is chosen it can't go back to none.
        m_box->setCurrentRow(std::max(row - 1, 0));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Without a row chosen, Enter keeps its meaning in the field (the list hides).
        if (row < 0) return false;
        // Consuming the key means the field's returnPressed does not fire for a chosen row.
        m_logic.listClicked(row);
        return true;
    case Qt::Key_Escape:
        hideList();
        return true;
    default:
        return false;
    }
}

TSuggestionField TSuggestionList::fieldOf(QLineEdit* field) const {
    const TAttached& a = m_fields.at(field);
    // The position is in the parent's coordinates, the same ones setGeometry uses in listChanged.
    const QPoint at = parentWidget() ? field->mapTo(parentWidget(), QPoint(0, 0)) : field->pos();
    return {a.id,
            a.kind,
            field->text().toStdString(),
            a.hint.toStdString(),
            TBox{at.x(), at.y(), field->width(), field->height()},
            a.hidesOnOtherKind};
}

QLineEdit* TSuggestionList::fieldById(int id) const {
    // A linear search over the attached fields. An unknown id gives nullptr, which fieldText turns
    // into an empty string and setFieldText ignores.
    for (const auto& [field, a] : m_fields)
        if (a.id == id) return field;
    return nullptr;
}

bool TSuggestionList::reportPageShown() const {
    // Without a callback, the report page counts as shown.
    return !isReportPageShown || isReportPageShown();
}

bool TSuggestionList::generating() const {
    // Without a callback, nothing counts as generating.
    return isGenerating && isGenerating();
}

std::string TSuggestionList::fieldText(int field) const {
    const QLineEdit* edit = fieldById(field);
    return edit ? edit->text().toStdString() : std::string();
}

void TSuggestionList::setFieldText(int field, const std::string& text) {
    if (QLineEdit* edit = fieldById(field)) edit->setText(QString::fromStdString(text));
}

void TSuggestionList::listChanged() {
    const QStringList items = Items(m_logic.entries());
    QStringList shown;
    for (int i = 0; i < m_box->count(); ++i)
        shown << m_box->item(i)->text();
    // The items are rebuilt only when their text differs, so an unchanged list keeps its current
    // row.
    if (shown != items) {
        m_box->clear();
        m_box->addItems(items);
    }
    const TBox box = m_logic.box();
    // Each opening starts with no row chosen: Enter then means what it means in the field.
    if (box.height > 0 && !isVisible()) m_box->setCurrentRow(-1);
    setGeometry(box.left, box.top, box.width, box.height);
    // A box of zero height hides the panel; raise keeps a shown panel above its sibling widgets.
    setVisible(box.height > 0);
    if (box.height > 0) raise();
}

} // namespace norix
