/*
 * Turns a completion answer into entries and runs the request for one typed word on a task pool.
 * ReadHintFields parses the XML and collects the text of each entry's parts, ReadHintEntries joins
 * the parts, and HintLines and SplitHintLines convert between entries and CR LF text. Start wraps
 * a worker in a shared_ptr that the pool's lambda holds until run ends; run asks RequestHints and
 * reports through one of its two callbacks.
 */
#include "analysis/GetHintListThread.h"

#include <pugixml.hpp>

#include "base/TaskPool.h"
#include "service/DataInterface.h"
#include "service/DiagLog.h"

namespace norix {

namespace {

void AppendText(const pugi::xml_node& node, std::string& out) {
    // Recurses in document order, so text nested in inner elements is added to the part's text;
    // other node kinds add nothing of their own.
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) out += node.value();
    for (const pugi::xml_node& child : node.children())
        AppendText(child, out);
}

} // namespace

std::vector<std::vector<std::string>> ReadHintFields(const std::string& answer) {
    const std::string_view text =
        answer.starts_with('?') ? std::string_view(answer).substr(1) : std::string_view(answer);
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size())) return {};
    std::vector<std::vector<std::string>> entries;
    for (const pugi::xml_node& child : doc.document_element().children()) {
        std::vector<std::string> fields;
        for (const pugi::xml_node& part : child.children()) {
            std::string field;
            AppendText(part, field);
            fields.push_back(std::move(field));
        }
        // A child with no nodes of its own still yields one part, its value, so every child gives
        // an entry: <i><w>ab</w><n>5</n></i> gives "ab" and "5", which ReadHintEntries joins to
        // "ab5".
        if (fields.empty()) fields.emplace_back(child.value());
        entries.push_back(std::move(fields));
    }
    return entries;
}

std::vector<std::string> ReadHintEntries(const std::string& answer) {
    std::vector<std::string> entries;
    for (const std::vector<std::string>& fields : ReadHintFields(answer)) {
        std::string entry;
        for (const std::string& field : fields)
            entry += field;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string HintLines(const std::vector<std::string>& entries) {
    std::string lines;
    for (const std::string& entry : entries)
        lines += entry + "\r\n";
    return lines;
}

std::vector<std::string> SplitHintLines(const std::string& lines) {
    std::vector<std::string> entries;
    size_t from = 0;
    // An entry ends at each CR LF; text after the last one is kept, a trailing CR LF adds no empty
    // entry, and "a\r\n\r\nb" gives a, an empty entry and b.
    for (size_t at; (at = lines.find("\r\n", from)) != std::string::npos; from = at + 2)
        entries.push_back(lines.substr(from, at - from));
    if (from < lines.size()) entries.push_back(lines.substr(from));
    return entries;
}

void TGetHintListThread::Start(TTaskPool& pool, int kind, std::string term,
                               std::shared_ptr<const TRequestLayer> layer, ResultCallback onResult,
                               ErrorCallback onError) {
    auto worker = std::make_shared<TGetHintListThread>(kind, std::move(term), std::move(layer),
                                                       std::move(onResult), std::move(onError));
    pool.submit([worker] { worker->run(); });
}

TGetHintListThread::TGetHintListThread(int kind, std::string term, std::shared_ptr<const TRequestLayer> layer,
                                       ResultCallback onResult, ErrorCallback onError)
    : m_kind(kind), m_term(std::move(term)), m_layer(std::move(layer)), m_onResult(std::move(onResult)),
      m_onError(std::move(onError)) {}

void TGetHintListThread::run() {
    const TResult<std::string> got = RequestHints(m_kind, m_term, *m_layer);
    if (!got) {
        if (m_onError) m_onError(got.error());
        return;
    }
    const std::string& answer = got.value();
    // An empty answer, which is also what RequestHints gives for an unknown kind, calls neither
    // callback.
    if (answer.empty()) return;
    // shared_from_this needs the worker to be owned by a shared_ptr, as Start makes it; a test
    // that calls run directly must hold it the same way.
    if (m_onResult) m_onResult(shared_from_this(), HintLines(ReadHintEntries(answer)));
}

TResult<std::string> RequestHints(int kind, const std::string& term, const TRequestLayer& layer) {
    const TDiagLog noLog("", 0);
    const TDataInterface data(layer, noLog);
    constexpr long long size = TGetHintListThread::kSize;
    switch (kind) {
    case skKeyword:
        // The keyword command takes the term first, the other three take the size first.
        return data.KeyWordAutoComplete(term, size);
    case skOrganization:
        return data.OrgAutoComplete(size, term);
    case skFund:
        return data.FundAutoComplete(size, term);
    case skKeywordPush:
        return data.KeyWordPush(size, term);
    default:
        return std::string();
    }
}

} // namespace norix
