#pragma once
// Access to system.ini, the program's only settings store. Every call opens the
// file, does its one read or write and closes it again; nothing is cached.
// The file is GB18030 on disk; names compare without letter case.

#include <stdexcept>
#include <string>

namespace norix {

/// Raised when a write cannot be completed; the message names the file.
class SettingsWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TSettings {
public:
    /// `path` is the full path of the settings file (application directory + "system.ini").
    explicit TSettings(std::string path) : m_path(std::move(path)) {}

    const std::string& path() const { return m_path; }

    /// The trimmed value, or "" when the file or key is absent. Never creates the file.
    std::string read(const std::string& section, const std::string& key) const;
    /// Integer value with the default used when absent or not a number.
    int readInt(const std::string& section, const std::string& key, int def) const;
    /// Boolean: true when the integer value is not 0.
    bool readBool(const std::string& section, const std::string& key, bool def) const;
    /// Text value, `def` when absent or empty.
    std::string readText(const std::string& section, const std::string& key, const std::string& def) const;

    /// Stores the value, creating file, section and key as needed. Only the key's own
    /// line changes; every other line is kept byte for byte. Throws SettingsWriteError.
    void write(const std::string& section, const std::string& key, const std::string& value) const;
    void writeInt(const std::string& section, const std::string& key, int value) const;
    /// Removes a key (used only for per-follow keys). Throws SettingsWriteError.
    void erase(const std::string& section, const std::string& key) const;

private:
    std::string m_path;
};

} // namespace norix
