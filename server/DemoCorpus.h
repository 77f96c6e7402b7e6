#pragma once
// A deterministic demo store built from the committed vocabularies: the same seed and
// record count always give the same records.

#include "StoreWriter.h"
#include "Vocabulary.h"

#include <cstdint>
#include <functional>
#include <string>

namespace norix::server {

struct TDemoOptions {
    long long records = 20000;
    uint64_t seed = 1;
    int lastYear = 0; ///< 0: the current year
    TRecordText text = TRecordText::RowOnly;
    /// Called now and then with the number of records written.
    std::function<void(long long)> progress;
};

/// Writes the knowledge bases, records and completion words into the store file `path`
/// (which must not hold records yet).
void BuildDemoStore(const std::string& path, const TVocabulary& vocabulary, const TDemoOptions& options);

} // namespace norix::server
