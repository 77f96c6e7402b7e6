#include "CliRunner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace norix::test {

std::string ShellQuote(const std::string& word) {
    std::string q = "'";
    for (char c : word)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

TCliRun RunCli(const std::string& program, const std::string& appDir, const std::vector<std::string>& args) {
    char errPath[] = "/tmp/norix-cli-stderr-XXXXXX";
    int fd = mkstemp(errPath);
    if (fd >= 0) ::close(fd);
    std::string cmd = ShellQuote(program) + " --app-dir " + ShellQuote(appDir);
    for (const auto& a : args)
        cmd += " " + ShellQuote(a);
    cmd += " </dev/null 2>" + ShellQuote(errPath);

    TCliRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        r.out.append(buf.data(), n);
    const int status = pclose(p);
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errPath, std::ios::binary);
    std::ostringstream err;
    err << in.rdbuf();
    r.err = err.str();
    std::remove(errPath);
    return r;
}

} // namespace norix::test
