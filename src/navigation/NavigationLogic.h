#pragma once
// The navigation dialog's event logic: the start text, the four name requests to
// "GuidanceFactory.ashx" and their candidate lists, the discipline tree of the
// category file, and the new text of the field a choice is written into.

#include <optional>
#include <string>
#include <vector>

#include "report/NavigationKind.h"
#include "service/RequestLayer.h"

namespace norix {

class TAppContext;

/// A category of the discipline tree with its sub-categories (empty below the second level).
struct TCategory {
    std::string code;
    std::string name;
    std::vector<TCategory> subs;
};

/// Check state of a tree node; a top node is partly ticked when only some of its sub-categories are.
enum class TTick { Unticked, Partly, Ticked };

/// What the names panel's edit shows before anything was typed.
inline constexpr const char* kNavigationEditPrompt = "在此输入导航关键词";

/// The placeholder of the fields of `kind` (0 to 4); empty for another number.
const std::string& NavigationPlaceholder(int kind);
/// The body of the navigation request of `kind` (0 to 3) for the trimmed `text`.
TFieldList NavigationFields(int kind, const std::string& text);
/// A name as the candidate list shows it: trimmed, without “ ”, with ASCII parentheses.
std::string CleanCandidate(const std::string& name);
/// The candidate list of a navigation answer's names: each cleaned, the start text left out.
std::vector<std::string> NavigationCandidates(const std::vector<std::string>& names,
                                              const std::string& initialText);
/// The classification of a category file's text, read by position; empty when it does not parse.
std::vector<TCategory> ReadCategories(const std::string& xml);
/// The classification of the category file at `path`; empty when it is missing or unreadable.
std::vector<TCategory> LoadCategoryFile(const std::string& path);
/// One "CODE=NAME" line per node, top-down, the n-th line belonging to the n-th node.
std::vector<std::string> CategoryList(const std::vector<TCategory>& categories);
/// The field's new text when `picked` is added to `fieldText`: OR-ed onto a filled field
/// (in parentheses unless `plainOr`), or alone when `clearExisting` or the field counts as empty.
std::string CombineFieldText(const std::string& fieldText, const std::string& picked,
                             const std::string& placeholder, bool clearExisting, bool plainOr);

class TNavigationLogic {
public:
    /// `initialText` is the opener's start text; `fundPage` tells that the current report
    /// page is "查基金", where discipline codes are OR-ed on without parentheses.
    TNavigationLogic(TAppContext& context, int kind, std::string initialText, bool fundPage = false);

    int kind() const { return m_kind; }
    bool disciplines() const { return m_kind == nkDiscipline; }
    const std::string& initialText() const { return m_initial; }
    /// Kinds 0 to 3: the start text goes into the edit and is navigated at once.
    bool navigatesOnShow() const;

    /// Kind 4 on show: rebuilds the tree and the category list from the application
    /// folder's Resources/CategoryResource.xml.
    void loadCategories();
    const std::vector<TCategory>& categories() const { return m_categories; }
    const std::vector<std::string>& categoryList() const { return m_categoryList; }

    /// The message shown when a navigation of `kind` (0 to 3) found nothing.
    static const char* NothingFoundText(int kind);
    /// Asks for the names matching `editText`; false (and the prompt shown) when it is blank.
    bool navigate(const std::string& editText);
    const std::vector<std::string>& candidates() const { return m_candidates; }

    /// "添加(&A)" of the names panel, `ticked` parallel to candidates(): the field's new
    /// text, or nothing after the kind's message when no name was ticked.
    std::optional<std::string> addNames(const std::vector<bool>& ticked, bool clearExisting,
                                        const std::string& fieldText) const;
    /// "添加(&A)" of the discipline panel, `ticks` parallel to categoryList().
    std::optional<std::string> addDisciplines(const std::vector<TTick>& ticks, bool clearExisting,
                                              const std::string& fieldText) const;

private:
    std::string finish(const std::string& picked, bool clearExisting, const std::string& fieldText) const;

    TAppContext& m_ctx;
    int m_kind;
    std::string m_initial;
    bool m_fundPage;
    std::vector<std::string> m_candidates;
    std::vector<TCategory> m_categories;
    std::vector<std::string> m_categoryList;
    std::vector<bool> m_topNode;
};

} // namespace norix
