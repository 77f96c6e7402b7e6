/*
 * Counts catalogue chapters in the shared list; both counts skip chapters with an empty KeyName,
 * since runs leave those out.
 */
#include "report/DirModal.h"

#include <algorithm>

namespace norix {

size_t CatalogueCount(const TDirList& list) {
    return std::count_if(list.begin(), list.end(), [](const auto& d) { return !d->KeyName.empty(); });
}

size_t FinishedCount(const TDirList& list) {
    return std::count_if(list.begin(), list.end(),
                         [](const auto& d) { return !d->KeyName.empty() && d->Finished == 1; });
}

} // namespace norix
