#pragma once
// Addresses of the service's own pages that the windows open; `base` is the
// service base address ending with "/".

#include <string>

namespace norix {

struct TModuleUrls;

inline std::string HelpFileAddress(const std::string& base) {
    return base + "help/help.doc";
}
inline std::string HelpPageAddress(const std::string& base) {
    return base + "help/";
}
inline std::string NoticeAddress(const std::string& base) {
    return base + "ad/index.html";
}
inline std::string WebSiteAddress(const std::string& base) {
    return base + "help/";
}
/// The video address of the module list, else the site's own introduction page.
std::string VideoAddress(const TModuleUrls& urls, const std::string& base);

} // namespace norix
