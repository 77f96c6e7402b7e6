// The keyword push answer, the navigation answer and the category file read from
// any text: nothing crashes, a blank answer keeps the list, the category list has
// one line per tree node, and candidates never keep curly quotes or wide parentheses.

#include "FuzzCheck.h"
#include "analysis/KeyWordPushLogic.h"
#include "base/Text.h"
#include "base/CodePage.h"
#include "navigation/NavigationLogic.h"
#include "query/SearchVocabulary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace norix;
    const std::string text = fuzz::InputText(data, size);

    const auto rows = ReadKeywordPushAnswer(text);
    fuzz::Check(rows.has_value() == !Trim(text).empty(), "only a blank answer keeps the list");

    const std::vector<TCategory> tree = ReadCategories(text);
    size_t nodes = 0;
    for (const TCategory& c : tree)
        nodes += 1 + c.subs.size();
    fuzz::Check(CategoryList(tree).size() == nodes, "one category line per tree node");

    // Names are trimmed before their quotes go, as the dialog does: "“ 北京”" keeps its inner blank.
    // Answers arrive decoded; in broken UTF-8 a deletion can join stray bytes into a new quote.
    if (!IsValidUtf8(text)) return 0;
    for (const std::string& name : NavigationCandidates(ReadNavigationNames(text), ""))
        for (const char* gone : {"“", "”", "（", "）"})
            fuzz::Check(name.find(gone) == std::string::npos,
                        "candidates lose curly quotes and wide parentheses");
    return 0;
}
