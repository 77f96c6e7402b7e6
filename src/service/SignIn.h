#pragma once
// The one sign-in both programs use: the sign-in request and, when it succeeds,
// the group record request. It shows nothing; each caller words the outcome.

#include <string>

namespace norix {

class TBlockingRunner;
class TUserService;

/// Message of a sign-in that brought no answer at all.
inline constexpr const char* kNoServerAnswer = "无法连接服务器，请检查网络连接或服务器地址！";
/// Message of a refused sign-in.
inline constexpr const char* kSignInRefused = "对不起，当前用户不存在或密码输入有误，请重新登录！";

/// What a sign-in request came to.
enum class TSignIn { NoAnswer, Refused, SignedIn };

/// A user name with its password.
struct TCredentials {
    std::string userName;
    std::string password;
};

/// The sign-in request with `name` and `password` and, when it succeeds, the group
/// record request; both through `runner`. Shows nothing: the callers' messages differ.
TSignIn SignIn(TUserService& users, TBlockingRunner& runner, const std::string& name,
               const std::string& password);

} // namespace norix
