// The chapter catalogue answer: any text gives a list or the missing-element
// error, chapters are numbered in order, and struck-out lists only extend
// each chapter's expression.

#include <stdexcept>

#include "FuzzCheck.h"
#include "report/ChapterCatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using norix::fuzz::Check;
    const std::string answer = norix::fuzz::InputText(data, size);
    const norix::TExclusions exclusions{"a1,b2", "北京大学", "", "张三,李四", ""};
    try {
        const norix::TDirList plain = norix::ParseCatalogue(answer, "10", nullptr);
        const norix::TDirList pruned = norix::ParseCatalogue(answer, "10", &exclusions);
        Check(plain.size() == pruned.size(), "exclusions keep the chapter count");
        for (size_t i = 0; i < plain.size(); ++i) {
            Check(plain[i]->Index == static_cast<int>(i), "chapters are numbered in answer order");
            Check(plain[i]->DisplayNum == "10", "every chapter carries the display number");
            Check(pruned[i]->PingString == norix::AppendExclusions(plain[i]->PingString, exclusions),
                  "exclusions are appended to the chapter's expression");
        }
    } catch (const std::runtime_error&) {
        // An entry without one of the chapter elements: reported to the user by the caller.
    }
    return 0;
}
