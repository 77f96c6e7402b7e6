#include <gtest/gtest.h>

#include "RecordingNotifier.h"
#include "TempDir.h"
#include "TestService.h"
#include "base/Text.h"
#include "service/DataInterface.h"
#include "service/DiagLog.h"
#include "service/UserService.h"

using namespace norix;
using norix::test::TRecordedRequest;
using norix::test::TRecordingNotifier;
using norix::test::TReply;
using norix::test::TTempDir;
using norix::test::TTestService;

namespace {

class DataInterfaceTest : public ::testing::Test {
protected:
    DataInterfaceTest() : log(dir.path(), 1), data(layer, notifier, log) {
        layer.setBaseAddress(service.baseUrl());
    }

    std::string lastBody() { return service.requests().back().body; }
    std::string lastCommand() { return service.requests().back().query; }

    TTestService service;
    TTempDir dir;
    TRequestLayer layer;
    TRecordingNotifier notifier;
    TDiagLog log;
    TDataInterface data;
};

TEST_F(DataInterfaceTest, EveryCommandSendsItsFieldsInOrder) {
    struct Case {
        std::function<void()> send;
        const char* command;
        const char* body;
    };
    TNorixDirArgs fund;
    fund.DirType = 4;
    fund.JjName = "国家自然科学基金";
    fund.ToChinese = -1;
    fund.ToEnglish = -1;
    TEsSearchArgs es{0, 20, "ov_mds_chn_qikan", "TITLE:\"x\"", "YEAR.D", "Id,TI", "", "1"};
    TDataFactoryArgs df{"204", "@Word", 20, 1, "@Word", "k1.1", "q+r", "k1.1", "", "", ""};
    Case cases[] = {
        {[&] { data.Get_NorixDir(fund); }, "cmd=Get_NorixDir",
         "DirType=4&JgName=&ZtName=&XkName=&RwName=&JjName=%E5%9B%BD%E5%AE%B6%E8%87%AA%E7%84%B6%E7%A7%91%E5%"
         "AD%A6%E5%9F%BA%E9%87%91&"
         "UserFixedField=&HxkField=&ToChinese=%2D1&ToEnglish=%2D1&JgName2=&QkField=&HyField=&"},
        {[&] { data.GetEsSearch(es); }, "cmd=GetEsSearch",
         "pageNumber=0&pagePerNo=20&indexName=ov%5Fmds%5Fchn%5Fqikan&queryString=TITLE%3A%22x%22&sortField="
         "YEAR%2ED&"
         "fields=Id%2CTI&facets=&fm=1&"},
        {[&] { data.DataFactory(df); }, "cmd=DataFactory",
         "dbType=204&fmtType=%40Word&pagerecno=20&CacheState=1&ResultType=%40Word&DataType=k1%2E1&qstr=q%2Br&"
         "KeyName=k1%2E1&ClusterName=&ecFieldName=&OtherParam=&"},
        {[&] { data.callKeyWordAutoComplete("风", 10); }, "cmd=KeyWordAutoComplete",
         "query=%E9%A3%8E&size=10&"},
        {[&] { data.callOrgAutoComplete(10, "北"); }, "cmd=OrgAutoComplete", "size=10&query=%E5%8C%97&"},
        {[&] { data.callFundAutoComplete(7, "a"); }, "cmd=FundAutoComplete", "size=7&query=a&"},
        {[&] { data.callKeyWordPush(20, "a b"); }, "cmd=KeyWordPush", "size=20&query=a+b&"},
        {[&] { data.callGetModuleUrlInfo(); }, "cmd=Get_ModuleUrlInfo", ""},
        {[&] { data.callGetServerTemplateVer(3); }, "cmd=Get_ServerTemplateVer", "DirType=3"},
        {[&] { data.AttentionDataUpdate("42"); }, "cmd=AttentionDataUpdate", "userId=42"},
        {[&] { data.KeysTool("q", "CKEY", 50, "ov_mds_chn_qikan"); }, "cmd=KeysTool",
         "Query=q&ClusterName=CKEY&Size=50&IndexName=ov%5Fmds%5Fchn%5Fqikan&"},
        {[&] { data.callGetUserCheckNewSetUp(9); }, "cmd=GetUserCheckNewSetUp", "UserID=9"},
        {[&] { data.callSetUserCheckNewSetUp(9, "J"); }, "cmd=SetUserCheckNewSetUp", "UserID=9&Check=J&"},
        {[&] { data.callSendMail("a@b.c", "t", "c"); }, "cmd=SendMail",
         "EmailAddr=a%40b%2Ec&EmailTitle=t&EmailContent=c&"},
        {[&] {
             data.callNewFundReportFactory({1, 2, "q", 2019, 2021, "k"});
         },
         "cmd=NewFundReportFactory", "UserId=1&RegId=2&Query=q&StartYear=2019&EndYear=2021&ThemeKeys=k&"},
        {[&] {
             data.callFundSearchLog({1, 2, "q", "2020-01-01", "2020-12-31"});
         },
         "cmd=FundSearchLog", "UserId=1&RegId=2&Query=q&StartTime=2020%2D01%2D01&EndTime=2020%2D12%2D31&"},
        {[&] {
             data.Get_NorixGuanZPings({1, "j", "", "", "", "", "", "", 1, 0, 1});
         },
         "cmd=Get_NorixGuanZPings",
         "DirType=1&JgName=j&ZtName=&XkName=&RwName=&JjName=&UserFixedField=&HxkField=&SearchCN=1&SearchEN=0&"
         "SearchMain=1&"},
        {[&] {
             data.GetEsFacets({"ix", "q", "FORGC", 50, "1"});
         },
         "cmd=GetEsFacets", "indexName=ix&queryString=q&facets=FORGC&size=50&fm=1&"},
        {[&] {
             data.GetNewPingString({"z", "", "", "", "", "", "1", "1", "0", ""});
         },
         "cmd=GetNewPingString",
         "ZtName=z&XkName=&UserFixedField=&FixedField=&HxkField=&KeyName=&SearchMain=1&ToChinese=1&ToEnglish="
         "0&OtherParam=&"},
    };
    for (const auto& c : cases) {
        c.send();
        EXPECT_EQ(lastCommand(), c.command);
        EXPECT_EQ(lastBody(), c.body) << c.command;
    }
}

TEST_F(DataInterfaceTest, SendMailSucceedsOnlyOnExactTrue) {
    service.always(TReply::Ok("true"));
    EXPECT_TRUE(data.SendMail("a@b.c", "t", "c"));
    EXPECT_TRUE(notifier.boxes().empty());
    service.always(TReply::Ok("True"));
    EXPECT_FALSE(data.SendMail("a@b.c", "t", "c"));
    ASSERT_EQ(notifier.boxes().size(), 1u);
    EXPECT_EQ(notifier.boxes()[0].kind, "error");
    EXPECT_EQ(notifier.boxes()[0].text, "True");
}

TEST_F(DataInterfaceTest, WrappersReportFailuresWithTheirPrefix) {
    service.always(TReply::Status(500));
    EXPECT_EQ(data.KeyWordPush(10, "x"), "");
    EXPECT_EQ(data.OrgAutoComplete(10, "x"), "");
    EXPECT_EQ(data.Get_ServerTemplateVer(1), "0");
    EXPECT_EQ(data.GetUserCheckNewSetUp(1), "NO");
    EXPECT_FALSE(data.Get_ModuleUrlInfo().has_value());
    auto boxes = notifier.boxes();
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(boxes[0].text, "KeyWordPush方法出错！"); // no message text for this one
    EXPECT_EQ(boxes[1].text.rfind("OrgAutoComplete方法出错！\n", 0), 0u);
    EXPECT_NE(boxes[1].text.find("500"), std::string::npos);
    EXPECT_EQ(boxes[2].text.rfind("获取服务器模板信息失败！\n", 0), 0u);
    EXPECT_EQ(boxes[3].text.rfind("语法错误，请修改检索式！\n", 0), 0u);
    EXPECT_EQ(boxes[4].text.rfind("获取UrlList出错！\n", 0), 0u);
}

TEST_F(DataInterfaceTest, BatchModeKeepsBoxesAwayAndLogs) {
    service.always(TReply::Status(500));
    data.setBatchMode(true);
    EXPECT_EQ(data.FundAutoComplete(10, "x"), "");
    EXPECT_EQ(data.KeyWordAutoComplete("x", 10), "");
    EXPECT_EQ(data.NewFundReportFactory(TUserRecord{}, "q", 2019, 2020, ""), "");
    EXPECT_EQ(data.GetUserCheckNewSetUp(1), "NO");
    size_t before = service.requestCount();
    EXPECT_EQ(data.Get_ServerTemplateVer(1), "0"); // not even asked in a batch
    EXPECT_EQ(service.requestCount(), before);
    EXPECT_TRUE(notifier.boxes().empty());
    std::string logged = Gb18030ToUtf8(dir.read("log.txt"));
    EXPECT_NE(logged.find("]SetUserCheckNewSetUp:HTTP status 500"), std::string::npos) << logged;
}

TEST_F(DataInterfaceTest, FundWrappersSendTheCurrentUsersIds) {
    TUserRecord u;
    u.uid = 12;
    u.regid = 34;
    data.FundSearchLog(u, "q", "a", "b");
    EXPECT_EQ(lastBody(), "UserId=12&RegId=34&Query=q&StartTime=a&EndTime=b&");
}

TEST(DiagLogTest, WritesOnlyInDiagnosticModeAndNeverMasksTheCallersError) {
    TTempDir dir;
    TDiagLog off(dir.path(), 0);
    EXPECT_TRUE(off.log("GetJgList", "x"));
    EXPECT_EQ(dir.read("log.txt"), "");

    TDiagLog on(dir.path(), 1);
    EXPECT_TRUE(on.log("GetJgList", "目录出错"));
    std::string line = Gb18030ToUtf8(dir.read("log.txt"));
    ASSERT_EQ(line.size(), std::string("[2014-05-31 10:02:03]GetJgList:目录出错\r\n").size());
    EXPECT_EQ(line[0], '[');
    EXPECT_EQ(line.substr(20), "]GetJgList:目录出错\r\n");

    on.clear();
    EXPECT_EQ(dir.read("log.txt"), "");
    TDiagLog unwritable("/nonexistent-folder/", 1);
    EXPECT_FALSE(unwritable.log("CreateBatchWord", "x"));
}

} // namespace
