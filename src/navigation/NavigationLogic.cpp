/*
 * Holds the logic behind the navigation dialog. For the name kinds, navigate sends the kind's
 * field list as a Guidance factory request, and the cleaned names become candidates; addNames
 * joins the ticked ones with " OR ". For disciplines, loadCategories reads the category file into
 * a two-level tree and flattens it into "CODE=NAME" lines with parallel top-node flags.
 * addDisciplines then walks those lines with the user's ticks. Both add paths end in finish, which
 * merges the picked text into the field's current text.
 */
#include "navigation/NavigationLogic.h"

#include <pugixml.hpp>

#include <array>
#include <fstream>
#include <sstream>

#include "base/BlockingRunner.h"
#include "base/Text.h"
#include "query/SearchVocabulary.h"
#include "report/ReportInputPage.h"
#include "service/AppContext.h"
#include "service/Notifier.h"

namespace norix {

namespace {

// Both message arrays are indexed by kind value, entry n belonging to kind n.
const std::array<const char*, 4> kNothingFound{"没有导航到相关机构名称！", "没有导航到相关人物名称！",
                                               "没有导航到相关主题词！", "没有导航到相关基金名称！"};

const std::array<const char*, 4> kNothingTicked{"请勾选导航列表项的机构名称", "请勾选导航列表项的人物姓名",
                                                "请勾选导航列表项的主题词", "请勾选导航列表项的基金名称"};

// The range check relies on the name kinds being the consecutive values from nkOrganization to
// nkFund.
bool NamesKind(int kind) {
    return kind >= nkOrganization && kind <= nkFund;
}

// Removes ASCII and full-width parentheses alike, so a candidate "Lab(North)" goes into the field
// as "LabNorth".
std::string WithoutParentheses(const std::string& name) {
    std::string out = name;
    for (const char* p : {"(", ")", "（", "）"})
        out = ReplaceAll(out, p, "");
    return out;
}

void AppendOr(std::string& list, const std::string& item) {
    if (!list.empty()) list += " OR ";
    list += item;
}

/// Element children only: comments and blanks between elements do not count as positions.
std::vector<pugi::xml_node> Elements(const pugi::xml_node& node) {
    std::vector<pugi::xml_node> out;
    for (const pugi::xml_node& child : node.children())
        if (child.type() == pugi::node_element) out.push_back(child);
    return out;
}

// Read by position, not by element name: the code comes from attribute myID, and the name from
// attribute myValue of the first element child of the node's first element child.
TCategory ReadCategory(const pugi::xml_node& node) {
    TCategory c;
    c.code = node.attribute("myID").value();
    const std::vector<pugi::xml_node> parts = Elements(node);
    if (!parts.empty()) {
        const std::vector<pugi::xml_node> caption = Elements(parts.front());
        if (!caption.empty()) c.name = caption.front().attribute("myValue").value();
    }
    return c;
}

} // namespace

// Text holding '+' or '*' gives no start text at all; otherwise the trimmed text is used, e.g. "
// Li  " gives "Li".
std::string NavigationStartText(const std::string& fieldText) {
    const std::string text = Trim(fieldText);
    if (text.find('+') != std::string::npos || text.find('*') != std::string::npos) return {};
    return text;
}

const std::string& NavigationPlaceholder(int kind) {
    // The fields' own hints, tags 1 to 5 for kinds 0 to 4.
    static const std::string none;
    // Kinds 0 to 4 map to hint tags 1 to 5; any other kind gets a static empty string, so the
    // returned reference stays valid.
    return kind >= 0 && kind < 5 ? HintText(kind + 1) : none;
}

// Every name request asks for up to 100 names. Example: a person search for "Li" sends type "2"
// with auroot set to the name field, a colon and "Li". An organization search covers the current
// and old name fields joined by OR, and a fund search quotes the text.
TFieldList NavigationFields(int kind, const std::string& text) {
    const std::string name(kFieldName);
    switch (kind) {
    case nkOrganization:
        return {{"type", "1"},
                {"orgroot", name + ":" + text + " OR " + std::string(kFieldOldName) + ":" + text},
                {"count", "100"}};
    case nkPerson:
        return {{"type", "2"}, {"auroot", name + ":" + text}, {"count", "100"}};
    case nkTopic:
        return {{"type", "3"}, {"keyroot", text}, {"count", "100"}};
    case nkFund:
        return {{"type", "4"}, {"funroot", std::string(kFieldTitle) + ":\"" + text + "\""}, {"count", "100"}};
    default:
        return {};
    }
}

// Strips the curly quotes and turns full-width parentheses into ASCII ones, so "（A）" becomes
// "(A)".
std::string CleanCandidate(const std::string& name) {
    std::string out = ReplaceAll(ReplaceAll(Trim(name), "“", ""), "”", "");
    return ReplaceAll(ReplaceAll(out, "（", "("), "）", ")");
}

std::vector<std::string> NavigationCandidates(const std::vector<std::string>& names,
                                              const std::string& initialText) {
    std::vector<std::string> out;
    // Names are compared after cleaning: one equal to the start text is left out, and duplicates
    // are kept.
    for (const std::string& name : names)
        if (std::string clean = CleanCandidate(name); clean != initialText) out.push_back(std::move(clean));
    return out;
}

std::vector<TCategory> ReadCategories(const std::string& xml) {
    pugi::xml_document doc;
    if (!doc.load_string(xml.c_str())) return {};
    const std::vector<pugi::xml_node> sections = Elements(doc.document_element());
    if (sections.empty()) return {};
    std::vector<TCategory> out;
    // Only the root's last element child holds categories. A node's last element child holds its
    // sub-categories, read one level deep. When a node has a single element child, that child
    // supplies both the name and the subs.
    for (const pugi::xml_node& node : Elements(sections.back())) {
        TCategory category = ReadCategory(node);
        const std::vector<pugi::xml_node> parts = Elements(node);
        if (!parts.empty())
            for (const pugi::xml_node& sub : Elements(parts.back()))
                category.subs.push_back(ReadCategory(sub));
        out.push_back(std::move(category));
    }
    return out;
}

std::vector<TCategory> LoadCategoryFile(const std::string& path) {
    // Read in binary so the bytes reach the XML parser unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return ReadCategories(text.str());
}

// Flattened top-down: categories A (subs A1, A2) and B give lines A, A1, A2, B. loadCategories
// builds m_topNode in the same order, so index i in both lists names the same node.
std::vector<std::string> CategoryList(const std::vector<TCategory>& categories) {
    std::vector<std::string> lines;
    for (const TCategory& c : categories) {
        lines.push_back(c.code + "=" + c.name);
        for (const TCategory& sub : c.subs)
            lines.push_back(sub.code + "=" + sub.name);
    }
    return lines;
}

std::string CombineFieldText(const std::string& fieldText, const std::string& picked,
                             const std::string& placeholder, bool clearExisting, bool plainOr) {
    const std::string old = Trim(fieldText);
    // Placeholder text counts as an empty field. Example: "X" plus "Y" gives "(X OR Y)", or "X OR
    // Y" when plainOr is set.
    if (clearExisting || old.empty() || old == placeholder) return picked;
    if (plainOr) return old + " OR " + picked;
    return "(" + old + " OR " + picked + ")";
}

TNavigationLogic::TNavigationLogic(TAppContext& context, int kind, std::string initialText, bool fundPage)
    : m_ctx(context), m_kind(kind), m_initial(std::move(initialText)), m_fundPage(fundPage) {}

bool TNavigationLogic::navigatesOnShow() const {
    // Only name kinds with a real start text qualify; a start text equal to a name kind's
    // placeholder counts as nothing typed.
    if (!NamesKind(m_kind) || m_initial.empty()) return false;
    for (int kind = nkOrganization; kind <= nkFund; ++kind)
        if (m_initial == NavigationPlaceholder(kind)) return false;
    return true;
}

void TNavigationLogic::loadCategories() {
    m_categories = LoadCategoryFile(m_ctx.appDir() + "Resources/CategoryResource.xml");
    m_categoryList = CategoryList(m_categories);
    // Rebuilt in step with m_categoryList; addDisciplines reads both with the same index, so
    // loadCategories must run before it.
    m_topNode.clear();
    for (const TCategory& c : m_categories) {
        m_topNode.push_back(true);
        m_topNode.insert(m_topNode.end(), c.subs.size(), false);
    }
}

const char* TNavigationLogic::NothingFoundText(int kind) {
    return NamesKind(kind) ? kNothingFound[size_t(kind)] : "";
}

bool TNavigationLogic::navigate(const std::string& editText) {
    const std::string text = Trim(editText);
    if (text.empty()) {
        m_ctx.notifier().notice("请输入导航关键词！");
        return false;
    }
    const TFieldList fields = NavigationFields(m_kind, text);
    TRequestResult result;
    // The lambda fills `result` by reference, and it is read right after run returns.
    m_ctx.runner().run([&] { result = m_ctx.layer().factoryRequest(TFactory::Guidance, fields); });
    const std::vector<std::string> names = ReadNavigationNames(result.answer);
    // A person search that found nobody keeps the experts found before.
    if (m_kind != nkPerson || !names.empty()) m_candidates = NavigationCandidates(names, m_initial);
    // For the other kinds an empty answer clears the list. The method still returns true when
    // nothing was found, after showing the kind's message.
    if (names.empty()) m_ctx.notifier().notice(NothingFoundText(m_kind));
    return true;
}

std::optional<std::string> TNavigationLogic::addNames(const std::vector<bool>& ticked, bool clearExisting,
                                                      const std::string& fieldText) const {
    std::string picked;
    // Bounded by the shorter of the two lists; a candidate equal to the start text is skipped even
    // when ticked.
    for (size_t i = 0; i < m_candidates.size() && i < ticked.size(); ++i)
        if (ticked[i] && m_candidates[i] != m_initial) AppendOr(picked, WithoutParentheses(m_candidates[i]));
    picked = Trim(picked);
    if (picked.empty()) {
        // The message is picked with m_kind as the index.
        m_ctx.notifier().notice(kNothingTicked[size_t(m_kind)]);
        return std::nullopt;
    }
    return finish(picked, clearExisting, fieldText);
}

std::optional<std::string> TNavigationLogic::addDisciplines(const std::vector<TTick>& ticks,
                                                            bool clearExisting,
                                                            const std::string& fieldText) const {
    std::string picked;
    TTick top = TTick::Unticked;
    // Walks the flat list and remembers the last top node's tick. A fully ticked top adds only its
    // own code and skips its subs, a partly ticked top adds each ticked sub, and an unticked top
    // adds nothing. Example: A partly ticked with A2 ticked gives "A2".
    for (size_t i = 0; i < m_categoryList.size() && i < ticks.size(); ++i) {
        // The code is the text before '='.
        const std::string code = m_categoryList[i].substr(0, m_categoryList[i].find('='));
        if (m_topNode[i]) {
            top = ticks[i];
            if (top == TTick::Ticked) AppendOr(picked, code);
        } else if (ticks[i] == TTick::Ticked && top == TTick::Partly) {
            AppendOr(picked, code);
        }
    }
    if (picked.empty()) {
        m_ctx.notifier().notice("请选择学科分类！");
        return std::nullopt;
    }
    return finish(picked, clearExisting, fieldText);
}

std::string TNavigationLogic::finish(const std::string& picked, bool clearExisting,
                                     const std::string& fieldText) const {
    // Fund names, and discipline codes on the fund page, are OR-ed on without parentheses.
    const bool plainOr = m_kind == nkFund || (m_kind == nkDiscipline && m_fundPage);
    return CombineFieldText(fieldText, picked, NavigationPlaceholder(m_kind), clearExisting, plainOr);
}

} // namespace norix
