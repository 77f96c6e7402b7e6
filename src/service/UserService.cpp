/*
 * Talks to the user factory of the service for sign-in, user and group records, sign-up,
 * verification codes and report logs. Requests go through the borrowed request layer; answers are
 * trimmed, their Result code is read, and FillUser or FillGroup copies the named fields into the
 * records the service keeps. signIn fills m_user, whose uid and regid later feed readGroup,
 * saveUser and openReportLog.
 */
#include "service/UserService.h"

#include <pugixml.hpp>

#include "base/Text.h"
#include "service/Notifier.h"

namespace norix {

namespace {

// readGroup presets the group record with this regid, so it stays when the answer is refused or
// empty.
constexpr int kDefaultGroupId = 6461;
/// The Result code with which the service refuses an unknown user or a wrong password.
constexpr int kRefusedCode = -6;

int IntField(const TAnswerElements& answer, const char* name) {
    // A missing or non-numeric field reads as 0.
    return ToIntDef(answer.texts(name), 0);
}

std::string TextField(const TAnswerElements& answer, const char* name) {
    return Trim(answer.texts(name));
}

int ResultCode(const std::string& answer) {
    // An answer without a Result element gives code 0.
    return ToIntDef(ElementTexts(answer, "Result"), 0);
}

} // namespace

TUserService::TUserService(const TRequestLayer& layer, TNotifier& notifier)
    : m_layer(layer), m_notifier(notifier) {}

void TUserService::reset() {
    m_user = TUserRecord{};
    m_group = TGroupRecord{};
}

void TUserService::FillUser(TUserRecord& u, const std::string& answer) {
    // Every field is read from the same parsed answer; absent text fields become empty strings,
    // absent numbers 0.
    const TAnswerElements a(answer);
    u.uid = IntField(a, "uid");
    u.regid = IntField(a, "regid");
    u.unitname = TextField(a, "unitname");
    u.unitadd = TextField(a, "unitadd");
    u.unitcode = TextField(a, "unitcode");
    u.userName = TextField(a, "userName");
    u.displayName = TextField(a, "displayName");
    u.userPass = TextField(a, "userPass");
    u.sex = TextField(a, "sex");
    u.linkmail = TextField(a, "linkmail");
    u.regdate = TextField(a, "regdate");
    u.regip = TextField(a, "regip");
    u.adminid = IntField(a, "adminid");
    u.state = IntField(a, "state");
    u.telcode = TextField(a, "telcode");
}

void TUserService::FillGroup(TGroupRecord& g, const std::string& answer) {
    const TAnswerElements a(answer);
    g.regid = IntField(a, "regid");
    g.regname = TextField(a, "regname");
    g.regpass = TextField(a, "regpass");
    g.sex = TextField(a, "sex");
    g.mail = TextField(a, "mail");
    g.regdate = TextField(a, "regdate");
    g.state = IntField(a, "state");
    g.unitname = TextField(a, "unitname");
    g.unitadd = TextField(a, "unitadd");
    g.telcode = TextField(a, "telcode");
    g.unitcode = TextField(a, "unitcode");
}

TSignIn TUserService::signIn(const std::string& userName, const std::string& password) {
    // The record is cleared before the request, so a failed sign-in leaves no earlier user behind.
    m_user = TUserRecord{};
    m_user.state = 0;
    m_signInCode = 0;
    TRequestResult r = m_layer.factoryRequest(
        TFactory::User, {{"type", "snew"}, {"username", userName}, {"userpass", password}});
    std::string answer = Trim(r.answer);
    // A sign-in nobody answered is no sign-in.
    if (answer.empty()) return TSignIn::NoAnswer;
    // Kept for callers; only the refusal code is treated specially here.
    m_signInCode = ResultCode(answer);
    if (m_signInCode == kRefusedCode) return TSignIn::Refused;
    // Any other code, including 0 when Result is missing, counts as a successful sign-in.
    FillUser(m_user, answer);
    return TSignIn::SignedIn;
}

// Returns 0 for no answer, the Result code when it is not 1, and `uid` on success; only success
// changes m_user.
int TUserService::readUser(int uid) {
    TRequestResult r = m_layer.factoryRequest(TFactory::User, {{"type", "sg"}, {"uid", std::to_string(uid)}});
    std::string answer = Trim(r.answer);
    if (answer.empty()) return 0;
    int code = ResultCode(answer);
    if (code != 1) return code;
    FillUser(m_user, answer);
    return uid;
}

int TUserService::readGroup(int regid) {
    m_group = TGroupRecord{};
    m_group.regid = kDefaultGroupId;
    TRequestResult r =
        m_layer.factoryRequest(TFactory::User, {{"type", "rg"}, {"regid", std::to_string(regid)}});
    std::string answer = Trim(r.answer);
    if (answer.empty()) return 0;
    int code = ResultCode(answer);
    // Any answer but a refusal fills the record, even with a code other than 1.
    if (code != kRefusedCode) FillGroup(m_group, answer);
    // On success the regid read from the answer is returned, which may differ from the default.
    return code == 1 ? m_group.regid : code;
}

int TUserService::saveUser() {
    const TUserRecord& u = m_user;
    TRequestResult r = m_layer.factoryRequest(TFactory::User, {{"type", "su"},
                                                               {"uid", std::to_string(u.uid)},
                                                               {"regid", std::to_string(u.regid)},
                                                               {"unitname", u.unitname},
                                                               {"unitadd", u.unitadd},
                                                               {"unitcode", u.unitcode},
                                                               {"displayName", u.displayName},
                                                               {"userName", u.userName},
                                                               {"userPass", u.userPass},
                                                               {"sex", u.sex},
                                                               {"regip", u.regip},
                                                               {"linkmail", u.linkmail},
                                                               {"telcode", u.telcode}});
    // The whole answer must be a number; anything else gives 0.
    return ToIntDef(r.answer, 0);
}

int TUserService::signUp(const TGroupRecord& g, TUserRecord& u) {
    TFieldList fields{{"type", "src"},
                      {"unitname", g.unitname},
                      {"unitadd", g.unitadd},
                      {"unitcode", g.unitcode},
                      {"regname", g.regname},
                      {"regpass", g.regpass},
                      {"sex", g.sex},
                      {"mail", g.mail},
                      {"userName", u.userName},
                      {"userPass", u.userPass},
                      {"displayName", u.displayName},
                      {"linkmail", u.linkmail},
                      {"telcode", u.telcode},
                      {"regip", u.regip}};
    // Sign-up is posted directly instead of through factoryRequest, so a transport failure can be
    // reported with its reason.
    TRequestResult r = m_layer.simplePost({"UserFactory.ashx", std::nullopt, false, false}, fields);
    if (!r.ok) {
        m_notifier.error("用户注册失败，原因如下：\n" + r.error);
        return 0;
    }
    std::string answer = Trim(r.answer);
    auto value = ParseInt(answer);
    if (!value || *value < INT32_MIN || *value > INT32_MAX) {
        m_notifier.error("用户注册失败，原因如下：\n'" + answer + "' is not a valid integer value");
        return 0;
    }
    int id = static_cast<int>(*value);
    // A zero answer leaves the caller's uid unchanged; any other integer, even negative, is
    // stored.
    if (id != 0) u.uid = id;
    return id;
}

std::string TUserService::checkVerificationCode(const std::string& mail, const std::string& code) {
    TRequestResult r =
        m_layer.factoryRequest(TFactory::User, {{"type", "revali"}, {"mail", mail}, {"vali", code}});
    // The trimmed answer is returned without interpretation; an empty string means no answer.
    return Trim(r.answer);
}

std::string TUserService::sendVerificationCode(const std::string& mail) {
    // The service reads this one field in the code page, not in UTF-8.
    std::string body = BuildFormBody({{"type", "remail"}, {"mail", Utf8ToGb18030(mail)}});
    // The body is already encoded, so it is sent raw to keep the GB18030 bytes as they are.
    TRequestResult r = m_layer.simplePostRaw({"UserFactory.ashx", std::nullopt, false, false}, body);
    if (!r.ok) {
        m_notifier.error("发送验证码失败，原因如下：\n" + r.error);
        return {};
    }
    return Trim(r.answer);
}

int TUserService::openReportLog(const std::string& firstChapterQuery) {
    // Uses the uid and regid of the current user record, so it needs a prior sign-in or readUser.
    TRequestResult r = m_layer.factoryRequest(TFactory::User, {{"type", "slc"},
                                                               {"rid", std::to_string(m_user.regid)},
                                                               {"uid", std::to_string(m_user.uid)},
                                                               {"sconf", firstChapterQuery}});
    return ToIntDef(r.answer, 0);
}

void TUserService::CloseReportLog(const TRequestLayer& layer, int logId) {
    // The answer is not read; closing has no outcome for the caller.
    layer.factoryRequest(TFactory::User, {{"type", "slu"}, {"sid", std::to_string(logId)}});
}

std::optional<TIpLogin> TUserService::ipSignIn() {
    TRequestResult r = m_layer.ipLoginRequest();
    std::string answer = Trim(r.answer);
    if (answer.empty()) return std::nullopt;
    // Anything before the XML declaration is skipped so that it cannot make parsing fail.
    size_t start = answer.find("<?");
    std::string_view xml = answer;
    if (start != std::string::npos) xml.remove_prefix(start);
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8))
        return std::nullopt;
    pugi::xml_node root = doc.document_element();
    pugi::xml_node name = root.child("UserName");
    pugi::xml_node pass = root.child("UserPass");
    // One of the two elements is enough; the missing one yields an empty text.
    if (!name && !pass) return std::nullopt;
    return TIpLogin{Trim(name.text().get()), Trim(pass.text().get())};
}

} // namespace norix
