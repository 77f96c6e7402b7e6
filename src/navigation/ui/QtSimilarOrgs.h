#pragma once
// The similar-organization step as the report forms use it on the desktop:
// `ExtendOrgNames`, `ExtendPersonOrgs` and the cancel flag, with the dialog
// shown as a modal window. The report forms' dialog seam delegates to it.

#include <string>

#include "navigation/SimilarOrgsLogic.h"

class QWidget;

namespace norix {

class TAppContext;

class TQtSimilarOrgs : private TSimilarDialog {
public:
    /// Borrows both; the dialogs open over `parent` (may be null).
    TQtSimilarOrgs(TAppContext& context, QWidget* parent);

    /// Widens names as `autoOrgExt` says; "" keeps the caller's names.
    std::string extendOrgNames(const std::string& orgNames);
    /// The organizations of a person report as `autoRwOrgExt` says; "" keeps them.
    std::string extendPersonOrgs(const std::string& person, const std::string& orgNames);
    bool similarCancelled() const { return m_logic.cancelled(); }
    void clearSimilarCancel() { m_logic.clearCancel(); }

private:
    void show(TSimilarOrgsChoice& choice) override;

    TAppContext& m_ctx;
    QWidget* m_parent;
    TSimilarOrgsLogic m_logic;
};

} // namespace norix
