/*
 * Connects TSimilarOrgsLogic to the desktop: the object passes itself as the logic's dialog,
 * refreshes the signed-in uid before each extension, and shows each choice in a modal
 * TselectSimilarForm over the given parent.
 */
#include "navigation/ui/QtSimilarOrgs.h"

#include "navigation/ui/SelectSimilarForm.h"
#include "service/AppContext.h"

namespace norix {

TQtSimilarOrgs::TQtSimilarOrgs(TAppContext& context, QWidget* parent)
    : m_ctx(context), m_parent(parent),
      m_logic(context.settings(), context.layer(), context.notifier(), context.runner(), this) {}

std::string TQtSimilarOrgs::extendOrgNames(const std::string& orgNames) {
    m_logic.setUid(m_ctx.users().user().uid);
    return m_logic.ExtendOrgNames(orgNames);
}

std::string TQtSimilarOrgs::extendPersonOrgs(const std::string& person, const std::string& orgNames) {
    m_logic.setUid(m_ctx.users().user().uid);
    return m_logic.ExtendPersonOrgs(person, orgNames);
}

void TQtSimilarOrgs::show(TSimilarOrgsChoice& choice) {
    TselectSimilarForm form(m_ctx, choice, m_parent);
    form.exec();
}

} // namespace norix
