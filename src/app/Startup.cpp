/*
 * Derives the start-up values from three sources: the executable's location, an environment
 * override and system.ini. They are the application folder, the diagnostic mode and the service
 * base address. ReadStartupValues appends "system.ini" directly, so appDir must already end with
 * "/".
 */
#include "app/Startup.h"

#include <cstdlib>

#include <unistd.h>

#include <climits>

#include "app/FileUtil.h"
#include "app/Settings.h"
#include "service/Text.h"

namespace norix {

std::string ApplicationDirectory(const std::string& exePath) {
    size_t slash = exePath.rfind('/');
    // Without a slash the folder is "."; "/opt/norix/bin/app" gives "/opt/norix/bin/", because the
    // substring keeps the slash.
    std::string folder = Trim(slash == std::string::npos ? std::string(".") : exePath.substr(0, slash + 1));
    if (folder.empty() || !DirectoryExists(folder)) return {};
    return WithTrailingSlash(folder);
}

std::string DefaultApplicationDirectory() {
    // A set, non-empty NORIX_HOME takes precedence, and the folder it names is not checked for
    // existence.
    if (const char* home = std::getenv("NORIX_HOME"); home && *home) return WithTrailingSlash(home);
    return ApplicationDirectory(ExecutablePath());
}

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    // readlink does not terminate the text, so the returned length bounds the string; one byte of
    // the buffer is kept spare.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<size_t>(n));
}

std::string ServiceBaseAddress(int diagnosticMode, const std::string& interfaceURLStr) {
    // A full address is taken as it stands in every mode, so a test or local server
    // can be named without switching diagnostics on.
    std::string value = interfaceURLStr;
    if (value.rfind("http://", 0) == 0 || value.rfind("https://", 0) == 0) return WithTrailingSlash(value);
    if (diagnosticMode == 1) return value;
    return "http://" + value + "/mds/";
}

std::string CredentialKeyText(const TSettings& settings) {
    return settings.readText("IsShow", "CredentialKey", "KOPLU");
}

TStartupValues ReadStartupValues(const std::string& appDir) {
    TStartupValues v;
    v.appDir = appDir;
    TSettings settings(appDir + "system.ini");
    v.diagnosticMode = settings.readInt("IsShow", "Debug", 0);
    v.baseAddress = ServiceBaseAddress(v.diagnosticMode, settings.read("ConnectionURL", "interfaceURLStr"));
    return v;
}

} // namespace norix
