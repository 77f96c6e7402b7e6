/*
 * Fetches the data of one report chapter as a task in a task group and hands the result to a
 * callback. Start wraps a copy of the chapter in a shared worker and queues its run. run times
 * fetch, turns every std::exception into ErrorText and marks the chapter finished. It then calls
 * OnResult with the worker, key, rounded seconds, query, error and result. fetch picks the data
 * call from ResultType.
 */
#include "report/DataFactoryThread.h"

#include <cmath>
#include <stdexcept>
#include <string_view>

#include "base/ConvertError.h"
#include "base/TaskGroup.h"
#include "base/Text.h"
#include "service/DataInterface.h"
#include "service/RequestLayer.h"

namespace norix {

namespace {

// Text that is not a whole number throws TConvertError, which run records as the chapter's error;
// an empty DisplayNum does this, for example.
long long ToInteger(const std::string& text) {
    const auto v = ParseInt(text);
    if (!v) throw TConvertError::NotInteger(text);
    return *v;
}

} // namespace

// Copies the layer into an object of its own, so workers share one copy that later changes to the
// original do not reach.
std::shared_ptr<const TRequestLayer> SnapshotLayer(const TRequestLayer& layer) {
    return std::make_shared<TRequestLayer>(layer);
}

// Drops everything up to and including the DbnameCount meta tag. For example, "x<meta
// name="DbnameCount" content="5">rest" becomes "rest". Without a closing "\">" it drops only
// through the tag's opening text; without the tag the answer is unchanged.
std::string RemoveCountTag(std::string answer) {
    constexpr std::string_view tag = "<meta name=\"DbnameCount\" content=\"";
    const size_t at = answer.find(tag);
    if (at == std::string::npos) return answer;
    const size_t end = answer.find("\">", at + tag.size());
    answer.erase(0, end == std::string::npos ? at + tag.size() : end + 2);
    return answer;
}

void TDataFactoryThread::Start(TTaskGroup& group, const TDirModal& chapter, size_t slot,
                               std::shared_ptr<const TFetchContext> context, ResultCallback onResult) {
    auto worker =
        std::make_shared<TDataFactoryThread>(chapter, slot, std::move(context), std::move(onResult));
    // The task holds the shared worker, so the worker lives until it has run, and shared_from_this
    // in run has an owner.
    group.add([worker] { worker->run(); });
}

TDataFactoryThread::TDataFactoryThread(const TDirModal& chapter, size_t slot,
                                       std::shared_ptr<const TFetchContext> context, ResultCallback onResult)
    : OnResult(std::move(onResult)), m_chapter(chapter), m_slot(slot), m_context(std::move(context)) {}

void TDataFactoryThread::run() {
    m_chapter.StartTime = std::chrono::system_clock::now();
    try {
        fetch();
    } catch (const std::exception& e) {
        m_chapter.ErrorText = e.what();
        // An exception with an empty message still leaves a non-empty ErrorText, so the chapter
        // reads as failed.
        if (m_chapter.ErrorText.empty()) m_chapter.ErrorText = "error";
    }
    m_chapter.EndTime = std::chrono::system_clock::now();
    m_chapter.Finished = 1;
    const std::chrono::duration<double> elapsed = m_chapter.EndTime - m_chapter.StartTime;
    // Elapsed time is rounded to whole seconds; for example, 2.6 s gives 3.
    m_seconds = std::round(elapsed.count());
    if (OnResult)
        OnResult(shared_from_this(), m_chapter.KeyName, m_seconds, m_chapter.PingString, m_chapter.ErrorText,
                 m_chapter.ResultText);
}

void TDataFactoryThread::fetch() {
    const TDirModal& c = m_chapter;
    const TRequestLayer& layer = *m_context->layer;
    TRequestResult got;
    // Any other ResultType fetches nothing and leaves ResultText and ErrorText as they were.
    if (c.ResultType == "@Grid" || c.ResultType == "@Chart") {
        TDataFactoryArgs a;
        a.dbType = c.dbType, a.fmtType = c.fmtType;
        // A DisplayNum or CacheState that is not a whole number throws here, before any request is
        // sent.
        a.pagerecno = ToInteger(c.DisplayNum), a.CacheState = ToInteger(c.CacheState);
        a.ResultType = c.ResultType, a.DataType = c.DataType, a.qstr = c.PingString, a.KeyName = c.KeyName;
        a.ClusterName = c.ClusterName, a.ecFieldName = c.ecFieldName, a.OtherParam = c.OtherParam;
        got = layer.dataInterfaceCall("DataFactory", commands::DataFactory(a));
        // A failure with no error text becomes "no answer", so ErrorText is not left empty.
        if (!got.ok) throw std::runtime_error(got.error.empty() ? "no answer" : got.error);
        m_chapter.ResultText = std::move(got.answer);
    } else if (c.ResultType == "@Word") {
        // Word chapters always ask for page 0 with cache state 1; chapter k3.1.8 sends showup as
        // "qkrn", all others "true".
        TFieldList fields = {{"type", "1"},
                             {"dbType", c.dbType},
                             {"fmtType", c.fmtType},
                             {"qstr", c.PingString},
                             {"pageno", "0"},
                             {"pagerecno", c.DisplayNum},
                             {"CacheState", "1"},
                             {"showup", c.KeyName == "k3.1.8" ? "qkrn" : "true"},
                             {"filename", "1.doc"},
                             {"key", c.KeyName},
                             {"uid", std::to_string(m_context->uid)}};
        // The service reads "~^~" back as "+", which form decoding would turn into a blank.
        for (TField& f : fields)
            f.value = ReplaceAll(f.value, "+", "~^~");
        got = layer.factoryRequest(TFactory::Data, fields);
        if (!got.ok) throw std::runtime_error(got.error.empty() ? "no answer" : got.error);
        // Unlike grid and chart answers, the Word answer has its count tag stripped before it is
        // stored.
        m_chapter.ResultText = RemoveCountTag(std::move(got.answer));
    }
}

} // namespace norix
