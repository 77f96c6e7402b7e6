#pragma once
// The report templates of the folder "Template": which file serves which report
// type, keeping the local copy as new as the service's, reading a template and
// writing a finished report, and finding the braced texts of a document.

#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace norix {

class TDataInterface;
class TRequestLayer;
class TSettings;

/// Every text from a "{" to the next "}" in order of discovery, braces included.
/// An unclosed "{" ends the search. Linear in the length of the text.
std::vector<std::string> BracedTexts(std::string_view text);

/// The template file name of a report type; `recommended` is the option
/// "推荐机构及人物". Empty for a type without template.
std::string TemplateFileName(int reportType, bool recommended);

/// Template text: empty when the file is missing, or when a byte-order mark is
/// expected and absent (a present mark is then dropped). Text is UTF-8 as stored.
std::string ReadTemplate(const std::string& path, bool expectBom);

/// Writes a report through a temporary file renamed into place; nothing happens
/// for empty text. Returns false (reason in `error`) when the file could not be written.
/// Releasing the file from a running word processor is not needed here: on this
/// platform an open document never locks its file.
bool WriteReport(const std::string& path, const std::string& text, bool withBom,
                 std::string* error = nullptr);

class TReportTemplates {
public:
    /// Borrows all three; `appDir` ends with "/".
    TReportTemplates(std::string appDir, const TSettings& settings, const TDataInterface& data);

    /// The option "推荐机构及人物"; ticked by default.
    void setRecommended(bool on) { m_recommended = on; }
    bool recommended() const { return m_recommended; }

    /// appDir + "Template/".
    std::string folder() const { return m_appDir + "Template/"; }
    std::string fileName(int reportType) const { return TemplateFileName(reportType, m_recommended); }
    std::string path(int reportType) const { return folder() + fileName(reportType); }

    /// 1 when the local template is current or was refreshed, 0 when the service has no
    /// version or the download failed; the error "获取服务器模板信息失败！…" when the version
    /// request failed. Throws TConvertError when either version is not a decimal number;
    /// the template and its version then stay as they were.
    TResult<int> check(int reportType) const;

private:
    std::string m_appDir;
    const TSettings& m_settings;
    const TDataInterface& m_data;
    bool m_recommended = true;
};

} // namespace norix
