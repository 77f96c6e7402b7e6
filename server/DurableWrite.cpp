/*
 * Writes a file by creating a temporary file beside the target, writing every byte, flushing,
 * checking its size on disk, then renaming it over the target and syncing the folder. If a step
 * fails after the temporary exists, the temporary is unlinked and TStorageError is thrown. The
 * temporary name joins the process id with a counter shared by all calls. O_EXCL makes the open
 * fail rather than reuse an existing name.
 */
#include "DurableWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace norix::server {

namespace {

// Only no-space and over-quota errors set the full flag; every other errno is reported as a plain
// write failure.
[[noreturn]] void Fail(const std::filesystem::path& path, int error) {
    throw TStorageError("cannot write " + path.string() + ": " + std::strerror(error),
                        error == ENOSPC || error == EDQUOT);
}

/// Writes all of `bytes`; a short write with no error code is the disk running full.
int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // A zero-byte write on a non-empty buffer is reported as ENOSPC, so the loop cannot spin
        // without progress.
        if (n == 0) return ENOSPC;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

/// Makes the rename itself survive a crash.
void SyncFolder(const std::filesystem::path& folder) {
    // An empty parent path means the target sits in the current folder, hence ".". An open failure
    // is ignored, because by then the rename has already happened.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

void WriteFileDurably(const std::filesystem::path& target, std::string_view bytes) {
    static std::atomic<unsigned> sequence{0};
    const std::filesystem::path temp =
        target.string() + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(++sequence);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) Fail(temp, errno);
    int error = WriteAll(fd, bytes);
    if (!error && ::fsync(fd) != 0) error = errno;
    struct stat written {};
    if (!error && ::fstat(fd, &written) != 0) error = errno;
    // The size on disk must equal the bytes given; any difference fails the write as EIO.
    if (!error && written.st_size != static_cast<off_t>(bytes.size())) error = EIO;
    // close runs even after an earlier error, but its own error is kept only when nothing failed
    // before, so the first failure is the one reported.
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error) {
        ::unlink(temp.c_str());
        Fail(target, error);
    }
    SyncFolder(target.parent_path());
}

} // namespace norix::server
