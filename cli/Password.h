#pragma once
// Where norix-cli takes a password from, so that it need never stand on the command
// line: standard input, the environment, or a prompt without echo.

#include <optional>
#include <string>

namespace norix::cli {

/// The sources a command was given; `given` is the deprecated --password value.
struct TPasswordSources {
    bool fromStdin = false;
    std::optional<std::string> given;
};

/// The password for `user`: the first line of standard input with --password-stdin,
/// else --password (with a warning on stderr), else NORIX_PASSWORD, else a prompt
/// without echo when standard input is a terminal. Nothing when none of these gave one.
std::optional<std::string> ObtainPassword(const TPasswordSources& sources, const std::string& user);

/// The warning printed when a password stands on the command line.
extern const char* const kPasswordOnCommandLine;

} // namespace norix::cli
