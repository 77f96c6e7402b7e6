/*
 * Creates, reads and summarizes the batch list: a text file of report requests, one per line.
 * ReadBatchList decodes the file, skips blank lines and lines starting with "*", and parses the
 * rest with TBatchModal::FromBatchLine. Each parsed request becomes a row that shares the request
 * and carries its kind name and a BatchSummary text. WeiXinRows builds the same kind of rows from
 * a WeiXin result list, and RowRequests hands the rows' shared requests on.
 */
#include "report/BatchList.h"

#include "base/ConvertError.h"
#include "base/FileUtil.h"
#include "base/Text.h"
#include "messaging/WeiXinData.h"

namespace norix {

namespace {

// Each value is wrapped in double quotes and joined by commas, so empty values still hold their
// place; for example "a" and "" give "a","".
std::string Quoted(std::initializer_list<const std::string*> values) {
    std::string out;
    for (const std::string* v : values) {
        if (!out.empty()) out += ',';
        out += '"' + *v + '"';
    }
    return out;
}

// Splits on CR, LF or a CR LF pair. A terminator at the very end adds no empty last line, but two
// LFs in a row give an empty line between them.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

} // namespace

// Lines starting with "*" are the ones ReadBatchList skips, so the help block is ignored on
// reading and only the last three example lines become requests.
std::string BatchListTemplate() {
    static const char* const lines[] = {
        "*===============================================================",
        "*机构报告：1,机构名称,主题,学科,\"TITLE,KEYWORD\",文件名中单位名称",
        "*人物报告：2,人物名称,机构名称,主题名称,学科,\"TITLE,KEYWORD\",文件名中单位名称,二级单位名称",
        "*主题报告：3,主题名称,学科,\"TITLE,KEYWORD\",文件名中单位名称",
        "*基金报告：4,基金名称,主题名称,学科,\"TITLE,KEYWORD\",文件名中单位名称",
        "*学科报告：5,学科,文件名中单位名称",
        "*",
        "*注意：当每个查询项中出现空格或多个词时，需要用双引号将整个查询项引起来，如主题名称为:\"风力发电 OR "
        "发电\"",
        "*      单个词时可以不加引号，加上也没关系。",
        "*      1-5为报告类型编号，每个查询项用逗号分割",
        "*      如只查机构名称、人物名称、主题名称等，后面可以为空，不用加空项",
        "*===============================================================",
        "3,风力发电,\"\",\"TITLE,KEYWORD\"",
        "3,发电",
        "3,三联供",
    };
    std::string out;
    for (const char* line : lines)
        out.append(line).append("\r\n");
    return out;
}

// An existing file is left untouched. A new one gets the template encoded as GB18030.
bool EnsureBatchList(const std::string& path, std::string* error) {
    if (FileExists(path)) return true;
    return WriteFileAtomic(path, Utf8ToGb18030(BatchListTemplate()), error);
}

TBatchListRead ReadBatchList(std::string_view bytes) {
    // GB18030 text with Chinese in it is almost never valid UTF-8, so a file that is
    // valid UTF-8 was written as UTF-8, with or without the mark.
    const std::string_view unmarked = StripBom(bytes);
    // Text is used as it is when a byte order mark was stripped or when the bytes are valid UTF-8;
    // otherwise it is decoded from GB18030.
    const std::string text =
        unmarked.size() < bytes.size() || IsValidUtf8(bytes) ? std::string(unmarked) : Gb18030ToUtf8(bytes);
    TBatchListRead read;
    // Counts every line from 1, skipped ones included, so errorLine points at the line in the
    // file.
    size_t number = 0;
    for (std::string_view line : Lines(text)) {
        ++number;
        // Only a "*" in the first column marks a comment; a line with leading blanks before "*"
        // goes to the parser.
        if (Trim(line).empty() || line.front() == '*') continue;
        try {
            auto request = TBatchModal::FromBatchLine(line);
            // A line the parser declines is skipped without an error.
            if (!request) continue;
            TBatchRow row;
            row.request = std::make_shared<TBatchModal>(std::move(*request));
            row.kind = ReportKindName(row.request->ReportType);
            row.summary = BatchSummary(*row.request);
            read.rows.push_back(std::move(row));
        } catch (const TConvertError& e) {
            read.error = e.what();
            read.errorLine = number;
            // The first conversion error stops the reading, and the rows read before it stay in
            // the result.
            break;
        }
    }
    return read;
}

// The field order here matches the line layouts in BatchListTemplate. A person also gets the
// second-level unit, and an unknown type gets an empty summary.
std::string BatchSummary(const TBatchModal& q) {
    switch (q.ReportType) {
    case rkOrganization:
        return Quoted({&q.JgName, &q.ZtName, &q.XkName, &q.UserFixedField}) + "," + q.FileNameUnit;
    case rkPerson:
        return Quoted({&q.RwName, &q.JgName, &q.ZtName, &q.XkName, &q.UserFixedField}) + "," +
               q.FileNameUnit + "," + q.JgName2;
    case rkTopic:
        return Quoted({&q.ZtName, &q.XkName, &q.UserFixedField}) + "," + q.FileNameUnit;
    case rkFund:
        return Quoted({&q.JjName, &q.ZtName, &q.XkName, &q.UserFixedField}) + "," + q.FileNameUnit;
    case rkDiscipline:
        return Quoted({&q.XkName}) + "," + q.FileNameUnit;
    default:
        return {};
    }
}

std::vector<TBatchRow> RowsFromWeiXin(const std::vector<TWeiXinData>& records) {
    std::vector<TBatchRow> rows;
    for (const TWeiXinData& w : records) {
        auto q = std::make_shared<TBatchModal>();
        q->RequestId = w.id;
        q->SubjectName = std::to_string(w.id);
        const std::string* subject = nullptr;
        // Only stype values "1", "2" and "3" become rows; records of any other type are dropped.
        if (w.stype == "3") {
            q->ReportType = rkTopic, q->ZtName = w.search, subject = &q->ZtName;
        } else if (w.stype == "1") {
            q->ReportType = rkOrganization, q->JgName = w.search, subject = &q->JgName;
        } else if (w.stype == "2") {
            q->ReportType = rkPerson, q->RwName = w.search, q->JgName = w.jgname, subject = &q->RwName;
        } else {
            continue;
        }
        TBatchRow row;
        row.kind = ReportKindName(q->ReportType);
        row.summary = Quoted({subject, &q->XkName, &q->UserFixedField});
        row.request = std::move(q);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Returns nullopt with an empty error when ReadWeiXinList gives no list, and nullopt with the
// message when it throws.
std::optional<std::vector<TBatchRow>> WeiXinRows(const std::string& result, std::string& error) {
    error.clear();
    try {
        const auto records = ReadWeiXinList(result);
        if (!records) return std::nullopt;
        return RowsFromWeiXin(*records);
    } catch (const TConvertError& e) {
        error = e.what();
        return std::nullopt;
    }
}

// The shared pointers are copied, so the returned requests are the same objects the rows hold.
std::vector<std::shared_ptr<TBatchModal>> RowRequests(const std::vector<TBatchRow>& rows) {
    std::vector<std::shared_ptr<TBatchModal>> out;
    out.reserve(rows.size());
    for (const TBatchRow& row : rows)
        out.push_back(row.request);
    return out;
}

} // namespace norix
