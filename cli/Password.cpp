/*
 * Picks the password for a sign-in from several sources in a fixed order, and reads a typed
 * password with terminal echo switched off for the duration of the read.
 */
#include "Password.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

namespace norix::cli {

const char* const kPasswordOnCommandLine =
    "norix-cli: warning: a password on the command line can be read by other users of this machine "
    "(process list, shell history); use --password-stdin or NORIX_PASSWORD instead\n";

namespace {

// Reads one line from standard input and drops a trailing carriage return, so a line ended with
// CRLF gives the same password as one ended with LF. At end of input the result is empty.
std::string ReadLine() {
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Echo stays off only while the password is typed, even when reading fails.
class TEchoOff {
public:
    // When standard input is not a terminal, tcgetattr fails and m_ok stays false. Neither the
    // constructor nor the destructor then touches the terminal settings.
    TEchoOff() : m_ok(::tcgetattr(STDIN_FILENO, &m_saved) == 0) {
        if (!m_ok) return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    ~TEchoOff() {
        if (m_ok) ::tcsetattr(STDIN_FILENO, TCSANOW, &m_saved);
    }
    TEchoOff(const TEchoOff&) = delete;
    TEchoOff& operator=(const TEchoOff&) = delete;

private:
    termios m_saved{};
    bool m_ok;
};

std::string Prompt(const std::string& user) {
    std::cerr << "Password for " << user << ": " << std::flush;
    std::string line;
    {
        TEchoOff quiet;
        line = ReadLine();
    }
    std::cerr << "\n";
    return line;
}

} // namespace

std::optional<std::string> ObtainPassword(const TPasswordSources& sources, const std::string& user) {
    // --password-stdin wins over every other source, NORIX_PASSWORD included.
    if (sources.fromStdin) return ReadLine();
    if (sources.given) {
        std::cerr << kPasswordOnCommandLine;
        return sources.given;
    }
    if (const char* env = std::getenv("NORIX_PASSWORD")) return std::string(env);
    if (::isatty(STDIN_FILENO) == 1) return Prompt(user);
    return std::nullopt;
}

} // namespace norix::cli
