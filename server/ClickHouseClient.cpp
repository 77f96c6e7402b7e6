/*
 * Sends SQL to ClickHouse shards over HTTP with libcurl. ParseShardList turns a comma list into
 * base addresses ending in '/', and every call of post builds a handle of its own, adds the fixed
 * settings to the address and returns the answer body. select and selectOn add "FORMAT
 * TabSeparated" and split the answer with ParseTsv; execute sends the SQL as the body, and insert
 * puts the INSERT statement in the address and the rows in the body. An unreachable shard raises
 * TStoreUnavailable, any other failure std::runtime_error.
 */
#include "ClickHouseClient.h"

#include "ClickHouseText.h"
#include "LiteratureStore.h"
#include "TextUtil.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace norix::server {

namespace {

// libcurl treats a return below size * count as an error, so all bytes are taken.
size_t Collect(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

/// ClickHouse's codes for a shard it could not reach or that stopped answering.
bool IsNetworkFailure(const std::string& body) {
    // rfind(code, 0) == 0 is a prefix test: only an answer that starts with one of these codes
    // matches.
    for (const char* code : {"Code: 209,", "Code: 210,", "Code: 279,", "Code: 159,", "Code: 394,"})
        if (body.rfind(code, 0) == 0) return true;
    return body.find("NetException") != std::string::npos;
}

std::string UrlEncode(const std::string& text) {
    std::unique_ptr<char, decltype(&curl_free)> encoded(
        curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())), &curl_free);
    return encoded ? std::string(encoded.get()) : std::string();
}

} // namespace

std::vector<std::string> ParseShardList(const std::string& text) {
    std::vector<std::string> shards;
    for (const std::string& part : Split(text, ",")) {
        std::string url = Trim(part);
        if (url.empty()) continue;
        if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
            throw std::invalid_argument("not an http:// address: " + url);
        if (url.back() != '/') url += '/';
        shards.push_back(std::move(url));
    }
    if (shards.empty()) throw std::invalid_argument("no shard addresses");
    return shards;
}

TClickHouseClient::TClickHouseClient(std::vector<std::string> shards) : m_shards(std::move(shards)) {
    // Once, on the thread that opens the store, before request threads make handles of their own.
    static const CURLcode initialized = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialized != CURLE_OK) throw std::runtime_error("cannot initialize libcurl");
    // The packaged default may run a query on one thread; long expressions need room to parse.
    const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
    m_settings = "max_threads=" + std::to_string(threads) +
                 "&max_query_size=67108864&max_ast_elements=10000000&max_expanded_ast_elements=10000000";
}

std::string TClickHouseClient::post(size_t shard, const std::string& query, const std::string& body) const {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) throw std::runtime_error("cannot create an HTTP handle");
    // at() throws for a shard number outside the list; an empty query leaves only the settings in
    // the address.
    const std::string url =
        m_shards.at(shard) + "?" + m_settings + (query.empty() ? "" : "&query=" + UrlEncode(query));
    std::string answer;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROXY, ""); // proxy variables must not redirect store queries
    curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
    // libcurl reads the body from this buffer during perform, so body must outlive the call, which
    // it does here.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, 2000L);
    // Without this, a body over 1 KiB waits up to a second for "100 Continue" before it is sent.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(curl_slist_append(nullptr, "Expect:"),
                                                                        &curl_slist_free_all);
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    // Keeps libcurl from using signals for its timeouts, as several request threads use it at
    // once.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    const CURLcode rc = curl_easy_perform(curl.get());
    if (rc != CURLE_OK)
        throw TStoreUnavailable("shard " + m_shards[shard] + " unreachable: " + curl_easy_strerror(rc));
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
        // Only the first 500 characters of the error body go into the message.
        const std::string message = answer.substr(0, 500);
        if (IsNetworkFailure(answer)) throw TStoreUnavailable("shard unreachable: " + message);
        throw std::runtime_error("ClickHouse: " + message);
    }
    return answer;
}

std::vector<std::vector<std::string>> TClickHouseClient::select(const std::string& sql) const {
    return selectOn(0, sql);
}

std::vector<std::vector<std::string>> TClickHouseClient::selectOn(size_t shard,
                                                                  const std::string& sql) const {
    // Every select goes as the POST body with no query parameter; select itself always asks shard
    // 0.
    return ParseTsv(post(shard, {}, sql + " FORMAT TabSeparated"));
}

void TClickHouseClient::execute(size_t shard, const std::string& sql) const {
    post(shard, {}, sql);
}

void TClickHouseClient::insert(size_t shard, const std::string& table, const std::string& rows) const {
    // The statement travels URL-encoded in the address, while the rows, already in TabSeparated
    // form, make up the body.
    post(shard, "INSERT INTO " + table + " FORMAT TabSeparated", rows);
}

} // namespace norix::server
