/*
 * Builds the follows page over a TFollows model created from the app context's services. The
 * model's onChanged is hooked to render, so each change it reports is redrawn. render keeps or
 * rebuilds one list row per model item, in order, and showItem writes each row's caption, picture,
 * detail and accessible text. User actions go the other way: a double click sends one row index to
 * OpenFollow and opens the URL it returns, and the remove button sends every selected row index to
 * RemoveFollows. Both rely on list row i being model item i, which render keeps.
 */
#include "analysis/ui/FollowsPage.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "service/AppContext.h"
#include "service/Notifier.h"
#include "uikit/PictureButton.h"
#include "uikit/QtText.h"

namespace norix {

namespace {

// The labels sit over the background picture, so their own background is made transparent before
// the caller's style is appended.
QLabel* PageText(const QString& text, QWidget* parent, const QString& style) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet("background: transparent; " + style);
    return label;
}

} // namespace

TFollowsPage::TFollowsPage(TAppContext& ctx, const QPixmap& background, std::function<bool()> busy,
                           QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_busy(std::move(busy)) {
    setObjectName("followsPage");
    setAccessibleName("我的关注");
    m_follows = std::make_unique<TFollows>(ctx.layer(), ctx.data(), ctx.settings(), ctx.notifier(),
                                           ctx.users(), ctx.poster(), ctx.pool(), ctx.runner(),
                                           ctx.diagnostic(), [&ctx] { return ctx.moduleUrls().myAttention; });
    // Every change the model reports redraws the rows from items().
    m_follows->onChanged = [this] { render(); };
    // The follow pictures are drawn in report-tab order, like the report-type icons;
    // the list's icons go in type order.
    for (size_t i = 0; i < m_icons.size(); ++i) {
        // Entry i stands for type i % kFollowTypes + 1, so the second half of m_icons repeats the
        // types. It takes the file numbers offset by kFollowTypes. For example, i = kFollowTypes +
        // 1 gives type 2 and loads file FollowTabOfType(2) + kFollowTypes.
        const int tab = FollowTabOfType(static_cast<int>(i) % kFollowTypes + 1);
        const size_t picture = static_cast<size_t>(tab) + (i < kFollowTypes ? 0 : kFollowTypes);
        m_icons[i] = LoadPicture(Q(ctx.imagePath("follow" + std::to_string(picture) + ".png")));
    }

    auto* back = new QLabel(this);
    back->setObjectName("backgroundLabel");
    back->setPixmap(background);
    // Without a background, the label takes the page height 515 and a plain colour, so the page is
    // still filled.
    back->setGeometry(0, 0, 1034, background.isNull() ? 515 : background.height());
    if (background.isNull()) back->setStyleSheet("background-color: #f3f6fa;");

    PageText("我的关注", this, "font-size: 20px; font-weight: bold; color: #17324d;")
        ->setGeometry(30, 20, 300, 32);
    PageText("系统自动推送您关注内容的最新信息！", this, "font-size: 13px; color: #41566b;")
        ->setGeometry(30, 56, 500, 22);

    m_remove = new QPushButton("取消关注", this);
    m_remove->setObjectName("removeButton");
    m_remove->setAccessibleName("取消关注");
    // Right-aligned with a 30 px margin from the 1034 px page edge.
    m_remove->setGeometry(1034 - 130, 40, 100, 30);
    connect(m_remove, &QPushButton::clicked, this, &TFollowsPage::removeSelected);

    m_list = new QListWidget(this);
    m_list->setObjectName("followsList");
    m_list->setAccessibleName("关注列表");
    m_list->setViewMode(QListView::IconMode);
    m_list->setIconSize(QSize(64, 64));
    m_list->setGridSize(QSize(150, 110));
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMovement(QListView::Static);
    m_list->setWordWrap(true);
    // Extended selection lets the remove button act on several follows at once, while openSelected
    // opens only one.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The selection stays visible when the list loses the focus.
    QPalette palette = m_list->palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    m_list->setPalette(palette);
    // Fills the page below the heading with 24 px side margins and a 16 px bottom margin, giving
    // 986 x 409.
    m_list->setGeometry(24, 90, 1034 - 48, 515 - 90 - 16);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &TFollowsPage::openSelected);
}

TFollowsPage::~TFollowsPage() = default;

TAddOutcome TFollowsPage::AddFollowFromForm(const TFollowRequest& request,
                                            const std::function<bool()>& inputCheck) {
    // The busy test runs only when one was given. An unset test counts as not busy.
    return m_follows->AddFollow(request, m_busy && m_busy(), inputCheck);
}

void TFollowsPage::refresh() {
    m_follows->Refresh();
}

void TFollowsPage::openSelected() {
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) return;
    // The current item wins when it is itself selected; otherwise the first selected item is used.
    // With rows 2 and 5 selected and row 5 current, row 5 opens.
    const int row =
        m_list->row(m_list->currentItem() && m_list->currentItem()->isSelected() ? m_list->currentItem()
                                                                                 : selected.front());
    // Nothing opens when OpenFollow returns no URL.
    if (const std::optional<std::string> url = m_follows->OpenFollow(static_cast<size_t>(row)))
        m_ctx.notifier().openExternal(*url);
}

void TFollowsPage::removeSelected() {
    std::vector<size_t> rows;
    // Walks the whole list, so the rows are collected in ascending order.
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->isSelected()) rows.push_back(static_cast<size_t>(i));
    m_follows->RemoveFollows(rows);
}

void TFollowsPage::render() {
    const TFollowList& items = m_follows->items();
    // The same follows: update them in place, so that the selection survives a news mark going.
    bool same = m_list->count() == static_cast<int>(items.size());
    for (size_t i = 0; same && i < items.size(); ++i)
        same = m_list->item(static_cast<int>(i))->text() == Q(items[i].caption);
    // Any difference in count or captions rebuilds the list, which drops the selection.
    if (!same) {
        m_list->clear();
        for (size_t i = 0; i < items.size(); ++i)
            m_list->addItem(new QListWidgetItem);
    }
    for (size_t i = 0; i < items.size(); ++i)
        showItem(m_list->item(static_cast<int>(i)), items[i]);
}

void TFollowsPage::showItem(QListWidgetItem* row, const TFollowItem& item) {
    row->setText(Q(item.caption));
    // An icon number outside m_icons, including a negative one that casts to a huge value, falls
    // back to picture 0.
    const size_t icon = static_cast<size_t>(item.icon) < m_icons.size() ? static_cast<size_t>(item.icon) : 0;
    // The selection shows in the caption's background; the picture and its "新" mark keep their
    // colours instead of being tinted with it.
    QIcon picture(m_icons[icon]);
    // Giving the Selected mode the same pixmap stops Qt from drawing a tinted selected version.
    picture.addPixmap(m_icons[icon], QIcon::Selected);
    row->setIcon(picture);
    // UserRole holds the detail and UserRole + 1 the raw icon number, not the clamped index.
    row->setData(Qt::UserRole, Q(item.detail));
    row->setData(Qt::UserRole + 1, item.icon);
    // Screen readers hear an added marker when newsCount is positive.
    row->setData(Qt::AccessibleTextRole,
                 item.newsCount > 0 ? Q(item.caption) + "（有新信息）" : Q(item.caption));
}

} // namespace norix
