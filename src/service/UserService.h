#pragma once
// The account records of the signed-in user and group, and every request to
// UserFactory.ashx that reads or changes them.

#include <optional>
#include <string>

#include "service/RequestLayer.h"
#include "service/SignIn.h"

namespace norix {

class TNotifier;

/// The current user record; the answer element of the same name fills each field.
struct TUserRecord {
    int uid = 0;
    int regid = 0;
    std::string unitname, unitadd, unitcode, userName, displayName, userPass, sex, linkmail, regdate, regip;
    int adminid = 0;
    int state = 1;
    std::string telcode;
};

/// The current group record.
struct TGroupRecord {
    int regid = 0;
    std::string regname, regpass, sex, mail, regdate;
    int state = 1;
    std::string unitname, unitadd, telcode, unitcode;
};

/// Credentials from an IP sign-in answer.
struct TIpLogin {
    std::string userName;
    std::string userPass;
};

class TUserService {
public:
    /// Borrows both; they must outlive this object.
    TUserService(const TRequestLayer& layer, TNotifier& notifier);

    TUserRecord& user() { return m_user; }
    const TUserRecord& user() const { return m_user; }
    TGroupRecord& group() { return m_group; }
    const TGroupRecord& group() const { return m_group; }

    /// Start-up reset: user integers 0 except state 1, group regid 0 and state 1, texts empty.
    void reset();

    /// "snew": what the request came to; refused is the Result code -6. Fills the user
    /// record unless refused.
    TSignIn signIn(const std::string& userName, const std::string& password);
    /// The Result code of the last sign-in request, 0 when no answer came.
    int signInCode() const { return m_signInCode; }
    /// "sg": the user id when Result is 1, otherwise the code (record left as it was).
    int readUser(int uid);
    /// "rg": the group id when Result is 1, otherwise the code; the group id stays 6461 without an answer.
    int readGroup(int regid);
    /// "su" with the current user record: the answer as a number, 1 means saved.
    int saveUser();
    /// "src": new user id (> 0) or refusal code; 0 after the "用户注册失败" box.
    int signUp(const TGroupRecord& group, TUserRecord& user);
    /// "revali": the trimmed answer ("1" means right).
    std::string checkVerificationCode(const std::string& mail, const std::string& code);
    /// "remail": the trimmed answer ("1", "0", "-1", "-2"), empty after the error box.
    std::string sendVerificationCode(const std::string& mail);
    /// "slc": the report log id, 0 when none.
    int openReportLog(const std::string& firstChapterQuery);
    /// "slu", through `layer`: the run sends it from a task, with a layer of the task's own.
    static void CloseReportLog(const TRequestLayer& layer, int logId);
    /// "iplogin": credentials when the service bound this computer's address to an account.
    std::optional<TIpLogin> ipSignIn();

    /// Fills a user record from an answer (fields read with ElementTexts, trimmed).
    static void FillUser(TUserRecord& user, const std::string& answer);
    static void FillGroup(TGroupRecord& group, const std::string& answer);

private:
    const TRequestLayer& m_layer;
    TNotifier& m_notifier;
    TUserRecord m_user;
    TGroupRecord m_group;
    int m_signInCode = 0;
};

} // namespace norix
