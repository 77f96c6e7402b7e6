#pragma once
// What the end-to-end tests of the report road share: norix-server over a small
// demo store for a whole test run, listening on a port of its own choosing, with
// the user "demo" (password "geheim"), and what they read the store and the
// written documents with.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "service/RequestLayer.h"

extern char** environ;

namespace norix::test {

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// Runs a program with `input` on its standard input; its exit code, -1 when it did not exit.
inline int RunProgram(const std::vector<std::string>& args, const std::string& input = "") {
    std::string command;
    for (const std::string& a : args)
        command += "'" + a + "' ";
    FILE* p = popen((command + ">/dev/null 2>&1").c_str(), "w");
    if (!p) return -1;
    fputs(input.c_str(), p);
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

class TE2eServer : public ::testing::Environment {
public:
    TE2eServer(int records, int seed) : m_records(records), m_seed(seed) {}

    void SetUp() override {
        const std::string server = NORIX_SERVER_PATH, data = m_dir.file("data");
        ASSERT_EQ(RunProgram({server, "init", "--data", data, "--demo", "--records",
                              std::to_string(m_records), "--seed", std::to_string(m_seed)}),
                  0);
        ASSERT_EQ(RunProgram({server, "user", "add", "demo", "--data", data}, "geheim\n"), 0);
        const std::string log = m_dir.file("server.log");
        std::vector<std::string> args{server, "serve", "--data", data, "--listen", "127.0.0.1:0"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        ASSERT_EQ(posix_spawn(&m_pid, server.c_str(), &files, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&files);
        // The server prints the address it listens on.
        for (int attempt = 0; attempt < 400 && base.empty(); ++attempt) {
            const std::string text = ReadWholeFile(log);
            const size_t at = text.find("http://127.0.0.1:");
            if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
                const size_t end = text.find_first_of("/ \r\n", at + 17);
                base = text.substr(at, end - at) + "/mds/";
            }
            if (base.empty()) usleep(50000);
        }
        ASSERT_FALSE(base.empty()) << ReadWholeFile(log);
    }
    void TearDown() override {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    /// The service's base address, ending with "/mds/".
    std::string base;

private:
    int m_records;
    int m_seed;
    TTempDir m_dir;
    pid_t m_pid = -1;
};

} // namespace norix::test
