#include "report/ReportNames.h"

#include <ctime>
#include <string_view>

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
    return FolderOf(target) + CleanTargetFileName(FileNameOf(target));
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
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + request.SubjectName + "_Norix_" + ReportKindName(request.ReportType) + "_" + date + ".doc";
}

} // namespace norix
