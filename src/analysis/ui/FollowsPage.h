#pragma once
// The page "我的关注" of the main window: the user's follows as large icons, with a
// news mark on those that have news; a double click opens a follow's web page and
// "取消关注" removes the selected follows. The add-follow button of the report page
// comes in through AddFollowFromForm.

#include <QPixmap>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "analysis/Follows.h"

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace norix {

class TAppContext;

class TFollowsPage : public QWidget {
    Q_OBJECT
public:
    /// `busy` tells whether a report is being generated (the report run's busy test).
    TFollowsPage(TAppContext& context, const QPixmap& background, std::function<bool()> busy,
                 QWidget* parent = nullptr);
    ~TFollowsPage() override;

    TFollows& follows() { return *m_follows; }
    QListWidget* list() const { return m_list; }

    /// The add-follow button: `request` holds the current tab, its `CurrentTabFields` and
    /// the search-field and core-journal choices; `inputCheck` is the report form's input
    /// check (shows its own message, false stops), run after the busy test.
    TAddOutcome AddFollowFromForm(const TFollowRequest& request,
                                  const std::function<bool()>& inputCheck = nullptr);
    /// Starts a refresh (each time the page is shown).
    void refresh();

    /// Double click: opens the selected follow's page in the browser.
    void openSelected();
    /// "取消关注".
    void removeSelected();

private:
    void render();
    void showItem(QListWidgetItem* row, const TFollowItem& item);

    TAppContext& m_ctx;
    std::function<bool()> m_busy;
    std::unique_ptr<TFollows> m_follows;
    std::array<QPixmap, 12> m_icons;
    QListWidget* m_list = nullptr;
    QPushButton* m_remove = nullptr;
};

} // namespace norix
