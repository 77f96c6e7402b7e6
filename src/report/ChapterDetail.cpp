/*
 * Formats a chapter's fields as labelled lines for the diagnostic pane, with a rule of 164 dashes
 * under KeyName.
 */
#include "report/ChapterDetail.h"

#include "report/DirModal.h"

namespace norix {

std::string ChapterDetail(const TDirModal& c) {
    std::string out;
    const auto line = [&](const char* label, const std::string& value) { out += label + value + "\n"; };
    line("KeyName：", c.KeyName);
    out += std::string(164, '-') + "\n";
    line("Name：", c.Name);
    line("ResultType：", c.ResultType);
    line("DataType：", c.DataType);
    line("dbType：", c.dbType);
    line("fmtType：", c.fmtType);
    // DisplayNum is labelled pagerecno, the name under which the fetch sends it.
    line("pagerecno：", c.DisplayNum);
    line("CacheState：", c.CacheState);
    line("ClusterName：", c.ClusterName);
    line("ecFieldName：", c.ecFieldName);
    line("OtherParam：", c.OtherParam);
    line("PingString：\r", c.PingString);
    line("Word：\r", c.ResultText);
    line("ErrMsg：\r", c.ErrorText);
    return out;
}

} // namespace norix
