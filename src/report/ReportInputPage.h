#pragma once
// The input tab of the report page without the window: the six forms' fields
// with their hints, expansion and layout, the advanced option rows and the codes
// they give, what a change of report type resets, the fund form's lists and the
// navigation buttons' start text. The window shows this state and forwards the
// user's actions here.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "report/NavigationKind.h"
#include "report/SuggestionKind.h"

namespace norix {

class TFormDialogs;

/// The fields of the six forms, tab by tab.
enum class TFormField {
    JgName1,
    ZtName1,
    XkName1,
    RwName2,
    JgName2,
    ZtName2,
    XkName2,
    ZtName3,
    XkName3,
    JjName4,
    ZtName4,
    JgName4,
    XkName4,
    QsfxName4,
    XkName5,
    JgName6,
    RwName6,
    ZtName6
};
constexpr int kFormFieldCount = 18;

/// Tabs of the form pager, in report-type order (report type = tab + 1).
enum TFormTab { ftOrganization = 0, ftPerson = 1, ftTopic = 2, ftFund = 3, ftDiscipline = 4, ftCombined = 5 };
constexpr int kFormTabCount = 6;

struct TFieldInfo {
    const char* name; ///< "JgName1" …
    int tab;
    const char* label; ///< "机构名称：" …
    int tag;           ///< entry of the hint table
    int navigation;    ///< TNavigationKind
    bool navigationHidden;
    bool collapsible; ///< hidden while its form is collapsed
    int suggestion;   ///< TSuggestionKind
};
const TFieldInfo& FieldInfo(TFormField field);
/// The fields of a tab, top to bottom.
std::vector<TFormField> TabFields(int tab);

/// The hint table's entry for a tag (1 to 21); empty for entries no window uses.
const std::string& HintText(int tag);
/// The hint of the expand buttons.
extern const char* const kExpandHint;

/// Letters a to z as upper case; the fields keep what the user types that way.
std::string UpperLetters(std::string text);

/// The rows of the advanced options panel.
enum TOptionRow { orKeyword = 0, orCore = 1, orJournal = 2, orConference = 3 };
constexpr int kOptionRowCount = 4;

struct TOptionInfo {
    const char* caption;
    const char* code;
};
/// A row's options in code order.
const std::vector<TOptionInfo>& RowOptions(TOptionRow row);
/// Positions (into RowOptions) in the order the panel shows them.
std::vector<size_t> RowDisplayOrder(TOptionRow row);
/// Caption of each row's default box.
extern const char* const kDefaultCaption;
/// Caption of the box read by the template choice.
extern const char* const kRecommendedCaption;
/// Labels of the rows with fixed texts: the keyword, core-journal and recommendation rows.
extern const char* const kKeywordRowLabel;
extern const char* const kCoreRowLabel;
extern const char* const kRecommendRowLabel;

/// What the option panel's rows show besides their boxes.
struct TRowsView {
    std::string journalLabel;
    std::string conferenceLabel;
    bool rowLabelsVisible = true;      ///< the journal and conference labels
    bool journalOptionsVisible = true; ///< SCI, Ei, Medline, SSCI
    bool keywordRowVisible = true;     ///< its label and four boxes
    bool addFollowVisible = true;
};

/// The filled-in fields of the current tab, as the add-follow button reads them.
struct TTabFields {
    std::string organization, person, topic, discipline, fund;
};

class TReportInputPage {
public:
    /// A field holds what was typed or put there; its hint is never its text. The view shows
    /// the hint, in grey, while the field is empty and grey.
    struct TField {
        std::string text;
        std::string hint; ///< the stored hint
        int tag = 0;
        bool grey = false;
        bool showsHint() const { return grey && text.empty(); }
    };

    /// `currentYear` bounds the fund form's year lists. Starts on the topic form,
    /// collapsed, every field showing its hint and every default ticked.
    explicit TReportInputPage(int currentYear);

    /// Called after every change of what the page shows.
    std::function<void()> onChanged;

    int tab() const { return m_tab; }
    /// Picks the form; `resetForms` is the caller's next step.
    void setTab(int tab);
    /// `CXClassTabChange`: empties and collapses every form, re-ticks the keyword and
    /// core-journal defaults and shows the rows the report type uses.
    void resetForms();

    // Fields.
    const TField& field(TFormField f) const { return m_fields[index(f)]; }
    const std::string& text(TFormField f) const { return field(f).text; }
    /// The text is neither empty nor the field's stored hint.
    bool filled(TFormField f) const;
    /// The text when filled in, else empty.
    std::string value(TFormField f) const;
    /// Set hint: the text is emptied, the stored hint becomes `hint` and shows, grey, tag `tag`.
    void setHint(TFormField f, const std::string& hint, int tag);
    /// Every field's hint from the table, in the table's order.
    void setAllHints();
    /// A click on the field or a key pressed in it: the hint (or a text that is the hint
    /// table's entry) gives way to typing.
    void fieldEntered(TFormField f);
    /// Leaving the field: an empty field shows the hint table's entry again.
    void fieldLeft(TFormField f);
    /// Black when the text differs from the table's entry for the tag, grey otherwise.
    void recolour(TFormField f);
    /// The program puts a text into a field, as it stands; the field is recoloured.
    void setText(TFormField f, const std::string& text);
    /// The user edited a field: letters become upper case.
    void typed(TFormField f, const std::string& text);
    bool fieldVisible(TFormField f) const;

    // Expansion and layout.
    bool expanded(int tab) const;
    /// An expand button: flips the form's flag and lays the page out.
    void toggleExpanded(int tab);
    /// Whether the advanced options panel shows: on an expanded organization, person or
    /// topic form, never on the fund form; the other forms keep what the last one left.
    bool optionsVisible() const { return m_optionsVisible; }

    // Option rows.
    bool defaultTicked(TOptionRow row) const { return m_defaults[row]; }
    bool optionTicked(TOptionRow row, size_t option) const;
    /// The user ticks or clears a row's default box; the row rule follows.
    void setDefault(TOptionRow row, bool ticked);
    /// The user ticks or clears an option (index in code order); the row rule follows.
    void setOption(TOptionRow row, size_t option, bool ticked);
    /// Comma texts of the ticked codes, empty while the default is ticked.
    std::string UserFixedOptions() const { return codes(orKeyword); }
    std::string HxkOptions() const { return codes(orCore); }
    std::string QkOptions() const { return codes(orJournal); }
    std::string HyOptions() const { return codes(orConference); }
    /// "推荐机构及人物".
    bool recommended() const { return m_recommended; }
    void setRecommended(bool ticked);
    const TRowsView& rows() const { return m_rows; }

    // The fund form's lists and trend box.
    const std::vector<int>& years() const { return m_years; }
    static std::vector<int> ItemCounts();
    int beginYear() const { return m_beginYear; }
    int endYear() const { return m_endYear; }
    int itemCount() const { return m_itemCount; }
    /// The lists take only their own entries; anything else is ignored.
    void setBeginYear(int year);
    void setEndYear(int year);
    void setItemCount(int count);
    bool trendAnalysis() const { return m_trend; }
    void setTrendAnalysis(bool on);

    /// `CurrentTabFields`.
    TTabFields CurrentTabFields() const;
    /// The field of the current form that takes a navigation choice of `kind`,
    /// `fallback` when the form has none.
    TFormField navigationTarget(int kind, TFormField fallback) const;
    /// `OpenNavigation`: asks the navigation dialog with the field's start text and
    /// puts the choice into the current form's field of that kind. True when a
    /// choice was made.
    bool OpenNavigation(TFormField f, int kind, TFormDialogs& dialogs);

private:
    static size_t index(TFormField f) { return static_cast<size_t>(f); }
    void changed() const {
        if (onChanged) onChanged();
    }
    void collapseAll();
    /// Shows or hides the options panel for the current form and its expansion.
    void showOptionsForTab();
    void tickDefault(TOptionRow row);
    std::string codes(TOptionRow row) const;
    bool anyOption(TOptionRow row) const;

    int m_tab = ftTopic;
    std::array<TField, kFormFieldCount> m_fields{};
    std::array<bool, 4> m_expanded{};
    bool m_optionsVisible = false;
    std::array<bool, kOptionRowCount> m_defaults{true, true, true, true};
    std::array<std::vector<bool>, kOptionRowCount> m_options;
    bool m_recommended = true;
    TRowsView m_rows;
    std::vector<int> m_years;
    int m_beginYear = 0;
    int m_endYear = 0;
    int m_itemCount = 50;
    bool m_trend = false;
};

} // namespace norix
