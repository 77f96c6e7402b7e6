#pragma once
// Every command of the data interface (NorixDataInterface.ashx?cmd=...), with its
// fields in the order the service expects, and the wrappers that turn a failed
// command into the error the user should read.

#include <string>

#include "base/Result.h"
#include "service/RequestLayer.h"

namespace norix {

class TDiagLog;
struct TUserRecord;

struct TNewPingStringArgs {
    std::string ZtName, XkName, UserFixedField, FixedField, HxkField, KeyName, SearchMain, ToChinese,
        ToEnglish, OtherParam;
};

struct TEsSearchArgs {
    long long pageNumber = 0, pagePerNo = 0;
    std::string indexName, queryString, sortField, fields, facets, fm;
};

struct TEsFacetsArgs {
    std::string indexName, queryString, facets;
    long long size = 0;
    std::string fm;
};

struct TNorixDirArgs {
    long long DirType = 0;
    std::string JgName, ZtName, XkName, RwName, JjName, UserFixedField, HxkField;
    long long ToChinese = 0, ToEnglish = 0;
    std::string JgName2, QkField, HyField;
};

struct TGuanZPingsArgs {
    long long DirType = 0;
    std::string JgName, ZtName, XkName, RwName, JjName, UserFixedField, HxkField;
    long long SearchCN = 0, SearchEN = 0, SearchMain = 0;
};

struct TDataFactoryArgs {
    std::string dbType, fmtType;
    long long pagerecno = 0, CacheState = 0;
    std::string ResultType, DataType, qstr, KeyName, ClusterName, ecFieldName, OtherParam;
};

struct TNewFundReportArgs {
    long long UserId = 0, RegId = 0;
    std::string Query;
    long long StartYear = 0, EndYear = 0;
    std::string ThemeKeys;
};

struct TFundSearchLogArgs {
    long long UserId = 0, RegId = 0;
    std::string Query, StartTime, EndTime;
};

/// Field lists of every command, in the service's order (exposed for tests and norix-cli).
namespace commands {
TFieldList GetNewPingString(const TNewPingStringArgs& a);
TFieldList GetEsSearch(const TEsSearchArgs& a);
TFieldList GetEsFacets(const TEsFacetsArgs& a);
TFieldList Get_NorixDir(const TNorixDirArgs& a);
TFieldList Get_NorixGuanZPings(const TGuanZPingsArgs& a);
TFieldList DataFactory(const TDataFactoryArgs& a);
TFieldList NewFundReportFactory(const TNewFundReportArgs& a);
TFieldList FundSearchLog(const TFundSearchLogArgs& a);
} // namespace commands

class TDataInterface {
public:
    /// Borrows both; they must outlive this object.
    TDataInterface(const TRequestLayer& layer, const TDiagLog& log);

    // Plain commands: the answer as decoded, not trimmed.
    TRequestResult GetNewPingString(const TNewPingStringArgs& a) const;
    TRequestResult GetEsSearch(const TEsSearchArgs& a) const;
    TRequestResult GetEsFacets(const TEsFacetsArgs& a) const;
    TRequestResult Get_NorixDir(const TNorixDirArgs& a) const;
    TRequestResult Get_NorixGuanZPings(const TGuanZPingsArgs& a) const;
    TRequestResult DataFactory(const TDataFactoryArgs& a) const;
    TRequestResult AttentionDataUpdate(const std::string& userId) const;
    TRequestResult KeysTool(const std::string& query, const std::string& clusterName, long long size,
                            const std::string& indexName) const;
    TRequestResult callGetServerTemplateVer(long long dirType) const;
    TRequestResult callGetModuleUrlInfo() const;
    TRequestResult callSendMail(const std::string& addr, const std::string& title,
                                const std::string& content) const;
    TRequestResult callKeyWordPush(long long size, const std::string& query) const;
    TRequestResult callKeyWordAutoComplete(const std::string& query, long long size) const;
    TRequestResult callFundAutoComplete(long long size, const std::string& query) const;
    TRequestResult callOrgAutoComplete(long long size, const std::string& query) const;
    TRequestResult callNewFundReportFactory(const TNewFundReportArgs& a) const;
    TRequestResult callFundSearchLog(const TFundSearchLogArgs& a) const;
    TRequestResult callGetUserCheckNewSetUp(long long userId) const;
    TRequestResult callSetUserCheckNewSetUp(long long userId, const std::string& check) const;

    // The commands as the program uses them: the answer, or the error as the user should
    // read it ("PREFIX！", a line break and the reason). Showing it is the caller's part.
    TResult<std::string> FundAutoComplete(long long size, const std::string& query) const;
    TResult<std::string> KeyWordAutoComplete(const std::string& query, long long size) const;
    TResult<std::string> OrgAutoComplete(long long size, const std::string& query) const;
    /// Its error is the prefix alone.
    TResult<std::string> KeyWordPush(long long size, const std::string& query) const;
    /// User and group id come from `user`.
    TResult<std::string> FundSearchLog(const TUserRecord& user, const std::string& query,
                                       const std::string& startTime, const std::string& endTime) const;
    TResult<std::string> NewFundReportFactory(const TUserRecord& user, const std::string& query,
                                              long long startYear, long long endYear,
                                              const std::string& themeKeys) const;
    /// Success only for the exact answer "true"; any other answer is the error's text.
    TResult<void> SendMail(const std::string& addr, const std::string& title,
                           const std::string& content) const;
    TResult<std::string> Get_ModuleUrlInfo() const;
    TResult<std::string> Get_ServerTemplateVer(long long dirType) const;
    /// The error's detail is the reason alone, for the log of a batch.
    TResult<std::string> GetUserCheckNewSetUp(long long userId) const;
    TResult<void> SetUserCheckNewSetUp(long long userId, const std::string& check) const;

    const TRequestLayer& layer() const { return m_layer; }

private:
    TRequestResult call(const std::string& command, const TFieldList& fields) const;

    const TRequestLayer& m_layer;
    const TDiagLog& m_log;
};

} // namespace norix
