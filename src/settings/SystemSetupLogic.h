#pragma once
// The settings window's event logic: what the five groups show when the window
// opens, and what "确定" writes. Cancelling writes nothing at all.

#include <string>
#include <vector>

namespace norix {

class TAppContext;

/// The choices of the settings window, as the settings store them.
struct TSystemSetupChoices {
    int autoLogin = 2;                ///< 2 automatic sign-in, 1 remember the password, 0 verify each time
    int autoOrgExt = 0;               ///< 0 automatic, 1 manual, 2 no widening
    std::string displayNum = "20";    ///< one of DisplayNumChoices()
    std::string checkNewSetUp = "NO"; ///< the template choice: "NO", "K" or "J"
    bool tuiShongKey = true;          ///< show the keyword-push wizard
};

class TSystemSetupLogic {
public:
    explicit TSystemSetupLogic(TAppContext& context) : m_ctx(context) {}

    /// The entries of the list-length drop-down, in their order.
    static const std::vector<std::string>& DisplayNumChoices();

    /// The choices to show: read from the settings, the template choice asked of the
    /// service for the signed-in user ("NO" when that fails, the failure reported).
    TSystemSetupChoices load() const;
    /// Writes the choices in the window's order: autoLogin, autoOrgExt, DisplayNum, the
    /// service's template choice, TuiShongKey. A settings write that fails is reported
    /// and stops the rest; false then.
    bool confirm(const TSystemSetupChoices& choices) const;

private:
    TAppContext& m_ctx;
};

} // namespace norix
