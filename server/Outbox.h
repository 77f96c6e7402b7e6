#pragma once
// Mails of the service go to a folder as .eml files; nothing leaves the machine.

#include "DurableWrite.h"

#include <string>

namespace norix::server {

class TOutbox {
public:
    /// Mails go to `folder`, written through `writer`.
    explicit TOutbox(std::string folder, TFileWriter writer = &WriteFileDurably)
        : m_folder(std::move(folder)), m_writer(std::move(writer)) {}
    /// Writes one UTF-8 mail whole; returns the file's path, empty when it could not be written
    /// (nothing is left of it then).
    std::string write(const std::string& to, const std::string& subject, const std::string& body) const;
    const std::string& folder() const { return m_folder; }

private:
    std::string m_folder;
    TFileWriter m_writer;
};

/// A plausible address: one "@", a dot in the domain, no blanks, quotes or line breaks.
bool IsMailAddress(const std::string& address);

} // namespace norix::server
