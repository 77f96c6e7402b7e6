#pragma once
// File helpers: whole-file reads and the write-to-temporary-then-rename rule
// that every file the program writes follows.

#include <optional>
#include <string>

namespace norix {

/// The file's bytes, or nullopt when it cannot be opened.
std::optional<std::string> ReadFileBytes(const std::string& path);
/// Writes `bytes` to a temporary file in the same folder, flushes it and renames it over
/// `path`. On failure the previous file is untouched and `error` tells why (naming the file).
bool WriteFileAtomic(const std::string& path, const std::string& bytes, std::string* error = nullptr);
/// `folder` with a trailing "/" added when it has none; the empty text stays empty.
std::string WithTrailingSlash(std::string folder);
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

} // namespace norix
