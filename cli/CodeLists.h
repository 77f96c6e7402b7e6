#pragma once
// The code lists a command line may restrict a search with, and the check that
// refuses a code the service does not know before anything is sent.

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace norix::cli {

/// Core journal lists "1" to "5".
extern const std::vector<std::string> kCoreListCodes;
/// International journal indexes "SC", "EI", "ME", "SS".
extern const std::vector<std::string> kJournalCodes;
/// International conference index "CP".
extern const std::vector<std::string> kConferenceCodes;

/// Accepts comma text whose every item is one of `codes`; the refusal names them all.
CLI::Validator CodeList(const std::vector<std::string>& codes);

} // namespace norix::cli
