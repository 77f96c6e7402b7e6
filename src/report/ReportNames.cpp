#include "report/ReportNames.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

#include "base/CodePage.h"
#include "base/FileUtil.h"
#include "report/BatchModal.h"

namespace norix {

namespace {

std::string Without(const std::string& text, std::string_view drop) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (drop.find(c) == std::string_view::npos) out += c;
    return out;
}

// What the file systems in use take as one name (255 bytes), less the ".tmp-XXXXXX"
// that the atomic write puts after the name while the report is being written.
constexpr size_t kMaxNameBytes = 255 - 11;

// `stem` shortened at a character boundary so that stem + tail fits in one name.
std::string FitName(std::string_view stem, const std::string& tail) {
    const size_t room = tail.size() < kMaxNameBytes ? kMaxNameBytes - tail.size() : 0;
    return std::string(Utf8Prefix(stem, room)) + tail;
}

// Anything at all at `path`, a dangling link or a device node included.
bool Taken(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// dir + stem + tail + extension, with " (2)", " (3)" … before the extension when that is taken,
// the stem cut so that the numbered name still fits.
std::string FreePath(const std::string& dir, std::string_view stem, const std::string& tail,
                     const std::string& extension) {
    for (int n = 1;; ++n) {
        const std::string number = n == 1 ? std::string() : " (" + std::to_string(n) + ")";
        const std::string path = dir + FitName(stem, tail + number + extension);
        if (!Taken(path)) return path;
    }
}

// A single report's file name split into stem and extension; only a short ending counts
// as extension, kept whole while the rest is cut.
std::pair<std::string, std::string> StemAndExtension(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot > 16) return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

// A name that starts with "." would be hidden; a subject such as "." or ".." must not hide its report.
std::string Unhidden(std::string name) {
    for (char& c : name) {
        if (c != '.') break;
        c = '_';
    }
    return name;
}

} // namespace

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string CleanTargetFileName(const std::string& fileName) {
    static constexpr std::string_view replaced = "!@#$%^&*\\[]<>/{}=_+?,;':|\"";
    std::string out = fileName;
    for (char& c : out)
        if (replaced.find(c) != std::string_view::npos) c = '_';
    return out;
}

std::string SingleReportPath(const std::string& target) {
    const auto [stem, extension] = StemAndExtension(CleanTargetFileName(FileNameOf(target)));
    return FolderOf(target) + FitName(stem, extension);
}

std::string FreeSingleReportPath(const std::string& target) {
    const auto [stem, extension] = StemAndExtension(CleanTargetFileName(FileNameOf(target)));
    return FreePath(FolderOf(target), stem, {}, extension);
}

std::string CleanSubjectName(const std::string& text) {
    return Without(text, "\\/:*?<>|\"");
}

void PrepareBatchSubject(TBatchModal& request) {
    request.SubjectName = CleanSubjectName(request.SubjectName);
    // The unit comes from the same untrusted line as the subject, so it is cleaned too.
    if (!request.FileNameUnit.empty())
        request.SubjectName.append("_").append(CleanSubjectName(request.FileNameUnit));
}

std::string BatchReportPath(const std::string& folder, const TBatchModal& request, const std::tm& today) {
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &today);
    const std::string tail = "_Norix_" + ReportKindName(request.ReportType) + "_" + date;
    // Two lines with the same subject, or an earlier run of today, must not lose a report.
    return FreePath(WithTrailingSlash(folder), Unhidden(request.SubjectName), tail, ".doc");
}

bool ReportFolderWritable(const std::string& folder, std::string* error) {
    std::string probe = WithTrailingSlash(folder) + ".norix-write-test-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        if (error) *error = "cannot write into " + folder + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

std::string ShortenName(const std::string& text) {
    constexpr size_t kNameBytes = 200;
    size_t pos = 0;
    size_t bytes = 0;
    while (pos < text.size()) {
        const size_t start = pos;
        NextCodePoint(text, pos);
        bytes += Utf8ToGb18030(std::string_view(text).substr(start, pos - start)).size();
        if (bytes > kNameBytes) return text.substr(0, start);
    }
    return text;
}

} // namespace norix
