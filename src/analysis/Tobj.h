#pragma once
// One listed record or one facet value of the output statistics: a plain object
// owned by the list row or tree node that shows it.

#include <string>

namespace norix {

struct Tobj {
    std::string ValueName;  ///< facet value: its name
    std::string ValueCount; ///< facet value: its number of records, as the service sent it
    std::string RecordTitle;
    std::string RecordOrgs;    ///< comma list
    std::string RecordJournal; ///< comma list
    std::string RecordAuthors; ///< comma list
    std::string RecordFunds;   ///< comma list
    int RecordSlot = 0;        ///< database slot the record was listed from
};

} // namespace norix
