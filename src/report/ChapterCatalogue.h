#pragma once
// The chapter catalogue: asks the service which chapters a report has and how
// each one is fetched, and turns the answer into the chapter list.

#include <optional>
#include <string>

#include "report/DirModal.h"

namespace norix {

class TDataInterface;
class TErrorReporter;
class TReportTemplates;
class TSettings;
struct TBatchModal;

/// The five struck-out lists, comma-separated, in clause order.
struct TExclusions {
    std::string ids, orgs, journals, persons, funds;
};

/// Appends the exclusion clauses ("    -_id:a -_id:b" …) of every non-empty list.
std::string AppendExclusions(std::string pingString, const TExclusions& exclusions);

/// Parses a catalogue answer. Broken XML, or no document element: an empty list.
/// Throws std::runtime_error when an entry lacks one of the chapter elements, or with
/// the service's message when the answer is its error document or plain text.
/// `displayNum` goes into every chapter; exclusions are applied when given.
TDirList ParseCatalogue(const std::string& answer, const std::string& displayNum,
                        const TExclusions* exclusions);

class TChapterCatalogue {
public:
    /// Borrows everything; they must outlive this object. While `errors` is quiet (a
    /// batch runs) failures go to the diagnostic log and the template version is not asked.
    TChapterCatalogue(const TDataInterface& data, const TReportTemplates& templates,
                      const TSettings& settings, const TErrorReporter& errors);

    std::optional<TDirList> GetJgList(const std::string& jgName, const std::string& ztName,
                                      const std::string& xkName, const std::string& userFixedField,
                                      const std::string& hxkField, const std::string& qkField,
                                      const std::string& hyField, const TExclusions& exclusions,
                                      int toChinese, int toEnglish) const;
    std::optional<TDirList> GetRwList(const std::string& rwName, const std::string& jgName,
                                      const std::string& ztName, const std::string& xkName,
                                      const std::string& userFixedField, const std::string& hxkField,
                                      const std::string& qkField, const std::string& hyField,
                                      const TExclusions& exclusions, const std::string& jgName2) const;
    std::optional<TDirList> GetZtList(const std::string& ztName, const std::string& xkName,
                                      const std::string& userFixedField, const std::string& hxkField,
                                      const std::string& qkField, const std::string& hyField,
                                      const TExclusions& exclusions, int toChinese, int toEnglish) const;
    std::optional<TDirList> GetJjList(const std::string& jjName, const std::string& ztName,
                                      const std::string& xkName, const std::string& userFixedField,
                                      const std::string& hxkField) const;
    std::optional<TDirList> GetXkList(const std::string& xkName, const std::string& hxkField) const;
    std::optional<TDirList> GetZhList(const std::string& rwName, const std::string& jgName,
                                      const std::string& ztName, const std::string& userFixedField,
                                      const std::string& hxkField) const;

    /// The catalogue of a request with the fields its type uses. The batch variant
    /// sends -1 for both language flags and no exclusions, and has no combined type.
    std::optional<TDirList> ForRequest(const TBatchModal& request, bool batchVariant) const;

    /// Why the last request gave no catalogue (the service's message, a failed
    /// request, a broken answer); empty when it gave one.
    const std::string& lastError() const { return m_lastError; }

private:
    struct Request;
    std::optional<TDirList> fetch(const char* operation, const Request& request) const;

    const TDataInterface& m_data;
    const TReportTemplates& m_templates;
    const TSettings& m_settings;
    const TErrorReporter& m_errors;
    mutable std::string m_lastError;
};

} // namespace norix
