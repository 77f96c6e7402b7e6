#pragma once
// The event logic of the output statistics dialog "文献总体产出统计": the three
// expression boxes, the count and segmentation timers and workers, the nine
// count labels, the record list with its paging and sorting, the facet tree
// and the struck-out records. The window forwards its events here and shows
// what the logic reports through onChanged.
//
// A count report that belongs to an older edit never overwrites what a newer
// edit's report already showed: the last edit wins, not the last answer to
// arrive. Worker reports reach the logic through the poster and are dropped
// once the logic is gone.

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/StatsRequests.h"
#include "analysis/StatsSlots.h"
#include "base/Lifetime.h"
#include "report/FormDialogs.h"

namespace norix {

class TAppContext;

/// A node of the facet tree: the root "全部", a group node or a value node.
struct TTreeNodeRef {
    enum class Kind { None, Root, Group, Value };
    Kind kind = Kind::None;
    int group = 0; ///< 1 to 4 for group and value nodes
    int index = 0; ///< a value node's position in its group
    bool operator==(const TTreeNodeRef&) const = default;
};

class TWordCountLogic {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    /// What changed, for the window to show again.
    enum Change : unsigned {
        Boxes = 1u << 0,      ///< expression box texts, radio choice, editable box
        QueryText = 1u << 1,  ///< the final-expression box
        Counts = 1u << 2,     ///< count labels, failure label, log text
        Records = 1u << 3,    ///< record rows, their checks and the page bar
        Tree = 1u << 4,       ///< facet tree nodes and their checks
        Struck = 1u << 5,     ///< the struck-out list
        FilterPage = 1u << 6, ///< the page "筛选" is to be shown and brought to the front
        Timers = 1u << 7,     ///< a timer started or stopped
    };

    struct TRow {
        TRecordRow row;
        bool checked = true;
    };
    struct TGroup {
        bool checked = true;
        bool loaded = false; ///< false: only the empty placeholder child
        std::vector<TFacetValue> values;
        std::vector<bool> checks;
    };

    /// Borrows `ctx` (request layer, poster, runner, diagnostic mode); it must outlive the logic.
    TWordCountLogic(
        TAppContext& ctx, TStatisticsRequest request,
        Clock clock = [] { return std::chrono::steady_clock::now(); });
    TWordCountLogic(const TWordCountLogic&) = delete;
    TWordCountLogic& operator=(const TWordCountLogic&) = delete;

    /// Called with a set of Change bits after every event that changed something.
    std::function<void(unsigned)> onChanged;

    /// Fills expression box 1 with the subject; counts as an edit.
    void open();

    // Layout by chapter key.
    const std::string& chapterKey() const { return m_request.chapterKey; }
    /// The AND and OR rows and "转英文" are offered (topic reports only).
    bool offersVariants() const { return m_request.chapterKey == kTopicStatsKey; }
    /// Expression box 1 can be typed into (not for person reports).
    bool box1Editable() const { return m_request.chapterKey != kPersonStatsKey; }
    bool diagnostic() const;

    // Expression boxes (0 to 2) and their radio buttons.
    const std::string& boxText(int box) const { return m_boxes.at(box); }
    int selectedBox() const { return m_selectedBox; }
    bool toEnglish() const { return m_toEnglish; }
    /// The text of the box whose radio button is selected.
    const std::string& ChosenExpression() const { return m_boxes[m_selectedBox]; }
    /// The user changed box `box` to `text`.
    void editBox(int box, const std::string& text);
    void selectBox(int box);
    void setToEnglish(bool on);

    // Timers: the window ticks them while they run.
    static constexpr int kCountTickMs = 100;
    static constexpr int kSegmentTickMs = 500;
    bool countTimerRunning() const { return m_countTimer; }
    bool segmentTimerRunning() const { return m_segmentTimer; }
    void countTick();
    void segmentTick();

    // Counts.
    const std::string& finalExpression() const { return m_finalExpression; }
    const std::string& countLabel(int slot) const { return m_labels.at(slot); }
    bool countFailed() const { return m_failed; }
    const std::string& logText() const { return m_logText; }
    /// Worker reports, applied on the main thread; `generation` is the edit they belong to.
    void OnQueryText(unsigned generation, const std::string& text);
    void OnCounts(unsigned generation, const std::vector<std::string>& counts, const std::string& raw);
    void OnSegments(const std::string& answer);

    // Record list.
    /// Opens slot `slot`'s records on the page "筛选".
    void clickCount(int slot);
    int currentSlot() const { return m_slot; }
    bool filterPageShown() const { return m_filterShown; }
    const std::vector<TRow>& rows() const { return m_rows; }
    /// The user ticked or cleared row `row`.
    void setRowChecked(size_t row, bool checked);
    void clickColumn(int column);
    const TSortState& sortState() const { return m_sort; }
    long long total() const { return m_total; }
    long long pageCount() const { return m_pages; }
    long long currentPage() const { return m_page; }
    /// "共" N "页".
    std::string pageTotalText() const;
    /// "当前第" P "页/" T "条".
    std::string positionText() const;
    void firstPage();
    void previousPage();
    void nextPage();
    void lastPage();

    // Facet tree.
    bool rootChecked() const { return m_rootChecked; }
    const TGroup& group(int group) const { return m_groups.at(group - 1); }
    const TTreeNodeRef& selectedNode() const { return m_selected; }
    /// Loads a group's values on its first expansion.
    void expandGroup(int group);
    void selectNode(const TTreeNodeRef& node);
    /// The user ticked or cleared a node's check box.
    void setNodeChecked(const TTreeNodeRef& node, bool checked);

    /// Struck-out records (id, record) in the order struck.
    const std::vector<std::pair<std::string, TListedRecord>>& struck() const { return m_struck; }

    /// What the dialog hands back when it closes.
    TStatisticsResult result(bool accepted) const;

private:
    void changed(unsigned what);
    void edited(int box);
    void startCount();
    void startSegmentation();
    TCountInput countInput() const;
    void loadPage(long long page);
    bool rowStartsCleared(const TRecordRow& row, const std::vector<TValueNode>& nodes) const;
    void resetTree();
    void setAllRows(bool checked);
    void showSlotCount();
    std::vector<TValueNode> valueNodes() const;
    TSelectedNode selectedForRequest() const;
    bool selectedChecked() const;
    bool elapsedMoreThan(std::chrono::steady_clock::time_point since, std::chrono::milliseconds ms) const;

    TAppContext& m_ctx;
    TStatisticsRequest m_request;
    Clock m_clock;
    TLifetime m_life;

    std::array<std::string, 3> m_boxes;
    int m_selectedBox = 0;
    bool m_toEnglish = false;
    std::string m_finalExpression;
    std::array<std::string, kSlotCount> m_labels;
    std::array<std::string, kSlotCount> m_baseCounts;
    bool m_failed = false;
    std::string m_logText;

    bool m_countTimer = false;
    bool m_segmentTimer = false;
    std::chrono::steady_clock::time_point m_lastChange{};
    std::chrono::steady_clock::time_point m_lastFreeTextChange{};
    unsigned m_generation = 0;      ///< counts edits
    unsigned m_shownGeneration = 0; ///< edit of the newest report shown

    int m_slot = -1;
    bool m_filterShown = false;
    TSortState m_sort;
    long long m_total = 0, m_pages = 0, m_page = 0;
    std::vector<TRow> m_rows;
    std::vector<std::pair<std::string, TListedRecord>> m_struck;

    bool m_rootChecked = true;
    std::array<TGroup, kFacetGroupCount> m_groups;
    TTreeNodeRef m_selected;
};

} // namespace norix
