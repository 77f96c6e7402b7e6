#pragma once
// Document assembly: fills a report template with the chapter results, the date,
// the notice paragraphs and the core-elements tables, and writes the report.

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "report/DirModal.h"

namespace norix {

struct TBatchModal;

/// A CDATA section holding `text`; a "]]>" inside is split across two sections
/// so that the document stays well-formed.
std::string CData(std::string_view text);

/// A one-row table: bold label with "：", value in CDATA.
std::string CoreElementRow(const std::string& label, const std::string& value);
/// One table with a row per non-empty value, in the order organization, person,
/// topic, fund, discipline; "+" in organization and person shows as "、".
std::string CoreElementsTable(const std::string& organization, const std::string& person,
                              const std::string& topic, const std::string& discipline,
                              const std::string& fund);
/// The core-elements tables of a request's report type, dated `today`.
std::string CoreElements(const TBatchModal& request, const std::tm& today);

/// Notice paragraphs from the notice file's text (UTF-8): CR LF pairs removed,
/// split at "<br>", empty pieces dropped, the first piece led by a blank.
std::string NoticeText(std::string_view noticeFileText);
/// What stands in a chapter's place when its data could not be fetched: a paragraph
/// saying so, with the reason.
std::string FailedChapterParagraph(const std::string& reason);
/// The centred paragraph with `today` as yyyy-MM-dd.
std::string DateParagraph(const std::tm& today);

/// The texts that go in place of the three reserved placeholders.
struct TFixedParts {
    std::string date;   ///< {#0.1}
    std::string notice; ///< {#0.2}
    std::string core;   ///< {#0.3}
};

/// Called after each chapter with (done, total) for the progress gauge.
using TAssemblyProgress = std::function<void(size_t done, size_t total)>;

/// Fills the template in one pass. Each chapter with a key takes the first still
/// unfilled placeholder paragraph of its key (letter case ignored), in list order,
/// with its result, or with FailedChapterParagraph when it has an error text;
/// then each reserved placeholder takes its first unfilled paragraph. Only the
/// template's own paragraphs are placeholders: text put in is never searched again.
std::string AssembleDocument(std::string_view templateText, const TDirList& chapters,
                             const TFixedParts& fixed, const TAssemblyProgress& progress = {});

/// Assembles the report of `request` from `documentText` (emptied afterwards) and
/// writes it to `path` without byte-order mark. The notice file is optional and
/// GB18030 on disk. Returns false with the reason in `error` when writing failed.
bool BuildReportDocument(std::string& documentText, const TDirList& chapters, const TBatchModal& request,
                         const std::string& noticeFilePath, const std::tm& today, const std::string& path,
                         std::string* error = nullptr, const TAssemblyProgress& progress = {});

} // namespace norix
