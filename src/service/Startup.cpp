/*
 * Works out where the program keeps its files and how it reaches the service before any window
 * opens. DefaultApplicationDirectory chains ExecutablePath, ApplicationDirectory,
 * InstalledDataDirectory and UserDataDirectory, seeding the user folder with CopyShippedFiles.
 * ReadStartupValues then reads the Debug and interfaceURLStr settings from that folder's
 * system.ini and turns them into a base address.
 */
#include "service/Startup.h"

#include <cstdlib>

#include <unistd.h>

#include <climits>
#include <filesystem>

#include "base/FileUtil.h"
#include "base/Settings.h"
#include "base/Text.h"

namespace norix {

std::string ApplicationDirectory(const std::string& exePath) {
    size_t slash = exePath.rfind('/');
    // A path without a slash falls back to ".", which becomes "./" when that folder exists.
    std::string folder = Trim(slash == std::string::npos ? std::string(".") : exePath.substr(0, slash + 1));
    if (folder.empty() || !DirectoryExists(folder)) return {};
    return WithTrailingSlash(folder);
}

// Example: "/usr/bin/" has parent_path "/usr/bin", whose filename is "bin", so the shipped folder
// is "/usr/share/norix/".
std::string InstalledDataDirectory(const std::string& exeDir) {
    const std::filesystem::path bin = std::filesystem::path(exeDir).parent_path();
    if (bin.filename() != "bin") return {};
    const std::filesystem::path shipped = bin.parent_path() / "share" / "norix";
    return DirectoryExists(shipped.string()) ? WithTrailingSlash(shipped.string()) : std::string();
}

std::string UserDataDirectory() {
    // A relative XDG_DATA_HOME is ignored and the HOME fallback is used instead.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return WithTrailingSlash(data) + "norix/";
    if (const char* home = std::getenv("HOME"); home && *home)
        return WithTrailingSlash(home) + ".local/share/norix/";
    return {};
}

bool CopyShippedFiles(const std::string& shipped, const std::string& user, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(user, ec);
    // Copying is skipped when the folder could not be created; skip_existing keeps every file the
    // user already has.
    if (!ec)
        std::filesystem::copy(
            shipped, user,
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing, ec);
    if (ec && error) *error = "cannot prepare " + user + " from " + shipped + ": " + ec.message();
    return !ec;
}

std::string DefaultApplicationDirectory() {
    if (const char* home = std::getenv("NORIX_HOME"); home && *home) return WithTrailingSlash(home);
    const std::string exeDir = ApplicationDirectory(ExecutablePath());
    const std::string shipped = InstalledDataDirectory(exeDir);
    // The user folder is only considered for an installed program; a build tree uses its own
    // folder.
    const std::string user = shipped.empty() ? std::string() : UserDataDirectory();
    if (user.empty()) return exeDir;
    // A folder that could not be prepared is reported by whoever uses it.
    CopyShippedFiles(shipped, user);
    return user;
}

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    // readlink does not terminate the text, so the length it returns is used and one byte is left
    // spare.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<size_t>(n));
}

std::string ServiceBaseAddress(int diagnosticMode, const std::string& interfaceURLStr) {
    // A full address is taken as it stands in every mode, so a test or local server
    // can be named without switching diagnostics on.
    std::string value = interfaceURLStr;
    if (value.rfind("http://", 0) == 0 || value.rfind("https://", 0) == 0) return WithTrailingSlash(value);
    // In diagnostic mode a bare value is used as it stands, without the path or scheme added.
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
    // A missing or non-numeric Debug key gives mode 0.
    v.diagnosticMode = settings.readInt("IsShow", "Debug", 0);
    v.baseAddress = ServiceBaseAddress(v.diagnosticMode, settings.read("ConnectionURL", "interfaceURLStr"));
    return v;
}

} // namespace norix
