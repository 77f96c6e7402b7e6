// The chapter detail of the diagnostic info pane.
#include <gtest/gtest.h>

#include "base/Text.h"
#include "report/ChapterDetail.h"
#include "report/DirModal.h"

using namespace norix;

// The detail begins with the KeyName line, then a rule of 164 dashes, then one "label：value" line
// per field using a full-width colon. DisplayNum is labelled pagerecno and ResultText is labelled
// Word.
TEST(ChapterDetail, LabelsEachValueInOrder) {
    TDirModal c;
    c.KeyName = "s2.1.1";
    c.Name = "各数据库产出统计";
    c.ResultType = "@Word";
    c.DataType = "dt";
    c.dbType = "204";
    c.fmtType = "f";
    c.DisplayNum = "20";
    c.CacheState = "1";
    c.ClusterName = "cl";
    c.ecFieldName = "ec";
    c.OtherParam = "op";
    c.PingString = "TITLE=(a)";
    c.ResultText = "<w:p/>";
    c.ErrorText = "timeout";
    const std::vector<std::string> lines = Split(ChapterDetail(c), "\n");
    // PingString, Word and ErrMsg put a carriage return between label and value. The text ends
    // with a newline, so the split leaves a final empty element.
    const std::vector<std::string> expected = {"KeyName：s2.1.1",
                                               std::string(164, '-'),
                                               "Name：各数据库产出统计",
                                               "ResultType：@Word",
                                               "DataType：dt",
                                               "dbType：204",
                                               "fmtType：f",
                                               "pagerecno：20",
                                               "CacheState：1",
                                               "ClusterName：cl",
                                               "ecFieldName：ec",
                                               "OtherParam：op",
                                               "PingString：\rTITLE=(a)",
                                               "Word：\r<w:p/>",
                                               "ErrMsg：\rtimeout",
                                               ""};
    EXPECT_EQ(lines, expected);
}
