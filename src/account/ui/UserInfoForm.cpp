/*
 * Shows the signed-in user's data in a two-column table: property names sit in plain items and
 * values in line edits placed as cell widgets. Each edit is read-only unless its row in
 * TUserInfoLogic::Rows() is editable. "确定" gathers the edits' texts in row order and hands them to
 * TUserInfoLogic::confirm(). If that returns a failing row index, that row's edit takes the focus
 * and the dialog stays open; otherwise the dialog is accepted.
 */
#include "account/ui/UserInfoForm.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "service/AppContext.h"
#include "uikit/DialogParts.h"

namespace norix {

namespace {

// Column and row sizes are fixed, so the table's size can be computed once and both scroll bars
// turned off.
constexpr int kPropertyWidth = 250;
constexpr int kValueWidth = 314;
constexpr int kRowHeight = 26;

} // namespace

TuserInfoForm::TuserInfoForm(TAppContext& context, QWidget* parent)
    : TFramedDialog(TUserInfoLogic::kTitle, QString::fromStdString(context.titlePicturePath()), parent),
      m_logic(context) {
    setObjectName("userInfoForm");
    setWindowTitle(QString::fromStdString(m_logic.caption()));
    auto* layout = new QVBoxLayout(body());
    SetBodyMargins(layout);

    const auto& rows = TUserInfoLogic::Rows();
    m_grid = new QTableWidget(int(rows.size()), 2, body());
    m_grid->setObjectName("propertyGrid");
    m_grid->setAccessibleName(TUserInfoLogic::kTitle);
    m_grid->setHorizontalHeaderLabels({"属性名", "属性值"});
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(false);
    m_grid->setColumnWidth(0, kPropertyWidth);
    m_grid->setColumnWidth(1, kValueWidth);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The grid only lays out the value fields: Tab goes from field to field, not from cell to cell.
    m_grid->setFocusPolicy(Qt::NoFocus);
    m_grid->setTabKeyNavigation(false);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fillGrid();
    // Height is header plus rows times 26 plus frames. For example, a 24-pixel header, 10 rows and
    // a 1-pixel frame give 24 + 260 + 2 = 286, so every row shows without scrolling.
    const int frame = 2 * m_grid->frameWidth();
    m_grid->setFixedSize(kPropertyWidth + kValueWidth + frame,
                         m_grid->horizontalHeader()->sizeHint().height() + int(rows.size()) * kRowHeight +
                             frame);
    layout->addWidget(m_grid);

    auto* note = new QLabel(TUserInfoLogic::kNote, body());
    note->setObjectName("noteLabel");
    note->setWordWrap(true);
    layout->addWidget(note);

    QPushButton* ok = MakeButton("确定", "okButton", body());
    QPushButton* cancel = MakeButton("取消", "cancelButton", body());
    ok->setDefault(true);
    layout->addLayout(ButtonRow({ok, cancel}));
    connect(ok, &QPushButton::clicked, this, &TuserInfoForm::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    FitToBody(this, 0);
}

// values() must return at least one entry per row of Rows(), because values[i] is read by the row
// index. m_values is filled in the same row order, so confirm() can map an index from the logic
// back to an edit.
void TuserInfoForm::fillGrid() {
    const auto& rows = TUserInfoLogic::Rows();
    const std::vector<std::string> values = m_logic.values();
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = int(i);
        auto* property = new QTableWidgetItem(rows[i].property);
        m_grid->setItem(row, 0, property);
        auto* edit = new QLineEdit(QString::fromStdString(values[i]), m_grid);
        edit->setObjectName(QString("valueEdit%1").arg(row));
        edit->setAccessibleName(rows[i].property);
        edit->setReadOnly(!rows[i].editable);
        edit->setFrame(false);
        m_grid->setCellWidget(row, 1, edit);
        // A screen reader walking the table reads the cell under the field: it holds the same value.
        auto* value = new QTableWidgetItem(edit->text());
        m_grid->setItem(row, 1, value);
        // The hidden item under the edit follows each change to the edit's text, so the table's
        // own data stays equal to what is shown.
        connect(edit, &QLineEdit::textChanged, this, [value](const QString& text) { value->setText(text); });
        m_grid->setRowHeight(row, kRowHeight);
        m_values.push_back(edit);
    }
}

// Texts are collected in m_values order, which is the row order of Rows().
void TuserInfoForm::confirm() {
    std::vector<std::string> values;
    for (const QLineEdit* edit : m_values)
        values.push_back(edit->text().toStdString());
    if (const auto failed = m_logic.confirm(values)) {
        m_values[*failed]->setFocus();
        return;
    }
    accept();
}

} // namespace norix
