#pragma once
// The one sign-in both programs use: the sign-in request and, when it succeeds,
// the group record request. It shows nothing; each caller words the outcome.

#include <string>

namespace norix {

class TAppContext;

/// Message of a sign-in that brought no answer at all.
inline constexpr const char* kNoServerAnswer = "无法连接服务器，请检查网络连接或服务器地址！";

/// What a sign-in request came to.
enum class TSignIn { NoAnswer, Refused, SignedIn };

/// The sign-in request with `name` and `password` and, when it succeeds, the group
/// record request; both through the context's blocking runner. Sets the signed-in
/// flag on success. Shows nothing: the callers' messages differ.
TSignIn SignInUser(TAppContext& context, const std::string& name, const std::string& password);

} // namespace norix
