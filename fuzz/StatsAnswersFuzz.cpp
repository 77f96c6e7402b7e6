// The output statistics' readers of any answer: nine counts, page counts that
// follow the total, records of the requested slot, at most 50 facet values and
// then "其它", and value lists that read back as comma text without blanks.

#include "FuzzCheck.h"
#include "analysis/StatsRequests.h"
#include "analysis/StatsSlots.h"
#include "base/CommaText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace norix;
    const std::string answer = fuzz::InputText(data, size);

    const TCounts counts = ReadCounts(answer);
    fuzz::Check(counts.counts.size() == kSlotCount, "nine counts");
    fuzz::Check(counts.raw == answer || counts.raw == kCountFailed, "the raw answer or the failure marker");

    if (const auto page = ReadRecordPage(answer, 3)) {
        fuzz::Check(page->total >= 0 && page->pages == (page->total + kRecordPageSize - 1) / kRecordPageSize,
                    "pages follow the total");
        for (const TRecordRow& row : page->rows)
            fuzz::Check(row.record.slot == 3, "records carry their slot");
    }

    const auto values = ReadFacetValues(answer, "FORGC");
    fuzz::Check(!values.empty() && values.size() <= kFacetValuesKept + 1, "at most 50 values and 其它");
    fuzz::Check(values.back().name == kOtherValues, "其它 comes last");

    for (const std::string& piece : SplitCommaText(NormalizeValueList(answer)))
        fuzz::Check(piece.find(' ') == std::string::npos, "a listed value is cut at its first blank");
    return 0;
}
