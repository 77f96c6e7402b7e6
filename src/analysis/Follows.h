#pragma once
// The user's follows: the list the page shows, and adding, removing, opening and
// refreshing follows. Runs on the main thread; requests the procedure waits for go
// through the blocking runner, the refresh through AttentionDataUpdateThread.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/FollowItems.h"
#include "base/Lifetime.h"

namespace norix {

class TBlockingRunner;
class TDataInterface;
class TNotifier;
class TPoster;
class TRequestLayer;
class TSettings;
class TTaskPool;
class TUserService;
struct TRequestResult;

/// What the add-follow button takes from the report page.
struct TFollowRequest {
    int tab = 0; ///< the report page's current tab, 0 organization … 5 combined
    TFollowFields fields;
    std::string userFixedField; ///< search-field choice as comma text, "" for "默认设置"
    std::string hxkField;       ///< core-journal choice as comma text, "" for "默认设置"
};

enum class TAddOutcome { Busy, Invalid, Failed, Cancelled, Added };

class TFollows {
public:
    /// Borrows everything; all must outlive this object. `pageAddress` gives the
    /// follows page address (MyAttention/URL) when a follow is opened.
    TFollows(const TRequestLayer& layer, const TDataInterface& data, const TSettings& settings,
             TNotifier& notifier, const TUserService& users, TPoster& poster, TTaskPool& pool,
             TBlockingRunner& runner, bool diagnostic, std::function<std::string()> pageAddress);
    TFollows(const TFollows&) = delete;
    TFollows& operator=(const TFollows&) = delete;

    const TFollowList& items() const { return m_items; }
    /// Called on the main thread after every change of the list.
    std::function<void()> onChanged;

    /// Starts a refresh task for the signed-in user.
    void Refresh();
    /// Refreshes started whose news counts have not been handled yet.
    int pendingRefreshes() const { return m_pending; }

    /// The add-follow button. `busy`: a report is being generated. `inputCheck` is the
    /// report form's check, run after the busy test; it shows its own message and
    /// returns false to stop. Added follows start a refresh.
    TAddOutcome AddFollow(const TFollowRequest& request, bool busy,
                          const std::function<bool()>& inputCheck = nullptr);
    /// "取消关注" for the rows given in list order; false when the user cancelled.
    bool RemoveFollows(const std::vector<size_t>& rows);
    /// Double click: clears the row's news mark (remembering the count it showed) and
    /// returns the address for the browser; nothing without a row.
    std::optional<std::string> OpenFollow(std::optional<size_t> row);

private:
    std::string userId() const;
    void listArrived(const TRequestResult& result);
    void countsArrived(const TRequestResult& result);
    void changed();
    /// Runs a write of section "Attention"; a failed write is shown, not raised.
    void keepSeenCounts(const std::function<void()>& write);

    const TRequestLayer& m_layer;
    const TDataInterface& m_data;
    const TSettings& m_settings;
    TNotifier& m_notifier;
    const TUserService& m_users;
    TPoster& m_poster;
    TTaskPool& m_pool;
    TBlockingRunner& m_runner;
    bool m_diagnostic;
    std::function<std::string()> m_pageAddress;
    TLifetime m_life;
    TFollowList m_items;
    int m_pending = 0;
};

} // namespace norix
