/*
 * Wraps POSIX and standard-stream calls for whole-file reads, atomic replacement and existence
 * checks. WriteFileAtomic writes into a uniquely named temporary file beside the target, syncs and
 * closes it, and only then renames it over the target. It removes the temporary on every failure
 * after creating it.
 */
#include "base/FileUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace norix {

std::optional<std::string> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // Only a hard read error (badbit) counts as failure; an empty file gives an empty string.
    if (in.bad()) return std::nullopt;
    return buffer.str();
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes, std::string* error) {
    auto fail = [&](const std::string& what, int err) {
        if (error) *error = what + " " + path + ": " + std::strerror(err);
        return false;
    };
    // The temporary sits in the target's folder so that the rename stays within one file system.
    // mkstemp fills in the six X's and creates the file exclusively.
    std::string pattern = path + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return fail("cannot write", errno);
    struct stat st {};
    // Keep the mode of the file being replaced; a new file gets the usual 0644.
    fchmod(fd, ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            // A write cut short by a signal is retried. A short write advances done, and the loop
            // writes the rest.
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            ::unlink(name.data());
            return fail("cannot write", err);
        }
        done += static_cast<size_t>(n);
    }
    // The data is synced before the rename, so the new bytes are on disk before the name points at
    // them.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int err = errno;
        ::unlink(name.data());
        return fail("cannot write", err);
    }
    if (std::rename(name.data(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(name.data());
        return fail("cannot replace", err);
    }
    return true;
}

std::string WithTrailingSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder.push_back('/');
    return folder;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links; a directory or device at the path counts as not existing.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace norix
