/*
 * Provides helpers and a gtest fixture for report tests that run against a TTestService. The
 * fixture points a TRequestLayer at the service's base address, and builds the error reporter,
 * data interface and user service over that layer, a recording notifier and a diagnostic log in a
 * temp folder. Catalogue and Template build XML that tests script as answers, and DecodeForm with
 * Field reads back the form fields of the requests the service recorded.
 */
#pragma once
// A report engine wired to a scriptable service on loopback, with helpers to
// script catalogues and to read back what the client sent.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "RecordingNotifier.h"
#include "TempDir.h"
#include "TestService.h"
#include "base/MainLoop.h"
#include "base/Settings.h"
#include "base/TaskPool.h"
#include "service/DataInterface.h"
#include "service/DiagLog.h"
#include "service/ErrorReporter.h"
#include "service/RequestLayer.h"
#include "service/UserService.h"

namespace norix::test {

using TPairs = std::vector<std::pair<std::string, std::string>>;

/// Decodes a form body into its fields, in order.
inline TPairs DecodeForm(const std::string& body) {
    // Turns "+" into a blank and %XX into the byte of its two hex digits, so "a%2Cb+c" becomes
    // "a,b c". A "%" with fewer than two characters after it is kept as is, and digits that are
    // not hex make std::stoi throw.
    auto decode = [](const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '+')
                out += ' ';
            else if (s[i] == '%' && i + 2 < s.size()) {
                out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else
                out += s[i];
        }
        return out;
    };
    TPairs pairs;
    size_t start = 0;
    while (start < body.size()) {
        // Splits on "&"; an item without "=" gets an empty value, "a&&b" yields an empty middle
        // pair, and a trailing "&" adds nothing because the loop ends at the body's end.
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        const std::string item = body.substr(start, end - start);
        const size_t eq = item.find('=');
        pairs.emplace_back(decode(item.substr(0, eq)),
                           eq == std::string::npos ? "" : decode(item.substr(eq + 1)));
        start = end + 1;
    }
    return pairs;
}

// Returns the first value for the name, or "<absent>", so a test can tell a missing field from an
// empty one.
inline std::string Field(const TPairs& pairs, const std::string& name) {
    for (const auto& [n, v] : pairs)
        if (n == name) return v;
    return "<absent>";
}

/// One catalogue entry.
struct TEntry {
    // Every element has a default, so a test sets only key and whatever it checks.
    std::string key, result = "@Word", ping = "Q", name = "章节";
    std::string cache = "1";
};

/// A catalogue answer with every chapter element.
inline std::string Catalogue(const std::vector<TEntry>& entries) {
    // Values are pasted in without XML escaping, so keys and names must not hold "<" or "&".
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><NewDataSet>";
    for (const TEntry& e : entries)
        xml += "<Table><KeyName>" + e.key + "</KeyName><Name>" + e.name +
               "</Name><dbType>204</dbType><fmtType>fmt</fmtType><CacheState>" + e.cache +
               "</CacheState><ResultType>" + e.result + "</ResultType><DataType>dt</DataType><PingString>" +
               e.ping +
               "</PingString><ClusterName>cl</ClusterName><OtherParam>op</OtherParam>"
               "<ecFieldName>ec</ecFieldName></Table>";
    return xml + "</NewDataSet>";
}

/// A minimal Word 2003 XML template holding the given placeholder paragraphs.
inline std::string Template(const std::vector<std::string>& keys) {
    std::string body;
    for (const std::string& k : keys)
        body += "<w:p><w:r><w:t>{#" + k + "}</w:t></w:r></w:p>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
           "<w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\" "
           "xmlns:wx=\"http://schemas.microsoft.com/office/word/2003/auxHint\"><w:styles/><w:body>" +
           body + "</w:body></w:wordDocument>";
}

class ReportFixture : public ::testing::Test {
protected:
    // Members are built in declaration order, not list order, so settings and log need dir
    // declared above them, and errors, data and users need notifier, log and layer declared above
    // them.
    ReportFixture()
        : settings(dir.file("system.ini")), log(dir.path(), 0), errors(notifier, log), data(layer, log),
          users(layer, notifier) {
        // Every request goes to the recording test service, with 5000 ms for each of the three
        // read timeouts; the Template and Resources folders start empty for tests to fill.
        layer.setBaseAddress(service.baseUrl());
        layer.setReadTimeoutsMs(5000, 5000, 5000);
        std::filesystem::create_directories(dir.file("Template"));
        std::filesystem::create_directories(dir.file("Resources"));
    }

    /// Requests whose query (for the data interface) or type field (for factories) matches.
    std::vector<TRecordedRequest> requestsFor(const std::string& command) const {
        std::vector<TRecordedRequest> out;
        for (const auto& r : service.requests())
            if (r.query == "cmd=" + command || Field(DecodeForm(r.body), "type") == command) out.push_back(r);
        return out;
    }

    TTestService service;
    TTempDir dir;
    TSettings settings;
    TRequestLayer layer;
    TRecordingNotifier notifier;
    TDiagLog log;
    TErrorReporter errors;
    TDataInterface data;
    TUserService users;
    TQueueLoop loop;
    TTaskPool pool;
};

} // namespace norix::test
