#pragma once
// The addresses of the program's web modules, as Get_ModuleUrlInfo lists them.

#include <string>

namespace norix {

struct TModuleUrls {
    std::string freeResources;  ///< FreeResources/URL2: a record's first detail text is appended
    std::string myAttention;    ///< MyAttention/URL: the follows page
    std::string news;           ///< News/URL
    std::string academicSearch; ///< AcademicSearch/URL
    std::string checkNew;       ///< CheckNew/URL
    std::string video;          ///< Video/URL
};

/// Takes each address the answer holds (paths relative to its document element);
/// a missing path leaves its address as it was. False when the answer is not a
/// readable document, with the parser's message in `error`.
bool ReadModuleUrls(const std::string& answer, TModuleUrls& urls, std::string* error = nullptr);

} // namespace norix
