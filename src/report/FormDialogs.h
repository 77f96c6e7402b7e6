#pragma once
// What the report forms ask of the dialogs around them: the output statistics
// dialog, the keyword push, the similar-organization step, the navigation dialog
// and the fund workbook. The desktop answers with its windows, tests with scripts.

#include <string>

#include "report/BatchModal.h"

namespace norix {

/// What the output statistics dialog is opened with: the subject, the chapter key
/// and the report form's current choices that its count request carries.
struct TStatisticsRequest {
    std::string subject;
    std::string secondSubject;
    /// "k2.1.1", "o2.1.1" or "p2.1.1".
    std::string chapterKey;
    /// The form's keyword field (organization and person reports), empty when not filled in.
    std::string topicRestriction;
    /// The form's discipline field, empty when not filled in.
    std::string discipline;
    /// `UserFixedOptions`: "TITLE,KEYWORD,…", empty for the default.
    std::string searchFields;
    /// `HxkOptions`: "1,4", empty for the default.
    std::string coreLists;
    /// `QkOptions`: "SC,EI,…", empty for the default.
    std::string journalCodes;
    /// `HyOptions`: "CP" or empty.
    std::string conferenceCodes;
};

/// What the output statistics dialog hands back when it closes.
struct TStatisticsResult {
    bool accepted = false;
    std::string expression;
    std::string excludedIds;
    std::string excludedOrgs;
    std::string excludedJournals;
    std::string excludedPersons;
    std::string excludedFunds;
    int toChinese = 1;
    /// -1 when "转英文" was not offered, 1 when ticked, 0 otherwise.
    int toEnglish = -1;
};

/// What the keyword push hands back: the ticked words as a comma list (empty when
/// the wizard is off or was not completed) and whether they combine with the topic.
struct TKeywordPushResult {
    std::string words;
    bool combine = false;
};

class TFormDialogs {
public:
    virtual ~TFormDialogs() = default;

    /// Opens the output statistics dialog and returns when it closes.
    virtual TStatisticsResult showStatisticsDialog(const TStatisticsRequest& request) = 0;
    /// Runs the keyword push for a topic expression.
    virtual TKeywordPushResult showKeywordPush(const std::string& topicExpression) = 0;
    /// Widens organization names as the setting `autoOrgExt` says; empty keeps the names.
    virtual std::string extendOrgNames(const std::string& orgNames) = 0;
    /// The organizations of a person report as `autoRwOrgExt` says; empty keeps them.
    virtual std::string extendPersonOrgs(const std::string& person, const std::string& orgNames) = 0;
    /// The similar-organization step's cancel flag (set by its close button).
    virtual bool similarCancelled() const = 0;
    virtual void clearSimilarCancel() = 0;
    /// Opens the navigation dialog of `kind` (0 organization … 4 discipline) with
    /// `startText`; returns the field's new text, or nothing when it is to stay.
    virtual bool navigate(int kind, const std::string& startText, std::string& fieldText) = 0;
    /// Hands a fund request to the fund workbook.
    virtual void makeFundWorkbook(const TBatchModal& request) = 0;
};

} // namespace norix
