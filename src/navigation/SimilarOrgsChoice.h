#pragma once
// What the similar-organization dialog holds while it is open: the candidate
// list with its ticks, "全选", the name the user appends, and how it closes.
// The window only shows this model and forwards the user's actions to it.

#include <functional>
#include <string>
#include <vector>

namespace norix {

class TNotifier;

/// 1: similar organizations of typed names; 3: organizations of an author.
enum class TSimilarMode { Similar = 1, AuthorOrgs = 3 };

/// The edit's grey text while nothing was typed.
inline constexpr const char* kAppendPlaceholder = "请在此输入需要追加的机构名（不在上述列表之中）";

class TSimilarOrgsChoice {
public:
    struct TEntry {
        std::string name;
        bool ticked = false;
    };

    /// Called when "不再显示此对话框" is clicked, with its new state.
    using DontShowHandler = std::function<void(bool ticked)>;

    /// Fills the list by the mode's rules; borrows `notifier` for the dialog's boxes.
    TSimilarOrgsChoice(TSimilarMode mode, const std::vector<std::string>& candidates, TNotifier& notifier,
                       DontShowHandler onDontShow = {});

    TSimilarMode mode() const { return m_mode; }
    /// Window and group box caption: "相似机构" or "作者相关机构".
    std::string caption() const;
    /// The memo's text, starting with an empty line.
    std::string memoText() const;
    /// "不再显示此对话框" is offered only for similar organizations.
    bool offersDontShow() const { return m_mode == TSimilarMode::Similar; }

    const std::vector<TEntry>& entries() const { return m_entries; }
    bool selectAll() const { return m_selectAll; }

    void setTicked(size_t index, bool ticked);
    /// "全选": ticks or unticks every entry.
    void setSelectAll(bool ticked);
    /// "不再显示此对话框" was clicked.
    void dontShowClicked(bool ticked);

    enum class TAppend { Added, Empty, Exists };
    /// Appends the typed name ticked; an empty name or the placeholder and a name
    /// already listed (then ticked) get their box instead.
    TAppend append(const std::string& typed);

    /// The confirm button: false (after "请选择机构名称！") when the dialog must stay open.
    bool confirm();
    /// The title strip's close button: the step is cancelled and the dialog closes,
    /// whatever is ticked.
    void cancel();

    /// The ticked names in list order joined with " OR ".
    std::string result() const;
    bool cancelled() const { return m_cancelled; }

private:
    int indexOf(const std::string& name) const;

    TSimilarMode m_mode;
    TNotifier& m_notifier;
    DontShowHandler m_onDontShow;
    std::vector<TEntry> m_entries;
    bool m_selectAll = true;
    bool m_cancelled = false;
};

} // namespace norix
