#pragma once
// Mails of the service go to a folder as .eml files; nothing leaves the machine.

#include <string>

namespace norix::server {

class TOutbox {
public:
    explicit TOutbox(std::string folder) : m_folder(std::move(folder)) {}
    /// Writes one UTF-8 mail; returns the file's path, empty when it could not be written.
    std::string write(const std::string& to, const std::string& subject, const std::string& body) const;
    const std::string& folder() const { return m_folder; }

private:
    std::string m_folder;
};

/// A plausible address: one "@", a dot in the domain, no blanks, quotes or line breaks.
bool IsMailAddress(const std::string& address);

} // namespace norix::server
