#pragma once
// The input-suggestion kinds, shared by the report forms' field table and the
// suggestion workers: each kind asks its own completion command.

namespace norix {

/// None for fields without suggestions; keyword push only for the keyword push wizard.
enum TSuggestionKind { skNone = -1, skKeyword = 0, skOrganization = 1, skFund = 2, skKeywordPush = 3 };

} // namespace norix
