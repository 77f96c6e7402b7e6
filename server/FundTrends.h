#pragma once
// Fund trends: the recommendation index of trend words year by year.

#include <string>
#include <vector>

namespace norix::server {

/// Words as users type them into one field: separated by commas, semicolons, enumeration
/// marks, blanks or line breaks, in ASCII or full-width forms; quotes dropped; repeated
/// words count once.
std::vector<std::string> WordList(const std::string& text);

} // namespace norix::server
