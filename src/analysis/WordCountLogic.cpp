/*
 * Turns the dialog's events into state and Change bits for onChanged. An edit to the selected
 * expression box raises the edit generation, drops the record rows and struck-out records, and
 * arms the timers. After 300 ms of quiet, those timers start a count worker and, for box 0, a
 * segmentation worker. Count answers carry their generation, and only answers at least as new as
 * the newest shown are applied. Clicking a count loads that slot's records page by page, waiting
 * for each request. The facet tree checks and the struck-out list decide which rows start cleared
 * and what result() hands back.
 */
#include "analysis/WordCountLogic.h"

#include <algorithm>

#include "analysis/AnalyzerThread.h"
#include "analysis/FindSQLThread.h"
#include "base/BlockingRunner.h"
#include "base/CommaText.h"
#include "base/MainLoop.h"
#include "base/TaskPool.h"
#include "base/Text.h"
#include "query/SearchVocabulary.h"
#include "report/DataFactoryThread.h"
#include "service/AppContext.h"

namespace norix {

namespace {

// Quiet time before a worker starts, measured from the last edit with a strict "more than". With
// 100 ms count ticks and an edit at t=0, the ticks at 100, 200 and 300 ms wait, and the tick at
// 400 ms starts the count.
constexpr auto kQuietTime = std::chrono::milliseconds(300);

/// "1,4" as the count request takes it: "1 OR 4".
std::string CoreListsClause(const std::string& coreLists) {
    // Joins the split codes with " OR ". For "1,4", the first code gets no prefix and the second
    // gets " OR ", giving "1 OR 4". When the split yields no codes, the result stays empty.
    std::string out;
    for (const std::string& code : SplitCommaText(coreLists))
        out += (out.empty() ? "" : " OR ") + code;
    return out;
}

} // namespace

TWordCountLogic::TWordCountLogic(TAppContext& ctx, TStatisticsRequest request, Clock clock)
    : m_ctx(ctx), m_request(std::move(request)), m_clock(std::move(clock)) {
    // Labels and base counts start as "0", so they show zero before the first count arrives.
    m_labels.fill("0");
    m_baseCounts.fill("0");
    resetTree();
}

bool TWordCountLogic::diagnostic() const {
    return m_ctx.diagnostic();
}

void TWordCountLogic::changed(unsigned what) {
    if (onChanged && what) onChanged(what);
}

void TWordCountLogic::open() {
    const std::string& subject = m_request.subject;
    const std::string& second = m_request.secondSubject;
    // With a second subject, both subjects are bracketed and joined, e.g. "(a) AND (b)".
    m_boxes[0] = second.empty() ? subject : "(" + subject + ") AND (" + second + ")";
    changed(Boxes);
    // Box 0 is selected at first, so this starts both timers.
    edited(0);
}

void TWordCountLogic::editBox(int box, const std::string& text) {
    // Out-of-range boxes are ignored, and so is unchanged text, so retyping the same text makes no
    // new generation.
    if (box < 0 || box > 2 || m_boxes[box] == text) return;
    m_boxes[box] = text;
    edited(box);
}

void TWordCountLogic::selectBox(int box) {
    if (box < 0 || box > 2) return;
    m_selectedBox = box;
    changed(Boxes);
    // Choosing a radio button counts as an edit of that box, so its count runs again.
    edited(box);
}

void TWordCountLogic::setToEnglish(bool on) {
    m_toEnglish = on;
    edited(m_selectedBox);
}

void TWordCountLogic::edited(int box) {
    // Edits to unselected boxes only store text. Their counts start once the box is selected.
    if (box != m_selectedBox) return;
    ++m_generation;
    // Struck-out records and rows belong to the previous expression, so they are dropped.
    m_struck.clear();
    m_rows.clear();
    m_lastChange = m_clock();
    m_countTimer = true;
    if (box == 0) {
        m_lastFreeTextChange = m_lastChange;
        m_segmentTimer = true;
    }
    changed(Records | Struck | Timers);
}

bool TWordCountLogic::elapsedMoreThan(std::chrono::steady_clock::time_point since,
                                      std::chrono::milliseconds ms) const {
    return m_clock() - since > ms;
}

void TWordCountLogic::countTick() {
    // An empty chosen expression leaves the timer running, so a later tick can still count once
    // text appears.
    if (!m_countTimer || ChosenExpression().empty()) return;
    if (!elapsedMoreThan(m_lastChange, kQuietTime)) return;
    m_countTimer = false;
    startCount();
    changed(Timers);
}

void TWordCountLogic::segmentTick() {
    // Unlike the count tick, this one starts segmentation even for an empty box 0.
    if (!m_segmentTimer || !elapsedMoreThan(m_lastFreeTextChange, kQuietTime)) return;
    m_segmentTimer = false;
    startSegmentation();
    changed(Timers);
}

TCountInput TWordCountLogic::countInput() const {
    const std::string& key = m_request.chapterKey;
    const bool person = key == kPersonStatsKey;
    TCountInput in;
    // A person report counts the person, whatever the box shows.
    in.expression = Trim(person ? m_request.subject : ChosenExpression());
    if (person) in.secondSubject = m_request.secondSubject;
    // The topic restriction is sent only for organization and person reports.
    if (key == kOrgStatsKey || person) in.topicRestriction = m_request.topicRestriction;
    in.discipline = m_request.discipline;
    in.searchFields = m_request.searchFields;
    in.coreLists = CoreListsClause(m_request.coreLists);
    in.journalCodes = m_request.journalCodes;
    in.conferenceCodes = m_request.conferenceCodes;
    in.fixedField = FixedFieldOf(key);
    // "1" only in a topic report with "转英文" on; otherwise "0".
    in.toEnglish = offersVariants() && m_toEnglish ? "1" : "0";
    in.chapterKey = key;
    return in;
}

void TWordCountLogic::startCount() {
    // The generation is captured now, so each answer is tied to the edit that asked for it.
    const unsigned generation = m_generation;
    const TDelivery toLogic = m_life.delivery(m_ctx.poster());
    TFindSQLThread::Start(
        m_ctx.pool(), SnapshotLayer(m_ctx.layer()), countInput(),
        [toLogic, generation, this](const std::string& text) {
            toLogic([generation, text, this] { OnQueryText(generation, text); });
        },
        [toLogic, generation, this](const std::vector<std::string>& counts, const std::string& raw) {
            toLogic([generation, counts, raw, this] { OnCounts(generation, counts, raw); });
        });
}

void TWordCountLogic::startSegmentation() {
    const TDelivery toLogic = m_life.delivery(m_ctx.poster());
    TAnalyzerThread::Start(
        m_ctx.pool(), SnapshotLayer(m_ctx.layer()), Trim(m_boxes[0]),
        [toLogic, this](const std::string& answer) { toLogic([answer, this] { OnSegments(answer); }); });
}

void TWordCountLogic::OnQueryText(unsigned generation, const std::string& text) {
    // Equal generations pass, so both the text and the counts of one edit apply. If edit 4 answers
    // before edit 3, m_shownGeneration becomes 4 and edit 3's later answer is dropped.
    if (generation < m_shownGeneration) return;
    m_shownGeneration = generation;
    m_finalExpression = text;
    changed(QueryText);
}

void TWordCountLogic::OnCounts(unsigned generation, const std::vector<std::string>& counts,
                               const std::string& raw) {
    if (generation < m_shownGeneration) return;
    m_shownGeneration = generation;
    m_logText = raw;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // Missing counts become "0". The base copy lets showSlotCount subtract struck records
        // again later.
        const std::string count = static_cast<size_t>(slot) < counts.size() ? counts[slot] : "0";
        m_labels[slot] = count;
        m_baseCounts[slot] = count;
    }
    m_failed = raw == kCountFailed;
    changed(Counts);
}

void TWordCountLogic::OnSegments(const std::string& answer) {
    // Boxes 1 and 2 are written directly, not through edited, so this starts no count and clears
    // nothing.
    m_boxes[1] = AndVariant(answer);
    m_boxes[2] = OrVariant(answer);
    changed(Boxes);
}

void TWordCountLogic::clickCount(int slot) {
    if (!ValidSlot(slot)) return;
    m_slot = slot;
    // Opening a slot resets the tree and the column memory, but keeps the sort field and
    // direction.
    m_sort.lastColumn = 0;
    m_rows.clear();
    resetTree();
    loadPage(0);
    m_filterShown = true;
    changed(Records | Tree | FilterPage);
}

void TWordCountLogic::resetTree() {
    m_rootChecked = true;
    m_groups.fill(TGroup{});
    m_selected = {};
}

void TWordCountLogic::loadPage(long long page) {
    // Nothing is requested while a group node is selected or no slot is open, and the current rows
    // stay.
    if (m_selected.kind == TTreeNodeRef::Kind::Group || m_slot < 0) return;
    m_rows.clear();
    std::optional<TRecordPage> got;
    const TSelectedNode selected = selectedForRequest();
    // The lambda captures by reference and `got` is read right after run returns, so the request
    // must be finished by then.
    m_ctx.runner().run([&] {
        got = RequestRecordPage(m_ctx.layer(), m_slot, m_request.chapterKey, m_finalExpression, selected,
                                m_sort, page);
    });
    // Without a page, the rows stay empty and the totals and page number keep their old values.
    if (got) {
        m_total = got->total;
        m_pages = got->pages;
        m_page = page;
        const std::vector<TValueNode> nodes = valueNodes();
        for (TRecordRow& row : got->rows) {
            const bool cleared = rowStartsCleared(row, nodes);
            m_rows.push_back({std::move(row), !cleared});
        }
    }
    changed(Records);
}

bool TWordCountLogic::rowStartsCleared(const TRecordRow& row, const std::vector<TValueNode>& nodes) const {
    // A row starts cleared if its id was struck earlier, if the selected node is unchecked, or if
    // it has a value excluded in the tree.
    const bool struck =
        std::any_of(m_struck.begin(), m_struck.end(), [&](const auto& s) { return s.first == row.id; });
    const bool nodeCleared = m_selected.kind != TTreeNodeRef::Kind::None && !selectedChecked();
    return struck || nodeCleared || HasExcludedValue(row.record, nodes);
}

void TWordCountLogic::setRowChecked(size_t index, bool checked) {
    if (index >= m_rows.size()) return;
    TRow& row = m_rows[index];
    row.checked = checked;
    const auto at =
        std::find_if(m_struck.begin(), m_struck.end(), [&](const auto& s) { return s.first == row.row.id; });
    // m_struck holds each id at most once. Ticking removes the id, clearing adds it with its
    // record.
    if (checked && at != m_struck.end()) m_struck.erase(at);
    if (!checked && at == m_struck.end()) m_struck.emplace_back(row.row.id, row.row.record);
    showSlotCount();
    changed(Records | Struck | Counts);
}

void TWordCountLogic::showSlotCount() {
    if (!ValidSlot(m_slot)) return;
    const auto struck = std::count_if(m_struck.begin(), m_struck.end(),
                                      [&](const auto& s) { return s.second.slot == m_slot; });
    // Example: base "120" with two struck records of this slot shows "118". An unparsable base
    // counts as 0.
    const long long base = ParseInt(m_baseCounts[m_slot]).value_or(0);
    m_labels[m_slot] = std::to_string(base - struck);
}

void TWordCountLogic::clickColumn(int column) {
    m_sort.lastColumn = column;
    // Column 1 sorts by year and column 3 by times cited. Switching field first sets ascending,
    // and the flip below makes it descending. Clicking the same column again only toggles. Other
    // columns toggle the direction of the current field.
    if (column == 1) {
        if (m_sort.field == kFieldTimesCited) m_sort.direction = std::string(kSortAscending);
        m_sort.field = std::string(kFieldYear);
    }
    if (column == 3) {
        if (m_sort.field == kFieldYear) m_sort.direction = std::string(kSortAscending);
        m_sort.field = std::string(kFieldTimesCited);
    }
    m_sort.direction = std::string(m_sort.direction == kSortDescending ? kSortAscending : kSortDescending);
    loadPage(m_page);
}

std::string TWordCountLogic::pageTotalText() const {
    return "共" + std::to_string(m_pages) + "页";
}

std::string TWordCountLogic::positionText() const {
    // Pages are shown 1-based: m_page 0 reads "当前第1页".
    return "当前第" + std::to_string(m_page + 1) + "页/" + std::to_string(m_total) + "条";
}

void TWordCountLogic::firstPage() {
    loadPage(0);
}

void TWordCountLogic::previousPage() {
    if (m_page > 0) loadPage(m_page - 1);
}

void TWordCountLogic::nextPage() {
    if (m_page < m_pages - 1) loadPage(m_page + 1);
}

void TWordCountLogic::lastPage() {
    loadPage(m_pages - 1);
}

void TWordCountLogic::expandGroup(int g) {
    if (!ValidGroup(g) || m_slot < 0) return;
    // Groups are numbered 1 to 4 and stored at g-1. Values load once, on first expansion, all
    // checked.
    TGroup& group = m_groups[g - 1];
    if (group.loaded) return;
    std::vector<TFacetValue> values;
    m_ctx.runner().run([&] {
        values = RequestFacetValues(m_ctx.layer(), m_slot, m_request.chapterKey, m_finalExpression, g);
    });
    group.values = std::move(values);
    group.checks.assign(group.values.size(), true);
    group.loaded = true;
    changed(Tree);
}

void TWordCountLogic::selectNode(const TTreeNodeRef& node) {
    m_selected = node;
    // Selecting a group node loads nothing, because loadPage returns early.
    loadPage(0);
}

void TWordCountLogic::setNodeChecked(const TTreeNodeRef& node, bool checked) {
    switch (node.kind) {
    // Root and group checks spread to every value below and to all rows, without reloading the
    // page.
    case TTreeNodeRef::Kind::Root:
        m_rootChecked = checked;
        for (TGroup& g : m_groups) {
            g.checked = checked;
            g.checks.assign(g.values.size(), checked);
        }
        setAllRows(checked);
        break;
    case TTreeNodeRef::Kind::Group: {
        if (!ValidGroup(node.group)) return;
        TGroup& g = m_groups[node.group - 1];
        g.checked = checked;
        g.checks.assign(g.values.size(), checked);
        setAllRows(checked);
        break;
    }
    case TTreeNodeRef::Kind::Value: {
        if (!ValidGroup(node.group)) return;
        TGroup& g = m_groups[node.group - 1];
        if (node.index < 0 || static_cast<size_t>(node.index) >= g.checks.size()) return;
        // A value check changes which rows start cleared, so page 0 is reloaded to apply it.
        g.checks[node.index] = checked;
        changed(Tree);
        loadPage(0);
        return;
    }
    case TTreeNodeRef::Kind::None:
        return;
    }
    changed(Tree | Records);
}

// The rows follow the tree; the struck-out records stay as they are.
void TWordCountLogic::setAllRows(bool checked) {
    for (TRow& row : m_rows)
        row.checked = checked;
}

std::vector<TValueNode> TWordCountLogic::valueNodes() const {
    // Flattens groups 1 to 4 in order. Groups never expanded add no nodes.
    std::vector<TValueNode> nodes;
    for (int g = 1; g <= kFacetGroupCount; ++g) {
        const TGroup& group = m_groups[g - 1];
        for (size_t i = 0; i < group.values.size(); ++i)
            nodes.push_back({g, group.values[i].name, group.checks[i]});
    }
    return nodes;
}

TSelectedNode TWordCountLogic::selectedForRequest() const {
    TSelectedNode s;
    switch (m_selected.kind) {
    case TTreeNodeRef::Kind::None:
        return s;
    case TTreeNodeRef::Kind::Root:
        s.kind = TSelectedNode::Kind::Root;
        return s;
    case TTreeNodeRef::Kind::Group:
        s.kind = TSelectedNode::Kind::Group;
        s.group = m_selected.group;
        return s;
    case TTreeNodeRef::Kind::Value:
        break;
    }
    // A value node sends its own name together with every name in its group.
    const TGroup& g = m_groups.at(m_selected.group - 1);
    s.kind = TSelectedNode::Kind::Value;
    s.group = m_selected.group;
    s.name = g.values.at(m_selected.index).name;
    for (const TFacetValue& v : g.values)
        s.groupValues.push_back(v.name);
    return s;
}

bool TWordCountLogic::selectedChecked() const {
    switch (m_selected.kind) {
    case TTreeNodeRef::Kind::Root:
        return m_rootChecked;
    case TTreeNodeRef::Kind::Group:
        return m_groups.at(m_selected.group - 1).checked;
    case TTreeNodeRef::Kind::Value:
        return m_groups.at(m_selected.group - 1).checks.at(m_selected.index);
    case TTreeNodeRef::Kind::None:
        break;
    }
    // With no node selected, nothing clears rows.
    return true;
}

TStatisticsResult TWordCountLogic::result(bool accepted) const {
    TStatisticsResult r;
    r.accepted = accepted;
    r.expression = ChosenExpression();
    std::vector<std::string> ids;
    for (const auto& s : m_struck)
        ids.push_back(s.first);
    r.excludedIds = JoinCommaText(ids);
    const std::vector<TValueNode> nodes = valueNodes();
    // Group numbers map to results: 1 organizations, 2 journals, 3 persons, 4 funds.
    r.excludedOrgs = ExcludedValues(1, nodes);
    r.excludedJournals = ExcludedValues(2, nodes);
    r.excludedPersons = ExcludedValues(3, nodes);
    r.excludedFunds = ExcludedValues(4, nodes);
    r.toChinese = 1;
    // -1 marks "转英文" as not offered, i.e. not a topic report.
    r.toEnglish = offersVariants() ? (m_toEnglish ? 1 : 0) : -1;
    return r;
}

} // namespace norix
