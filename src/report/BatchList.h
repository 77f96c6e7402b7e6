#pragma once
// The batch list: the file BatchList.txt (GB18030 or UTF-8, one report per line), its
// template, and the rows that the batch window shows and hands to RunBatch.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/BatchModal.h"

namespace norix {

struct TWeiXinData;

/// One row of the batch list: the request (shared with the run) and what the row shows.
struct TBatchRow {
    std::shared_ptr<TBatchModal> request;
    std::string kind;    ///< "报告类型"
    std::string summary; ///< "生成条件"
};

/// The outcome of reading a list file.
struct TBatchListRead {
    std::vector<TBatchRow> rows; ///< rows read before any stop, in file order
    std::string error;           ///< the conversion error that stopped reading, empty otherwise
    size_t errorLine = 0;        ///< 1-based line of that error
};

/// The fifteen template lines, UTF-8, each followed by CR LF.
std::string BatchListTemplate();
/// Writes the template (GB18030) when `path` does not exist. False with `error` when it could not.
bool EnsureBatchList(const std::string& path, std::string* error = nullptr);

/// Reads list-file bytes: text with a UTF-8 byte-order mark or that is valid UTF-8 is
/// UTF-8, anything else is GB18030; lines end in CR LF, LF or CR. Empty lines and lines starting with "*" are
/// skipped, rejected lines too; a line whose type is not a whole number stops reading.
TBatchListRead ReadBatchList(std::string_view bytes);

/// The "生成条件" summary of a list-file row.
std::string BatchSummary(const TBatchModal& request);

/// Rows for the messaging requests of types "3", "1" and "2", in answer order.
std::vector<TBatchRow> RowsFromWeiXin(const std::vector<TWeiXinData>& records);

/// The rows of a GetWechatData result. Nothing when the result is no readable
/// document (`error` empty) or when an id or build count is not a whole number
/// (`error` holds the conversion error).
std::optional<std::vector<TBatchRow>> WeiXinRows(const std::string& result, std::string& error);

/// The requests of the rows, in row order, as RunBatch takes them.
std::vector<std::shared_ptr<TBatchModal>> RowRequests(const std::vector<TBatchRow>& rows);

} // namespace norix
