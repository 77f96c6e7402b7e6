// Comma text: splitting any text, and the round trip join -> split that the
// struck-out lists and batch lines rely on.

#include "FuzzCheck.h"
#include "base/CommaText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = norix::fuzz::InputText(data, size);
    const std::vector<std::string> items = norix::SplitCommaText(text);
    norix::fuzz::Check(items.size() <= text.size() + 1, "no more items than the text can hold");
    norix::fuzz::Check(norix::SplitCommaText(norix::JoinCommaText(items)) == items,
                       "joined items split back into the same items");
    return 0;
}
