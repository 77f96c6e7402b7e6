#pragma once
// The login window's event logic: the name edit's placeholder, the two check
// boxes that set the automatic-login mode, the sign-in with its messages and
// the remembered credentials.

#include <string>

namespace norix {

class TAppContext;

class TLoginLogic {
public:
    static constexpr const char* kPlaceholder = "用户名/邮箱";

    /// What a sign-in attempt came to.
    enum class TOutcome { EmptyName, EmptyPassword, Refused, NoAnswer, SignedIn };

    explicit TLoginLogic(TAppContext& context) : m_ctx(context) {}

    /// Name and password to pre-fill, and whether "记住密码" starts ticked
    /// (only in automatic-login mode 1, with the remembered credentials).
    struct TPrefill {
        std::string name;
        std::string password;
        bool remember = false;
    };
    TPrefill prefill() const;

    /// A check box was clicked: writes autoLogin (2 automatic, 1 remember, 0 neither).
    void boxesChanged(bool autoLogin, bool remember);

    /// Signs in with the edits' texts (trimmed for the request). Shows the Part's
    /// messages; on success reads the group, sets the signed-in flag and stores the
    /// credentials as the boxes allow.
    TOutcome signIn(const std::string& nameEdit, const std::string& passwordEdit, bool autoLogin,
                    bool remember);

private:
    void storeCredentials(const std::string& name, const std::string& password, bool keepPassword);

    TAppContext& m_ctx;
};

} // namespace norix
