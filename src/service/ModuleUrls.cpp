/*
 * Parses the module-address answer with pugixml and copies the text at each known path into its
 * TModuleUrls field, leaving fields whose path is absent as they were.
 */
#include "service/ModuleUrls.h"

#include <pugixml.hpp>

namespace norix {

bool ReadModuleUrls(const std::string& answer, TModuleUrls& urls, std::string* error) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(answer.data(), answer.size());
    const pugi::xml_node root = doc.document_element();
    if (!parsed || !root) {
        // An answer that yields no document element still fails, with a message of its own instead
        // of the parser's.
        if (error) *error = parsed ? "the answer holds no document element" : parsed.description();
        return false;
    }
    const struct {
        const char* path;
        std::string* target;
    } paths[] = {{"FreeResources/URL2", &urls.freeResources},
                 {"MyAttention/URL", &urls.myAttention},
                 {"News/URL", &urls.news},
                 {"AcademicSearch/URL", &urls.academicSearch},
                 {"CheckNew/URL", &urls.checkNew},
                 {"Video/URL", &urls.video}};
    for (const auto& p : paths) {
        const pugi::xml_node node = root.first_element_by_path(p.path);
        // An element that is present but has no text sets its field to the empty string.
        if (node) *p.target = node.text().get();
    }
    return true;
}

} // namespace norix
