#pragma once
// What a navigation button picks, shared by the report forms that open the
// navigation dialog and the dialog itself, and the start text it is opened with.

#include <string>

namespace norix {

/// Organizations … disciplines; none for fields without a navigation button.
enum TNavigationKind : int {
    nkNone = -1,
    nkOrganization = 0,
    nkPerson = 1,
    nkTopic = 2,
    nkFund = 3,
    nkDiscipline = 4
};

/// The field's text trimmed; empty when it holds "+" or "*".
std::string NavigationStartText(const std::string& fieldText);

} // namespace norix
