#pragma once
// The sign-up window's event logic: the verification-code request, the checks
// of the sign-up button with their messages, the sign-up itself with the
// follow-up reads, and the mail that tells the new user the account's details.

#include <string>

namespace norix {

class TAppContext;
struct TSupportContacts;
struct TUserRecord;

/// What the user typed into the sign-up window, untrimmed.
struct TRegisterInput {
    std::string unitName;
    std::string telephone;
    std::string mail;
    std::string code;
    std::string userName;
    std::string password;
    std::string confirmation;
};

class TRegisterLogic {
public:
    /// The field a failed check sends the focus to.
    enum class TField { None, Code, UserName, Password, Mail };
    /// How a press of the sign-up button ended; the window closes on Registered only.
    struct TOutcome {
        bool registered = false;
        TField focus = TField::None;
    };

    static constexpr const char* kMailSubject = "Norix(NORIX)-注册信息";

    explicit TRegisterLogic(TAppContext& context) : m_ctx(context) {}

    /// "获取验证码": asks the service to mail a code to `mailEdit` and tells the user
    /// how that went. Returns the service's answer (empty when none or not asked).
    std::string requestCode(const std::string& mailEdit) const;

    /// The sign-up button: checks, signs up, reads the new account back, saves it
    /// when the service's copy disagrees with its group, and mails the details.
    TOutcome signUp(const TRegisterInput& input) const;

    /// The HTML body of the account mail. It never carries the password.
    static std::string AccountMailBody(const TUserRecord& user, const TSupportContacts& contacts);

private:
    static TOutcome Invalid(TField focus) { return {false, focus}; }
    TField check(const TRegisterInput& input) const;
    void prepareRecords(const TRegisterInput& input) const;
    void readBack(int uid) const;
    void mailAccount(const std::string& mail) const;

    TAppContext& m_ctx;
};

} // namespace norix
