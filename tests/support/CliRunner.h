#pragma once
// Runs norix-cli as a script would, capturing what it prints and its exit code.

#include <string>
#include <vector>

namespace norix::test {

struct TCliRun {
    int exit = -1; ///< exit code, -1 when the program did not exit normally
    std::string out;
    std::string err;
};

/// Quotes a word for /bin/sh.
std::string ShellQuote(const std::string& word);

/// What a run gets besides its arguments.
struct TCliInput {
    std::string stdinText;                ///< standard input (empty: /dev/null)
    std::vector<std::string> environment; ///< NAME=VALUE settings added to the environment
    bool terminal = false;                ///< run under a pseudo-terminal (output then mixes both streams)
};

/// Runs `program --app-dir APPDIR ARGS...` with the words passed as they are.
TCliRun RunCli(const std::string& program, const std::string& appDir, const std::vector<std::string>& args,
               const TCliInput& input = {});

} // namespace norix::test
