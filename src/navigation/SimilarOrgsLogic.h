#pragma once
// Widening organization names before a report: the similar-organization search
// in the organization knowledge base, the author-organization search, the two
// settings that decide whether anything is widened or shown, and the cancel flag
// that the dialog's close button sets.

#include <string>
#include <vector>

#include "navigation/SimilarOrgsChoice.h"
#include "service/RequestLayer.h"

namespace norix {

class TBlockingRunner;
class TNotifier;
class TSettings;

/// The query of the similar-organization search for names as typed ("+" separates names).
std::string SimilarOrgsQuery(const std::string& orgNames);
/// Candidates from the names a search set holds: each name trimmed, "@@" read as "@",
/// split at "@"; trimmed, non-blank parts in order, repeats kept.
std::vector<std::string> SplitCandidates(const std::vector<std::string>& names);
/// Both texts split at "+", trimmed, blanks dropped, sorted without repeats (letter
/// case ignored), joined with " OR ".
std::string MergeOrgNames(const std::string& first, const std::string& second);
/// Body of the author-organization request for `person`, sent for user `uid`.
TFieldList AuthorOrgsFields(const std::string& person, int uid);

/// What a search found: the candidates and the result when no dialog is shown.
struct TSimilarSearch {
    std::vector<std::string> candidates;
    std::string defaultResult;
};

/// Shows the dialog for a filled choice and returns when it has closed.
class TSimilarDialog {
public:
    virtual ~TSimilarDialog() = default;
    virtual void show(TSimilarOrgsChoice& choice) = 0;
};

/// `autoOrgExt` as the forms and the settings window both read it: 0 widens silently,
/// 1 lets the user choose, anything else (and a fresh folder) does not widen.
int ReadAutoOrgExt(const TSettings& settings);

class TSimilarOrgsLogic {
public:
    /// Borrows everything; all must outlive the logic. `dialog` may be null where no
    /// window can be shown: every candidate is taken then, as if all were ticked.
    TSimilarOrgsLogic(const TSettings& settings, const TRequestLayer& layer, TNotifier& notifier,
                      TBlockingRunner& runner, TSimilarDialog* dialog);

    /// The signed-in user's id, sent with the author-organization request.
    void setUid(int uid) { m_uid = uid; }

    /// Mode 1 search: fetches the search set of the names' query.
    TSimilarSearch searchSimilar(const std::string& orgNames) const;
    /// Mode 3 search: the organizations the author knowledge base links to `person`.
    TSimilarSearch searchAuthorOrgs(const std::string& person) const;

    /// `ExtendOrgNames`: the widened names, or "" when the caller keeps its names.
    std::string ExtendOrgNames(const std::string& orgNames);
    /// `ExtendPersonOrgs`: the organizations of a person report, or "".
    std::string ExtendPersonOrgs(const std::string& person, const std::string& orgNames);

    bool cancelled() const { return m_cancelled; }
    void clearCancel() { m_cancelled = false; }

private:
    /// Steps 2 and 3 of `ExtendOrgNames`: search, maybe the dialog, the result.
    std::string widen(const std::string& orgNames);
    /// Shows the dialog for `mode`; the result text (the cancel flag set when cancelled).
    std::string choose(TSimilarMode mode, const std::vector<std::string>& candidates);
    void readSettings();
    void writeDontShow(bool ticked);

    const TSettings& m_settings;
    const TRequestLayer& m_layer;
    TNotifier& m_notifier;
    TBlockingRunner& m_runner;
    TSimilarDialog* m_dialog;
    int m_uid = 0;
    int m_autoOrgExt = 2;
    int m_autoRwOrgExt = 1;
    bool m_cancelled = false;
};

} // namespace norix
