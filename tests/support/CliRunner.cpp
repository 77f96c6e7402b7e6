/*
 * Runs a command-line program through /bin/sh via popen, building a single line of shell-quoted
 * words prefixed by `env`, optionally wrapped in script(1) for a pseudo-terminal. Standard input
 * is fed from a temporary file, and standard error goes to another temporary file. Standard output
 * is read from the pipe, standard error is read back from its file, and both temporary files are
 * then deleted.
 */
#include "CliRunner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace norix::test {

// Wraps the word in single quotes and turns each embedded quote into '\'' (close, escaped quote,
// reopen); for example, it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& word) {
    std::string q = "'";
    for (char c : word)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

namespace {

// mkstemp replaces the XXXXXX in place; if the file cannot be made or fully written, /dev/null is
// returned instead, which reads as empty. Empty content skips the write.
std::string TempFile(const std::string& content) {
    char path[] = "/tmp/norix-cli-io-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "/dev/null";
    const bool written = content.empty() ||
                         ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ::close(fd);
    return written ? path : "/dev/null";
}

// A file that cannot be opened yields an empty string.
std::string ReadAndRemove(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::remove(path.c_str());
    return text.str();
}

} // namespace

TCliRun RunCli(const std::string& program, const std::string& appDir, const std::vector<std::string>& args,
               const TCliInput& input) {
    const std::string errPath = TempFile("");
    const std::string inPath = TempFile(input.stdinText);
    // `env` applies the NAME=VALUE settings to the program's process alone.
    std::string cmd = "env";
    for (const auto& setting : input.environment)
        cmd += " " + ShellQuote(setting);
    cmd += " " + ShellQuote(program) + " --app-dir " + ShellQuote(appDir);
    for (const auto& a : args)
        cmd += " " + ShellQuote(a);
    if (input.terminal)
        // script(1) gives the program a terminal on all three streams.
        cmd = "script -qec " + ShellQuote(cmd) + " /dev/null";
    cmd += " <" + ShellQuote(inPath) + " 2>" + ShellQuote(errPath);

    TCliRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (p) {
        std::array<char, 4096> buf;
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
            r.out.append(buf.data(), n);
        const int status = pclose(p);
        // A process killed by a signal gives -1; if popen fails, `exit` keeps its default of -1 as
        // well.
        r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    r.err = ReadAndRemove(errPath);
    std::remove(inPath.c_str());
    return r;
}

} // namespace norix::test
