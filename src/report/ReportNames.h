#pragma once
// How finished reports are named, single and batch. No part of a name taken
// from a request can steer a report outside its folder.

#include <ctime>
#include <string>

namespace norix {

struct TBatchModal;

/// Folder part of a path including its trailing "/", or "" when it has none.
std::string FolderOf(const std::string& path);
/// File-name part of a path.
std::string FileNameOf(const std::string& path);

/// A single report's file name with each of ! @ # $ % ^ & * \ [ ] < > / { } = _ + ? , ; ' : | "
/// replaced by "_"; the full stop stays so that the extension survives.
std::string CleanTargetFileName(const std::string& fileName);
/// The single report's final path: folder of `target` + its cleaned file name.
std::string SingleReportPath(const std::string& target);

/// Removes \ / : * ? < > | and the double quote.
std::string CleanSubjectName(const std::string& text);
/// Cleans the request's SubjectName and appends "_" + cleaned FileNameUnit when
/// there is one, in the request itself, as the batch list shows it afterwards.
void PrepareBatchSubject(TBatchModal& request);
/// folder + SubjectName + "_Norix_" + kind name + "_" + yyyy-MM-dd + ".doc".
std::string BatchReportPath(const std::string& folder, const TBatchModal& request, const std::tm& today);

} // namespace norix
