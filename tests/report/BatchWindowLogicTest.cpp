// The batch window's logic: list file, folder, the start rules and the messaging poll.
#include <gtest/gtest.h>

#include <filesystem>

#include "AppFixture.h"
#include "base/FileUtil.h"
#include "base/Text.h"
#include "report/BatchWindowLogic.h"
#include "report/ReportRun.h"

using namespace norix;
using namespace norix::test;

namespace {

// Members initialise in declaration order: f first, then run from f's context, notifier and loop,
// then logic, which takes the context and run.
struct BatchWindowTest : ::testing::Test {
    TAppFixture f;
    TReportRun run{f.ctx->appDir(), f.ctx->settings(), f.ctx->layer(), f.ctx->data(), f.ctx->users(),
                   f.notifier,      f.ctx->errors(),   f.ctx->log(),   f.loop,        f.ctx->pool()};
    TBatchWindowLogic logic{*f.ctx, run};
};

// No BatchList.txt exists yet, so create writes the template and lists its three rows.
TEST_F(BatchWindowTest, FirstOpeningWritesTheTemplateAndShowsItsThreeTopics) {
    logic.create();
    ASSERT_TRUE(std::filesystem::exists(f.dir.file("BatchList.txt")));
    ASSERT_EQ(logic.rows().size(), 3u);
    EXPECT_EQ(logic.rows()[0].kind, "主题报告");
    EXPECT_EQ(logic.rows()[0].summary, "\"风力发电\",\"\",\"TITLE,KEYWORD\",");
    EXPECT_EQ(logic.rows()[2].request->ZtName, "三联供");
    EXPECT_EQ(logic.label(), TBatchWindowLogic::kLabel);
    // The stored default "C:\" is no folder here: the home folder stands in.
    EXPECT_EQ(logic.folder(), DefaultBatchFolder());
}

// A folder from settings or from the dialog gets a trailing /. A cancelled dialog, answered with
// nullopt, returns false and keeps the folder, and the dialog opens at the current folder.
TEST_F(BatchWindowTest, StoredFolderAndChosenFolderEndWithASeparator) {
    f.ctx->settings().write("option", "BatchDefaultDir", f.dir.path() + "out");
    std::filesystem::create_directory(f.dir.path() + "out");
    logic.create();
    EXPECT_EQ(logic.folder(), f.dir.path() + "out/");
    f.dialogs.answer(std::nullopt);
    EXPECT_FALSE(logic.chooseFolder());
    EXPECT_EQ(logic.folder(), f.dir.path() + "out/");
    f.dialogs.answer("/srv/reports");
    EXPECT_TRUE(logic.chooseFolder());
    EXPECT_EQ(logic.folder(), "/srv/reports/");
    ASSERT_EQ(f.dialogs.asked().size(), 2u);
    EXPECT_EQ(f.dialogs.asked()[0].title, "选择报告生成目录");
    EXPECT_EQ(f.dialogs.asked()[0].start, f.dir.path() + "out/");
}

// A list whose only line starts with * yields no rows, so start shows an error box and then opens
// the list file.
TEST_F(BatchWindowTest, StartWithoutRowsOpensTheListFile) {
    f.dir.write("BatchList.txt", "* nothing here\r\n");
    logic.create();
    logic.start();
    ASSERT_EQ(f.notifier.boxes().size(), 2u);
    EXPECT_EQ(f.notifier.boxes()[0].kind, "error");
    EXPECT_EQ(f.notifier.boxes()[0].text, "您需要配置BatchList.txt文件!\r单击确定打开此文件！");
    EXPECT_EQ(f.notifier.boxes()[1].kind, "open");
    EXPECT_EQ(f.notifier.boxes()[1].text, f.dir.file("BatchList.txt"));
}

// Cancelling the question leaves the batch idle, stores no folder and sends no request.
TEST_F(BatchWindowTest, CancelledConfirmationStartsNothing) {
    logic.create();
    f.notifier.answerQuestionsWith(TNotifier::Answer::Cancel);
    logic.start();
    EXPECT_EQ(f.notifier.texts("question"), std::vector<std::string>{"确定开始启动批量生成报告？"});
    EXPECT_EQ(run.BatchState(), bsIdle);
    EXPECT_EQ(f.ctx->settings().read("option", "BatchDefaultDir"), "");
    EXPECT_EQ(f.service.requestCount(), 0u);
}

// Confirming writes the current folder back to the option section before the rows run.
TEST_F(BatchWindowTest, ConfirmedStartStoresTheFolderAndRunsTheRows) {
    const std::string out = f.dir.path() + "out/";
    std::filesystem::create_directory(out);
    f.ctx->settings().write("option", "BatchDefaultDir", out);
    f.dir.write("BatchList.txt", "3,风电\r\n");
    logic.create();
    logic.start();
    EXPECT_EQ(f.ctx->settings().read("option", "BatchDefaultDir"), out);
    // No template in the folder: the item has nothing to run and the batch ends.
    EXPECT_EQ(run.BatchState(), bsDone);
    ASSERT_EQ(run.batchMarks().size(), 1u);
    EXPECT_EQ(run.batchMarks()[0], bmNothing);
}

// The second line fails conversion. The row before it is kept, the third line is not read, and the
// one error names the line number.
TEST_F(BatchWindowTest, ConversionErrorKeepsTheRowsBeforeIt) {
    f.dir.write("BatchList.txt", "3,a\r\n  *x\r\n3,b\r\n");
    logic.create();
    EXPECT_EQ(logic.rows().size(), 1u);
    const auto errors = f.notifier.texts("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("第2行"), std::string::npos);
}

// A minimal WSDL whose soap:address points the client at endpoint, so the SOAP call reaches the
// soap.asmx handler in the poll test.
std::string Wsdl(const std::string& endpoint) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><wsdl:definitions "
           "xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
           "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
           "targetNamespace=\"urn:n/\"><wsdl:service name=\"NorixWechartInterface\"><wsdl:port "
           "name=\"NorixWechartInterfaceSoap\"><soap:address location=\"" +
           endpoint + "\"/></wsdl:port></wsdl:service></wsdl:definitions>";
}

// & is replaced first, so the & of the entities added for < and > is not escaped twice.
std::string Escaped(const std::string& text) {
    return ReplaceAll(ReplaceAll(ReplaceAll(text, "&", "&amp;"), "<", "&lt;"), ">", "&gt;");
}

// A SOAP reply that carries the list as escaped text inside GetWechatDataResult.
std::string Waiting(const std::string& list) {
    return "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<soap:Body><GetWechatDataResponse xmlns=\"urn:n/\"><GetWechatDataResult>" +
           Escaped(list) + "</GetWechatDataResult></GetWechatDataResponse></soap:Body></soap:Envelope>";
}

// The list holds three requests; the one with stype 9 gives no row, and stype 3 and stype 2 give
// the two rows checked below.
TEST_F(BatchWindowTest, PollTurnsMessagingRequestsIntoRows) {
    const std::string list =
        "<NewDataSet><Table><id>7</id><stype>3</stype><search>风电</search><builds>0</builds></Table>"
        "<Table><id>8</id><stype>9</stype><search>x</search><builds>0</builds></Table>"
        "<Table><id>9</id><stype>2</stype><search>李</search><jgname>北大</jgname><builds>0</builds></Table>"
        "</NewDataSet>";
    // The same path answers GET with the WSDL and any other method with an empty body.
    f.service.on("NorixWechartInterface.asmx", [&](const TRecordedRequest& r) {
        return r.method == "GET" ? TReply::Ok(Wsdl(f.service.origin() + "/soap.asmx")) : TReply::Ok("");
    });
    f.service.on("soap.asmx", [&](const TRecordedRequest&) { return TReply::Ok(Waiting(list)); });
    logic.create();
    logic.poll(); // not watching: nothing happens
    EXPECT_EQ(f.service.requestCount(), 0u);
    EXPECT_EQ(logic.rows().size(), 3u);

    int refills = 0;
    logic.onRowsChanged = [&] { ++refills; };
    // While watching, start is disabled; the poll then rebuilds the rows once, firing
    // onRowsChanged a single time.
    logic.setWatching(true);
    EXPECT_FALSE(logic.startEnabled());
    logic.poll();
    EXPECT_EQ(logic.label(), std::string(TBatchWindowLogic::kLabel) + "0:0");
    EXPECT_EQ(refills, 1);
    ASSERT_EQ(logic.rows().size(), 2u);
    EXPECT_EQ(logic.rows()[0].kind, "主题报告");
    EXPECT_EQ(logic.rows()[0].summary, "\"风电\",\"\",\"\"");
    EXPECT_EQ(logic.rows()[1].kind, "人物报告");
    EXPECT_EQ(logic.rows()[1].request->JgName, "北大");
    EXPECT_EQ(logic.rows()[1].request->SubjectName, "9");
    // The rows ran as a batch (nothing to generate without templates); the folder was not stored.
    EXPECT_EQ(run.BatchState(), bsDone);
    EXPECT_EQ(f.ctx->settings().read("option", "BatchDefaultDir"), "");
}

TEST_F(BatchWindowTest, FailedPollIsReportedAndKeepsTheRows) {
    // Every request fails with status 500, so the poll reports one error and the three template
    // rows stay.
    f.service.always(TReply::Status(500, "down"));
    logic.create();
    logic.setWatching(true);
    logic.poll();
    EXPECT_EQ(logic.rows().size(), 3u);
    EXPECT_EQ(f.notifier.texts("error").size(), 1u);
}

} // namespace
