/*
 * Loads and stores the settings window's choices. load reads the "IsShow" keys and asks the
 * service, through the runner, for the signed-in user's template choice. confirm writes the keys
 * in the window's order. A settings write failure throws and stops the rest, whereas a service
 * failure is only shown or logged and lets the remaining steps go on.
 */
#include "settings/SystemSetupLogic.h"

#include <algorithm>

#include "base/BlockingRunner.h"
#include "navigation/SimilarOrgsLogic.h"
#include "service/AppContext.h"
#include "service/Notifier.h"

namespace norix {

namespace {

int AutoLoginChoice(const std::string& text) {
    // Any other text, including an empty or missing value, means 2, automatic sign-in.
    if (text == "0") return 0;
    if (text == "1") return 1;
    return 2;
}

std::string CheckNewChoice(const std::string& answer) {
    // Only "J" and "K" pass through; anything else, an empty answer included, becomes "NO".
    return answer == "J" || answer == "K" ? answer : "NO";
}

} // namespace

const std::vector<std::string>& TSystemSetupLogic::DisplayNumChoices() {
    static const std::vector<std::string> choices{"5",  "10", "15", "20", "25", "30", "40",
                                                  "50", "60", "70", "80", "90", "100"};
    return choices;
}

TSystemSetupChoices TSystemSetupLogic::load() const {
    const TSettings& settings = m_ctx.settings();
    TSystemSetupChoices c;
    c.autoLogin = AutoLoginChoice(settings.read("IsShow", "autoLogin"));
    c.autoOrgExt = ReadAutoOrgExt(settings);
    const std::string displayNum = settings.readText("IsShow", "DisplayNum", "20");
    const auto& list = DisplayNumChoices();
    // A stored value outside the list keeps the default: "35" shows as "20".
    if (std::find(list.begin(), list.end(), displayNum) != list.end()) c.displayNum = displayNum;
    // Starts as an empty successful answer, which CheckNewChoice turns into "NO".
    TResult<std::string> answer = std::string();
    const int uid = m_ctx.users().user().uid;
    m_ctx.runner().run([&] { answer = m_ctx.data().GetUserCheckNewSetUp(uid); });
    if (!answer) m_ctx.errors().showOrLog("SetUserCheckNewSetUp", answer.error());
    c.checkNewSetUp = CheckNewChoice(answer.valueOr("NO"));
    c.tuiShongKey = settings.readBool("IsShow", "TuiShongKey", true);
    return c;
}

bool TSystemSetupLogic::confirm(const TSystemSetupChoices& c) const {
    const TSettings& settings = m_ctx.settings();
    try {
        settings.writeInt("IsShow", "autoLogin", c.autoLogin);
        settings.writeInt("IsShow", "autoOrgExt", c.autoOrgExt);
        settings.write("IsShow", "DisplayNum", c.displayNum);
        const int uid = m_ctx.users().user().uid;
        TResult<void> saved;
        m_ctx.runner().run([&] { saved = m_ctx.data().SetUserCheckNewSetUp(uid, c.checkNewSetUp); });
        // The service failure does not throw, so TuiShongKey is still written and confirm still
        // returns true.
        if (!saved) m_ctx.errors().showOrLog("SetUserCheckNewSetUp", saved.error());
        settings.writeInt("IsShow", "TuiShongKey", c.tuiShongKey ? 1 : 0);
    } catch (const SettingsWriteError& e) {
        m_ctx.notifier().error(e.what());
        return false;
    }
    return true;
}

} // namespace norix
