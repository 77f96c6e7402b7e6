/*
 * Builds the report input page over a TReportInputPage that holds all state. A stacked pager shows
 * one form per tab, and a panel below it holds the option rows and the generate and add-follow
 * buttons. Widgets only pass user actions to the logic or to TReportForms. The logic's onChanged
 * then calls refresh, which copies text, hints, ticks, visibility and the chosen tab back into the
 * widgets and lays out pager and panel from the tab's geometry. Refresh writes never feed back:
 * text is set under a signal blocker, and checkboxes and lists answer only clicked and activated,
 * which programmatic changes do not emit.
 */
#include "report/ui/ReportInputPageView.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>

#include "report/ReportForms.h"
#include "report/ReportTypeInfo.h"
#include "service/AppContext.h"
#include "uikit/DialogParts.h"
#include "uikit/PictureButton.h"
#include "uikit/QtText.h"

namespace norix {

namespace {

constexpr int kLabelX = 40;
constexpr int kLabelWidth = 92;
constexpr int kEditX = 136;
constexpr int kEditWidth = 700;
constexpr int kSmallButton = 28;
// Navigation buttons sit 4 px right of the 700-px field at x 840, and expand buttons 6 px further
// at x 874.
constexpr int kNavigationX = kEditX + kEditWidth + 4;
constexpr int kExpandX = kNavigationX + kSmallButton + 6;
constexpr int kRowTop = 22;
// Row n starts at 22 + 38·n, so row 2 is at y 98, leaving 10 px between 28-px rows.
constexpr int kRowStep = 38;
constexpr int kRowHeight = 28;
constexpr int kOptionRowHeight = 19;
constexpr int kOptionBoxX = 236;
constexpr int kFieldFontSize = 13;
// The smallest size a grey hint is set in to show whole; still legible.
constexpr int kSmallestHintSize = 9;
constexpr int kGenerateX = 433;
constexpr int kFollowX = 613;

/// Where the pager and the buttons below it go for a form, in pixels.
struct TPageGeometry {
    // These defaults serve every tab without a case in PageGeometry.
    int pagerHeight = 90;
    int generateTop = 100; ///< from the top of the buttons' panel
    int followTop = 100;
};

// Only the pager height grows when a form unfolds. The fund tab always puts its buttons higher, at
// 50 and 72, and the combined tab is 202 high whether folded or not.
TPageGeometry PageGeometry(int tab, bool expanded) {
    switch (tab) {
    case ftOrganization:
        return {expanded ? 202 : 90};
    case ftPerson:
        return {expanded ? 237 : 90};
    case ftTopic:
        return {expanded ? 160 : 90};
    case ftFund:
        return {expanded ? 324 : 90, 50, 72};
    case ftCombined:
        return {202};
    default:
        return {};
    }
}

int RowY(int row) {
    return kRowTop + row * kRowStep;
}

// `spoken` names the list's popup for screen readers; the list itself is named by its label.
QComboBox* MakeList(const QString& objectName, const QString& spoken, const std::vector<int>& entries,
                    QWidget* parent) {
    // Each entry's text is its number and its item data the same int, which ShowEntry searches and
    // the activated handlers read.
    auto* list = new QComboBox(parent);
    list->setObjectName(objectName);
    list->view()->setAccessibleName(spoken);
    list->setEditable(false); // only its own entries
    for (int entry : entries)
        list->addItem(QString::number(entry), entry);
    return list;
}

// The field's font: its usual size, or for a grey text or hint the largest size up to that at which
// the whole of it shows (the keyword hint is longer than the 700-px field at the usual size).
void FitFont(QLineEdit* edit, bool hint) {
    QFont font = edit->font();
    int size = kFieldFontSize;
    // What the field keeps for text: its frame and the line edit's own margins take the rest.
    const int room = edit->width() - 12;
    const auto width = [&](int pixels) {
        font.setPixelSize(pixels);
        return QFontMetrics(font).horizontalAdvance(edit->text().isEmpty() ? edit->placeholderText()
                                                                           : edit->text());
    };
    // Plain text always stays at 13 px. A hint shrinks one pixel at a time: in a 700-px field the
    // room is 688, so a hint wider than that at 13 px tries 12, 11 and so on until it fits or
    // reaches 9.
    while (hint && size > kSmallestHintSize && width(size) > room)
        --size;
    font.setPixelSize(size);
    // Assigning only a changed font spares each field a font change on every refresh.
    if (edit->font() != font) edit->setFont(font);
}

void ShowEntry(QComboBox* list, int value) {
    // A value not in the list gives index -1, which shows the list empty.
    list->setCurrentIndex(list->findData(value));
}

} // namespace

TReportInputPageView::TReportInputPageView(TAppContext& ctx, TReportRun& run, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_logic(std::make_unique<TReportInputPage>(QDate::currentDate().year())) {
    setObjectName("reportInputPage");
    setAccessibleName("报告输入");
    m_forms = std::make_unique<TReportForms>(*m_logic, run, ctx.notifier(), ctx.dialogs(), ctx.log());

    m_pager = new QStackedWidget(this);
    m_pager->setObjectName("formPager");
    m_pager->setStyleSheet("QStackedWidget#formPager { background: rgba(255, 255, 255, 215); "
                           "border: 1px solid #c9d6e3; border-radius: 4px; }");
    // Pages are added in tab order, so a pager index equals the tab number, which refreshLayout
    // relies on.
    for (int tab = 0; tab < kFormTabCount; ++tab)
        m_pager->addWidget(buildForm(tab));
    m_bottom = new QWidget(this);
    m_bottom->setObjectName("buttonPanel");
    buildOptions();
    buildButtons();

    m_logic->onChanged = [this] { refresh(); };
    // One refresh at the end brings every widget in line with the logic's starting state.
    refresh();
}

TReportInputPageView::~TReportInputPageView() {
    // The fields outlive the logic by a moment: what they report while going is not wanted.
    m_logic->onChanged = nullptr;
    // Members, m_logic among them, are destroyed before QWidget's destructor deletes the child
    // fields, whose focus events and text signals would otherwise still reach the logic.
    for (QLineEdit* edit : m_edits) {
        edit->removeEventFilter(this);
        edit->disconnect(this);
    }
}

QWidget* TReportInputPageView::buildForm(int tab) {
    auto* form = new QWidget(m_pager);
    form->setObjectName(QString("form%1Widget").arg(tab));
    form->setAccessibleName(ReportTypeInfo(tab).title);
    form->setStyleSheet("QLabel { font-size: 14px; color: #17324d; }");
    int row = 0;
    for (TFormField f : TabFields(tab))
        if (f != TFormField::QsfxName4) addField(form, f, row++);
    if (tab == ftFund) buildFundControls(form, row);
    // Only tabs 0 to 3 get an expand button, and refresh sets the arrow of exactly these four.
    if (tab < 4) {
        auto* expand = new QToolButton(form);
        expand->setObjectName(QString("UpBut%1Button").arg(tab + 1));
        expand->setToolTip(kExpandHint);
        expand->setAccessibleName(kExpandHint);
        expand->setGeometry(kExpandX, RowY(0), kSmallButton, kRowHeight);
        connect(expand, &QToolButton::clicked, this, [this, tab] {
            // Unfolding or folding the topic form first closes any open suggestion list.
            if (tab == ftTopic && onHideSuggestions) onHideSuggestions();
            m_logic->toggleExpanded(tab);
        });
        m_expandButtons[static_cast<size_t>(tab)] = expand;
    }
    return form;
}

void TReportInputPageView::addField(QWidget* form, TFormField f, int row) {
    const TFieldInfo& info = FieldInfo(f);
    const size_t i = static_cast<size_t>(f);
    auto* edit = new QLineEdit(form);
    edit->setObjectName(QString(info.name) + "Edit");
    edit->setGeometry(kEditX, RowY(row), kEditWidth, kRowHeight);
    edit->installEventFilter(this);
    m_edits[i] = edit;
    // The trend field has no label of its own, because the trend box takes its label's place.
    if (f != TFormField::QsfxName4) {
        m_labels[i] = MakeBuddyLabel(info.label, QString(info.name) + "Label", edit, form);
        m_labels[i]->setGeometry(kLabelX, RowY(row), kLabelWidth, kRowHeight);
    }
    if (info.navigation != nkNone) {
        auto* nav = new QToolButton(form);
        nav->setObjectName(QString(info.name) + "NavButton");
        nav->setText("…");
        nav->setAccessibleName(SpokenName(info.label) + "导航");
        nav->setGeometry(kNavigationX, RowY(row), kSmallButton, kRowHeight);
        connect(nav, &QToolButton::clicked, this, [this, f] { openNavigation(f); });
        m_navButtons[i] = nav;
    }
    // textEdited fires only for the user's typing.
    connect(edit, &QLineEdit::textEdited, this,
            [this, f](const QString& text) { m_logic->typed(f, text.toStdString()); });
    // Texts set by other parts (suggestions, navigation) reach the page too.
    connect(edit, &QLineEdit::textChanged, this, [this, f, edit] {
        // The comparison skips values the logic already holds, so text that came from the logic is
        // not written back to it.
        if (edit->text().toStdString() != m_logic->text(f)) m_logic->setText(f, edit->text().toStdString());
    });
}

void TReportInputPageView::buildFundControls(QWidget* form, int firstRow) {
    m_trendBox = new QCheckBox("趋势分析", form);
    m_trendBox->setObjectName("QsfxCheckBox");
    // The trend box takes the label column of the row where the trend field sits.
    m_trendBox->setGeometry(kLabelX, RowY(firstRow), kLabelWidth, kRowHeight);
    m_trendBox->setStyleSheet("font-size: 14px; color: #17324d;");
    connect(m_trendBox, &QCheckBox::clicked, this, [this](bool on) { m_logic->setTrendAnalysis(on); });
    addField(form, TFormField::QsfxName4, firstRow);
    fieldEdit(TFormField::QsfxName4)->setAccessibleName("趋势分析内容");

    // The years go on the next row: begin at x 136, "年  至" at 232, end at 286 and "年" at 382.
    const int years = RowY(firstRow + 1);
    m_beginYear = MakeList("BYearComboBox", "起始年份", m_logic->years(), form);
    m_beginYear->setGeometry(kEditX, years, 90, kRowHeight);
    m_endYear = MakeList("EYearComboBox", "终止年份", m_logic->years(), form);
    m_endYear->setGeometry(kEditX + 150, years, 90, kRowHeight);
    QLabel* beginLabel = MakeBuddyLabel("时间限定：", "BYearLabel", m_beginYear, form);
    beginLabel->setGeometry(kLabelX, years, kLabelWidth, kRowHeight);
    QLabel* endLabel = MakeBuddyLabel("年  至", "EYearLabel", m_endYear, form);
    endLabel->setGeometry(kEditX + 96, years, 54, kRowHeight);
    auto* yearLabel = new QLabel("年", form);
    yearLabel->setGeometry(kEditX + 246, years, 20, kRowHeight);

    const int entries = RowY(firstRow + 2);
    m_itemCount = MakeList("NumberComboBox", "条目数", TReportInputPage::ItemCounts(), form);
    m_itemCount->setGeometry(kEditX, entries, 90, kRowHeight);
    QLabel* countLabel = MakeBuddyLabel("条目数：", "NumberLabel", m_itemCount, form);
    countLabel->setGeometry(kLabelX, entries, kLabelWidth, kRowHeight);
    // Kept together so refreshFundExtras can show or hide them with the fund form's folding.
    m_fundExtras = {m_trendBox, m_beginYear, m_endYear, m_itemCount,
                    beginLabel, endLabel,    yearLabel, countLabel};

    // activated fires only on the user's choice, so ShowEntry in refresh does not loop back here.
    connect(m_beginYear, &QComboBox::activated, this,
            [this] { m_logic->setBeginYear(m_beginYear->currentData().toInt()); });
    connect(m_endYear, &QComboBox::activated, this,
            [this] { m_logic->setEndYear(m_endYear->currentData().toInt()); });
    connect(m_itemCount, &QComboBox::activated, this,
            [this] { m_logic->setItemCount(m_itemCount->currentData().toInt()); });
}

void TReportInputPageView::buildOptions() {
    m_options = new QWidget(m_bottom);
    m_options->setObjectName("optionsPanel");
    m_options->setAccessibleName("高级选项");
    m_options->setStyleSheet("font-size: 12px; color: #17324d;");
    // Rows sit 19 px apart at y 0, 19, 38 and 57, with the recommended row at 76. The journal and
    // conference labels start blank and get their text from refreshOptions.
    buildOptionRow(orCore, kCoreRowLabel, 0);
    buildOptionRow(orJournal, "", kOptionRowHeight);
    buildOptionRow(orConference, "", 2 * kOptionRowHeight);
    buildOptionRow(orKeyword, kKeywordRowLabel, 3 * kOptionRowHeight);
    auto* label = new QLabel(kRecommendRowLabel, m_options);
    label->setObjectName("recommendRowLabel");
    label->setGeometry(kLabelX, 4 * kOptionRowHeight, kOptionBoxX - kLabelX, kOptionRowHeight);
    m_recommended = new QCheckBox(kRecommendedCaption, m_options);
    m_recommended->setObjectName("recommendedCheckBox");
    m_recommended->move(kOptionBoxX, 4 * kOptionRowHeight);
    // The recommended option goes to the forms object, not the page logic.
    connect(m_recommended, &QCheckBox::clicked, this, [this](bool on) { m_forms->setRecommended(on); });
    // Five rows of 19 px make the panel 95 px high.
    m_options->resize(1026, 5 * kOptionRowHeight);
}

void TReportInputPageView::buildOptionRow(TOptionRow row, const QString& label, int y) {
    // Both tables are indexed by the row's enum value.
    static const char* const names[] = {"keyword", "core", "journal", "conference"};
    // Four boxes share the caption "默认设置"; a screen reader names their row too.
    static const char* const spoken[] = {"关键词检索限定", "中文核心刊限定", "国际期刊发文", "国际会议发文"};
    const QString name = names[row];
    TOptionBoxes& boxes = m_rows[row];
    boxes.label = new QLabel(label, m_options);
    boxes.label->setObjectName(name + "RowLabel");
    boxes.label->setGeometry(kLabelX, y, kOptionBoxX - kLabelX, kOptionRowHeight);
    boxes.defaultBox = new QCheckBox(kDefaultCaption, m_options);
    boxes.defaultBox->setObjectName(name + "DefaultCheckBox");
    boxes.defaultBox->setAccessibleName(QString(spoken[row]) + kDefaultCaption);
    connect(boxes.defaultBox, &QCheckBox::clicked, this,
            [this, row](bool on) { m_logic->setDefault(row, on); });
    int x = kOptionBoxX;
    boxes.defaultBox->move(x, y);
    // Boxes run left to right, each placed 14 px after the previous one's preferred width.
    x += boxes.defaultBox->sizeHint().width() + 14;
    const std::vector<TOptionInfo>& options = RowOptions(row);
    boxes.options.assign(options.size(), nullptr);
    // Boxes are created in display order but stored by option index, so boxes.options[i] answers
    // to the logic's option i.
    for (size_t i : RowDisplayOrder(row)) {
        auto* box = new QCheckBox(options[i].caption, m_options);
        box->setObjectName(name + options[i].code + "CheckBox");
        box->move(x, y);
        x += box->sizeHint().width() + 14;
        connect(box, &QCheckBox::clicked, this, [this, row, i](bool on) { m_logic->setOption(row, i, on); });
        boxes.options[i] = box;
    }
}

void TReportInputPageView::buildButtons() {
    m_generate = new TPictureButton("生成报告", m_bottom);
    m_generate->setObjectName("generateButton");
    m_generate->setPicture(Q(m_ctx.imagePath("b1.bmp")), QSize(160, 44));
    m_generate->resize(160, 44);
    connect(m_generate, &TPictureButton::clicked, this, [this] { m_forms->generateReport(); });
    m_addFollow = MakeButton("加关注", "addFollowButton", m_bottom);
    m_addFollow->setToolTip("加关注");
    m_addFollow->resize(100, 36);
    connect(m_addFollow, &QPushButton::clicked, this, [this] {
        if (onAddFollow) onAddFollow();
    });
}

void TReportInputPageView::setFormDialogs(TFormDialogs& dialogs) {
    // Kept for openNavigation, which does nothing without dialogs.
    m_dialogs = &dialogs;
    m_forms->setDialogs(dialogs);
}

void TReportInputPageView::selectForm(int tab) {
    m_logic->setTab(tab);
    m_logic->resetForms();
}

void TReportInputPageView::focusFirstField() {
    // Walks the focus chain from the page and stops on coming back to it. The first visible,
    // enabled line edit inside the page gets focus, so hidden fund fields are passed over.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        auto* edit = qobject_cast<QLineEdit*>(w);
        if (edit && isAncestorOf(edit) && edit->isVisible() && edit->isEnabled()) {
            edit->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

std::vector<std::pair<QLineEdit*, int>> TReportInputPageView::suggestionFields() const {
    std::vector<std::pair<QLineEdit*, int>> out;
    for (int i = 0; i < kFormFieldCount; ++i) {
        const int kind = FieldInfo(TFormField(i)).suggestion;
        // Fields of kind skNone are left out; the rest go out paired with their edit.
        if (kind != skNone) out.emplace_back(m_edits[static_cast<size_t>(i)], kind);
    }
    return out;
}

QPoint TReportInputPageView::NavigationDialogPos(const QLineEdit& field, int dialogWidth) {
    const QPoint topLeft = field.mapToGlobal(QPoint(0, 0));
    // The dialog's right edge sits 4 px inside the field's right edge, just below the field. A
    // field at (100, 200), 700 wide and 28 high, with a 300-px dialog gives (496, 228).
    return {topLeft.x() + field.width() - dialogWidth - 4, topLeft.y() + field.height()};
}

void TReportInputPageView::openNavigation(TFormField f) {
    // The field is remembered even when no dialogs are set.
    m_navigationField = fieldEdit(f);
    if (m_dialogs) m_logic->OpenNavigation(f, FieldInfo(f).navigation, *m_dialogs);
}

TFormField TReportInputPageView::fieldOf(QObject* watched, bool& found) const {
    for (size_t i = 0; i < m_edits.size(); ++i)
        if (m_edits[i] == watched) {
            found = true;
            return TFormField(i);
        }
    found = false;
    // With found false the returned field means nothing, so callers check found first.
    return TFormField::JgName1;
}

bool TReportInputPageView::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // A click or key press in a field counts as entering it, and losing focus as leaving it.
    if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress || type == QEvent::FocusOut) {
        bool found = false;
        const TFormField f = fieldOf(watched, found);
        if (found && type == QEvent::FocusOut)
            m_logic->fieldLeft(f);
        else if (found)
            m_logic->fieldEntered(f);
    }
    // The event is never consumed here, so the fields still handle it.
    return QWidget::eventFilter(watched, event);
}

void TReportInputPageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refreshLayout();
}

void TReportInputPageView::refresh() {
    for (int i = 0; i < kFormFieldCount; ++i)
        refreshField(TFormField(i));
    for (int tab = 0; tab < 4; ++tab)
        m_expandButtons[static_cast<size_t>(tab)]->setArrowType(m_logic->expanded(tab) ? Qt::UpArrow
                                                                                       : Qt::DownArrow);
    // Layout comes last, because the pager height depends on the folding state shown above.
    refreshFundExtras();
    m_trendBox->setChecked(m_logic->trendAnalysis());
    ShowEntry(m_beginYear, m_logic->beginYear());
    ShowEntry(m_endYear, m_logic->endYear());
    ShowEntry(m_itemCount, m_logic->itemCount());
    refreshOptions();
    refreshLayout();
}

void TReportInputPageView::refreshField(TFormField f) {
    const size_t i = static_cast<size_t>(f);
    QLineEdit* edit = m_edits[i];
    const TReportInputPage::TField& field = m_logic->field(f);
    const QString text = Q(field.text);
    if (edit->text() != text) {
        // Blocked so that setting the text does not fire textChanged back into the logic. The
        // cursor is kept, clamped to the new length.
        const QSignalBlocker quiet(edit);
        const int cursor = edit->cursorPosition();
        edit->setText(text);
        edit->setCursorPosition(std::min(cursor, static_cast<int>(text.size())));
    }
    const QString placeholder = field.showsHint() ? Q(field.hint) : QString();
    if (edit->placeholderText() != placeholder) edit->setPlaceholderText(placeholder);
    QPalette palette = edit->palette();
    // Grey text and hints share the grey colour, and FitFont shrinks only grey fields.
    palette.setColor(QPalette::Text, field.grey ? QColor(Qt::gray) : QColor(Qt::black));
    palette.setColor(QPalette::PlaceholderText, QColor(Qt::gray));
    edit->setPalette(palette);
    FitFont(edit, field.grey);
    // Fund fields other than JjName4 also hide while the fund form is folded.
    const bool visible = m_logic->fieldVisible(f) && !coveredByCollapsedFund(f);
    edit->setVisible(visible);
    if (m_labels[i]) m_labels[i]->setVisible(visible);
    // A navigation button shows only with its field, and only if the field's info does not hide
    // it.
    if (m_navButtons[i]) m_navButtons[i]->setVisible(visible && !FieldInfo(f).navigationHidden);
}

bool TReportInputPageView::coveredByCollapsedFund(TFormField f) const {
    // The collapsed fund form shows its first row only; the rest lies below its edge.
    return FieldInfo(f).tab == ftFund && f != TFormField::JjName4 && !m_logic->expanded(ftFund);
}

void TReportInputPageView::refreshFundExtras() {
    // Below the collapsed form's edge they are out of sight: hidden, so that Tab and screen readers
    // never reach them either.
    for (QWidget* w : m_fundExtras)
        w->setVisible(m_logic->expanded(ftFund));
}

void TReportInputPageView::refreshOptions() {
    const TRowsView& rows = m_logic->rows();
    for (int r = 0; r < kOptionRowCount; ++r) {
        const TOptionRow row = TOptionRow(r);
        TOptionBoxes& boxes = m_rows[row];
        boxes.defaultBox->setChecked(m_logic->defaultTicked(row));
        for (size_t i = 0; i < boxes.options.size(); ++i)
            boxes.options[i]->setChecked(m_logic->optionTicked(row, i));
    }
    TOptionBoxes& keyword = m_rows[orKeyword];
    // The whole keyword row follows the keyword flag, while the journal options follow their own
    // flag without their label.
    keyword.label->setVisible(rows.keywordRowVisible);
    keyword.defaultBox->setVisible(rows.keywordRowVisible);
    for (QCheckBox* box : keyword.options)
        box->setVisible(rows.keywordRowVisible);
    for (QCheckBox* box : m_rows[orJournal].options)
        box->setVisible(rows.journalOptionsVisible);
    m_rows[orJournal].label->setText(Q(rows.journalLabel));
    m_rows[orConference].label->setText(Q(rows.conferenceLabel));
    m_rows[orJournal].label->setVisible(rows.rowLabelsVisible);
    m_rows[orConference].label->setVisible(rows.rowLabelsVisible);
    m_recommended->setChecked(m_logic->recommended());
    m_addFollow->setVisible(rows.addFollowVisible);
}

void TReportInputPageView::refreshLayout() {
    const int tab = m_logic->tab();
    const TPageGeometry page = PageGeometry(tab, m_logic->expanded(tab));
    m_pager->setCurrentIndex(tab);
    m_pager->setGeometry(0, 0, width(), page.pagerHeight);
    // The panel takes the height left under the pager, never less than 0, and the options fill its
    // top.
    m_bottom->setGeometry(0, page.pagerHeight, width(), std::max(0, height() - page.pagerHeight));
    m_options->setGeometry(0, 0, width(), 5 * kOptionRowHeight);
    m_options->setVisible(m_logic->optionsVisible());
    m_generate->move(kGenerateX, page.generateTop);
    // The buttons sit at the tab's offsets within the panel, with add-follow 4 px lower: generate
    // at 100 and add-follow at 104 by default, 50 and 76 on the fund tab.
    m_addFollow->move(kFollowX, page.followTop + 4);
}

} // namespace norix
