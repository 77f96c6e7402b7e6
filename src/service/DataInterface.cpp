/*
 * Turns each data-interface command into an ordered list of name/value fields and sends it through
 * the request layer. The free functions in `commands` only build lists, rendering numbers as
 * decimal text. Each TDataInterface method pairs a list with its command name and hands both to
 * `call`, which forwards them to the layer and logs the detail of a failure. A second group of
 * methods wraps the `call…` requests and converts the TRequestResult into a TResult. That result's
 * error text joins a fixed prefix and the service's reason, and its code tells an unreachable
 * service from a failed command.
 */
#include "service/DataInterface.h"

#include "service/DiagLog.h"
#include "service/UserService.h"

namespace norix {

namespace {

// Numeric fields travel as decimal text, so 42 becomes "42" and -1 becomes "-1".
std::string Num(long long v) {
    return std::to_string(v);
}

} // namespace

namespace commands {

// The braced order is the order in which the fields are sent; every value is copied from the
// argument unchanged, empty strings included.
TFieldList GetNewPingString(const TNewPingStringArgs& a) {
    return {{"ZtName", a.ZtName},         {"XkName", a.XkName},       {"UserFixedField", a.UserFixedField},
            {"FixedField", a.FixedField}, {"HxkField", a.HxkField},   {"KeyName", a.KeyName},
            {"SearchMain", a.SearchMain}, {"ToChinese", a.ToChinese}, {"ToEnglish", a.ToEnglish},
            {"OtherParam", a.OtherParam}};
}

TFieldList GetEsSearch(const TEsSearchArgs& a) {
    // Only the two paging counts go through Num; the other six fields are passed as the caller
    // wrote them.
    return {{"pageNumber", Num(a.pageNumber)},
            {"pagePerNo", Num(a.pagePerNo)},
            {"indexName", a.indexName},
            {"queryString", a.queryString},
            {"sortField", a.sortField},
            {"fields", a.fields},
            {"facets", a.facets},
            {"fm", a.fm}};
}

TFieldList GetEsFacets(const TEsFacetsArgs& a) {
    return {{"indexName", a.indexName},
            {"queryString", a.queryString},
            {"facets", a.facets},
            {"size", Num(a.size)},
            {"fm", a.fm}};
}

// Both subject requests open with the same eight fields.
template <class Args> TFieldList SubjectFields(const Args& a) {
    // Any argument type with these eight members fits; TNorixDirArgs and TGuanZPingsArgs both do,
    // so the shared prefix is defined once.
    return {{"DirType", Num(a.DirType)},
            {"JgName", a.JgName},
            {"ZtName", a.ZtName},
            {"XkName", a.XkName},
            {"RwName", a.RwName},
            {"JjName", a.JjName},
            {"UserFixedField", a.UserFixedField},
            {"HxkField", a.HxkField}};
}

TFieldList Get_NorixDir(const TNorixDirArgs& a) {
    TFieldList f = SubjectFields(a);
    // Appends after the shared fields, giving thirteen fields with DirType first and HyField last.
    f.insert(f.end(), {{"ToChinese", Num(a.ToChinese)},
                       {"ToEnglish", Num(a.ToEnglish)},
                       {"JgName2", a.JgName2},
                       {"QkField", a.QkField},
                       {"HyField", a.HyField}});
    return f;
}

TFieldList Get_NorixGuanZPings(const TGuanZPingsArgs& a) {
    TFieldList f = SubjectFields(a);
    // Three search flags follow the shared eight, eleven fields in all, and each flag is sent as
    // its decimal number.
    f.insert(
        f.end(),
        {{"SearchCN", Num(a.SearchCN)}, {"SearchEN", Num(a.SearchEN)}, {"SearchMain", Num(a.SearchMain)}});
    return f;
}

// Eleven fields; only pagerecno and CacheState are numeric.
TFieldList DataFactory(const TDataFactoryArgs& a) {
    return {{"dbType", a.dbType},
            {"fmtType", a.fmtType},
            {"pagerecno", Num(a.pagerecno)},
            {"CacheState", Num(a.CacheState)},
            {"ResultType", a.ResultType},
            {"DataType", a.DataType},
            {"qstr", a.qstr},
            {"KeyName", a.KeyName},
            {"ClusterName", a.ClusterName},
            {"ecFieldName", a.ecFieldName},
            {"OtherParam", a.OtherParam}};
}

TFieldList NewFundReportFactory(const TNewFundReportArgs& a) {
    // The ids and years are sent as numbers; Query and ThemeKeys are sent as given.
    return {{"UserId", Num(a.UserId)},       {"RegId", Num(a.RegId)},     {"Query", a.Query},
            {"StartYear", Num(a.StartYear)}, {"EndYear", Num(a.EndYear)}, {"ThemeKeys", a.ThemeKeys}};
}

TFieldList FundSearchLog(const TFundSearchLogArgs& a) {
    return {{"UserId", Num(a.UserId)},
            {"RegId", Num(a.RegId)},
            {"Query", a.Query},
            {"StartTime", a.StartTime},
            {"EndTime", a.EndTime}};
}

} // namespace commands

TDataInterface::TDataInterface(const TRequestLayer& layer, const TDiagLog& log)
    : m_layer(layer), m_log(log) {}

TRequestResult TDataInterface::call(const std::string& command, const TFieldList& fields) const {
    // The result goes back unchanged whatever happens; a failure is logged only when the layer
    // supplied a detail, so an empty detail leaves no log entry.
    TRequestResult r = m_layer.dataInterfaceCall(command, fields);
    if (!r.ok && !r.detail.empty()) m_log.log(command, r.detail); // the user reads `error`
    return r;
}

// Each plain command returns the layer's result untouched, apart from the failure log in `call`;
// the command name string must match the service's spelling exactly.
TRequestResult TDataInterface::GetNewPingString(const TNewPingStringArgs& a) const {
    return call("GetNewPingString", commands::GetNewPingString(a));
}
TRequestResult TDataInterface::GetEsSearch(const TEsSearchArgs& a) const {
    return call("GetEsSearch", commands::GetEsSearch(a));
}
TRequestResult TDataInterface::GetEsFacets(const TEsFacetsArgs& a) const {
    return call("GetEsFacets", commands::GetEsFacets(a));
}
TRequestResult TDataInterface::Get_NorixDir(const TNorixDirArgs& a) const {
    return call("Get_NorixDir", commands::Get_NorixDir(a));
}
TRequestResult TDataInterface::Get_NorixGuanZPings(const TGuanZPingsArgs& a) const {
    return call("Get_NorixGuanZPings", commands::Get_NorixGuanZPings(a));
}
TRequestResult TDataInterface::DataFactory(const TDataFactoryArgs& a) const {
    return call("DataFactory", commands::DataFactory(a));
}
TRequestResult TDataInterface::AttentionDataUpdate(const std::string& userId) const {
    // The field name here is lowercase `userId` and takes text, while the check-new commands send
    // `UserID` built from a number.
    return call("AttentionDataUpdate", {{"userId", userId}});
}
TRequestResult TDataInterface::KeysTool(const std::string& query, const std::string& clusterName,
                                        long long size, const std::string& indexName) const {
    return call(
        "KeysTool",
        {{"Query", query}, {"ClusterName", clusterName}, {"Size", Num(size)}, {"IndexName", indexName}});
}
TRequestResult TDataInterface::callGetServerTemplateVer(long long dirType) const {
    return call("Get_ServerTemplateVer", {{"DirType", Num(dirType)}});
}
TRequestResult TDataInterface::callGetModuleUrlInfo() const {
    // An empty field list: the command name alone identifies this request.
    return call("Get_ModuleUrlInfo", {});
}
TRequestResult TDataInterface::callSendMail(const std::string& addr, const std::string& title,
                                            const std::string& content) const {
    return call("SendMail", {{"EmailAddr", addr}, {"EmailTitle", title}, {"EmailContent", content}});
}
TRequestResult TDataInterface::callKeyWordPush(long long size, const std::string& query) const {
    return call("KeyWordPush", {{"size", Num(size)}, {"query", query}});
}
TRequestResult TDataInterface::callKeyWordAutoComplete(const std::string& query, long long size) const {
    return call("KeyWordAutoComplete", {{"query", query}, {"size", Num(size)}});
}
TRequestResult TDataInterface::callFundAutoComplete(long long size, const std::string& query) const {
    return call("FundAutoComplete", {{"size", Num(size)}, {"query", query}});
}
TRequestResult TDataInterface::callOrgAutoComplete(long long size, const std::string& query) const {
    return call("OrgAutoComplete", {{"size", Num(size)}, {"query", query}});
}
TRequestResult TDataInterface::callNewFundReportFactory(const TNewFundReportArgs& a) const {
    return call("NewFundReportFactory", commands::NewFundReportFactory(a));
}
TRequestResult TDataInterface::callFundSearchLog(const TFundSearchLogArgs& a) const {
    return call("FundSearchLog", commands::FundSearchLog(a));
}
TRequestResult TDataInterface::callGetUserCheckNewSetUp(long long userId) const {
    return call("GetUserCheckNewSetUp", {{"UserID", Num(userId)}});
}
TRequestResult TDataInterface::callSetUserCheckNewSetUp(long long userId, const std::string& check) const {
    return call("SetUserCheckNewSetUp", {{"UserID", Num(userId)}, {"Check", check}});
}

namespace {

TError ErrorOf(const TRequestResult& r, std::string text) {
    // The code separates a service that never answered (Unreachable) from one that answered with a
    // failure (Failed); the layer's detail is kept for the log.
    return {r.unreachable ? TErrorCode::Unreachable : TErrorCode::Failed, std::move(text), r.detail};
}

/// The answer, or the error "PREFIX" followed by a line break and the reason.
TResult<std::string> AnswerOr(const TRequestResult& r, const std::string& prefix, bool withReason = true) {
    // A successful request yields the raw answer. With prefix "P" and reason "R" the error text is
    // "P\nR"; with withReason false it is just "P".
    if (r.ok) return r.answer;
    return ErrorOf(r, withReason ? prefix + "\n" + r.error : prefix);
}

/// The novelty-search template choice: a failure reads as the expression's, unless nothing
/// answered; the reason alone goes to the log of a batch.
TError CheckNewError(const TRequestResult& r) {
    // When the service is unreachable the reason stands alone; otherwise it follows the fixed
    // syntax message on a new line. The detail is then overwritten with the reason, which discards
    // the layer's detail.
    TError e = ErrorOf(r, r.unreachable ? r.error : "语法错误，请修改检索式！\n" + r.error);
    e.detail = r.error;
    return e;
}

} // namespace

TResult<std::string> TDataInterface::FundAutoComplete(long long size, const std::string& query) const {
    return AnswerOr(callFundAutoComplete(size, query), "FundAutoComplete方法出错！");
}

TResult<std::string> TDataInterface::KeyWordAutoComplete(const std::string& query, long long size) const {
    return AnswerOr(callKeyWordAutoComplete(query, size), "KeyWordAutoComplete方法出错！");
}

TResult<std::string> TDataInterface::OrgAutoComplete(long long size, const std::string& query) const {
    return AnswerOr(callOrgAutoComplete(size, query), "OrgAutoComplete方法出错！");
}

TResult<std::string> TDataInterface::KeyWordPush(long long size, const std::string& query) const {
    // Passing false drops the reason, so the user sees only the prefix.
    return AnswerOr(callKeyWordPush(size, query), "KeyWordPush方法出错！", false);
}

TResult<std::string> TDataInterface::FundSearchLog(const TUserRecord& user, const std::string& query,
                                                   const std::string& startTime,
                                                   const std::string& endTime) const {
    // The user's uid and regid fill the first two fields by aggregate order; changing the struct's
    // member order would shift them.
    TFundSearchLogArgs a{user.uid, user.regid, query, startTime, endTime};
    return AnswerOr(callFundSearchLog(a), "FundSearchLog方法出错！");
}

TResult<std::string> TDataInterface::NewFundReportFactory(const TUserRecord& user, const std::string& query,
                                                          long long startYear, long long endYear,
                                                          const std::string& themeKeys) const {
    TNewFundReportArgs a{user.uid, user.regid, query, startYear, endYear, themeKeys};
    return AnswerOr(callNewFundReportFactory(a), "NewFundReportFactory方法出错！");
}

TResult<void> TDataInterface::SendMail(const std::string& addr, const std::string& title,
                                       const std::string& content) const {
    // There are three outcomes: a failed request gives the prefixed error, the exact answer "true"
    // succeeds, and any other answer, such as "True" or "false", becomes a Failed error whose text
    // is that answer and whose detail is empty.
    const TRequestResult r = callSendMail(addr, title, content);
    if (!r.ok) return ErrorOf(r, "发送邮件出错！\n" + r.error);
    if (r.answer == "true") return {};
    return TError{TErrorCode::Failed, r.answer, {}};
}

TResult<std::string> TDataInterface::Get_ModuleUrlInfo() const {
    return AnswerOr(callGetModuleUrlInfo(), "获取UrlList出错！");
}

TResult<std::string> TDataInterface::Get_ServerTemplateVer(long long dirType) const {
    return AnswerOr(callGetServerTemplateVer(dirType), "获取服务器模板信息失败！");
}

TResult<std::string> TDataInterface::GetUserCheckNewSetUp(long long userId) const {
    const TRequestResult r = callGetUserCheckNewSetUp(userId);
    // On success the answer is returned as the layer gave it.
    if (r.ok) return r.answer;
    return CheckNewError(r);
}

TResult<void> TDataInterface::SetUserCheckNewSetUp(long long userId, const std::string& check) const {
    const TRequestResult r = callSetUserCheckNewSetUp(userId, check);
    // Success ignores whatever the service answered.
    if (r.ok) return {};
    return CheckNewError(r);
}

} // namespace norix
