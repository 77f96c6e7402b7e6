/*
 * Holds the login window's sign-in and the remembered credentials in the "IsShow" settings
 * section, enciphered with the context's credential key. prefill reads them back only in
 * automatic-login mode 1, and boxesChanged records the mode. signIn checks the trimmed edits, asks
 * the context to sign in, and stores the credentials only on SignedIn. Any settings write failure
 * is shown as an error instead of propagating.
 */
#include "account/LoginLogic.h"

#include "base/BlockingRunner.h"
#include "base/CredentialCipher.h"
#include "base/Text.h"
#include "service/AppContext.h"
#include "service/Notifier.h"
#include "service/SignIn.h"

namespace norix {

TLoginLogic::TPrefill TLoginLogic::prefill() const {
    TPrefill p;
    // Modes 0 and 2 give an empty name and password with remember left false.
    if (m_ctx.autoLoginMode != 1) return p;
    const std::string key = m_ctx.credentialKey();
    p.name = TCredentialCipher::Decrypt(m_ctx.settings().read("IsShow", "UserName"), key);
    p.password = TCredentialCipher::Decrypt(m_ctx.settings().read("IsShow", "PassWord"), key);
    p.remember = true;
    return p;
}

void TLoginLogic::boxesChanged(bool autoLogin, bool remember) {
    try {
        // Automatic login wins: both boxes ticked store 2.
        m_ctx.settings().writeInt("IsShow", "autoLogin", autoLogin ? 2 : remember ? 1 : 0);
    } catch (const SettingsWriteError& e) {
        m_ctx.notifier().error(e.what());
    }
}

TLoginLogic::TOutcome TLoginLogic::signIn(const std::string& nameEdit, const std::string& passwordEdit,
                                          bool autoLogin, bool remember) {
    const std::string name = Trim(nameEdit);
    const std::string password = Trim(passwordEdit);
    if (name.empty()) {
        m_ctx.notifier().notice("请输入用户名称！");
        return TOutcome::EmptyName;
    }
    if (password.empty()) {
        m_ctx.notifier().notice("请输入用户密码！");
        return TOutcome::EmptyPassword;
    }
    // Only SignedIn breaks out to the storing below; the other answers return after their notice.
    switch (m_ctx.signIn(name, password)) {
    case TSignIn::NoAnswer:
        m_ctx.notifier().notice(kNoServerAnswer);
        return TOutcome::NoAnswer;
    case TSignIn::Refused:
        m_ctx.notifier().notice("对不起，当前用户不存在或密码输入有误！");
        return TOutcome::Refused;
    case TSignIn::SignedIn:
        break;
    }
    // The stored texts are the edits as typed, not the trimmed ones, and the password is kept when
    // either box is ticked.
    storeCredentials(nameEdit, passwordEdit, autoLogin || remember);
    return TOutcome::SignedIn;
}

void TLoginLogic::storeCredentials(const std::string& name, const std::string& password, bool keepPassword) {
    const std::string key = m_ctx.credentialKey();
    TSettings& settings = m_ctx.settings();
    try {
        // The name is written first; if that write throws, the password line is not written.
        settings.write("IsShow", "UserName", TCredentialCipher::Encrypt(name, key));
        // A password nobody asked to remember is not kept on disk, enciphered or not.
        settings.write("IsShow", "PassWord", keepPassword ? TCredentialCipher::Encrypt(password, key) : "");
    } catch (const SettingsWriteError& e) {
        m_ctx.notifier().error(e.what());
    }
}

} // namespace norix
