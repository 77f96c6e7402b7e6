#include "analysis/ui/SuggestionList.h"

#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "app/AppContext.h"

namespace norix {

namespace {

QStringList Items(const std::vector<std::string>& entries) {
    QStringList items;
    for (const std::string& entry : entries)
        items << QString::fromStdString(entry);
    return items;
}

} // namespace

TSuggestionList::TSuggestionList(TAppContext& context, QWidget* parent)
    : QFrame(parent), m_logic(*this, context.poster(), context.notifier(), context.data()),
      m_box(new QListWidget(this)) {
    setObjectName("suggestionPanel");
    setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_box->setObjectName("suggestionList");
    m_box->setAccessibleName("输入提示");
    m_box->setFrameShape(QFrame::NoFrame);
    QFont font;
    font.setFamilies({"宋体", "SimSun", "WenQuanYi Zen Hei"});
    font.setPixelSize(16);
    m_box->setFont(font);
    layout->addWidget(m_box);
    connect(m_box, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { m_logic.listClicked(m_box->row(item)); });
    QFrame::hide();
}

TSuggestionList::~TSuggestionList() = default;

void TSuggestionList::attach(QLineEdit* field, int kind, const QString& hint, bool hidesOnOtherKind) {
    m_fields[field] = {m_nextId++, kind, hint, hidesOnOtherKind};
    connect(field, &QLineEdit::textChanged, this, [this, field] { m_logic.fieldChanged(fieldOf(field)); });
    connect(field, &QLineEdit::returnPressed, this, [this] { m_logic.hide(); });
    connect(field, &QObject::destroyed, this, [this, field] { m_fields.erase(field); });
}

void TSuggestionList::detach(QLineEdit* field) {
    disconnect(field, nullptr, this, nullptr);
    m_fields.erase(field);
}

TSuggestionField TSuggestionList::fieldOf(QLineEdit* field) const {
    const TAttached& a = m_fields.at(field);
    const QPoint at = parentWidget() ? field->mapTo(parentWidget(), QPoint(0, 0)) : field->pos();
    return {a.id,
            a.kind,
            field->text().toStdString(),
            a.hint.toStdString(),
            TBox{at.x(), at.y(), field->width(), field->height()},
            a.hidesOnOtherKind};
}

QLineEdit* TSuggestionList::fieldById(int id) const {
    for (const auto& [field, a] : m_fields)
        if (a.id == id) return field;
    return nullptr;
}

bool TSuggestionList::reportPageShown() const {
    return !isReportPageShown || isReportPageShown();
}

bool TSuggestionList::generating() const {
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
    if (shown != items) {
        m_box->clear();
        m_box->addItems(items);
    }
    const TBox box = m_logic.box();
    setGeometry(box.left, box.top, box.width, box.height);
    setVisible(box.height > 0);
    if (box.height > 0) raise();
}

} // namespace norix
