#include "service/SignIn.h"

#include "base/BlockingRunner.h"
#include "service/AppContext.h"

namespace norix {

TSignIn SignInUser(TAppContext& ctx, const std::string& name, const std::string& password) {
    int result = 0;
    bool answered = false;
    ctx.runner().run([&] {
        result = ctx.users().signIn(name, password);
        answered = ctx.users().signInAnswered();
    });
    // A sign-in nobody answered is no sign-in.
    if (!answered) return TSignIn::NoAnswer;
    if (result == -6) return TSignIn::Refused;
    const int regid = ctx.users().user().regid;
    ctx.runner().run([&] { ctx.users().readGroup(regid); });
    ctx.signedIn = true;
    return TSignIn::SignedIn;
}

} // namespace norix
