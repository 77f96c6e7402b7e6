/*
 * Turns one protocol request into one answer and supplies the shared helpers for reading form
 * fields and building XML. The constructor opens the search index, the literature store, the
 * outbox and the sign-in throttle. handle parses the form body, refuses NUL bytes and non-UTF-8
 * values, then routes by endpoint name to the per-endpoint members. Field helpers and handlers
 * signal trouble by throwing, and handle's catch clauses turn each exception type into a status
 * and an error document.
 */
#include "Service.h"

#include "ClickHouseStore.h"
#include "EmbeddedStore.h"
#include "Expression.h"
#include "StoreWriter.h"
#include "TextUtil.h"

#include <algorithm>
#include <filesystem>

namespace norix::server {

// Both code and message are escaped, so a quote cannot close the attribute and a message that
// repeats request text stays text.
std::string ErrorDocument(const std::string& code, const std::string& message) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Error code=\"" + XmlEscape(code) + "\">" +
           XmlEscape(message) + "</Error>";
}

const std::string& RequiredField(const std::map<std::string, std::string>& f, const std::string& name) {
    const auto it = f.find(name);
    if (it == f.end()) throw TRequestError(400, "missing-field", "缺少字段 " + name);
    return it->second;
}

// "12a" or a lone "-" fails both tests and is bad-number. A 30-digit string that ParseInt cannot
// hold is still all digits, so it is bad-value. "5000000000" parses but exceeds the default int32
// bound and is bad-value too.
long long NumberField(const std::map<std::string, std::string>& f, const std::string& name, long long min,
                      long long max) {
    const std::string t = Trim(RequiredField(f, name));
    long long value = 0;
    const bool parsed = ParseInt(t, value);
    // Digits too many for any integer are a number out of range, not a malformed one.
    const size_t sign = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
    const bool digits = t.size() > sign && t.find_first_not_of("0123456789", sign) == std::string::npos;
    if (!parsed && !digits) throw TRequestError(400, "bad-number", "字段 " + name + " 应为整数");
    if (!parsed || value < min || value > max)
        throw TRequestError(400, "bad-value",
                            "字段 " + name + " 超出范围 " + std::to_string(min) + "…" + std::to_string(max));
    return value;
}

std::string OptionalField(const std::map<std::string, std::string>& f, const std::string& name) {
    const auto it = f.find(name);
    return it == f.end() ? std::string() : it->second;
}

// Names and values are both searched, and one hit makes handle refuse the whole request.
bool HasNulByte(const std::map<std::string, std::string>& f) {
    return std::any_of(f.begin(), f.end(), [](const auto& field) {
        return field.first.find('\0') != std::string::npos || field.second.find('\0') != std::string::npos;
    });
}

namespace {

/// A write that found the disk full fails as "come back later"; the store itself stays whole
/// (SQLite rolls the transaction back).
TServiceAnswer StorageAnswer(bool full) {
    TServiceAnswer answer;
    answer.status = full ? 503 : 500;
    answer.body = full ? ErrorDocument("storage-full", "服务的存储空间已满，请稍后再试")
                       : ErrorDocument("internal", "服务内部错误");
    return answer;
}

/// DIR/store.db, which must exist.
std::string ExistingStore(const std::string& dataDir) {
    // Checked before the index opens the file, so a folder that was never initialised fails with a
    // message naming the init command.
    const auto store = std::filesystem::path(dataDir) / "store.db";
    if (!std::filesystem::exists(store))
        throw TDbError("no store in " + dataDir + " (run norix-server init first)");
    return store.string();
}

/// The cluster that DIR/clickhouse names, else the embedded store.
std::unique_ptr<TLiteratureStore> OpenLiterature(const std::string& dataDir, const TLiveIndex& live) {
    // Either store is given the live index, and m_index is declared before m_store, so the index
    // is built first and destroyed last.
    const auto shards = ClusterOfDataFolder(dataDir);
    if (shards) return std::make_unique<TClickHouseStore>(*shards, live);
    return std::make_unique<TEmbeddedStore>(live);
}

} // namespace

// Members are built in declaration order, so m_writeFile copies options.writeFile before m_outbox
// takes it by move.
TService::TService(const std::string& dataDir, TServiceOptions options)
    : m_dataDir(dataDir), m_index(ExistingStore(dataDir)), m_store(OpenLiterature(dataDir, m_index)),
      m_writeFile(options.writeFile),
      m_outbox((std::filesystem::path(dataDir) / "outbox").string(), std::move(options.writeFile)),
      m_throttle(std::move(options.clock), options.throttle) {
    CreateSchema(m_index->connection()); // stores made by older builds gain the newer tables
}

TServiceAnswer TService::handle(const TServiceRequest& request) const {
    // The pin is taken before any work and held until the answer is returned, so the whole request
    // runs while it is held.
    const TLiveIndex::TPin pin(m_index);
    TServiceAnswer answer;
    try {
        TFields fields = ParseFormBody(request.body);
        if (HasNulByte(fields) || request.command.find('\0') != std::string::npos)
            throw TRequestError(400, "bad-character", "请求含有 NUL 字符");
        // Text values arrive as UTF-8; only the verification-code requests may carry the
        // address in the client's code page.
        const std::string type = Trim(OptionalField(fields, "type"));
        // Only the mail field is exempt, and only for UserFactory requests whose trimmed type is
        // remail or revali; their other fields must still be UTF-8.
        const bool codePageMail =
            request.endpoint == "UserFactory.ashx" && (type == "remail" || type == "revali");
        for (const auto& [name, value] : fields) {
            if (!IsValidUtf8(value) && !(codePageMail && name == "mail"))
                throw TRequestError(400, "bad-encoding", "字段 " + name + " 不是 UTF-8");
        }
        // Endpoint names must match exactly; any other name is a 404 error document.
        if (request.endpoint == "UserFactory.ashx")
            answer = userFactory(fields, request);
        else if (request.endpoint == "NorixDataInterface.ashx")
            answer = dataInterface(request.command, fields, request);
        else if (request.endpoint == "DataFactory.ashx")
            answer = dataFactory(fields);
        else if (request.endpoint == "GuidanceFactory.ashx")
            answer = guidanceFactory(fields);
        else if (request.endpoint == "AttentionFactory.ashx")
            answer = attentionFactory(fields, request);
        else
            throw TRequestError(404, "unknown-endpoint", "没有此服务 " + request.endpoint);
    } catch (const TRequestError& e) {
        answer.status = e.status();
        answer.contentType = "text/xml; charset=utf-8";
        answer.body = ErrorDocument(e.code(), e.what());
    } catch (const TExprError& e) {
        // A bad expression is an answer, not a failed request: the client would only repeat it.
        answer.status = 200;
        answer.contentType = "text/xml; charset=utf-8";
        answer.body = ErrorDocument("syntax", std::string("检索式语法错误：") + e.what());
    } catch (const TStoreUnavailable&) {
        answer.status = 503;
        answer.contentType = "text/xml; charset=utf-8";
        answer.body = ErrorDocument("store-unavailable", "文献库暂时无法访问，请稍后再试");
    } catch (const TNotServed& e) {
        answer.status = 501;
        answer.contentType = "text/xml; charset=utf-8";
        answer.body = ErrorDocument("not-served", e.what());
    } catch (const TStorageError& e) {
        // Disk-full, whether reported by the storage layer or as SQLITE_FULL from SQLite, becomes
        // 503; other storage and database failures become 500.
        answer = StorageAnswer(e.full());
    } catch (const TDbError& e) {
        answer = StorageAnswer(e.code() == SQLITE_FULL);
    } catch (const std::exception& e) {
        // The body never carries e.what(), so internal messages stay in the server.
        answer.status = 500;
        answer.contentType = "text/xml; charset=utf-8";
        answer.body = ErrorDocument("internal", "服务内部错误");
    }
    // A handler may set its own label; otherwise the request log gets the command.
    if (answer.label.empty()) answer.label = request.command;
    return answer;
}

TServiceAnswer TextAnswer(std::string body, std::string label) {
    TServiceAnswer a;
    a.contentType = "text/plain; charset=utf-8";
    a.body = std::move(body);
    a.label = std::move(label);
    return a;
}

// Status 200 and the XML content type come from TServiceAnswer's defaults. The body is sent as
// given, so the caller must build well-formed XML.
TServiceAnswer XmlAnswer(std::string body) {
    TServiceAnswer a;
    a.body = std::move(body);
    return a;
}

// Only the text is escaped. The name goes out verbatim and must already be a valid element name.
std::string XmlElement(const std::string& name, const std::string& text) {
    return "<" + name + ">" + XmlEscape(text) + "</" + name + ">";
}

} // namespace norix::server
