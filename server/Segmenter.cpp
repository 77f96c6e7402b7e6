/*
 * Splits UTF-8 text into words with ICU's word break iterator for the Chinese locale. The text
 * goes to UTF-16, each span between boundaries whose rule status is not none is kept, and kept
 * spans return to UTF-8 in order.
 */
#include "Segmenter.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

namespace norix::server {

std::vector<std::string> SegmentWords(const std::string& text) {
    std::vector<std::string> words;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createWordInstance(icu::Locale::getChinese(), status));
    // If ICU cannot create the iterator, the result is an empty list, the same as for text with no
    // words.
    if (U_FAILURE(status) || !it) return words;
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    it->setText(u);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        // Rule status "none" marks blanks and punctuation; everything else is a word.
        if (it->getRuleStatus() == UBRK_WORD_NONE) continue;
        std::string word;
        u.tempSubStringBetween(start, end).toUTF8String(word);
        words.push_back(std::move(word));
    }
    return words;
}

} // namespace norix::server
