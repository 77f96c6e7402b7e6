/*
 * Picks the module list's video address, falling back to the site's own video page.
 */
#include "service/SiteAddresses.h"

#include "service/ModuleUrls.h"

namespace norix {

std::string VideoAddress(const TModuleUrls& urls, const std::string& base) {
    return urls.video.empty() ? base + "video" : urls.video;
}

} // namespace norix
