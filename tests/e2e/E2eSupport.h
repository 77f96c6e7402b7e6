#pragma once
// What the end-to-end tests of the report road share: norix-server over a small
// demo store for a whole test run, listening on a port of its own choosing, with
// the user "demo" (password "geheim"), and what they read the store and the
// written documents with.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "DemoServer.h"
#include "service/RequestLayer.h"

namespace norix::test {

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// The most frequent value of facet `facet` among the records of `index`.
inline std::string TopFacetValue(const TRequestLayer& layer, const char* index, const char* facet) {
    pugi::xml_document doc;
    doc.load_string(layer
                        .dataInterfaceCall("GetEsFacets", {{"indexName", index},
                                                           {"queryString", "YEAR:[1900 TO 2100]"},
                                                           {"facets", facet},
                                                           {"size", "1"}})
                        .answer.c_str());
    return doc.document_element().child(facet).child("Item").child_value("Name");
}

/// A written report is a whole document on `subject` with no placeholder left.
inline void ExpectWholeDocument(const std::string& text, const std::string& subject) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.c_str())) << text.substr(0, 300);
    EXPECT_STREQ(doc.document_element().name(), "w:wordDocument");
    EXPECT_EQ(text.find("{#"), std::string::npos) << "a placeholder is left";
    EXPECT_NE(text.find(subject), std::string::npos) << "the subject is not in the report: " << subject;
}

/// One demo server for a whole test run.
class TE2eServer : public ::testing::Environment {
public:
    TE2eServer(int records, int seed) {
        m_options.records = records;
        m_options.seed = seed;
    }

    void SetUp() override {
        m_server = std::make_unique<TDemoServer>(NORIX_SERVER_PATH, m_options);
        ASSERT_EQ(m_server->error(), "");
        base = m_server->base();
    }
    void TearDown() override { m_server.reset(); }

    /// The service's base address, ending with "/mds/".
    std::string base;

private:
    TDemoServer::TOptions m_options;
    std::unique_ptr<TDemoServer> m_server;
};

} // namespace norix::test
