#pragma once
// A record as a reader found it: the export's own tags with their values, in file order,
// before they are given their meaning.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norix::server {

struct TRawRecord {
    int line = 0; ///< where the record starts (from 1)
    std::vector<std::pair<std::string, std::string>> fields;
    std::string problem; ///< why the record cannot be taken, found while reading (empty: none)

    /// The first value of `tag` (compared case-insensitively), empty when absent.
    std::string first(std::string_view tag) const;
    /// Every value of `tag`, in file order.
    std::vector<std::string> all(std::string_view tag) const;
};

/// Receives each record a reader finds, in file order, as soon as it is read.
using TRawSink = std::function<void(TRawRecord&&)>;

} // namespace norix::server
