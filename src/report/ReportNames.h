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
/// The single report's final path: folder of `target` + its cleaned file name, cut
/// before its extension without cutting a character so that it and the temporary
/// name of its atomic write fit in 255 bytes (the name itself in 244).
std::string SingleReportPath(const std::string& target);
/// SingleReportPath, or when anything is there already the first free name with " (2)",
/// " (3)" … before the extension, cut so that it fits as well.
std::string FreeSingleReportPath(const std::string& target);

/// The text itself when its GB18030 form is at most 200 bytes, otherwise its longest
/// start that fits in 200 bytes without cutting a character (default file names).
std::string ShortenName(const std::string& text);

/// Removes \ / : * ? < > | and the double quote.
std::string CleanSubjectName(const std::string& text);
/// Cleans the request's SubjectName and appends "_" + cleaned FileNameUnit when
/// there is one, in the request itself, as the batch list shows it afterwards.
void PrepareBatchSubject(TBatchModal& request);
/// folder + SubjectName + "_Norix_" + kind name + "_" + yyyy-MM-dd + ".doc", the subject
/// cut as for a single report (the name fits in 244 bytes) without cutting a character, and
/// its leading full stops written as "_" so that no report is a hidden file. When anything
/// is there already, " (2)", " (3)" … goes before ".doc": a report never replaces another.
std::string BatchReportPath(const std::string& folder, const TBatchModal& request, const std::tm& today);

/// Whether a report can be written into `folder`, found by creating and removing a
/// file there; false with the reason in `error` otherwise.
bool ReportFolderWritable(const std::string& folder, std::string* error = nullptr);

} // namespace norix
