/*
 * Covers TDataInterface, which turns each data-interface command into a form post through
 * TRequestLayer, and TErrorReporter and TDiagLog, which show or log its failures. The fixture
 * points the layer at a recording TTestService. Each test then sets the service's reply, makes one
 * or more calls, and reads back either the recorded command and body or the TResult's error. The
 * wrappers only return errors and never show anything; the reporter decides between a box and a
 * log line, and the diagnostic log writes only when its mode is on.
 */
#include <gtest/gtest.h>

#include "RecordingNotifier.h"
#include "TempDir.h"
#include "TestService.h"
#include "base/Text.h"
#include "service/DataInterface.h"
#include "service/DiagLog.h"
#include "service/ErrorReporter.h"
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
    // Members are built in declaration order: dir comes before log, and layer and log come before
    // data, so each exists when it is passed on. Mode 1 turns diagnostic logging on. The notifier
    // is never handed to data, which is why the wrapper tests expect no boxes.
    DataInterfaceTest() : log(dir.path(), 1), data(layer, log) { layer.setBaseAddress(service.baseUrl()); }

    // These read the last recorded request, so a call must already have been made.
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
    // DirType 4 together with a fund name. The value -1 is sent as "%2D1", because the minus sign
    // is percent-encoded as well.
    TNorixDirArgs fund;
    fund.DirType = 4;
    fund.JjName = "国家自然科学基金";
    fund.ToChinese = -1;
    fund.ToEnglish = -1;
    // The positional fields map in order to pageNumber, pagePerNo, indexName, queryString,
    // sortField, fields, facets and fm, as the expected body shows.
    TEsSearchArgs es{0, 20, "ov_mds_chn_qikan", "TITLE:\"x\"", "YEAR.D", "Id,TI", "", "1"};
    TDataFactoryArgs df{"204", "@Word", 20, 1, "@Word", "k1.1", "q+r", "k1.1", "", "", ""};
    // Each body lists its fields in a fixed order and ends with "&" when it has several fields.
    // Single-field bodies such as "DirType=3" and "UserID=9" have no trailing "&", and
    // Get_ModuleUrlInfo sends an empty body.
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
        // Each case is checked right after it sends, because lastCommand and lastBody only see the
        // latest request.
        c.send();
        EXPECT_EQ(lastCommand(), c.command);
        EXPECT_EQ(lastBody(), c.body) << c.command;
    }
}

TEST_F(DataInterfaceTest, SendMailSucceedsOnlyOnExactTrue) {
    service.always(TReply::Ok("true"));
    EXPECT_TRUE(data.SendMail("a@b.c", "t", "c").ok());
    // Only the exact answer "true" counts as success. "True" fails, and the answer itself becomes
    // the error text.
    service.always(TReply::Ok("True"));
    const TResult<void> refused = data.SendMail("a@b.c", "t", "c");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text, "True");
    EXPECT_TRUE(notifier.boxes().empty()) << "showing it is the caller's part";
}

TEST_F(DataInterfaceTest, WrappersGiveTheirPrefixedErrorAndShowNothing) {
    // With every reply a 500, each wrapper fails with code Failed and a message starting with its
    // own prefix. Most prefixes end in a newline that the reason follows.
    service.always(TReply::Status(500));
    struct Case {
        TResult<std::string> got;
        std::string prefix;
    };
    const Case cases[] = {
        {data.KeyWordPush(10, "x"), "KeyWordPush方法出错！"},
        {data.OrgAutoComplete(10, "x"), "OrgAutoComplete方法出错！\n"},
        {data.KeyWordAutoComplete("x", 10), "KeyWordAutoComplete方法出错！\n"},
        {data.FundAutoComplete(10, "x"), "FundAutoComplete方法出错！\n"},
        {data.NewFundReportFactory(TUserRecord{}, "q", 2019, 2020, ""), "NewFundReportFactory方法出错！\n"},
        {data.Get_ServerTemplateVer(1), "获取服务器模板信息失败！\n"},
        {data.GetUserCheckNewSetUp(1), "语法错误，请修改检索式！\n"},
        {data.Get_ModuleUrlInfo(), "获取UrlList出错！\n"},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.got.ok()) << c.prefix;
        EXPECT_EQ(c.got.error().text.rfind(c.prefix, 0), 0u) << c.got.error().text;
        EXPECT_EQ(c.got.error().code, TErrorCode::Failed);
    }
    // KeyWordPush's text is its prefix alone, with no newline or reason added.
    EXPECT_EQ(cases[0].got.error().text, "KeyWordPush方法出错！") << "no reason for this one";
    EXPECT_NE(cases[1].got.error().text.find("500"), std::string::npos);
    // GetUserCheckNewSetUp reports the syntax message as its prefix even for an HTTP failure,
    // while detail keeps only the HTTP reason.
    EXPECT_EQ(cases[6].got.error().detail, "HTTP status 500") << "the reason alone, for a batch's log";
    EXPECT_TRUE(notifier.boxes().empty());
}

TEST_F(DataInterfaceTest, AServiceThatCannotBeReachedGivesAnUnreachableError) {
    layer.setBaseAddress("http://127.0.0.1:1/mds/"); // nothing listens there
    const TResult<std::string> got = data.GetUserCheckNewSetUp(1);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().code, TErrorCode::Unreachable);
    // An unreachable service gets its own connection message in place of the wrapper's prefix.
    EXPECT_EQ(got.error().text, "无法连接到服务器，请检查网络连接和服务地址。") << "never a syntax error";
}

TEST_F(DataInterfaceTest, TheReporterKeepsBoxesAwayWhileQuietAndLogsWhereAsked) {
    service.always(TReply::Status(500));
    TErrorReporter errors(notifier, log);
    // While quiet, neither show nor showOrLog opens a box. showOrLog writes the name and the
    // detail to the log instead, and a plain show writes nothing.
    errors.setQuiet(true);
    errors.show(data.FundAutoComplete(10, "x").error());
    errors.showOrLog("SetUserCheckNewSetUp", data.GetUserCheckNewSetUp(1).error());
    EXPECT_TRUE(notifier.boxes().empty());
    // The log file is stored in GB18030 and is converted before searching.
    const std::string logged = Gb18030ToUtf8(dir.read("log.txt"));
    EXPECT_NE(logged.find("]SetUserCheckNewSetUp:HTTP status 500"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("FundAutoComplete"), std::string::npos) << "a plain show logs nothing";

    errors.setQuiet(false);
    // Once quiet is off, showOrLog shows one box whose text is the error text, that is the prefix,
    // a newline and the reason.
    errors.showOrLog("SetUserCheckNewSetUp", data.SetUserCheckNewSetUp(1, "J").error());
    ASSERT_EQ(notifier.boxes().size(), 1u);
    EXPECT_EQ(notifier.boxes()[0].text, "语法错误，请修改检索式！\nHTTP status 500");
}

TEST_F(DataInterfaceTest, FundWrappersSendTheCurrentUsersIds) {
    TUserRecord u;
    u.uid = 12;
    u.regid = 34;
    // The user record's uid and regid fill the UserId and RegId fields.
    EXPECT_TRUE(data.FundSearchLog(u, "q", "a", "b").ok());
    EXPECT_EQ(lastBody(), "UserId=12&RegId=34&Query=q&StartTime=a&EndTime=b&");
}

TEST(DiagLogTest, WritesOnlyInDiagnosticModeAndNeverMasksTheCallersError) {
    TTempDir dir;
    TDiagLog off(dir.path(), 0);
    // In mode 0, log writes nothing but still reports success.
    EXPECT_TRUE(off.log("GetJgList", "x"));
    EXPECT_EQ(dir.read("log.txt"), "");

    TDiagLog on(dir.path(), 1);
    EXPECT_TRUE(on.log("GetJgList", "目录出错"));
    std::string line = Gb18030ToUtf8(dir.read("log.txt"));
    // Only the length is compared, so the timestamp must have the fixed width of "[YYYY-MM-DD
    // hh:mm:ss]". Index 20 is its closing bracket.
    ASSERT_EQ(line.size(), std::string("[2014-05-31 10:02:03]GetJgList:目录出错\r\n").size());
    EXPECT_EQ(line[0], '[');
    EXPECT_EQ(line.substr(20), "]GetJgList:目录出错\r\n");

    on.clear();
    EXPECT_EQ(dir.read("log.txt"), "");
    TDiagLog unwritable("/nonexistent-folder/", 1);
    // A folder that cannot be written makes log return false, so the caller sees the failure.
    EXPECT_FALSE(unwritable.log("CreateBatchWord", "x"));
}

} // namespace
