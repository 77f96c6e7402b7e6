#pragma once
// Every file the service writes (mails, delivered reports) is written to a temporary name in
// the same folder, flushed to the disk, checked and renamed into place: a full disk or a crash
// leaves the previous file or none, never a short one that looks whole.

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace norix::server {

/// A file could not be written; `full()` when the disk (or the quota) had no room.
class TStorageError : public std::runtime_error {
public:
    TStorageError(const std::string& message, bool full) : std::runtime_error(message), m_full(full) {}
    bool full() const { return m_full; }

private:
    bool m_full;
};

/// Writes `bytes` as the whole of `target`; throws TStorageError and leaves no temporary file
/// behind when any step fails.
void WriteFileDurably(const std::filesystem::path& target, std::string_view bytes);

/// How the service writes files: WriteFileDurably, or a stand-in that plays a full disk.
using TFileWriter = std::function<void(const std::filesystem::path& target, std::string_view bytes)>;

} // namespace norix::server
