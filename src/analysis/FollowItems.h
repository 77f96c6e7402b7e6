#pragma once
// The follows list as the service and the settings file describe it: the list
// and news-count answers, the seen counts of section "Attention", the type digit
// and keywords of a new follow, and the address that opening a follow hands to
// the browser. Plain functions, so that the page, norix-cli and tests share them.

#include <string>
#include <vector>

namespace norix {

class TSettings;

/// The five filled-in fields of the report page's current tab (`CurrentTabFields`).
struct TFollowFields {
    std::string org, person, topic, discipline, fund;
};

/// One item of the follows list.
struct TFollowItem {
    std::string caption;
    std::string detail; ///< the follow's service expression
    int icon = 0;       ///< type - 1; type - 1 + 6 while the follow has news
    int newsCount = 0;  ///< 0 without news, else the service's current count
};
using TFollowList = std::vector<TFollowItem>;

/// One child of the news-count answer.
struct TFollowCount {
    std::string key;
    std::string value; ///< as the service wrote it; not always a whole number
};

/// Section of system.ini that keeps the seen counts.
inline constexpr const char* kAttentionSection = "Attention";
/// The list holds six types, each with and without the news mark.
inline constexpr int kFollowTypes = 6;

/// Type digit of a follow added from report tab `tab` (0 organization … 5 combined); 0 for others.
int FollowType(int tab);
/// The keywords sent for that tab: its subject field, or organization, person and
/// keywords joined for the combined tab.
std::string FollowKeywords(int tab, const TFollowFields& fields);
/// The report tab whose follows have type `type` (1 to 6); -1 for others.
int FollowTabOfType(int type);
/// The type a list icon stands for, marked or not (1 to 6).
int FollowTypeOfIcon(int icon);

/// Items of a list answer, in answer order; text before "<?" is ignored. Entries
/// whose keyword text is empty or does not start with a type digit 1 to 6 are left out.
TFollowList ParseFollowList(const std::string& answer);
/// Children of the news-count answer's root (a leading "?" is ignored); none when it does not parse.
std::vector<TFollowCount> ParseFollowCounts(const std::string& answer);

/// The settings key that holds a caption's seen count. A caption that could break
/// the file's form (line breaks, "[", "]", "=", ";", "%", other control bytes,
/// blanks at its ends, broken UTF-8) is written with those bytes as "%XX".
std::string SeenCountKey(const std::string& caption);
/// The caption a seen-count key was made from.
std::string CaptionOfSeenCountKey(const std::string& key);
int ReadSeenCount(const TSettings& settings, const std::string& caption);
void WriteSeenCount(const TSettings& settings, const std::string& caption, int count);
void EraseSeenCount(const TSettings& settings, const std::string& caption);

/// Marks the items that have news: for each count in order, the first item with that
/// caption gets the count and the marked icon when its seen count is lower, else news 0.
/// Throws std::runtime_error at a value that is not a whole number; the counts before it stay.
void ApplyFollowCounts(TFollowList& items, const std::vector<TFollowCount>& counts,
                       const TSettings& settings);

/// UTF-8 bytes of `caption` with A-Z a-z 0-9 ! $ ' ( ) * - . @ _ kept, a blank as "+",
/// every other byte as "%" and two lower-case hexadecimal digits.
std::string EncodeFollowCaption(const std::string& caption);
/// The follows page address of one follow, for the browser.
std::string FollowPageUrl(const std::string& pageAddress, int type, const std::string& caption,
                          const std::string& userId);
/// The add confirmation; the expression is shown only in diagnostic mode.
std::string FollowAddQuestion(const std::string& keywords, const std::string& expression, bool diagnostic);

} // namespace norix
