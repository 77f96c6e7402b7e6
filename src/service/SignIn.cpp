#include "service/SignIn.h"

#include "base/BlockingRunner.h"
#include "service/AppContext.h"
#include "service/UserService.h"

namespace norix {

TSignIn SignIn(TUserService& users, TBlockingRunner& runner, const std::string& name,
               const std::string& password) {
    int result = 0;
    bool answered = false;
    runner.run([&] {
        result = users.signIn(name, password);
        answered = users.signInAnswered();
    });
    // A sign-in nobody answered is no sign-in.
    if (!answered) return TSignIn::NoAnswer;
    if (result == kRefusedCode) return TSignIn::Refused;
    const int regid = users.user().regid;
    runner.run([&] { users.readGroup(regid); });
    return TSignIn::SignedIn;
}

TSignIn SignInUser(TAppContext& ctx, const std::string& name, const std::string& password) {
    const TSignIn outcome = SignIn(ctx.users(), ctx.runner(), name, password);
    if (outcome == TSignIn::SignedIn) ctx.signedIn = true;
    return outcome;
}

} // namespace norix
