#pragma once
// What the output statistics dialog lists: the values of a facet group, and the records of
// the record list, each owned by the list row or tree node that shows it.

#include <string>

namespace norix {

/// One value of a facet group, as the service counted it.
struct TFacetValue {
    std::string name;
    std::string count; ///< its number of records, as the service sent it
};

/// One listed record: the fields the dialog shows and strikes values out of.
struct TListedRecord {
    std::string title;
    std::string organizations; ///< comma list
    std::string journals;      ///< comma list
    std::string authors;       ///< comma list
    std::string funds;         ///< comma list
    int slot = 0;              ///< database slot the record was listed from
};

} // namespace norix
