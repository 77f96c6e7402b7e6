// system.ini: reading any bytes, and writing a key into them. A written value
// reads back, and no other section's keys change, whatever the file held and
// whatever the key's name (key names may come from service answers).

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "base/FileUtil.h"
#include "base/Settings.h"
#include "base/Text.h"

namespace {

constexpr std::array<const char*, 4> kSections{"IsShow", "proxy", "ConnectionURL", "option"};
constexpr std::array<const char*, 3> kProbeKeys{"Debug", "proxyServer", "interfaceURLStr"};

std::filesystem::path g_folder; // private folder of this process, removed at exit

void RemoveFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
}

std::string CleanedValue(std::string value) {
    for (char& c : value)
        if (c == '\r' || c == '\n') c = ' ';
    return norix::Trim(value);
}

// Every probe key of every section except `skipped`, as read now.
std::vector<std::string> ProbeOthers(const norix::TSettings& settings, std::string_view skipped) {
    std::vector<std::string> values;
    for (const char* section : kSections) {
        if (section == skipped) continue;
        for (const char* key : kProbeKeys)
            values.push_back(settings.read(section, key));
    }
    return values;
}

// Every write is flushed to disk; memory-backed storage keeps the target fast.
std::filesystem::path ScratchRoot() {
    std::error_code ignored;
    if (std::filesystem::is_directory("/dev/shm", ignored)) return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (ScratchRoot() / "norix-fuzz-settings-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    g_folder = pattern;
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using norix::fuzz::Check;
    FuzzedDataProvider in(data, size);
    const std::string section = kSections[in.ConsumeIntegralInRange<size_t>(0, kSections.size() - 1)];
    const std::string key = in.ConsumeRandomLengthString(64);
    const std::string value = in.ConsumeRandomLengthString(256);
    const std::string file = in.ConsumeRemainingBytesAsString();

    const std::string path = (g_folder / "system.ini").string();
    if (!norix::WriteFileAtomic(path, file)) std::abort();
    const norix::TSettings settings(path);
    settings.read(section, key);
    const std::vector<std::string> others = ProbeOthers(settings, section);

    settings.write(section, key, value);
    Check(ProbeOthers(settings, section) == others, "writing a key changes no other section");
    // Names and values are stored in the code page; only valid UTF-8 is promised to come back.
    if (norix::Trim(key).empty() || !norix::IsValidUtf8(key) || !norix::IsValidUtf8(value)) return 0;
    Check(settings.read(section, key) == CleanedValue(value), "a written value reads back");
    return 0;
}
