/*
 * Holds the similar-organization dialog's candidate entries and their ticks, and answers the
 * dialog's buttons. The constructor fills the list by mode and sets the first ticks; append,
 * setTicked and setSelectAll then change entries. confirm, cancel and result give what the dialog
 * closes with.
 */
#include "navigation/SimilarOrgsChoice.h"

#include "base/Text.h"
#include "service/Notifier.h"

namespace norix {

namespace {

// More candidates than this are shown unticked: ticking them all would rarely be meant.
constexpr size_t kTickLimit = 10;

} // namespace

TSimilarOrgsChoice::TSimilarOrgsChoice(TSimilarMode mode, const std::vector<std::string>& candidates,
                                       TNotifier& notifier, DontShowHandler onDontShow)
    : m_mode(mode), m_notifier(notifier), m_onDontShow(std::move(onDontShow)) {
    for (const std::string& candidate : candidates) {
        // Author organizations are kept trimmed, blanks and repeats included. Similar ones drop
        // blank names and case-insensitive repeats but keep their untrimmed text.
        if (mode == TSimilarMode::AuthorOrgs) {
            m_entries.push_back({Trim(candidate), false});
        } else if (!Trim(candidate).empty() && indexOf(candidate) < 0) {
            m_entries.push_back({candidate, false});
        }
    }
    // Repeats count for similar organizations: the service's list length decides.
    const size_t counted = mode == TSimilarMode::Similar ? candidates.size() : m_entries.size();
    // Example: 12 similar candidates with 4 repeats give 8 entries, all shown unticked, since 12
    // is above kTickLimit.
    setSelectAll(counted <= kTickLimit);
}

std::string TSimilarOrgsChoice::caption() const {
    return m_mode == TSimilarMode::Similar ? "相似机构" : "作者相关机构";
}

std::string TSimilarOrgsChoice::memoText() const {
    return m_mode == TSimilarMode::Similar
               ? "\r\n根据输入机构名称，系统自动匹配出多个相似机构，请从左侧列表勾选符合要求的机构名称。"
               : "\r\n系统从作者知识库自动匹配出相关机构名称，请从左侧列表勾选符合要求的机构名称，"
                 "全不勾选则不进行机构限定。";
}

void TSimilarOrgsChoice::setTicked(size_t index, bool ticked) {
    if (index < m_entries.size()) m_entries[index].ticked = ticked;
}

void TSimilarOrgsChoice::setSelectAll(bool ticked) {
    m_selectAll = ticked;
    for (TEntry& entry : m_entries)
        entry.ticked = ticked;
}

void TSimilarOrgsChoice::dontShowClicked(bool ticked) {
    if (m_onDontShow) m_onDontShow(ticked);
}

TSimilarOrgsChoice::TAppend TSimilarOrgsChoice::append(const std::string& typed) {
    const std::string name = Trim(typed);
    if (name.empty() || name == kAppendPlaceholder) {
        m_notifier.inform("机构名称不能为空", "机构名称不能为空，\r\n请正确输入！");
        return TAppend::Empty;
    }
    // Matched without regard to case; an existing entry is ticked instead of being added twice.
    if (const int at = indexOf(name); at >= 0) {
        m_notifier.inform("机构已存在", "机构已存在，\r\n无需再追加！");
        m_entries[static_cast<size_t>(at)].ticked = true;
        return TAppend::Exists;
    }
    m_entries.push_back({name, true});
    return TAppend::Added;
}

bool TSimilarOrgsChoice::confirm() {
    // Only similar mode needs a tick; in author mode an empty choice is accepted and sets no
    // organization limit.
    if (m_mode == TSimilarMode::Similar && result().empty()) {
        m_notifier.notice("请选择机构名称！");
        return false;
    }
    return true;
}

void TSimilarOrgsChoice::cancel() {
    // Only the flag changes; the ticks, and so result, stay as they were.
    m_cancelled = true;
}

std::string TSimilarOrgsChoice::result() const {
    std::string out;
    for (const TEntry& entry : m_entries) {
        if (!entry.ticked) continue;
        if (!out.empty()) out += " OR ";
        out += entry.name;
    }
    return out;
}

int TSimilarOrgsChoice::indexOf(const std::string& name) const {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (EqualsNoCase(m_entries[i].name, name)) return static_cast<int>(i);
    return -1;
}

} // namespace norix
