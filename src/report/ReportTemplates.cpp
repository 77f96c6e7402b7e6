/*
 * Maps report types to template files, reads templates and writes reports with an optional UTF-8
 * byte-order mark, and lists the braced texts of a document. It also keeps a local template in
 * step with the service. check asks the data interface for the service's version and compares it
 * as a decimal number with the one stored under option/TemplateN in the settings. It downloads a
 * newer file into the template folder and records the new version only after that, so a failed
 * step leaves the old version for the next check to retry.
 */
#include "report/ReportTemplates.h"

#include <array>
#include <cstdlib>

#include "base/ConvertError.h"
#include "base/FileUtil.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "service/DataInterface.h"

namespace norix {

namespace {

// The three-byte UTF-8 byte-order mark, which ReadTemplate strips and WriteReport prepends.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// strtod alone would accept hexadecimal, infinity and NaN forms, and any x, p or n letter rejects
// those. The end check rejects trailing text, so "1.2a" and an empty string both throw.
double ParseVersion(const std::string& text) {
    const std::string t = Trim(text);
    char* end = nullptr;
    const double v = t.empty() ? 0 : std::strtod(t.c_str(), &end);
    if (t.empty() || end != t.c_str() + t.size() || t.find_first_of("xXpPnN") != std::string::npos)
        throw TConvertError::NotNumber(text);
    return v;
}

} // namespace

std::vector<std::string> BracedTexts(std::string_view text) {
    // Deleting each piece from a copy, as the search is usually described, gives the
    // same list as moving on past it: the text after a "}" is untouched by earlier pieces.
    std::vector<std::string> pieces;
    size_t from = 0;
    while (true) {
        const size_t open = text.find('{', from);
        if (open == std::string_view::npos) break;
        const size_t close = text.find('}', open);
        if (close == std::string_view::npos) break;
        pieces.emplace_back(text.substr(open, close - open + 1));
        from = close + 1;
    }
    return pieces;
}

std::string TemplateFileName(int reportType, bool recommended) {
    static const std::array<std::array<const char*, 2>, 6> names = {{
        {"htmlmodelOrg.doc", "htmlmodelOrg1.doc"},
        {"htmlmodelPerson.doc", "htmlmodelPerson.doc"},
        {"htmlmodelKey.doc", "htmlmodelKey1.doc"},
        {"htmlmodelProject.doc", "htmlmodelProject.doc"},
        {"htmlmodelSubject.doc", "htmlmodelSubject1.doc"},
        {"htmlmodelGroup.doc", "htmlmodelGroup.doc"},
    }};
    // Types outside 1 to 6 give an empty name, which check treats as nothing to download. Type 3
    // unticked gives "htmlmodelKey1.doc", while types 2, 4 and 6 use one file either way.
    if (reportType < 1 || reportType > 6) return {};
    return names[reportType - 1][recommended ? 0 : 1];
}

std::string ReadTemplate(const std::string& path, bool expectBom) {
    auto bytes = ReadFileBytes(path);
    if (!bytes) return {};
    if (expectBom) {
        // A file shorter than three bytes also fails this comparison and yields empty text.
        if (bytes->compare(0, kBom.size(), kBom) != 0) return {};
        bytes->erase(0, kBom.size());
    }
    return std::move(*bytes);
}

bool WriteReport(const std::string& path, const std::string& text, bool withBom, std::string* error) {
    // Empty text returns true without creating or touching the file.
    if (text.empty()) return true;
    if (!withBom) return WriteFileAtomic(path, text, error);
    std::string bytes(kBom);
    bytes += text;
    return WriteFileAtomic(path, bytes, error);
}

TReportTemplates::TReportTemplates(std::string appDir, const TSettings& settings, const TDataInterface& data)
    : m_appDir(std::move(appDir)), m_settings(settings), m_data(data) {}

TResult<int> TReportTemplates::check(int reportType) const {
    const std::string key = "Template" + std::to_string(reportType);
    const std::string local = m_settings.readText("option", key, "0");
    const TResult<std::string> asked = m_data.Get_ServerTemplateVer(reportType);
    if (!asked) return asked.error();
    const std::string service = Trim(asked.value());
    if (service == "0" || service.empty()) return 0;
    // Versions compare as numbers, so a local "1.20" and a service "1.2" count as equal and
    // nothing is downloaded.
    if (ParseVersion(service) <= ParseVersion(local)) return 1;
    const std::string name = fileName(reportType);
    if (name.empty()) return 0;
    // The request layer downloads into a temporary file and renames it only on success.
    const TRequestResult got = m_data.layer().download("docs/" + name, path(reportType));
    // Status 0 passes alongside any 2xx code. Any other status, or a failed transfer, keeps the
    // stored version so the next check tries again.
    if (!got.ok || (got.status != 0 && (got.status < 200 || got.status >= 300))) return 0;
    try {
        m_settings.write("option", key, service);
    } catch (const SettingsWriteError&) {
        return 0; // the next check downloads again, which is harmless
    }
    return 1;
}

} // namespace norix
